// The unit manager's marker images, made when it opens: the overhead
// panel's four frames (image parts 2181..2184, their colours premultiplied
// by their alpha) and the five small markers of resource 4, each at 3/5 of
// its size rounded to a multiple of 4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/presentation/map_view/part_pictures.h"

namespace battle {

inline constexpr uint32_t kMarkerImagesResource = 4;
inline constexpr int32_t kMarkerImageCount = 5;
inline constexpr int32_t kFirstPanelFramePart = 2181;
inline constexpr int32_t kPanelFrameCount = 4;

// 3/5 of `side`, to the nearest multiple of 4 (halves up), at least 4.
int32_t MarkerSide(int32_t side);

class UnitMarkerImages {
 public:
  // Both sets; 0, logged, when a frame part is not loaded or resource 4
  // cannot be read, is malformed or holds other than five images.
  int Open();
  // The markers from resource 4's bytes (the frames untouched). 0, with
  // the reason in `error`, as Open.
  int OpenMarkers(const uint8_t* data, std::size_t size, std::string* error);
  void Close();

  const PartImage& frame(int32_t i) const { return frames_[static_cast<std::size_t>(i)]; }
  const PartImage& marker(int32_t i) const { return markers_[static_cast<std::size_t>(i)]; }

 private:
  std::array<PartImage, kPanelFrameCount> frames_;
  std::array<PartImage, kMarkerImageCount> markers_;
};

// The colour channels times (alpha + 1) >> 8, the alpha byte cleared (the
// rule of the premultiplied surfaces).
uint32_t PremultipliedPixel(uint32_t argb);

}  // namespace battle
