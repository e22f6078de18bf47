// Procedural pictures for the sample data: a built-in 3x5 digit font, flat
// panels with 1-px borders, slices with distinct tints, head-and-shoulders
// silhouettes and gradient-and-grid backgrounds. Colours come from
// DetRandom with fixed seeds only, so every run draws the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

struct ArtImage {
  int w = 0;
  int h = 0;
  std::vector<uint32_t> px;  // 0xAARRGGBB, rows top to bottom

  ArtImage() = default;
  ArtImage(int width, int height, uint32_t fill = 0);
  void Set(int x, int y, uint32_t c);
  void FillRect(int x, int y, int rw, int rh, uint32_t c);
  void Border(uint32_t c);
  // Decimal number in the 3x5 font, each font pixel scale x scale.
  void DrawNumber(int x, int y, int number, uint32_t c, int scale = 1);
  // Copies src with its top-left at (x, y), clipped.
  void Paste(const ArtImage& src, int x, int y);
};

// Width in pixels of a number drawn with DrawNumber.
int NumberWidth(int number, int scale = 1);
// The image's pixels as bytes B, G, R, A, rows top to bottom (the stored
// and packed 32-bit pictures).
std::string PixelBytes(const ArtImage& image);

// A flat panel with a border and the number centred; `seed` picks the tint.
ArtImage PanelWithNumber(int w, int h, int number, uint64_t seed, uint8_t alpha = 0xFF);
// The same panel with the number small in its lower right corner, leaving
// the middle free for a caption drawn over it.
ArtImage PanelWithCornerNumber(int w, int h, int number, uint64_t seed);
// A 16x16-style arrow pointing in direction 0..3 (right, left, down, up)
// with the number above it.
ArtImage ArrowWithNumber(int w, int h, int number, int direction);
// One big digit 0..9.
ArtImage DigitImage(int w, int h, int digit);
// A head-and-shoulders silhouette on a tinted backdrop with the number.
ArtImage Portrait(int w, int h, int number, uint64_t seed);
// A vertical gradient with a grid of lines every `cell` pixels.
ArtImage GradientGrid(int w, int h, int cell, uint64_t seed);

}  // namespace mkdata
