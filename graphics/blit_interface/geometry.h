// Value records of every geometry operation: rectangles, points and sizes in
// signed 32-bit pixels.
#pragma once

#include <cstdint>

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct IntSize {
  int32_t w = 0;
  int32_t h = 0;
  friend bool operator==(const IntSize&, const IntSize&) = default;
};

struct IntRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;
};
