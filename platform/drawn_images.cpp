#include "platform/drawn_images.h"

#include <cstddef>

namespace platform {
namespace {

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<size_t>(size * size), kClear) {}
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < size_ && y < size_) pixels_[static_cast<size_t>(y * size_ + x)] = c;
  }
  uint32_t Get(int x, int y) const { return pixels_[static_cast<size_t>(y * size_ + x)]; }
  // Paints every clear pixel next to a painted one.
  void Outline(uint32_t c) {
    std::vector<uint32_t> copy = pixels_;
    for (int y = 0; y < size_; ++y) {
      for (int x = 0; x < size_; ++x) {
        if (Get(x, y) != kClear) continue;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < size_ && ny < size_ && Get(nx, ny) != kClear && Get(nx, ny) != c) {
              copy[static_cast<size_t>(y * size_ + x)] = c;
            }
          }
        }
      }
    }
    pixels_ = std::move(copy);
  }
  std::vector<uint32_t> Take() { return std::move(pixels_); }

 private:
  int size_;
  std::vector<uint32_t> pixels_;
};

// The classic arrow, tip at (1, 1), 19 rows high.
void DrawArrow(Canvas& c, uint32_t fill) {
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col <= row && col < 11; ++col) c.Put(1 + col, 1 + row, fill);
  }
  for (int row = 16; row < 22; ++row) {
    int from = 4 + (row - 16) / 2;
    c.Put(1 + from, 1 + row, fill);
    c.Put(2 + from, 1 + row, fill);
  }
}

void DrawRing(Canvas& c, int cx, int cy, int r_out, int r_in, uint32_t fill) {
  for (int y = cy - r_out; y <= cy + r_out; ++y) {
    for (int x = cx - r_out; x <= cx + r_out; ++x) {
      int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= r_out * r_out && d2 >= r_in * r_in) c.Put(x, y, fill);
    }
  }
}

void DrawCross(Canvas& c, int cx, int cy, int half, uint32_t fill) {
  for (int i = -half; i <= half; ++i) {
    c.Put(cx + i, cy, fill);
    c.Put(cx, cy + i, fill);
  }
}

}  // namespace

std::vector<uint32_t> DrawWindowIcon() {
  constexpr uint32_t kShield = 0xFF8C1C13;
  constexpr uint32_t kGold = 0xFFE8B923;
  Canvas c(kIconSize);
  // Shield: straight top half, tapering to a point.
  for (int y = 2; y < 30; ++y) {
    int inset = y < 16 ? 0 : (y - 16);
    for (int x = 4 + inset; x < 28 - inset; ++x) c.Put(x, y, kShield);
  }
  // Crest: a gold cross with a ring.
  DrawRing(c, 16, 13, 7, 5, kGold);
  DrawCross(c, 16, 13, 9, kGold);
  c.Outline(kBlack);
  return c.Take();
}

bool DrawColorCursor(int id, CursorImage* out) {
  Canvas c(kCursorSize);
  bool sight = true;  // hot spot in the middle, marked with a white dot
  // The battle cursors by what lies under the pointer (index 0..5 of the
  // battle's table: 129, 138, 134, 135, 136, 137).
  switch (id) {
    case 138:  // an enemy unit: red attack sight
      DrawRing(c, 15, 15, 11, 9, 0xFFE02020);
      DrawCross(c, 15, 15, 14, 0xFFE02020);
      *out = CursorImage{15, 15, {}};
      break;
    case 134:  // an enemy gate: red sight, narrow ring
      DrawRing(c, 15, 15, 8, 6, 0xFFE02020);
      DrawCross(c, 15, 15, 14, 0xFFE02020);
      *out = CursorImage{15, 15, {}};
      break;
    case 135:  // the enemy headquarters: blue move ring
      DrawRing(c, 15, 15, 9, 6, 0xFF2060E0);
      DrawCross(c, 15, 15, 2, 0xFF2060E0);
      *out = CursorImage{15, 15, {}};
      break;
    case 136:  // the own headquarters: green arrow
      DrawArrow(c, 0xFF20C040);
      *out = CursorImage{1, 1, {}};
      sight = false;
      break;
    case 137:  // ground no unit can enter: grey "not here" sign
      DrawRing(c, 15, 15, 11, 8, 0xFF909090);
      for (int i = -7; i <= 7; ++i) {
        c.Put(15 + i, 15 + i, 0xFF909090);
        c.Put(16 + i, 15 + i, 0xFF909090);
      }
      *out = CursorImage{15, 15, {}};
      break;
    default:
      return false;
  }
  c.Outline(kBlack);
  if (sight) c.Put(out->hot_x, out->hot_y, kWhite);
  out->argb = c.Take();
  return true;
}

}  // namespace platform
