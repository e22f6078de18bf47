/*
 * Computes the unit marker and banner pictures pixel by pixel, with no source art, and returns
 * them as byte strings keyed by resource id. Both builders write an image count and then append
 * the images through PutPixels, so a picture is known only by its position. The same input gives
 * the same bytes, since nothing is kept between calls.
 */
#include "tools/battle/unitpics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/battle/mappics.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle_tools {

namespace {

struct Marker {
  int32_t w, h;
  uint32_t rgb;
};
// The position here is both the image's place in the resource and the index that sets its stripe
// count, so reordering rows changes both.
constexpr Marker kMarkers[kMarkerImageCount] = {
    {40, 40, 0xE0C040u}, {20, 20, 0x60E060u}, {40, 60, 0xF04030u}, {60, 60, 0x40A0F0u}, {48, 48, 0xB0B0B0u}};

// An ellipse filling the image, its alpha falling from 255 inside to 0 over
// the outer fifth, a darker rim line just inside.
std::vector<uint32_t> MarkerPixels(const Marker& m, int32_t index) {
  std::vector<uint32_t> px(static_cast<std::size_t>(m.w) * static_cast<std::size_t>(m.h), 0);
  for (int32_t y = 0; y < m.h; ++y) {
    for (int32_t x = 0; x < m.w; ++x) {
      // Sampling at the pixel centre keeps the ellipse symmetric: at width 40, x = 0 gives -0.975
      // and x = 39 gives 0.975.
      const double dx = (x + 0.5) / m.w * 2 - 1;
      const double dy = (y + 0.5) / m.h * 2 - 1;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1) continue;
      // Full alpha holds up to d = 0.8, then falls linearly, to about half at d = 0.9.
      const auto alpha = static_cast<uint32_t>(std::lround(255 * std::min(1.0, (1 - d) * 5)));
      uint32_t rgb = m.rgb;
      // Every marker is told apart by a stripe count: `index` + 1 bands.
      const bool band = static_cast<int32_t>((dy + 1) * (index + 1)) % 2 == 1;
      // Halves each channel, 0xE0C040 becoming 0x706020; the mask drops the bit shifted in from
      // the channel above.
      if (band || (d > 0.7 && d < 0.8)) rgb = (rgb >> 1) & 0x7F7F7Fu;
      px[static_cast<std::size_t>(y) * m.w + x] = alpha << 24 | rgb;
    }
  }
  return px;
}

}  // namespace

std::string MarkerImages() {
  std::string out;
  mkdata::PutLe32(out, kMarkerImageCount);
  for (int32_t i = 0; i < kMarkerImageCount; ++i)
    PutPixels(out, MarkerPixels(kMarkers[i], i), kMarkers[i].w, kMarkers[i].h);
  return out;
}

std::string BannerImages() {
  constexpr int32_t w = kBannerWidth;
  constexpr int32_t h = kBannerHeight;
  constexpr int32_t kBorder = 4;
  std::vector<uint32_t> colour(w * h), blue(w * h);
  std::vector<std::vector<uint32_t>> flags, maps;
  for (int32_t style = 0; style < kBannerStyles; ++style) {
    std::vector<uint32_t> flag(w * h), map(w * h);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        // Runs from 140 at x = 0 to 240 at x = 47 for style 0 and from 120 to 220 for style 2, so
        // it fits a byte.
        const auto shade = static_cast<uint32_t>(140 + 100 * x / (w - 1) - 10 * style);
        flag[i] = 0xFF000000u | shade << 16 | shade << 8 | shade;
        // The cloth point shown: u in the high half, v in the low half, a
        // ripple along x per style.
        const int32_t ripple = style * ((x / 6) % 2);
        const auto u = static_cast<uint32_t>(x * 65535 / (w - 1));
        // The clamp to the last row keeps v within 65535; a larger value would spill into u's
        // half.
        const auto v = static_cast<uint32_t>(std::min(h - 1, y + ripple) * 65535 / (h - 1));
        map[i] = u << 16 | v;
      }
    }
    flags.push_back(std::move(flag));
    maps.push_back(std::move(map));
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // The left edge has no border.
      const bool border = y < kBorder || y >= h - kBorder || x >= w - kBorder;
      colour[i] = border ? 0 : 0xFFFF0000u;
      blue[i] = border ? 0xFFFF0000u : 0;
    }
  }
  std::string out;
  // Must equal the number of PutPixels calls below: three flag and map pairs plus two masks, 8.
  mkdata::PutLe32(out, 2 * kBannerStyles + 2);
  for (int32_t style = 0; style < kBannerStyles; ++style) {
    PutPixels(out, flags[static_cast<std::size_t>(style)], w, h);
    PutPixels(out, maps[static_cast<std::size_t>(style)], w, h);
  }
  PutPixels(out, colour, w, h);
  PutPixels(out, blue, w, h);
  return out;
}

std::map<uint32_t, std::string> WriteUnitImageResources(uint32_t* packed_id) {
  std::map<uint32_t, std::string> out;
  out[kMarkerImagesId] = MarkerImages();
  out[kBannerImagesId] = BannerImages();
  if (packed_id != nullptr) *packed_id = kBannerImagesId;
  return out;
}

}  // namespace battle_tools
