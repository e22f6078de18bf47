// The fame change's rules apart from its view: the title bounds, the gauge,
// the counting speed and one tick of the count.
#include <algorithm>
#include <cstdint>

#include "online/scenes/change_brave_view.h"

namespace online {

FameRankBounds FameBoundsOfRank(int rank) {
  const bool in = rank >= 0 && rank <= kFameTopRank;
  const int32_t lower = in ? rank * 1000 : -1;
  int32_t upper = -1;
  if (rank >= kFameTopRank) {
    upper = in ? 29999 : -1;
  } else if (rank + 1 >= 0) {
    upper = (rank + 1) * 1000;
  }
  return {lower, upper};
}

int FameGaugeWidth(int32_t value, FameRankBounds b) {
  const int64_t span = std::max<int64_t>(int64_t{b.upper} - b.lower, 1);
  const int64_t width = (int64_t{value} - b.lower) * kFameGaugeWidth / span;
  return static_cast<int>(std::clamp<int64_t>(width, 0, kFameGaugeWidth));
}

int32_t FameCountSpeed(FameRankBounds b) {
  return static_cast<int32_t>((int64_t{b.upper} - b.lower) * 200 / kFameGaugeWidth);
}

FameCountResult FameCountStep(int rank, int32_t count_start, int32_t new_value, int32_t ms) {
  const FameRankBounds b = FameBoundsOfRank(rank);
  const int64_t step = ms > 0 ? int64_t{FameCountSpeed(b)} * ms / 1000 : 0;
  const bool rising = new_value >= count_start;
  constexpr int32_t kCounting = COnlineChangeBrave::kCounting;
  constexpr int32_t kRankChange = COnlineChangeBrave::kRankChange;
  constexpr int32_t kFinished = COnlineChangeBrave::kFinished;
  if (rising) {
    const int64_t value = std::min<int64_t>(int64_t{count_start} + step, new_value);
    // At the top title the count goes on past its bound, the gauge full.
    if (value >= b.upper && rank < kFameTopRank) return {b.upper, kRankChange};
    return {static_cast<int32_t>(value), value == new_value ? kFinished : kCounting};
  }
  const int64_t value = std::max<int64_t>(int64_t{count_start} - step, new_value);
  // At the lowest title the count goes down on, the gauge empty.
  if (value <= b.lower && rank > 0) {
    if (new_value < b.lower) return {b.lower - 1, kRankChange};
    return {new_value, kFinished};
  }
  return {static_cast<int32_t>(value), value == new_value ? kFinished : kCounting};
}

}  // namespace online
