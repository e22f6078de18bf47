/*
 * Builds two sets of images in memory: panel frames cut from loaded image sheets, and markers
 * scaled from a resource. Open clears the old images, copies the frames, then reads the resource
 * and hands its bytes to OpenMarkers. Each failure in Open ends in Close, so it leaves either both
 * sets or neither.
 */
#include "battle/presentation/figures/marker_images.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "battle/presentation/map_view/map_pictures.h"
#include "foundation/err_log.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"

namespace battle {

int32_t MarkerSide(int32_t side) {
  const int64_t fifths = int64_t{side} * 3;  // 3/5 of the side, in fifths of a pixel: fifths / 5
  // Side 24 is 72 fifths and 82 / 20 = 4, so 16; side 30 lies halfway at 18 and goes up to 20;
  // side 3 gives 0 and is raised to 4.
  const int64_t fours = (fifths + 10) / 20;  // nearest multiple of 4 (20 fifths), halves up
  return static_cast<int32_t>(std::max<int64_t>(1, fours) * 4);
}

uint32_t PremultipliedPixel(uint32_t argb) {
  // Adding 1 makes alpha 255 a factor of 256, which keeps the colour exact; alpha 0 still gives 0,
  // as 255 * 1 >> 8 is 0.
  const uint32_t a = (argb >> 24) + 1;
  const uint32_t r = ((argb >> 16) & 0xFF) * a >> 8;
  const uint32_t g = ((argb >> 8) & 0xFF) * a >> 8;
  const uint32_t b = (argb & 0xFF) * a >> 8;
  return r << 16 | g << 8 | b;
}

// Needs a non-null error. A failure at image 3 leaves markers 0 to 2 already replaced; Open clears
// them afterwards.
int UnitMarkerImages::OpenMarkers(const uint8_t* data, std::size_t size, std::string* error) {
  PartImageGroups groups;
  if (!ParsePartImages(data, size, 0, &groups, error)) return 0;
  if (groups.colours.size() != static_cast<std::size_t>(kMarkerImageCount)) {
    *error = "holds " + std::to_string(groups.colours.size()) + " images, not 5";
    return 0;
  }
  for (int32_t i = 0; i < kMarkerImageCount; ++i) {
    const PartImage& source = groups.colours[static_cast<std::size_t>(i)];
    markers_[static_cast<std::size_t>(i)] = ScaleNearest(source, MarkerSide(source.width), MarkerSide(source.height));
    if (markers_[static_cast<std::size_t>(i)].empty()) {
      *error = "image " + std::to_string(i) + " is empty";
      return 0;
    }
  }
  return 1;
}

int UnitMarkerImages::Open() {
  Close();
  char line[160];
  for (int32_t i = 0; i < kPanelFrameCount; ++i) {
    IntRect rect{};
    const COrvexSurface* sheet = GetImagePart(kFirstPanelFramePart + i, &rect);
    // The copy below reads the sheet's pixels directly, so the rectangle has to lie wholly inside
    // it.
    if (sheet == nullptr || sheet->m_pixels == nullptr || rect.x < 0 || rect.y < 0 || rect.w <= 0 || rect.h <= 0 ||
        rect.x + rect.w > sheet->m_width || rect.y + rect.h > sheet->m_height) {
      std::snprintf(line, sizeof(line), "unit markers: image part %d is not loaded\n", kFirstPanelFramePart + i);
      g_err_log.Write(line);
      Close();
      return 0;
    }
    PartImage& frame = frames_[static_cast<std::size_t>(i)];
    frame.width = rect.w;
    frame.height = rect.h;
    frame.pixels.resize(static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h));
    for (int32_t y = 0; y < rect.h; ++y) {
      // m_pitch counts pixels, not bytes, since it steps a pixel pointer.
      const uint32_t* row = sheet->m_pixels + static_cast<std::ptrdiff_t>(rect.y + y) * sheet->m_pitch + rect.x;
      for (int32_t x = 0; x < rect.w; ++x)
        frame.pixels[static_cast<std::size_t>(y) * rect.w + x] = PremultipliedPixel(row[x]);
    }
  }
  std::vector<uint8_t> bytes;
  // Logged as it stands when the read fails, because OpenMarkers is then not called.
  std::string error = "cannot be read";
  if (!ReadWholeResource(kMarkerImagesResource, kMaxPartImageBytes, &bytes) ||
      OpenMarkers(bytes.data(), bytes.size(), &error) == 0) {
    std::snprintf(line, sizeof(line), "unit markers: resource 4 %s\n", error.c_str());
    g_err_log.Write(line);
    Close();
    return 0;
  }
  return 1;
}

void UnitMarkerImages::Close() {
  for (PartImage& image : frames_) image = PartImage{};
  for (PartImage& image : markers_) image = PartImage{};
}

}  // namespace battle
