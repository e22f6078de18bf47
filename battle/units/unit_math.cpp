#include "battle/units/unit_math.h"

#include <bit>
#include <climits>

namespace battle {

// slope = y * 1000 / x (x = 0: the largest integer for y > 0, the smallest
// otherwise); i = the first threshold above the slope (5 when none);
// direction (7 - i) mod 12, turned by 6 for x < 0.
int32_t DirectionOfVector(int32_t x, int32_t y) {
  int64_t slope;
  if (x == 0) {
    slope = y > 0 ? INT_MAX : INT_MIN;
  } else {
    slope = static_cast<int64_t>(y) * 1000 / x;
  }
  static constexpr int32_t kThresholds[5] = {-3732, -1000, 0, 1000, 3732};
  int32_t i = 5;
  for (int32_t k = 0; k < 5; ++k) {
    if (kThresholds[k] > slope) {
      i = k;
      break;
    }
  }
  int32_t direction = (7 - i) % 12;
  if (x < 0) direction = (direction + 6) % 12;
  return direction;
}

void ScaleVectorByRatio(FieldPos* out, FieldPos v, int32_t a, int32_t b) {
  if (b == 0) {
    *out = v;
    return;
  }
  out->x = static_cast<int32_t>(static_cast<int64_t>(v.x) * a / b);
  out->y = static_cast<int32_t>(static_cast<int64_t>(v.y) * a / b);
}

int32_t CountBits(uint32_t v) { return std::popcount(v); }

}  // namespace battle
