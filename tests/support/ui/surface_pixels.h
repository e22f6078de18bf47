// A surface's visible pixels, row by row (pitch padding left out), for
// comparing two surfaces' contents.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/blit_interface/surface.h"

namespace orvex::test {

inline std::vector<uint32_t> SurfacePixels(const COrvexSurface& s) {
  std::vector<uint32_t> out;
  for (int y = 0; y < s.m_height; ++y) {
    out.insert(out.end(), s.m_pixels + y * s.m_pitch, s.m_pixels + y * s.m_pitch + s.m_width);
  }
  return out;
}

}  // namespace orvex::test
