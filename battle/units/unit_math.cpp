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

bool IsDistanceBelow(FieldPos a, FieldPos b, int32_t m) {
  if (m <= 0) return false;
  int64_t dx = static_cast<int64_t>(a.x) - b.x;
  int64_t dy = static_cast<int64_t>(a.y) - b.y;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  int shift = 0;
  while (dx >= 32767 || dy >= 32767) {
    dx >>= 1;
    dy >>= 1;
    ++shift;
  }
  const int64_t q = dx * dx + dy * dy;
  const int64_t c = (static_cast<int64_t>(m) + (int64_t{1} << shift) - 1) >> shift;
  return q < c * c;
}

}  // namespace battle
