#include "platform/present/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The first pixel from the left where the rows differ; rows known to differ.
int FirstDifference(const uint32_t* a, const uint32_t* b, int width) {
  int x = 0;
  for (; x + 2 <= width; x += 2) {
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
  if (pixels == nullptr || width <= 0 || height <= 0) {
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
  int count = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch_px);
    uint32_t* kept = &copy_[static_cast<size_t>(y) * w];
    if (std::memcmp(row, kept, w * 4) == 0) continue;
    const int x0 = FirstDifference(row, kept, width);
    const int x1 = LastDifferenceEnd(row, kept, x0, width);
    std::memcpy(kept + x0, row + x0, static_cast<size_t>(x1 - x0) * 4);
    Rect* last = count > 0 ? &bands[count - 1] : nullptr;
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
  if (area * 2 > int64_t{width} * height) rest_ = kBusyRest;
  return count;
}

}  // namespace platform
