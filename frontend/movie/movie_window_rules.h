// The secret-plan and gate-breach movie window's rules that do not depend
// on the screen: the band layout of each machine class, the movie and the
// still pictures a plan or gate shows, the caption text and its effect
// byte, and the still sequence's timing with its click fast-forward.
#pragma once

#include <cstdint>

struct MovieBandLayout {
  int32_t window_width;
  int32_t window_height;  // the frame sprite's height too
  int32_t movie_x;        // window coordinates
  int32_t movie_y;
  int32_t movie_width;
  int32_t movie_height;
  int32_t caption_x;
  int32_t caption_y;
};

// The normal row, or the low-end one (fewer than two processors or a
// screen smaller than 1366 x 768).
const MovieBandLayout& GetMovieBandLayout(bool low_end);

// 4 for a plan whose record carries the movie flag, 6 or 5 for the other
// plans by variant; without a plan record 7 or 8 by the gate flag.
int32_t ChooseHisakuGateMovie(int32_t plan_index, int32_t gate_flag, int32_t variant);

struct MovieStillPictures {
  int32_t background;  // sprite 0's picture (a gate's only one)
  int32_t plan;        // sprite 1's picture; -1 for none
};
// A plan record's code c (its first field's low 7 bits, signed) gives the
// plan picture 1294 + c (0..9) or 469 + c - 10 (10..19), over background
// 1293 (movie flag) or 468. A code outside 0..19 shows the background
// only. Without a plan record: gate picture 479 or 480 by the gate flag.
MovieStillPictures ChooseHisakuGateStills(int32_t plan_index, int32_t gate_flag);

// The caption's effect byte by the text style's type.
int32_t CaptionEffectByte(int32_t text_style_type);

// "<name>軍 秘策発動", or "城門突破" without a name, into a 256-byte buffer.
// A name (it may come from the opponent) is cut at 64 bytes without
// splitting a double-byte character.
void FormatHisakuGateCaption(const char* name, char (&out)[256]);

// The still sequence of a plan: sprite 1 fades in between F0 and F1, the
// sequence ends at `end`. Long form when a battle scene is open in a mode
// other than 0 (6500 / 2000 / 3000 ms), short form otherwise (3000 / 1000
// / 1300 ms).
class HisakuStillTiming {
 public:
  HisakuStillTiming(uint32_t t0, bool long_form);
  // A click at `now`: the first (before F1) moves the fade to start now;
  // a second, or one after F1, ends the sequence (answers true).
  bool Click(uint32_t now);
  // Sprite 1's opacity at `now`.
  int32_t Opacity(uint32_t now) const;
  bool Ended(uint32_t now) const { return static_cast<int32_t>(now - end_) >= 0; }
  // True once, at the first frame at or after F1, unless fast-forwarded
  // (sound 149 then plays).
  bool TakeFadeEndSound(uint32_t now);
  bool fast_forwarded() const { return fast_forwarded_; }
  uint32_t fade_start() const { return f0_; }
  uint32_t fade_end() const { return f1_; }

 private:
  uint32_t end_;
  uint32_t f0_;
  uint32_t f1_;
  bool fast_forwarded_ = false;
  bool sound_played_ = false;
};
