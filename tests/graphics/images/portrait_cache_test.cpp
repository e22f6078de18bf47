#include "graphics/images/portrait_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "data/resources/resource_cache.h"
#include "foundation/err_log.h"
#include "graphics/images/image_atlas.h"
#include "tests/data/resources/resource_test_support.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::ScopedPool;

class PortraitCacheTest : public orvex::test::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
    ASSERT_NE(nullptr, sample);
    install_ = std::make_unique<ScopedEnv>("ORVEX_INSTALL_DIR", std::string(sample) + "/install/");
    ASSERT_EQ(1, OpenResourceArchives());
    ASSERT_EQ(1, CreateResourceCache());
    ASSERT_EQ(1, CreateImagePartAtlas());
  }
  void TearDown() override {
    ReleasePortraitCacheForTesting();
    EXPECT_EQ(0, g_memory_pool11.GetUsedSize());
    ReleaseImagePartAtlasForTesting();
    ReleaseResourceCacheForTesting();
    ResourceTest::TearDown();
  }

  COrvexSurface* Face(int face, int kind, CornerRect* rect = nullptr) {
    COrvexSurface* surface = nullptr;
    int index = -1;
    CornerRect r;
    if (GetPortraitImage(face, kind, g_portrait_cache, &surface, &index, rect ? rect : &r) != kSOk) return nullptr;
    EXPECT_EQ(0, index);
    return surface;
  }

  std::unique_ptr<ScopedEnv> install_;
  ScopedPool pool2_{g_memory_pool2, 1 << 20};
  ScopedPool pool3_{g_memory_pool3, kMemoryPoolSizes[2]};
  ScopedPool pool4_{g_memory_pool4, kMemoryPoolSizes[3]};
  ScopedPool pool11_{g_memory_pool11, kMemoryPoolSizes[10]};
};

TEST_F(PortraitCacheTest, BuiltOnTheSampleTree) {
  ASSERT_NE(nullptr, CreatePortraitCache());
  ASSERT_EQ(g_portrait_cache, GetPortraitCache());
  int live = 0;
  for (int r = 0; r < 5; ++r) {
    const PortraitRow& row = g_portrait_cache->m_rows[r];
    ASSERT_EQ(kPortraitRows[static_cast<size_t>(r)].slots, row.slot_count);
    for (int i = 0; i < row.slot_count; ++i) {
      live += row.slots[i].surface != nullptr && row.slots[i].surface->m_pixels != nullptr ? 1 : 0;
    }
  }
  EXPECT_EQ(578, live);
  for (int i = 0; i < kFaceTableBytes; ++i) ASSERT_EQ(i, g_portrait_cache->m_face_table[i]);
  // The default portraits are the atlas parts, pixel for pixel.
  ASSERT_EQ(1, LoadImageGroup(88));
  const struct {
    int index;
    int part;
  } defaults[] = {{0, 1318}, {1, 1317}};
  for (const auto& d : defaults) {
    COrvexSurface* surface = GetDefaultPortraitSurface(d.index);
    IntRect rect;
    COrvexSurface* sheet = GetImagePart(d.part, &rect);
    ASSERT_NE(nullptr, surface);
    ASSERT_NE(nullptr, sheet);
    ASSERT_EQ(rect.w, surface->m_width);
    ASSERT_EQ(rect.h, surface->m_height);
    for (int y = 0; y < rect.h; ++y) {
      for (int x = 0; x < rect.w; ++x) {
        ASSERT_EQ(sheet->m_pixels[(rect.y + y) * sheet->m_pitch + rect.x + x],
                  surface->m_pixels[y * surface->m_pitch + x]);
      }
    }
  }
  ReleaseImageGroup(88);
  EXPECT_EQ(nullptr, GetDefaultPortraitSurface(2));
}

