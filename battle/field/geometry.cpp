#include "battle/field/geometry.h"

#include <climits>
#include <cstdint>

#include "data/gamedata/seeded_random.h"

namespace battle {

int32_t VectorLength(int32_t x, int32_t y) {
  // |INT32_MIN| does not fit: take the magnitude in 64 bits and halve there.
  int64_t a = x < 0 ? -static_cast<int64_t>(x) : x;
  int64_t b = y < 0 ? -static_cast<int64_t>(y) : y;
  int s = 0;
  while (a >= 32767 || b >= 32767) {
    a >>= 1;
    b >>= 1;
    ++s;
  }
  // Lengths beyond the i32 range (only far outside the field) saturate.
  const int64_t length = static_cast<int64_t>(IntSqrt(static_cast<int32_t>(a * a + b * b))) << s;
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
