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
// Truncating division; INT_MIN / -1 never happens in the battle formulas.
constexpr int32_t Div(int32_t a, int32_t b) {
  assert(b != 0 && !(a == INT_MIN && b == -1));
  return a / b;
}

}  // namespace battle::wrap
