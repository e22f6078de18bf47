/*
 * Finds which parts of a picture changed since the last one by comparing it with a kept copy, and
 * reports them as bands from top to bottom. The first picture, or one of a new size, is copied and
 * reported whole; later ones go through Compare, which also brings the copy up to date. When the
 * bands cover over half the picture, the next kBusyRest pictures are reported whole without
 * comparing or copying.
 */
#include "platform/present/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The first pixel from the left where the rows differ; rows known to differ.
int FirstDifference(const uint32_t* a, const uint32_t* b, int width) {
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    // Two pixels at a time; memcpy because the rows may not be 8-byte aligned. With width 5 and a
    // change at 3, this loop stops at 2 and the single steps below reach 3.
    uint64_t va = 0, vb = 0;
    std::memcpy(&va, a + x, 8);
    std::memcpy(&vb, b + x, 8);
    if (va != vb) break;
  }
  while (x < width && a[x] == b[x]) ++x;
  return x;
}

// One past the last pixel where the rows differ; rows known to differ at or
// after `from`.
int LastDifferenceEnd(const uint32_t* a, const uint32_t* b, int from, int width) {
  int end = width;
  for (; end - 2 >= from; end -= 2) {
    uint64_t va = 0, vb = 0;
    std::memcpy(&va, a + end - 2, 8);
    std::memcpy(&vb, b + end - 2, 8);
    if (va != vb) break;
  }
  while (end > from && a[end - 1] == b[end - 1]) --end;
  return end;
}

}  // namespace

int FrameDamage::Update(const uint32_t* pixels, int pitch_px, int width, int height, Rect* bands) {
  const Rect whole{0, 0, width, height};
  return UpdateWithin(pixels, pitch_px, width, height, &whole, 1, bands);
}

int FrameDamage::UpdateWithin(const uint32_t* pixels, int pitch_px, int width, int height, const Rect* limits,
                              int limit_count, Rect* bands) {
  if (pixels == nullptr || width <= 0 || height <= 0) {
    // Without a picture the copy no longer counts, so the next one is reported whole.
    valid_ = false;
    return 0;
  }
  const size_t w = static_cast<size_t>(width);
  if (rest_ > 0 && width == width_ && height == height_) {
    // The copy falls behind: the picture after the rest is taken whole.
    --rest_;
    valid_ = false;
    bands[0] = Rect{0, 0, width, height};
    return 1;
  }
  if (!valid_ || width != width_ || height != height_) {
    // A new size ends a rest early.
    rest_ = 0;
    copy_.resize(w * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      std::memcpy(&copy_[static_cast<size_t>(y) * w], pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch_px),
                  w * 4);
    }
    width_ = width;
    height_ = height;
    valid_ = true;
    bands[0] = Rect{0, 0, width, height};
    return 1;
  }
  return Compare(pixels, pitch_px, width, height, limits, limit_count, bands);
}

int FrameDamage::Compare(const uint32_t* pixels, int pitch_px, int width, int height, const Rect* limits,
                         int limit_count, Rect* bands) {
  // Rows outside the limits aren't compared and their copy stays old, so a change there is still
  // found once a limit covers it. No limits give an empty range and 0 bands.
  int top = height, bottom = 0;
  for (int i = 0; i < limit_count; ++i) {
    top = std::min(top, std::max(limits[i].top, 0));
    bottom = std::max(bottom, std::min(limits[i].bottom, height));
  }
  const size_t w = static_cast<size_t>(width);
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    // The columns of the limits that hold this row.
    int from = width, to = 0;
    for (int i = 0; i < limit_count; ++i) {
      const Rect& l = limits[i];
      if (y < l.top || y >= l.bottom) continue;
      // The span runs across gaps: limits over columns 0 to 10 and 90 to 100 compare 0 to 100.
      from = std::min(from, std::max(l.left, 0));
      to = std::max(to, std::min(l.right, width));
    }
    if (from >= to) continue;
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch_px);
    uint32_t* kept = &copy_[static_cast<size_t>(y) * w];
    if (std::memcmp(row + from, kept + from, static_cast<size_t>(to - from) * 4) == 0) continue;
    const int x0 = from + FirstDifference(row + from, kept + from, to - from);
    const int x1 = from + LastDifferenceEnd(row + from, kept + from, x0 - from, to - from);
    std::memcpy(kept + x0, row + x0, static_cast<size_t>(x1 - x0) * 4);
    Rect* last = count > 0 ? &bands[count - 1] : nullptr;
    // y - last->bottom is the number of rows between the band and this one. Once kMaxBands is
    // reached the last band grows however wide the gap, so no change is dropped and bands needs
    // room for kMaxBands at most.
    if (last != nullptr && (y - last->bottom < kJoinGapRows || count == kMaxBands)) {
      last->left = std::min(last->left, x0);
      last->right = std::max(last->right, x1);
      last->bottom = y + 1;
    } else {
      bands[count++] = Rect{x0, y, x1, y + 1};
    }
  }
  int64_t area = 0;
  for (int i = 0; i < count; ++i) area += int64_t{bands[i].Width()} * bands[i].Height();
  // At 640 x 480 a rest starts above 153600 pixels, counting unchanged ones inside the bands; 64
  // bits keep the products from overflowing.
  if (area * 2 > int64_t{width} * height) rest_ = kBusyRest;
  return count;
}

}  // namespace platform
