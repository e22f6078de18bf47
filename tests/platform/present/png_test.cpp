// PNG files: pixels survive a write and read, the file depends on nothing
// but the pixels, and bad files and paths are refused with a message.
#include "platform/png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

using orvex::test::TempTree;
using platform::PngAlpha;

// w x h pixels in rows of `pitch`, the spare columns filled with a marker.
std::vector<uint32_t> Picture(int w, int h, int pitch, uint32_t seed) {
  // The marker stays in the columns from w to pitch, so a writer that ignores the pitch would put
  // it into the picture and fail the comparison.
  std::vector<uint32_t> p(static_cast<size_t>(pitch) * h, 0xDEADBEEF);
  // The same seed gives the same pixels on every run; the unsigned arithmetic wraps by definition.
  uint32_t v = seed;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      v = v * 1664525u + 1013904223u;
      p[static_cast<size_t>(y) * pitch + x] = v;
    }
  }
  return p;
}

TEST(Png, PixelsSurviveAWriteAndARead) {
  TempTree tree;
  struct Case {
    int w, h, pitch;
    PngAlpha alpha;
  };
  // A pitch one larger than the width tests the row step, and the 7 x 3 picture runs with alpha
  // both kept and dropped.
  const Case cases[] = {{1, 1, 1, PngAlpha::kKeep},
                        {7, 3, 8, PngAlpha::kKeep},
                        {7, 3, 8, PngAlpha::kDrop},
                        {64, 33, 64, PngAlpha::kDrop},
                        {300, 2, 301, PngAlpha::kKeep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pitch " << c.pitch);
    const std::vector<uint32_t> pixels = Picture(c.w, c.h, c.pitch, static_cast<uint32_t>(c.w * 31 + c.h));
    const std::string path = tree.Path("p.png");
    std::string error;
    ASSERT_TRUE(platform::WritePng(path, pixels.data(), c.w, c.h, c.pitch, c.alpha, &error)) << error;
    platform::PngImage image;
    ASSERT_TRUE(platform::ReadPng(path, &image, &error)) << error;
    ASSERT_EQ(image.width, c.w);
    ASSERT_EQ(image.height, c.h);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        // The source rows are pitch pixels apart, but the image read back is packed at its width,
        // so the two sides need different indexes.
        uint32_t expected = pixels[static_cast<size_t>(y) * c.pitch + x];
        // Dropped alpha reads back as fully opaque, whatever the source held.
        if (c.alpha == PngAlpha::kDrop) expected |= 0xFF000000u;
        ASSERT_EQ(image.pixels[static_cast<size_t>(y) * c.w + x], expected) << x << ", " << y;
      }
    }
  }
}

TEST(Png, EqualPixelsGiveEqualFilesWithoutATimeChunk) {
  TempTree tree;
  const std::vector<uint32_t> a = Picture(40, 30, 40, 5);
  // The same picture with four spare columns a row: row 1 starts at index 44 here and at 40 in the
  // packed one.
  std::vector<uint32_t> padded(static_cast<size_t>(44) * 30, 0x12345678);
  for (int y = 0; y < 30; ++y) std::copy(a.begin() + y * 40, a.begin() + y * 40 + 40, padded.begin() + y * 44);
  ASSERT_TRUE(platform::WritePng(tree.Path("a.png"), a.data(), 40, 30, 40, PngAlpha::kDrop));
  ASSERT_TRUE(platform::WritePng(tree.Path("b.png"), padded.data(), 40, 30, 44, PngAlpha::kDrop));
  const std::string first = tree.ReadFile("a.png");
  EXPECT_EQ(first, tree.ReadFile("b.png"));
  // A PNG file starts with the byte 0x89, so the letters stand at offsets 1 to 3.
  EXPECT_EQ(first.substr(1, 3), "PNG");
  // A tIME chunk holds a modification time, which would make equal pixels give different files
  // from one run to the next.
  EXPECT_EQ(first.find("tIME"), std::string::npos);
  // Alpha is dropped: other alpha bytes, the same file.
  std::vector<uint32_t> other_alpha = a;
  // Flips bits in the top byte alone, leaving red, green and blue as they were.
  for (uint32_t& p : other_alpha) p ^= 0x5A000000u;
  ASSERT_TRUE(platform::WritePng(tree.Path("c.png"), other_alpha.data(), 40, 30, 40, PngAlpha::kDrop));
  EXPECT_EQ(first, tree.ReadFile("c.png"));
}

TEST(Png, BadFilesAndPathsAreRefused) {
  TempTree tree;
  const std::vector<uint32_t> pixels = Picture(16, 16, 16, 9);
  std::string error;
  // The missing parent folders are not created, and the message must name the path so that a user
  // can find the cause.
  EXPECT_FALSE(
      platform::WritePng(tree.Path("no/such/folder/x.png"), pixels.data(), 16, 16, 16, PngAlpha::kKeep, &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos);
  // Three bad arguments in turn: a width of zero, a pitch of 15 that is shorter than the 16 pixel
  // row, and no pixels at all.
  EXPECT_FALSE(platform::WritePng(tree.Path("x.png"), pixels.data(), 0, 16, 16, PngAlpha::kKeep));
  EXPECT_FALSE(platform::WritePng(tree.Path("x.png"), pixels.data(), 16, 16, 15, PngAlpha::kKeep));
  EXPECT_FALSE(platform::WritePng(tree.Path("x.png"), nullptr, 16, 16, 16, PngAlpha::kKeep));

  ASSERT_TRUE(platform::WritePng(tree.Path("good.png"), pixels.data(), 16, 16, 16, PngAlpha::kKeep));
  const std::string good = tree.ReadFile("good.png");
  platform::PngImage image;
  // The good picture is 16 wide, so 77 can survive to the last check just if no failed read stored
  // its width.
  image.width = 77;
  EXPECT_FALSE(platform::ReadPng(tree.Path("missing.png"), &image, &error));
  // Every truncation, and a file that is not a PNG, fail cleanly and leave
  // the image as it was.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    tree.WriteFile("cut.png", good.substr(0, cut));
    EXPECT_FALSE(platform::ReadPng(tree.Path("cut.png"), &image, &error)) << cut;
    EXPECT_FALSE(error.empty());
  }
  // Has content but no PNG signature, so this is refused for what it holds and not for being short
  // of a chunk.
  tree.WriteFile("text.png", "this is not a picture");
  EXPECT_FALSE(platform::ReadPng(tree.Path("text.png"), &image));
  EXPECT_EQ(image.width, 77);
}

}  // namespace
