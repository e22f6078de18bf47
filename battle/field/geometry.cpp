#include "battle/field/geometry.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

namespace battle {

int32_t VectorLength(int32_t x, int32_t y) {
  // |INT32_MIN| does not fit: take the magnitude in 64 bits and halve there.
  uint64_t a = x < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
  uint64_t b = y < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(y)) : static_cast<uint64_t>(y);
  // Both halved together until each is below 32767: as many halvings as
  // the larger needs, found from its bit width (at most one more when the
  // width's shift leaves exactly 32767).
  const uint64_t m = a > b ? a : b;
  int s = 0;
  if (m >= 32767) {
    s = std::bit_width(m) - 15;
    if ((m >> s) >= 32767) ++s;
  }
  a >>= s;
  b >>= s;
  // a * a + b * b < 2^31: the floor of the double square root is the exact
  // floor root there (IntSqrt's answer; no root of such a value rounds up
  // to the next integer).
  const auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(static_cast<int64_t>(a * a + b * b))));
  // Lengths beyond the i32 range (only far outside the field) saturate.
  const int64_t length = root << s;
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

int32_t ScaleVectorTo(FieldPos v, FieldPos* out, int32_t length) {
  const int32_t len = VectorLength(v);
  if (len == 0) {
    *out = v;
    return 0;
  }
  out->x = static_cast<int32_t>(static_cast<int64_t>(v.x) * length / len);
  out->y = static_cast<int32_t>(static_cast<int64_t>(v.y) * length / len);
  return len;
}

}  // namespace battle
