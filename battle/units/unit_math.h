// Small vector helpers of the unit manager.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

// One of 12 drawing directions for a vector (see the .cpp for the rule).
int32_t DirectionOfVector(int32_t x, int32_t y);
// out = v * a / b per component (64-bit products, truncating); v is copied
// when b is 0.
void ScaleVectorByRatio(FieldPos* out, FieldPos v, int32_t a, int32_t b);
// (distance of a and b) < m without the square root: with q and s from
// the halving of the battle's distance, (IntSqrt(q) << s) < m exactly when
// q < ceil(m / 2^s)^2.
bool IsDistanceBelow(FieldPos a, FieldPos b, int32_t m);
// Number of set bits.
int32_t CountBits(uint32_t v);

}  // namespace battle
