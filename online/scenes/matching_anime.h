// The match-up presentation played between a made match and its battle:
// both record panels slide in, both decks appear, each side's fame with
// what a win or a loss changes, win streaks of two or more, the versus
// emblem's flash and a badge on a side whose rank can move. Twelve seconds
// over the matching picture, from black to black; it cannot be skipped.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class CFontSprite;
class CImageSprite;
class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

inline constexpr int kMatchingAnimeSprites = 24;
inline constexpr int kMatchingAnimeTexts = 11;
inline constexpr int kMatchingAnimeSideCards = 6;
inline constexpr uint32_t kMatchingAnimeEndMs = 11999;  // the last step that still runs

struct MatchingAnimeParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  int32_t reserved = 0;
  int32_t control_id = 4096;
  uint32_t z = 0x50000;
  const uint8_t* own_record = nullptr;  // a player record: name first, fame at byte 140
  int32_t own_cards[kMatchingAnimeSideCards] = {-1, -1, -1, -1, -1, -1};
  int32_t own_streak = 0;
  const uint8_t* opponent_record = nullptr;
  int32_t opponent_cards[kMatchingAnimeSideCards] = {-1, -1, -1, -1, -1, -1};
  int32_t opponent_streak = 0;
  int32_t own_win_change = 0;
  int32_t opponent_win_change = 0;
  int32_t own_loss_change = 0;
  int32_t opponent_loss_change = 0;
};

// The large layout from 1280 x 720 on, else the small one.
bool MatchingAnimeLargeLayout(IntSize screen);
// "+n", "-n" or "±0", clamped to -9999..9999 (CP932).
std::string FameChangeText(int32_t change);
// "%d連勝中" capped at 999 (CP932).
std::string WinStreakText(int32_t streak);

class COnlineMatchingAnime : public CView {
 public:
  COnlineMatchingAnime();
  ~COnlineMatchingAnime() override;

  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  // Draws everything, attaches it, blackens the screen at once, starts the
  // clock and the music.
  virtual void Open();
  // Hides, lifts the darkening at once and frees every piece.
  virtual void Close();

  void SetParams(const MatchingAnimeParams& params) { m_params = params; }
  // One frame: the keys of the elapsed time, the events of the interval
  // since the last step, then the frame pump. 0 once 11999 ms are past.
  int Step();

  // Side 0 is the player, 1 the opponent.
  bool CanRankRise(int side) const;
  bool CanRankFall(int side) const;

  MatchingAnimeParams m_params;
  COrvexSurface* m_p_background = nullptr;
  CImageSprite* m_p_sprites[kMatchingAnimeSprites] = {};
  CFontSprite* m_p_texts[kMatchingAnimeTexts] = {};
  uint32_t m_start_time = 0;
  uint32_t m_elapsed = 0;
  uint32_t m_prev_elapsed = 0;

 private:
  void DrawSprites();
  void DrawTexts();
  void DrawBadge(int side, int scale);
  void Animate(int frame);
  void FireEvents();
  bool CanRankChange(int side) const { return CanRankRise(side) || CanRankFall(side); }
  IntPoint m_origin{0, 0};
  bool m_large = true;
  bool m_dark = false;
};

// The whole presentation, blocking, for the match just made: nothing when
// the player has no id or there is no user record.
void RunMatchingAnime();

}  // namespace online
