/*
 * Paints a seeded pseudo-random picture in memory and returns its raw pixel bytes. MakeImageCorpus
 * starts from a fully transparent sheet, lets the shape painters overwrite one another through
 * Set, then lays strokes over the result with Blend and finally serialises the pixels. The
 * painters share one DetRandom, so the output depends on the order and number of draws: adding,
 * dropping or reordering one changes what is painted after it.
 */
#include "tools/mkdata/gen/corpus_image.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tools/mkdata/gen/det_random.h"

namespace mkdata {

namespace {

struct Sheet {
  int w;
  int h;
  std::vector<uint32_t> px;

  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h)
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
  }
  // Does no range check, so the caller has to test x and y first, as Blend does.
  uint32_t Get(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  }
  // Source-over with an 8-bit coverage.
  void Blend(int x, int y, uint32_t c, int alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
    const uint32_t d = Get(x, y);
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
      const int dc = static_cast<int>((d >> s) & 0xFF);
      const int sc = static_cast<int>((c >> s) & 0xFF);
      // Alpha is mixed like the colour bytes: an opaque colour at coverage 155 over a transparent
      // pixel gives alpha 155. Coverage must not exceed 255, or a channel could overflow into its
      // neighbour.
      out |= static_cast<uint32_t>(dc + (sc - dc) * alpha / 255) << s;
    }
    Set(x, y, out);
  }
};

uint32_t Argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Keeps alpha; the clamp in Argb stops a channel at 0 or 255 instead of letting it carry into the
// next one.
uint32_t Shade(uint32_t c, int delta) {
  return Argb(static_cast<int>(c >> 24), static_cast<int>((c >> 16) & 0xFF) + delta,
              static_cast<int>((c >> 8) & 0xFF) + delta, static_cast<int>(c & 0xFF) + delta);
}

// A random opaque colour with each channel in lo..hi. The channels are drawn
// one statement at a time, blue first: the order of a call's arguments is
// the compiler's choice, and GCC (whose order the sample set was made with)
// evaluates them last to first.
uint32_t RandomColour(DetRandom& rng, int lo, int hi) {
  const int b = rng.Range(lo, hi);
  const int g = rng.Range(lo, hi);
  const int r = rng.Range(lo, hi);
  return Argb(255, r, g, b);
}

void Panel(Sheet& s, DetRandom& rng) {
  const int pw = rng.Range(24, 220), ph = rng.Range(16, 160);
  const int x0 = rng.Range(-16, s.w - 8), y0 = rng.Range(-16, s.h - 8);
  const uint32_t fill = RandomColour(rng, 40, 220);
  const uint32_t border = Shade(fill, -48);
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      const bool edge = x == 0 || y == 0 || x == pw - 1 || y == ph - 1;
      uint32_t c = edge ? border : fill;
      // 9-slice corners: a 4 x 4 bevel in each corner.
      const int cx = std::min(x, pw - 1 - x), cy = std::min(y, ph - 1 - y);
      // The three outermost pixels of a corner become fully transparent, erasing what an earlier
      // shape left there. The rest brighten inwards: with a fill channel of 100 the border is 52,
      // and the innermost corner pixel (3, 3) gets 52 + 72 = 124.
      if (cx < 4 && cy < 4) c = cx + cy < 2 ? 0 : Shade(border, (cx + cy) * 12);
      s.Set(x0 + x, y0 + y, c);
    }
  }
}

void Gradient(Sheet& s, DetRandom& rng) {
  const int gw = rng.Range(32, 256), gh = rng.Range(32, 200);
  const int x0 = rng.Range(0, s.w - 16), y0 = rng.Range(0, s.h - 16);
  const int r0 = rng.Range(0, 255), g0 = rng.Range(0, 255), b0 = rng.Range(0, 255);
  const int r1 = rng.Range(0, 255), g1 = rng.Range(0, 255), b1 = rng.Range(0, 255);
  const bool vertical = rng.Below(2) == 0;
  for (int y = 0; y < gh; ++y) {
    for (int x = 0; x < gw; ++x) {
      // Runs from 0 to at most 255, so the second colour is approached but not quite reached: row
      // 63 of 64 gives t = 252.
      const int t = vertical ? y * 256 / gh : x * 256 / gw;
      // One draw per pixel, shared by the three channels, and made even where Set will clip the
      // pixel.
      const int noise = rng.Range(-2, 2);
      s.Set(x0 + x, y0 + y,
            Argb(255, r0 + (r1 - r0) * t / 256 + noise, g0 + (g1 - g0) * t / 256 + noise,
                 b0 + (b1 - b0) * t / 256 + noise));
    }
  }
}

