/*
 * Builds texture containers in memory with the mkdata writer, reads them back through the surface
 * loaders and compares headers, stream positions and pixels. The images come from seeded random
 * numbers, so a test gets its expected pixels by building the same image again. The fixture owns
 * one surface array with its count, and LoadArray empties that pair before each load because the
 * loader refuses a holder already in use. Teardown releases the array and then requires that the
 * allocator has nothing in use, so each fixture test also checks for leaks.
 */
#include "graphics/surface/texture_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvgl/input_stream.h"
#include "tests/support/test_allocator.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/writers/hvtx_writer.h"

namespace {

using mkdata::HvtxImage;
using mkdata::HvtxOptions;
using orvex::test::TestAllocator;

// The same width, height and seed give the same pixels each time. The pixels are packed, w * h
// words with no spare columns, which is also the form Pixels returns.
HvtxImage Image(int w, int h, uint32_t seed) {
  HvtxImage image;
  image.width = w;
  image.height = h;
  mkdata::DetRandom random(seed);
  for (int i = 0; i < w * h; ++i) image.pixels.push_back(random.Next32());
  return image;
}

// A refused write is recorded as a test failure and yields an empty string, so the caller goes on
// without touching a missing value.
std::string Container(const std::vector<HvtxImage>& images, const HvtxOptions& options = {}) {
  const auto bytes = mkdata::WriteTextureContainer(images, options);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// A stream over a copy of the bytes.
struct Stream {
  // The stream is opened on the member and not on the argument, which has been moved from by then.
  explicit Stream(std::string b) : bytes(std::move(b)) { stream.Open(bytes.data(), 0, static_cast<int>(bytes.size())); }
  std::string bytes;
  hvgl::CByteArrayInputStream stream;
};

// Pixels of the surface, row by row without the spare columns.
std::vector<uint32_t> Pixels(const COrvexSurface& s) {
  std::vector<uint32_t> out;
  for (int y = 0; y < s.m_height; ++y) {
    for (int x = 0; x < s.m_width; ++x) out.push_back(s.m_pixels[y * s.m_pitch + x]);
  }
  return out;
}

class TextureContainerTest : public ::testing::Test {
 protected:
  // The order matters: the array has to be released before the used size can be expected to be 0.
  void TearDown() override {
    ReleaseSurfaceArray(&array_, &count_);
    EXPECT_EQ(0, allocator_.GetUsedSize());
    EXPECT_TRUE(allocator_.GuardsIntact());
  }

  // Releases the previous array first, which lets a test load many times in a row. A test that
  // wants to see the loader refuse a full holder has to call it directly.
  int LoadArray(const std::string& bytes) {
    ReleaseSurfaceArray(&array_, &count_);
    Stream s(bytes);
    return LoadSurfaceArrayFromStream(&s.stream, &array_, &count_, &allocator_);
  }

  TestAllocator allocator_;
  COrvexSurface* array_ = nullptr;
  int count_ = 0;
};

TEST_F(TextureContainerTest, HeaderSizesVersionsAndSkips) {
  struct Row {
    const char* version;
    std::optional<uint32_t> header_size;
    int expect_position;  // after the header
    uint32_t expect_ext1;
  };
  // Up to version 0400 the header takes 20 bytes and has no extension words, so extension[1] reads
  // as 0 although the writer was given 7. From 0500 two more words make it 28. A larger declared
  // size moves the stream on to that size: 32 bytes in version 0400 still give no extension.
  const Row rows[] = {
      {"0200", std::nullopt, 20, 0}, {"0300", std::nullopt, 20, 0}, {"0400", std::nullopt, 20, 0},
      {"0400", 32, 32, 0},           {"0500", std::nullopt, 28, 7}, {"0600", 40, 40, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.version) + " header " + std::to_string(row.header_size.value_or(0)));
    HvtxOptions options;
    options.version = row.version;
    options.header_size = row.header_size;
    options.word8 = 0xDEADBEEF;
    options.extension[0] = 5;
    options.extension[1] = 7;
    Stream s(Container({Image(4, 2, 1)}, options));
    ImageContainerHeader header;
    ASSERT_EQ(1, ReadImageContainerHeader(&s.stream, &header));
    EXPECT_EQ(row.expect_position, s.stream.position());
    EXPECT_EQ(1u, header.image_count);
    EXPECT_EQ(0xDEADBEEFu, header.word8);
    EXPECT_EQ(row.expect_ext1, header.extension[1]);
    EXPECT_EQ(1, LoadArray(s.bytes));
    EXPECT_EQ(Image(4, 2, 1).pixels, Pixels(array_[0]));
  }
  // Wrong magic, unknown version, short header.
  HvtxOptions bad_magic;
  bad_magic.magic = "HVTY";
  HvtxOptions bad_version;
  bad_version.version = "0700";
  // The last entry has a valid magic and version but stops after 8 of the 20 bytes of the header.
  for (const std::string& bytes :
       {Container({Image(1, 1, 2)}, bad_magic), Container({Image(1, 1, 2)}, bad_version), std::string("HVTX0200")}) {
    Stream s(bytes);
    ImageContainerHeader header;
    EXPECT_EQ(0, ReadImageContainerHeader(&s.stream, &header));
  }
}

TEST_F(TextureContainerTest, SidesComeFromTheSizeByte) {
  // A large image with unequal sides comes first, so swapped sides would show, and the smallest
  // possible image follows it.
  ASSERT_EQ(1, LoadArray(Container({Image(128, 256, 3), Image(1, 1, 4)})));
  ASSERT_EQ(2, count_);
  EXPECT_EQ(128, array_[0].m_width);
  EXPECT_EQ(256, array_[0].m_height);
  EXPECT_EQ(1, array_[1].m_width);
  EXPECT_EQ(1, array_[1].m_height);
  EXPECT_EQ(Image(1, 1, 4).pixels, Pixels(array_[1]));
  EXPECT_EQ(&allocator_, array_[0].m_allocator);
  // The array of surfaces is itself a block of the allocator and carries the same category as the
  // planes.
  const auto* block = allocator_.Find(array_);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(37, block->tag.category);
}

TEST_F(TextureContainerTest, ExtensionIsSkippedOnlyInVersion0600) {
  for (const char* version : {"0500", "0600"}) {
    SCOPED_TRACE(version);
    HvtxImage a = Image(2, 2, 5);
    a.extension_word = 0x10000000;
    HvtxOptions options;
    options.version = version;
    const std::string bytes = Container({a, Image(2, 2, 6)}, options);
    // 28 bytes of header, two offsets of 4, and for each image 8 bytes of header and 16 of pixels
    // make 84. Version 0600 adds 12 bytes for the extension of the first image, 96 in all, and its
    // pixels match only if the reader steps over them.
    EXPECT_EQ(std::string(version) == "0600" ? 28 + 8 + 2 * (8 + 16) + 12 : 28 + 8 + 2 * (8 + 16), bytes.size());
    ASSERT_EQ(1, LoadArray(bytes));
    EXPECT_EQ(a.pixels, Pixels(array_[0]));
    EXPECT_EQ(Image(2, 2, 6).pixels, Pixels(array_[1]));
  }
}

TEST_F(TextureContainerTest, RefusedImageHeadersAndHolders) {
  HvtxImage format = Image(2, 2, 7);
  format.format = 0x20;
  HvtxImage byte1 = Image(2, 2, 7);
  byte1.byte1 = 2;
  HvtxImage low_nibble = Image(2, 2, 7);
  // 0x1F loads while 0x20 is refused, so the low four bits of the format byte do not decide.
  low_nibble.format = 0x1F;
  EXPECT_EQ(0, LoadArray(Container({format})));
  EXPECT_EQ(0, LoadArray(Container({byte1})));
  EXPECT_EQ(1, LoadArray(Container({low_nibble})));
  EXPECT_EQ(0, LoadArray(Container({})));  // count 0

  // A holder that is not empty is refused before anything is read.
  ASSERT_EQ(1, LoadArray(Container({Image(2, 2, 8)})));
  Stream again(Container({Image(2, 2, 9)}));
  COrvexSurface* held = array_;
  // Calls the loader directly, since LoadArray would empty the holder first. The old array must
  // stay in place and the stream must not move.
  EXPECT_EQ(0, LoadSurfaceArrayFromStream(&again.stream, &array_, &count_, &allocator_));
  EXPECT_EQ(held, array_);
  EXPECT_EQ(0, again.stream.position());
  COrvexSurface* none = nullptr;
  int one = 1;
  // A null array with a count of 1 is not an empty holder either.
  EXPECT_EQ(0, LoadSurfaceArrayFromStream(&again.stream, &none, &one, &allocator_));
  EXPECT_EQ(0, LoadSurfaceArrayFromStream(&again.stream, &none, &count_, nullptr));

  // Releasing an empty holder leaves it as it is.
  COrvexSurface* empty = nullptr;
  int zero = 0;
  ReleaseSurfaceArray(&empty, &zero);
  EXPECT_EQ(nullptr, empty);
  EXPECT_EQ(0, zero);
}

TEST_F(TextureContainerTest, SingleImageLoads) {
  COrvexSurface surface;
  // The single image loader fills planes that already exist, so the surface has to be created
  // first.
  ASSERT_EQ(1, surface.Create(4, 4, &allocator_));
  {
    Stream s(Container({Image(4, 4, 10)}));
    ASSERT_EQ(1, LoadSurfaceFromStream(&s.stream, &surface));
    EXPECT_EQ(Image(4, 4, 10).pixels, Pixels(surface));
  }
  {
    // The surface's own size is read, whatever the image says: a 4x4
    // surface takes the first 16 pixels of a 4x8 image.
    Stream s(Container({Image(4, 8, 11)}));
    ASSERT_EQ(1, LoadSurfaceFromStream(&s.stream, &surface));
    const auto expected = Image(4, 8, 11).pixels;
    EXPECT_EQ(std::vector<uint32_t>(expected.begin(), expected.begin() + 16), Pixels(surface));
  }
  {
    // Two images: refused, with the stream right after the offset table.
    Stream s(Container({Image(4, 4, 12), Image(4, 4, 13)}));
    EXPECT_EQ(0, LoadSurfaceFromStream(&s.stream, &surface));
    // The header is 28 bytes and the table holds one 4 byte offset for each of the two images, so
    // the count is refused only after the whole table has been read.
    EXPECT_EQ(28 + 8, s.stream.position());
  }
  Stream s(Container({Image(4, 4, 14)}));
  EXPECT_EQ(0, LoadSurfaceFromStream(&s.stream, nullptr));
  COrvexSurface no_planes;
  EXPECT_EQ(0, LoadSurfaceFromStream(&s.stream, &no_planes));
}

// The file stores rows of w words back to back, but the surface has a pitch of 4. With w = 2 the
// third word of the file must land at m_pixels[4] and not at m_pixels[2].
TEST_F(TextureContainerTest, NarrowImagesLandOneRowPerPitch) {
  for (int w : {1, 2}) {
    SCOPED_TRACE(w);
    ASSERT_EQ(1, LoadArray(Container({Image(w, 4, 15)})));
    const COrvexSurface& s = array_[0];
    ASSERT_EQ(4, s.m_pitch);
    EXPECT_EQ(Image(w, 4, 15).pixels, Pixels(s));
    // The spare columns stay cleared.
    for (int y = 0; y < 4; ++y) {
      for (int x = w; x < 4; ++x) EXPECT_EQ(0u, s.m_pixels[y * 4 + x]);
    }
  }
}

TEST_F(TextureContainerTest, EveryTruncationIsRefusedAndFreesEverything) {
  HvtxImage a = Image(4, 2, 16);
  a.extension_word = 0xF0000000;
  HvtxOptions options;
  options.version = "0600";
  const std::string whole = Container({a, Image(2, 1, 17), Image(8, 2, 18)}, options);
  // The whole container has to load first; otherwise the refusals below could have a cause other
  // than the cut.
  ASSERT_EQ(1, LoadArray(whole));
  // Tries each proper prefix, from no bytes at all to a file that lacks only its last byte.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(0, LoadArray(whole.substr(0, cut)));
    ReleaseSurfaceArray(&array_, &count_);
    EXPECT_EQ(0, allocator_.GetUsedSize());
  }
}

