#include "graphics/images/image_atlas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "data/resources/resource_cache.h"
#include "foundation/hvgl/memory_pools.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

using mkdata::HvtxImage;
using mkdata::SubArchivePart;
using orvex::test::ScopedEnv;
using orvex::test::ScopedPool;

std::string Pack(const std::string& data) {
  std::string packed;
  EXPECT_TRUE(mkdata::PackResourceLz(data, &packed));
  return packed;
}

HvtxImage Sheet(int w, int h, uint32_t fill) {
  HvtxImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
  return image;
}

// A group's sub-archive: part i at (i, 2i) of size (i+1) x (i+2) on sheet
// i % sheets, with `extra` leading entries that are not the group's.
std::string GroupArchive(int group, int sheets, int extra = 0, int parts_short = 0) {
  std::vector<SubArchivePart> parts;
  for (int i = 0; i < extra; ++i) parts.push_back({60, 60, 1, 1, 0});
  const int n = ImageGroupPartCount(group) - parts_short;
  for (int i = 0; i < n; ++i) {
    parts.push_back({static_cast<uint16_t>(i % 64), static_cast<uint16_t>(2 * i % 64), static_cast<uint16_t>(i % 7 + 1),
                     static_cast<uint16_t>(i % 5 + 2), static_cast<uint32_t>(i % sheets)});
  }
  std::vector<HvtxImage> images;
  for (int s = 0; s < sheets; ++s) images.push_back(Sheet(64, 64, 0xFF000000u | static_cast<uint32_t>(s)));
  return mkdata::WriteImageGroup(parts, images).value_or("");
}

int Resource(int group) { return ImageGroupTable[static_cast<size_t>(group)].resource_id; }
int First(int group) { return ImageGroupTable[static_cast<size_t>(group)].first_part; }

class ImageAtlasTest : public orvex::test::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(1, CreateImagePartAtlas());
  }
  void TearDown() override {
    ReleaseImagePartAtlasForTesting();
    EXPECT_EQ(0, g_memory_pool4.GetUsedSize());
    ReleaseResourceCacheForTesting();
    ResourceTest::TearDown();
  }

  // Stores the packed sub-archives (resource id -> unpacked bytes), opens
  // the archives and creates the cache.
  void Install(const std::map<int, std::string>& by_id) {
    std::map<uint32_t, std::string> stored;
    for (const auto& [id, bytes] : by_id) stored[static_cast<uint32_t>(id)] = Pack(bytes);
    WriteArchives(stored);
    ASSERT_EQ(1, OpenResourceArchives());
    ASSERT_EQ(1, CreateResourceCache());
  }

  ScopedPool pool2_{g_memory_pool2, 1 << 20};
  // Pool 3 at the program's size: a group opens only when its unpacked
  // bytes are below pool 3's largest free block and, while it unpacks, its
  // packed bytes fit beside them (group 109 of the sample tree unpacks to
  // two 1024 x 1024 sheets, just over 8 MiB).
  ScopedPool pool3_{g_memory_pool3, static_cast<size_t>(kMemoryPoolSizes[2])};
  ScopedPool pool4_{g_memory_pool4, 64 << 20};
};

TEST_F(ImageAtlasTest, LoadsNestAndTheLastReleaseFreesTheSheets) {
  Install({{Resource(2), GroupArchive(2, 2)}});
  const int baseline = g_memory_pool4.GetUsedSize();
  ASSERT_EQ(1, LoadImageGroup(2));
  ASSERT_EQ(1, LoadImageGroup(2));
  EXPECT_EQ(2, g_image_part_atlas->ref_count[2]);
  EXPECT_EQ(2, g_image_part_atlas->sheet_count[2]);
  ReleaseImageGroup(2);
  IntRect rect;
  COrvexSurface* sheet = GetImagePart(First(2) + 1, &rect);
  ASSERT_NE(nullptr, sheet);
  EXPECT_EQ(&g_image_part_atlas->sheets[2][1], sheet);
  EXPECT_EQ((IntRect{1, 2, 2, 3}), rect);
  EXPECT_EQ(0xFF000001u, sheet->m_pixels[0]);
  ReleaseImageGroup(2);
  EXPECT_EQ(nullptr, g_image_part_atlas->sheets[2]);
  EXPECT_EQ(baseline, g_memory_pool4.GetUsedSize());
  ReleaseImageGroup(2);  // not loaded: nothing happens
  EXPECT_EQ(0, g_image_part_atlas->ref_count[2]);
}

