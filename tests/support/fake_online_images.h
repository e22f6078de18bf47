// A fake online image store for the card faces and record panels
// (SetOnlineImageSource): every image is one sheet, 224 x 312, filled with
// a colour that names its kind code and index (OnlineImageColour); the
// loads are recorded in order and the releases counted. A test points
// g_online_sheet at a surface of its own and clears the record first.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/blit_interface/surface.h"
#include "graphics/skin/card_faces.h"

namespace orvex::test {

struct OnlineImageLoad {
  int index;
  int kind;
};

inline std::vector<OnlineImageLoad> g_online_loads;
inline int g_online_releases = 0;
inline COrvexSurface* g_online_sheet = nullptr;

inline uint32_t OnlineImageColour(int kind, int index) {
  return 0xFF000000u | static_cast<uint32_t>(kind) << 16 | static_cast<uint32_t>(index);
}

inline COrvexSurface* FakeOnlineLoad(int index, int kind, IntRect* rect) {
  g_online_loads.push_back({index, kind});
  *rect = IntRect{0, 0, 224, 312};
  g_online_sheet->FillRect({0, 0, 224, 312}, OnlineImageColour(kind, index));
  return g_online_sheet;
}

inline void FakeOnlineRelease(int, int) { ++g_online_releases; }

inline constexpr OnlineImageSource kFakeOnlineImages{FakeOnlineLoad, FakeOnlineRelease};

}  // namespace orvex::test