TEST_F(TextureContainerTest, AllocationFailuresAreRefused) {
  const std::string bytes = Container({Image(4, 4, 19), Image(4, 4, 20)});
  // Two images take three allocations, one for the array and one for the planes of each, so n = 0,
  // 1 and 2 make each of them fail in turn.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    allocator_.FailAfter(n);
    EXPECT_EQ(0, LoadArray(bytes));
    ReleaseSurfaceArray(&array_, &count_);
    EXPECT_EQ(0, allocator_.GetUsedSize());
  }
  // A negative count switches the failures off, and the same bytes then load.
  allocator_.FailAfter(-1);
  EXPECT_EQ(1, LoadArray(bytes));
}

TEST_F(TextureContainerTest, WriterRoundTrip) {
  // The fixed seed makes the rounds the same in each run, so a failure can be repeated.
  mkdata::DetRandom random(21);
  for (int round = 0; round < 24; ++round) {
    std::vector<HvtxImage> images;
    const int n = random.Range(1, 4);
    for (int i = 0; i < n; ++i)
      images.push_back(Image(1 << random.Range(0, 8), 1 << random.Range(0, 8), random.Next32()));
    // LoadArray drops the array of the round before, so only one round's surfaces are held at a
    // time.
    ASSERT_EQ(1, LoadArray(Container(images)));
    ASSERT_EQ(n, count_);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(images[static_cast<size_t>(i)].width, array_[i].m_width);
      EXPECT_EQ(images[static_cast<size_t>(i)].pixels, Pixels(array_[i]));
    }
  }
  // The writer refuses what the format cannot hold.
  EXPECT_FALSE(mkdata::WriteTextureContainer({Image(3, 4, 0)}).has_value());
  HvtxImage huge;
  huge.width = 65536;
  huge.height = 1;
  EXPECT_FALSE(mkdata::WriteTextureContainer({huge}).has_value());
}

}  // namespace
