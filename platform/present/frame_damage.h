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
  // After a picture whose bands cover more than half of it, this many
  // pictures change whole without a comparison and the one after them is
  // taken whole into the copy: a busy screen pays for the comparison and
  // the copy about once in that many pictures, and a screen that comes to
  // rest is compared again within as many.
  static constexpr int kBusyRest = 8;

  // Compares width x height pixels of `pixels` (rows of pitch_px pixels)
  // with the kept copy, takes the new pixels into the copy and writes the
  // changed bands to `bands` (kMaxBands entries): each band covers every
  // changed pixel of its rows. Returns the count; 0 when nothing changed.
  // The first picture, one of another size, the first one after Reset,
  // and those of a busy rest (kBusyRest) change whole (one band).
  int Update(const uint32_t* pixels, int pitch_px, int width, int height, Rect* bands);
  // Update for a picture known to differ from the kept copy at most inside
  // `limits` (count rectangles, clipped to the picture): only they are
  // compared and copied. A first picture, one of another size, the first
  // after Reset and those of a busy rest change whole, as with Update.
  int UpdateWithin(const uint32_t* pixels, int pitch_px, int width, int height, const Rect* limits, int limit_count,
                   Rect* bands);
  // The next picture changes whole.
  void Reset() {
    valid_ = false;
    rest_ = 0;
  }

 private:
  int Compare(const uint32_t* pixels, int pitch_px, int width, int height, const Rect* limits, int limit_count,
              Rect* bands);

  std::vector<uint32_t> copy_;
  int width_ = 0;
  int height_ = 0;
  bool valid_ = false;
  int rest_ = 0;  // pictures left in a busy rest
};

}  // namespace platform
