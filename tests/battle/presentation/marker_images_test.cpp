// The unit manager's marker images: resource 4 as the unit-images writer
// stores it, read back at 3/5 scale in multiples of 4, refused with other
// than five images or cut short; the frames' premultiplied pixels.
#include "battle/presentation/figures/marker_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/battle/mappics.h"
#include "tools/battle/unitpics.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Writes the image count first and then that many opaque 20 x 10 images, so the containers built
// here differ only in their count.
std::string Container(int32_t count) {
  std::string out;
  mkdata::PutLe32(out, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) battle_tools::PutPixels(out, std::vector<uint32_t>(20 * 10, 0xFF00FF00u), 20, 10);
  return out;
}

TEST(BattlePresentationMarkerImages, SidesAreThreeFifthsInMultiplesOfFour) {
  // The fraction is dropped first: 48 * 3 / 5 is 28.8 and gives 28. In between multiples of 4 the
  // side goes up, 6 to 8 and 18 to 20, and a side of 1 still yields 4, not 0.
  const struct {
    int32_t side, scaled;
  } cases[] = {{40, 24}, {20, 12}, {60, 36}, {48, 28}, {10, 8}, {1, 4}, {7, 4}, {30, 20}, {1000, 600}};
  for (const auto& c : cases) EXPECT_EQ(c.scaled, MarkerSide(c.side)) << c.side;
}

TEST(BattlePresentationMarkerImages, SampleMarkersAreReadScaled) {
  const std::string bytes = battle_tools::MarkerImages();
  UnitMarkerImages markers;
  std::string error;
  ASSERT_EQ(1, markers.OpenMarkers(Bytes(bytes), bytes.size(), &error)) << error;
  // The third marker is not square, so swapping width and height would fail here.
  const int32_t sizes[kMarkerImageCount][2] = {{24, 24}, {12, 12}, {24, 36}, {36, 36}, {28, 28}};
  PartImageGroups source;
  ASSERT_TRUE(ParsePartImages(Bytes(bytes), bytes.size(), 0, &source, &error));
  for (int32_t i = 0; i < kMarkerImageCount; ++i) {
    const PartImage& m = markers.marker(i);
    EXPECT_EQ(sizes[i][0], m.width) << i;
    EXPECT_EQ(sizes[i][1], m.height) << i;
    // The centre pixel is the source's nearest one, unpremultiplied.
    const PartImage& s = source.colours[static_cast<std::size_t>(i)];
    // Multiplying before dividing keeps the integer mapping exact. For a 40 x 40 source and a 24 x
    // 24 marker, row and column are 12 * 40 / 24 = 20, so source index 820 is compared with marker
    // index 300.
    EXPECT_EQ(s.pixels[static_cast<std::size_t>(m.height / 2 * s.height / m.height * s.width +
                                                m.width / 2 * s.width / m.width)],
              m.pixels[static_cast<std::size_t>(m.height / 2 * m.width + m.width / 2)])
        << i;
  }
  markers.Close();
  EXPECT_TRUE(markers.marker(0).empty());
}

TEST(BattlePresentationMarkerImages, OtherThanFiveImagesOrCutShortIsRefused) {
  UnitMarkerImages markers;
  std::string error;
  for (int32_t count : {0, 4, 6}) {
    const std::string bytes = Container(count);
    EXPECT_EQ(0, markers.OpenMarkers(Bytes(bytes), bytes.size(), &error)) << count;
    EXPECT_NE(std::string::npos, error.find("not 5")) << error;
  }
  // Opening the whole container first shows that the later refusals come from the cut alone.
  const std::string five = Container(5);
  ASSERT_EQ(1, markers.OpenMarkers(Bytes(five), five.size(), &error)) << error;
  // A cut of 3 ends inside the four-byte count.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, five.size() / 2, five.size() - 1}) {
    // Text left by an earlier refusal would otherwise satisfy the check below.
    error.clear();
    EXPECT_EQ(0, markers.OpenMarkers(Bytes(five), cut, &error)) << cut;
    EXPECT_FALSE(error.empty()) << cut;
  }
}

TEST(BattlePresentationMarkerImages, FramePixelsArePremultiplied) {
  // The result's top byte is zero. For 0x3F404040, 64 * 63 / 255 is about 15.8 and must give 16,
  // so plain truncation fails.
  const struct {
    uint32_t in, out;
  } cases[] = {{0xFF102030u, 0x102030u}, {0x80FF0000u, 0x800000u}, {0x00FFFFFFu, 0u}, {0x3F404040u, 0x101010u}};
  for (const auto& c : cases) EXPECT_EQ(c.out, PremultipliedPixel(c.in)) << std::hex << c.in;
}

}  // namespace
}  // namespace battle
