// What changed between one presented picture and the next: a copy of the
// last picture, compared row by row with each new one. The presenters
// upload only the bands that changed and skip a present that changed
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_types.h"

namespace platform {

class FrameDamage {
 public:
  // At most this many bands a picture; further changes widen the last one.
  static constexpr int kMaxBands = 8;
  // Changed rows this close to the band above join it.
  static constexpr int kJoinGapRows = 16;

  // Compares width x height pixels of `pixels` (rows of pitch_px pixels)
  // with the kept copy, takes the new pixels into the copy and writes the
  // changed bands to `bands` (kMaxBands entries): each band covers every
  // changed pixel of its rows. Returns the count; 0 when nothing changed.
  // The first picture, one of another size, and the first one after
  // Reset change whole (one band).
  int Update(const uint32_t* pixels, int pitch_px, int width, int height, Rect* bands);
  // The next picture changes whole.
  void Reset() { valid_ = false; }

 private:
  std::vector<uint32_t> copy_;
  int width_ = 0;
  int height_ = 0;
  bool valid_ = false;
};

}  // namespace platform