TEST_F(ImageAtlasTest, LookupsOfUnloadedPartsLeaveTheRectangle) {
  Install({{Resource(2), GroupArchive(2, 1)}});
  const IntRect sentinel{-7, -8, -9, -10};
  for (int part : {First(2), First(3), -1, kImagePartCount, 0}) {
    SCOPED_TRACE(part);
    IntRect rect = sentinel;
    EXPECT_EQ(nullptr, GetImagePart(part, &rect));
    EXPECT_EQ(sentinel, rect);
  }
  ASSERT_EQ(1, LoadImageGroup(2));
  EXPECT_NE(nullptr, GetImagePart(First(2), nullptr));
  EXPECT_EQ(nullptr, GetImagePart(First(3), nullptr));
}

TEST_F(ImageAtlasTest, SurplusEntriesAndSinglePartGroups) {
  Install({{Resource(4), GroupArchive(4, 1, /*extra=*/5)}, {Resource(105), GroupArchive(105, 1)}});
  ASSERT_EQ(1, LoadImageGroup(4));
  for (int i = 0; i < 3; ++i) {
    IntRect rect;
    ASSERT_NE(nullptr, GetImagePart(First(4) + i, &rect));
    EXPECT_EQ((IntRect{i, 2 * i, i + 1, i + 2}), rect);
  }
  ASSERT_EQ(1, LoadImageGroup(105));
  IntRect rect;
  ASSERT_NE(nullptr, GetImagePart(1593, &rect));
  EXPECT_EQ((IntRect{0, 0, 1, 2}), rect);
}

TEST_F(ImageAtlasTest, SharedPartResolvesThroughTheFirstLoadedGroup) {
  // The sample writer puts part 2459 (the last tactic icon, 168 x 32) at
  // (0, 0) of sheet 0 in both groups.
  Install(
      {{Resource(135), *mkdata::BuildImageGroupArchive(135)}, {Resource(140), *mkdata::BuildImageGroupArchive(140)}});
  for (const auto& order : {std::vector<int>{135, 140}, std::vector<int>{140, 135}}) {
    SCOPED_TRACE(order[0]);
    for (int g : order) ASSERT_EQ(1, LoadImageGroup(g));
    IntRect rect;
    COrvexSurface* sheet = GetImagePart(2459, &rect);
    EXPECT_EQ(&g_image_part_atlas->sheets[135][0], sheet);
    EXPECT_EQ((IntRect{0, 0, 168, 32}), rect);
    ReleaseImageGroup(135);
    sheet = GetImagePart(2459, &rect);
    EXPECT_EQ(&g_image_part_atlas->sheets[140][0], sheet);
    EXPECT_EQ((IntRect{0, 0, 168, 32}), rect);
    ReleaseImageGroup(140);
    EXPECT_EQ(nullptr, GetImagePart(2459, &rect));
  }
}