void Ellipse(Sheet& s, DetRandom& rng) {
  const int rx = rng.Range(8, 90), ry = rng.Range(8, 90);
  const int cx = rng.Range(0, s.w), cy = rng.Range(0, s.h);
  const uint32_t base = RandomColour(rng, 30, 230);
  for (int y = -ry; y <= ry; ++y) {
    for (int x = -rx; x <= rx; ++x) {
      const int d = (x * x * 256) / (rx * rx) + (y * y * 256) / (ry * ry);  // 0..256 inside
      if (d > 256) continue;
      // Lit from the upper left.
      const int light = (-x * 40 / rx) + (-y * 40 / ry) - d / 8;
      // With both radii 40, the point (-20, -20) has d = 128 and light 20 + 20 - 16 = 24, while
      // (20, 20) gets -56.
      s.Set(cx + x, cy + y, Shade(base, light));
    }
  }
}

void Stroke(Sheet& s, DetRandom& rng) {
  int x0 = rng.Range(0, s.w - 1), y0 = rng.Range(0, s.h - 1);
  const int x1 = std::clamp(x0 + rng.Range(-200, 200), 0, s.w - 1);
  const int y1 = std::clamp(y0 + rng.Range(-200, 200), 0, s.h - 1);
  const uint32_t c = RandomColour(rng, 0, 255);
  const int width = rng.Range(1, 4);
  // The + 1 keeps the divisor above zero when both ends coincide.
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  for (int i = 0; i < steps; ++i) {
    const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    // Alpha ramps off over two pixels beyond the core.
    for (int dy = -width - 2; dy <= width + 2; ++dy) {
      for (int dx = -width - 2; dx <= width + 2; ++dx) {
        const int dist = std::max(std::abs(dx), std::abs(dy));
        // Gives 155 and 55 for the two fringe rings. Successive stamps overlap, so a fringe pixel
        // is blended repeatedly and ends closer to the stroke colour than a single stamp would
        // leave it.
        const int alpha = dist <= width ? 255 : 255 - (dist - width) * 100;
        s.Blend(x + dx, y + dy, c, alpha);
      }
    }
  }
}

}  // namespace

std::string MakeImageCorpus(int width, int height, uint64_t seed) {
  Sheet s{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 0)};
  DetRandom rng(seed);
  // Regions of the sheet: panels, gradients, ellipses, then strokes over
  // what is drawn and over the transparent margins.
  const int area = width * height;
  // A 1024 x 1024 sheet gets 1048576 / 24000 = 43 shapes and 21 strokes; small sheets still get 4
  // and 2.
  const int shapes = std::max(4, area / 24000);
  for (int i = 0; i < shapes; ++i) {
    switch (rng.Below(4)) {
      case 0:
        Panel(s, rng);
        break;
      case 1:
        Panel(s, rng);
        break;
      case 2:
        Gradient(s, rng);
        break;
      default:
        Ellipse(s, rng);
        break;
    }
  }
  for (int i = 0; i < shapes / 2; ++i) Stroke(s, rng);
  std::string out(s.px.size() * 4, '\0');
  for (size_t i = 0; i < s.px.size(); ++i) {
    // Shifting out the low byte first fixes the B, G, R, A order whatever the host's endianness.
    for (int b = 0; b < 4; ++b) out[i * 4 + static_cast<size_t>(b)] = static_cast<char>(s.px[i] >> (8 * b));
  }
  return out;
}

std::string ImageCorpus() { return MakeImageCorpus(1024, 1024, 0x1A6E); }

}  // namespace mkdata
