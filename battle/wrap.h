// Wrapping 32-bit arithmetic for the battle formulas that may pass 2^31
// with valid data: the two's-complement result 32-bit arithmetic implies,
// computed in unsigned arithmetic so that it is defined behaviour.
#pragma once

#include <cassert>
#include <climits>
#include <cstdint>

namespace battle::wrap {

constexpr int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating division by a divisor that may be a tuning value: INT_MIN / -1
// wraps to INT_MIN, as the negation does. The divisor is never 0.
constexpr int32_t Div(int32_t a, int32_t b) {
  assert(b != 0);
  return b == -1 ? Sub(0, a) : a / b;
}

}  // namespace battle::wrap