TEST_F(ImageAtlasTest, MalformedGroupsAreRefused) {
  std::string wrong_magic = GroupArchive(5, 1);
  wrong_magic[3] = 'X';
  std::string table_outside = GroupArchive(6, 1);
  table_outside[19] = '\x7F';  // part table offset far past the end
  const std::string truncated_packed = Pack(GroupArchive(8, 1)).substr(0, 60);
  std::string no_sheets = GroupArchive(9, 1);
  no_sheets[4] = 0;
  std::map<uint32_t, std::string> stored = {
      {Resource(5), Pack(wrong_magic)},
      {Resource(6), Pack(table_outside)},
      {Resource(7), Pack(GroupArchive(7, 1, 0, /*parts_short=*/1))},
      {Resource(8), truncated_packed},
      {Resource(9), Pack(no_sheets)},
      {Resource(10), Pack(GroupArchive(10, 1).substr(0, 200))},
  };
  // Sheet index 1 of a one-sheet group.
  std::string bad_sheet = GroupArchive(11, 1);
  bad_sheet[32 + 8 + 12 + 8] = 1;  // second part's sheet index
  stored[static_cast<uint32_t>(Resource(11))] = Pack(bad_sheet);
  WriteArchives(stored);
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  const int baseline = g_memory_pool4.GetUsedSize();
  for (int g : {5, 6, 7, 8, 9, 10, -1, 155, 12}) {
    SCOPED_TRACE(g);
    EXPECT_EQ(0, LoadImageGroup(g));
    if (g >= 0 && g < kImageGroupCount) {
      EXPECT_EQ(nullptr, g_image_part_atlas->sheets[g]);
    }
  }
  EXPECT_EQ(baseline, g_memory_pool4.GetUsedSize());
  EXPECT_EQ(0, g_memory_pool3.GetUsedSize());
  ReleaseImageGroup(-1);
  ReleaseImageGroup(155);

  ASSERT_EQ(1, LoadImageGroup(11));
  const IntRect sentinel{1, 2, 3, 4};
  IntRect rect = sentinel;
  EXPECT_NE(nullptr, GetImagePart(First(11), &rect));
  rect = sentinel;
  EXPECT_EQ(nullptr, GetImagePart(First(11) + 1, &rect));
  EXPECT_EQ(sentinel, rect);
}

TEST_F(ImageAtlasTest, ParseChecksBothTables) {
  const std::string bytes = GroupArchive(2, 2);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  LinkSubArchive archive;
  ASSERT_TRUE(ParseLinkSubArchive(data, bytes.size(), &archive));
  EXPECT_EQ(2u, archive.header.sheet_count);
  EXPECT_EQ(3u, archive.header.part_count);
  EXPECT_EQ(32u + 16 + 36, archive.Sheet(0).offset);
  EXPECT_EQ(bytes.size() - archive.Sheet(0).offset, archive.Sheet(0).size);
  const ImagePartRect p = archive.Part(2);
  EXPECT_EQ(2, p.x);
  EXPECT_EQ(3, p.w);
  EXPECT_EQ(0u, p.sheet);
  // Every cut that loses a table entry is refused; the header alone is
  // needed for anything.
  const size_t tables_end = 32 + 16 + 36;
  for (size_t cut = 0; cut < tables_end; ++cut) EXPECT_FALSE(ParseLinkSubArchive(data, cut, &archive)) << cut;
  EXPECT_TRUE(ParseLinkSubArchive(data, tables_end, &archive));
  EXPECT_FALSE(ParseLinkSubArchive(nullptr, 64, &archive));
}

TEST_F(ImageAtlasTest, CensusOfTheSampleTree) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  ScopedEnv install("ORVEX_INSTALL_DIR", std::string(sample) + "/install/");
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  const int baseline = g_memory_pool4.GetUsedSize();
  // One group at a time, as the screens load them: every group of the
  // sample tree together is more than the pool holds (the battle's cut-in
  // pictures alone take several megabytes).
  std::map<int, IntSize> portraits;
  for (int g = 0; g < kImageGroupCount; ++g) {
    ASSERT_EQ(1, LoadImageGroup(g)) << g;
    const ImageGroupEntry& entry = ImageGroupTable[static_cast<size_t>(g)];
    for (int part = entry.first_part; part <= entry.last_part; ++part) {
      IntRect rect;
      const COrvexSurface* sheet = GetImagePart(part, &rect);
      ASSERT_NE(nullptr, sheet) << part;
      EXPECT_GT(rect.w, 0) << part;
      EXPECT_GT(rect.h, 0) << part;
      EXPECT_LE(rect.x + rect.w, sheet->m_width) << part;
      EXPECT_LE(rect.y + rect.h, sheet->m_height) << part;
      if (part == 1317 || part == 1318) portraits[part] = {rect.w, rect.h};
    }
    ReleaseImageGroup(g);
  }
  // The default portraits have the sizes their callers blit 1:1.
  EXPECT_EQ((IntSize{360, 512}), portraits[1318]);
  EXPECT_EQ(90, portraits[1317].w);
  EXPECT_EQ(baseline, g_memory_pool4.GetUsedSize());
}

}  // namespace