// The face data is looked up at location 3 (no folder) first and found in
// the data folder: the expected miss leaves no line in the log, where it
// once left "failed(err [-28]) to open  to read" (a line without a name).
TEST_F(PortraitCacheTest, TheFaceDataLookupLogsNoExpectedMiss) {
  std::vector<std::string> log;
  SetErrLogTapForTesting([&log](const char* text) { log.emplace_back(text); });
  orvexframebuffer* cache = CreatePortraitCache();
  SetErrLogTapForTesting(nullptr);
  ASSERT_NE(nullptr, cache);
  EXPECT_EQ(kFaceTableBytes - 1, cache->m_face_table[kFaceTableBytes - 1]);
  EXPECT_EQ(std::vector<std::string>{}, log);
}

TEST_F(PortraitCacheTest, SlotsAreReusedLeastRecentFirst) {
  ASSERT_NE(nullptr, CreatePortraitCache());
  CornerRect rect;
  COrvexSurface* first = Face(5, 0, &rect);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ((CornerRect{0, 0, 360, 512}), rect);
  EXPECT_EQ(first, Face(5, 0));
  EXPECT_EQ(first, Face(5, 7));  // kind 7 counts as 0
  // Nine slots: faces 5, 10..17 fill them; face 5 is kept.
  g_portrait_cache->KeepImage(5);
  std::set<COrvexSurface*> surfaces{first};
  for (int f = 10; f < 18; ++f) surfaces.insert(Face(f, 0));
  EXPECT_EQ(9u, surfaces.size());
  // The tenth distinct face takes the least recent slot (face 10's), not
  // the kept one.
  COrvexSurface* tenth = Face(30, 0);
  ASSERT_NE(nullptr, tenth);
  EXPECT_NE(first, tenth);
  const PortraitRow& row = g_portrait_cache->m_rows[0];
  bool ten_left = true;
  bool five_kept = false;
  for (int i = 0; i < row.slot_count; ++i) {
    ten_left = ten_left && row.slots[i].id != 10;
    five_kept = five_kept || row.slots[i].id == 5;
  }
  EXPECT_TRUE(ten_left);
  EXPECT_TRUE(five_kept);
  // Ids of the second half are in no bank: they fail, the slot keeps its face.
  COrvexSurface* s = nullptr;
  int index = 0;
  EXPECT_EQ(kEFail, g_portrait_cache->GetImage(8179, &s, &index, &rect));
  EXPECT_EQ(kEFail, g_portrait_cache->GetImage(16357, &s, &index, &rect));
  EXPECT_EQ(kEFail, g_portrait_cache->GetImage(-1, &s, &index, &rect));
  // After a flush the next request reads the face again into a free slot.
  FlushPortraitCache(g_portrait_cache);
  for (int i = 0; i < row.slot_count; ++i) EXPECT_EQ(0, row.slots[i].loaded);
  EXPECT_NE(nullptr, Face(5, 0));
  // Every row serves its kind.
  for (int kind = 1; kind < 5; ++kind) {
    COrvexSurface* face = Face(3, kind);
    ASSERT_NE(nullptr, face) << kind;
    EXPECT_EQ(kPortraitRows[static_cast<size_t>(kind)].side, face->m_width);
  }
  g_portrait_cache->ReleaseImage(5);
  for (int i = 0; i < row.slot_count; ++i) EXPECT_NE(5, row.slots[i].id);
}

TEST_F(PortraitCacheTest, WithoutBanksNoCacheIsPublished) {
  ReleaseResourceArchivesForTesting();
  WriteArchives({});
  ScopedEnv empty("ORVEX_INSTALL_DIR", tree_.Path(orvex::test::kInstallFolder));
  ASSERT_EQ(1, OpenResourceArchives());
  EXPECT_EQ(nullptr, CreatePortraitCache());
  EXPECT_EQ(nullptr, g_portrait_cache);
  COrvexSurface* s = nullptr;
  int index = 0;
  CornerRect rect;
  EXPECT_EQ(kEFail, GetPortraitImage(1, 0, nullptr, &s, &index, &rect));
  EXPECT_EQ(0, g_memory_pool11.GetUsedSize());
}

}  // namespace
