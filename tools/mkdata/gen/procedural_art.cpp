/*
 * Draws the sample pictures in memory as 32-bit ARGB pixels, most of them carrying a number in a
 * 3x5 digit font. The painters start from a filled ArtImage, draw shapes and borders over it and
 * put the number on last, so it stays on top. Colours that vary come from a seeded generator, so
 * the same arguments give the same picture. PixelBytes turns a finished image into bytes.
 */
#include "tools/mkdata/gen/procedural_art.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/mkdata/gen/det_random.h"

namespace mkdata {

namespace {

// 3x5 digits, one row of three bits per entry (bit 2 = left column).
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// A mid-bright tint; the number is drawn in black or white over it.
uint32_t Tint(uint64_t seed, uint8_t alpha) {
  DetRandom random(seed * 0x9E37u + 17);
  // One draw a statement: the order of a call's arguments is the compiler's
  // choice. Blue, green, red is the order the sample tree has always held.
  const auto blue = static_cast<uint8_t>(random.Range(60, 200));
  const auto green = static_cast<uint8_t>(random.Range(60, 200));
  const auto red = static_cast<uint8_t>(random.Range(60, 200));
  return Argb(alpha, red, green, blue);
}

// Halves red, green and blue and keeps alpha. The mask drops the bit each channel shifts into its
// lower neighbour: 0xFF64C850 becomes 0xFF326428.
uint32_t Darker(uint32_t c) { return (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu); }

}  // namespace

ArtImage::ArtImage(int width, int height, uint32_t fill)
    : w(width), h(height), px(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

void ArtImage::Set(int x, int y, uint32_t c) {
  // FillRect, Border and DrawNumber draw through this check, so shapes may hang over an edge and
  // are clipped.
  if (x >= 0 && y >= 0 && x < w && y < h)
    px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
}

void ArtImage::FillRect(int x, int y, int rw, int rh, uint32_t c) {
  for (int yy = y; yy < y + rh; ++yy) {
    for (int xx = x; xx < x + rw; ++xx) Set(xx, yy, c);
  }
}

void ArtImage::Border(uint32_t c) {
  FillRect(0, 0, w, 1, c);
  FillRect(0, h - 1, w, 1, c);
  FillRect(0, 0, 1, h, c);
  FillRect(w - 1, 0, 1, h, c);
}

std::string PixelBytes(const ArtImage& image) {
  std::string bytes;
  bytes.reserve(image.px.size() * 4);
  for (uint32_t p : image.px) {
    // Low byte first, giving blue, green, red, alpha whatever the host's byte order.
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(p >> (8 * b)));
  }
  return bytes;
}

// A digit takes three columns plus one of gap, and the last gap is taken off: two digits at scale
// 2 are 2 * 4 * 2 - 2 = 14 wide. Negative numbers count as 0, as in DrawNumber; the two must agree
// or centring drifts.
int NumberWidth(int number, int scale) {
  const std::string digits = std::to_string(std::max(number, 0));
  return static_cast<int>(digits.size()) * 4 * scale - scale;
}

void ArtImage::DrawNumber(int x, int y, int number, uint32_t c, int scale) {
  const std::string digits = std::to_string(std::max(number, 0));
  for (char ch : digits) {
    const auto& rows = kDigitRows[ch - '0'];
    for (int r = 0; r < 5; ++r) {
      for (int col = 0; col < 3; ++col) {
        // Bit 2 is the left column, so a row value of 6 lights the left and middle cells.
        if (rows[r] & (4 >> col)) FillRect(x + col * scale, y + r * scale, scale, scale, c);
      }
    }
    x += 4 * scale;
  }
}

// Copies the overlapping part row by row, replacing alpha too, with no blending. At x = -3 the
// copy starts at source column 3 and target column 0.
void ArtImage::Paste(const ArtImage& src, int x, int y) {
  const int x0 = std::max(0, x);
  const int x1 = std::min(w, x + src.w);
  // With no overlap the count x1 - x0 would be zero or negative, which std::copy must not get.
  if (x0 >= x1) return;
  for (int yy = std::max(0, y); yy < std::min(h, y + src.h); ++yy) {
    const uint32_t* from = src.px.data() + static_cast<size_t>(yy - y) * static_cast<size_t>(src.w) + (x0 - x);
    std::copy(from, from + (x1 - x0), px.data() + static_cast<size_t>(yy) * static_cast<size_t>(w) + x0);
  }
}

ArtImage PanelWithNumber(int w, int h, int number, uint64_t seed, uint8_t alpha) {
  const uint32_t tint = Tint(seed, alpha);
  ArtImage image(w, h, tint);
  // The border is opaque even when the panel's alpha is lower.
  image.Border(Darker(tint) | 0xFF000000u);
  // Takes the largest scale that leaves 2 pixels on each side. Number 12 on 64x48 gets scale 8
  // (56x40) at 4,4. Scale 1 is used even if it does not fit, and the overhang is clipped.
  int scale = 1;
  while (NumberWidth(number, scale + 1) <= w - 4 && 5 * (scale + 1) <= h - 4) ++scale;
  const int nw = NumberWidth(number, scale);
  image.DrawNumber(std::max(0, (w - nw) / 2), std::max(0, (h - 5 * scale) / 2), number, 0xFF101010u, scale);
  return image;
}

ArtImage PanelWithCornerNumber(int w, int h, int number, uint64_t seed) {
  const uint32_t tint = Tint(seed, 0xFF);
  ArtImage image(w, h, tint);
  image.Border(Darker(tint) | 0xFF000000u);
  image.DrawNumber(std::max(0, w - 3 - NumberWidth(number)), std::max(0, h - 8), number, 0xFF101010u, 1);
  return image;
}

ArtImage ArrowWithNumber(int w, int h, int number, int direction) {
  ArtImage image(w, h, 0);
  const uint32_t colour = 0xFFE8C040u;
  const int top = 6;
  // The top 6 rows are kept for the number: 5 rows of digits and one of gap. A 16x20 image leaves
  // a 14-pixel square.
  const int size = std::min(w, h - top);
  for (int i = 0; i < size; ++i) {
    const int half = std::min(i, size - 1 - i);
    // Division truncates toward zero, so the span is symmetric: half = 3 gives k from -1 to 1.
    for (int k = -half / 2; k <= half / 2; ++k) {
      const int mid = size / 2 + k;
      switch (direction & 3) {
        case 0:
          image.Set(i, top + mid, colour);
          break;
        case 1:
          image.Set(size - 1 - i, top + mid, colour);
          break;
        case 2:
          image.Set(mid, top + i, colour);
          break;
        default:
          image.Set(mid, top + size - 1 - i, colour);
          break;
      }
    }
  }
  // At most four digits remain, 15 pixels wide; 12345 is drawn as 2345.
  image.DrawNumber(0, 0, number % 10000, 0xFFFFFFFFu, 1);
  return image;
}

ArtImage DigitImage(int w, int h, int digit) {
  ArtImage image(w, h, 0);
  // The largest whole scale that fits: 6x12 gives 2, a 6x10 glyph starting at row 1.
  const int scale = std::max(1, std::min(w / 3, h / 5));
  image.DrawNumber((w - 3 * scale) / 2, (h - 5 * scale) / 2, digit % 10, 0xFFFFFFFFu, scale);
  return image;
}

ArtImage Portrait(int w, int h, int number, uint64_t seed) {
  const uint32_t backdrop = Tint(seed, 0xFF);
  ArtImage image(w, h, backdrop);
  const uint32_t figure = 0xFF202830u;
  // Head: a circle in the upper half; shoulders: a wide rounded block below.
  const int cx = w / 2;
  const int head_r = std::max(1, w / 5);
  const int head_cy = h * 2 / 5;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx = x - cx;
      const int dy = y - head_cy;
      const bool head = dx * dx + dy * dy <= head_r * head_r;
      // Leaves a gap of h / 20 under the head. At 90x128 the head has radius 18 around row 51, so
      // the shoulders start at row 75.
      const int shoulder_top = head_cy + head_r + h / 20;
      const int sx = dx * 10 / std::max(1, w * 4);
      const bool body = y >= shoulder_top + sx * sx && std::abs(dx) <= w * 2 / 5;
      if (head || body) image.Set(x, y, figure);
    }
  }
  // Drawn after the figure, which may reach the bottom edge and would cover it.
  image.Border(0xFFFFFFFFu);
  // The height limit is h / 6, to keep the number small: 1317 on 90x128 gets scale 4, as 5 would
  // need 25 rows and 21 are allowed.
  int scale = 1;
  while (NumberWidth(number, scale + 1) <= w - 4 && 5 * (scale + 1) <= h / 6) ++scale;
  image.DrawNumber(3, 3, number, 0xFFFFFFFFu, scale);
  return image;
}

ArtImage GradientGrid(int w, int h, int cell, uint64_t seed) {
  DetRandom random(seed);
  const uint32_t top = Tint(random.Next(), 0xFF);
  const uint32_t bottom = Tint(random.Next(), 0xFF);
  ArtImage image(w, h, 0);
  for (int y = 0; y < h; ++y) {
    uint32_t c = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int a = static_cast<int>((top >> shift) & 0xFF);
      const int b = static_cast<int>((bottom >> shift) & 0xFF);
      // Row 0 gets the top colour exactly and the last row the bottom one; from 100 to 60 over 5
      // rows, row 1 is 90. The divisor is at least 1, so a single-row image works.
      const int v = a + (b - a) * y / std::max(1, h - 1);
      c |= static_cast<uint32_t>(v) << shift;
    }
    for (int x = 0; x < w; ++x) {
      // Testing cell first avoids a modulo by zero; a cell of 0 or less gives a plain gradient.
      const bool line = cell > 0 && (x % cell == 0 || y % cell == 0);
      image.px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = line ? Darker(c) : c;
    }
  }
  return image;
}

}  // namespace mkdata
