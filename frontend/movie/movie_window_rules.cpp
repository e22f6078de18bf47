/*
 * Turns plan indexes, flags and tick values into the numbers and text a movie window shows;
 * nothing here draws or reads a clock. The movie and still choosers both look the plan up through
 * PlanRecord, so a negative index and a lookup without a record take the same gate branch.
 * HisakuStillTiming works on tick values the caller passes in, and Click rewrites the fade window
 * that Opacity and TakeFadeEndSound read afterwards.
 */
#include "frontend/movie/movie_window_rules.h"

#include <algorithm>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "foundation/sjis_string.h"
#include "foundation/text_format.h"
#include "frontend/movie/movie_player.h"
#include "platform/sj.h"

namespace {

constexpr MovieBandLayout kLayouts[2] = {{1920, 748, 448, 52, 1024, 576, 684, 652},
                                         {1920, 664, 544, 56, 832, 468, 684, 550}};
constexpr size_t kNameBytes = 64;

const uint8_t* PlanRecord(int32_t plan_index) {
  const CHisaku* record = plan_index >= 0 ? GetHisaku(plan_index) : nullptr;
  return record != nullptr ? record->record() : nullptr;
}

// Reads four bytes at offset 88, so the record must be non-null; both callers test PlanRecord's
// answer first.
bool HasMovieFlag(const uint8_t* record) { return (gamedata::LoadLe32(record + 88) & kHisakuMovieFlag) != 0; }

}  // namespace

const MovieBandLayout& GetMovieBandLayout(bool low_end) { return kLayouts[low_end ? 1 : 0]; }

int32_t ChooseHisakuGateMovie(int32_t plan_index, int32_t gate_flag, int32_t variant) {
  const uint8_t* record = PlanRecord(plan_index);
  if (record == nullptr) return gate_flag ? 7 : 8;
  if (HasMovieFlag(record)) return 4;
  return variant ? 6 : 5;
}

MovieStillPictures ChooseHisakuGateStills(int32_t plan_index, int32_t gate_flag) {
  const uint8_t* record = PlanRecord(plan_index);
  if (record == nullptr) return {gate_flag ? 479 : 480, -1};
  // Bit 6 is the sign: a low-7-bit value of 127 reads as -1, fits neither range and leaves plan at
  // -1. Code 12 gives 469 + 2 = 471.
  const int32_t code = gamedata::ExtendBits(record[0], 7, true);
  MovieStillPictures stills{HasMovieFlag(record) ? 1293 : 468, -1};
  if (code >= 0 && code <= 9) stills.plan = 1294 + code;
  if (code >= 10 && code <= 19) stills.plan = 469 + (code - 10);
  return stills;
}

int32_t CaptionEffectByte(int32_t text_style_type) {
  switch (text_style_type) {
    case 1:
      return 2;
    case 2:
      return 6;
    case 3:
      return 22;
    case 4:
      return 8;
    case 8:
      return 1;
    default:
      return 0;
  }
}

void FormatHisakuGateCaption(const char* name, char (&out)[256]) {
  if (name == nullptr || *name == '\0') {
    FormatTextN(sizeof(out), out, "%s", "城門突破"_sj);
    return;
  }
  // The cut falls before a lead byte whose trail would lie past it.
  char cut[kNameBytes + 1];
  size_t n = 0;
  while (name[n] != '\0' && n < kNameBytes) {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // end of the name.
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(name[n])) && name[n + 1] != '\0' ? 2 : 1;
    if (n + step > kNameBytes) break;
    n += step;
  }
  std::memcpy(cut, name, n);
  cut[n] = '\0';
  FormatTextN(sizeof(out), out, "%s軍 秘策発動"_sj, cut);
}

HisakuStillTiming::HisakuStillTiming(uint32_t t0, bool long_form)
    : end_(t0 + (long_form ? 6500 : 3000)), f0_(t0 + (long_form ? 2000 : 1000)), f1_(t0 + (long_form ? 3000 : 1300)) {}

bool HisakuStillTiming::Click(uint32_t now) {
  // The signed difference keeps the order right when the 32-bit tick count wraps.
  if (fast_forwarded_ || static_cast<int32_t>(now - f1_) > 0) return true;
  // f1_ has to move before f0_ is overwritten, so the fade keeps its length. Short form from 0,
  // click at 400: 1300 becomes 700 and f0_ becomes 400, while end_ stays at 3000.
  f1_ += now - f0_;
  f0_ = now;
  fast_forwarded_ = true;
  return false;
}

int32_t HisakuStillTiming::Opacity(uint32_t now) const {
  if (static_cast<int32_t>(now - f0_) <= 0) return 0;
  if (static_cast<int32_t>(now - f1_) > 0) return 255;
  const uint32_t span = std::max<uint32_t>(1, f1_ - f0_);
  // The 64-bit product cannot overflow; 150 ms into a 300 ms fade gives 127.
  return static_cast<int32_t>(std::min<uint64_t>(255, uint64_t{now - f0_} * 255 / span));
}

bool HisakuStillTiming::TakeFadeEndSound(uint32_t now) {
  if (fast_forwarded_ || sound_played_ || static_cast<int32_t>(now - f1_) < 0) return false;
  sound_played_ = true;
  return true;
}
