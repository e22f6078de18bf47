/*
 * Checks that pictures read from resource archives land where they should in the shared scratch
 * surfaces, and that loads leave a lent surface alone. A test writes generated pictures into
 * archives, opens them, creates the resource cache and then the surfaces, and only then loads;
 * without surfaces a load must return null. Expected pixels come from the formula that generated
 * the picture, so no reference images are needed. The second fixture extends the first with a
 * captured error log and one more pool.
 */
#include "graphics/images/scratch_surfaces.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/err_log.h"

#include "data/resources/resource_cache.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace {

using orvex::test::ScopedPool;

// w x h pixels, pixel (x, y) = 0xFF000000 | (y * 7 + x) & 0xFFFFFF.
std::string Picture(int w, int h) {
  std::string bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The value grows by 1 per column and by 7 per row, so a copy shifted by one column or one
      // row changes a sampled pixel: (39, 29) is 29 * 7 + 39 = 242.
      const uint32_t px = 0xFF000000u | (static_cast<uint32_t>(y * 7 + x) & 0xFFFFFFu);
      // Bytes are stored lowest first: 0xFF0000F2 becomes F2 00 00 FF, which a little-endian
      // machine reads back as the same pixel.
      for (int b = 0; b < 4; ++b) bytes[(static_cast<size_t>(y) * w + x) * 4 + b] = static_cast<char>(px >> (8 * b));
    }
  }
  return bytes;
}

std::string Pack(const std::string& data) {
  std::string packed;
  EXPECT_TRUE(mkdata::PackResourceLz(data, &packed));
  return packed;
}

class ScratchSurfacesTest : public orvex::test::ResourceTest {
 protected:
  // The surfaces go back first, so pool 6 can be checked while the pool members still exist; they
  // are destroyed after TearDown.
  void TearDown() override {
    ReleaseScratchSurfacesForTesting();
    EXPECT_EQ(0, g_memory_pool6.GetUsedSize());
    ReleaseResourceCacheForTesting();
    ResourceTest::TearDown();
  }

  ScopedPool pool2_{g_memory_pool2, 1 << 20};
  ScopedPool pool3_{g_memory_pool3, kMemoryPoolSizes[2]};  // the unpacked picture and the stored bytes
  ScopedPool pool6_{g_memory_pool6, 25 << 20};
};

TEST_F(ScratchSurfacesTest, CreatedFromPoolSixAndLoaded) {
  // Ids 10 to 12 are stored packed and 600 to 602 as plain pixels, one set for each load function.
  // Resource 12 lacks its last row, 40 * 29 * 4 = 4640 bytes instead of 4800, and 601 has one row
  // more than the 968 accepted below.
  WriteArchives({{10, Pack(Picture(1920, 1440))},
                 {11, Pack(Picture(40, 30))},
                 {12, Pack(Picture(40, 30).substr(0, 40 * 29 * 4))},
                 {600, Picture(1920, 968)},
                 {601, Picture(1920, 969)},
                 {602, Picture(50, 20)}});
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  CreateScratchSurfaces();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(nullptr, g_scratch_surfaces[i]);
    ASSERT_NE(nullptr, g_scratch_surfaces[i]->m_pixels);
    EXPECT_EQ(ScratchSurfaceSizes[static_cast<size_t>(i)].w, g_scratch_surfaces[i]->m_width);
    EXPECT_EQ(ScratchSurfaceSizes[static_cast<size_t>(i)].h, g_scratch_surfaces[i]->m_height);
    EXPECT_EQ(&g_memory_pool6, g_scratch_surfaces[i]->m_allocator);
  }
  COrvexSurface* s0 = g_scratch_surfaces[0];
  ASSERT_EQ(s0, LoadPackedImageToScratch({1920, 1440}, 10));
  EXPECT_EQ(0xFF000000u | ((1439 * 7 + 1919) & 0xFFFFFF), s0->m_pixels[1439 * 1920 + 1919]);
  // A smaller picture lands top-left; the rest keeps the earlier picture.
  ASSERT_EQ(s0, LoadPackedImageToScratch({40, 30}, 11));
  EXPECT_EQ(0xFF000000u | (29 * 7 + 39), s0->m_pixels[29 * 1920 + 39]);
  // Column 40 lies just outside the small picture and still holds 243 from resource 10, so the
  // load does not clear the rest of the row. The next check does the same for row 30, whose first
  // pixel is 210.
  EXPECT_EQ(0xFF000000u | (29 * 7 + 40), s0->m_pixels[29 * 1920 + 40]);
  EXPECT_EQ(0xFF000000u | (30 * 7 + 0), s0->m_pixels[30 * 1920]);
  // Refusals: one row short, too wide, too tall, empty, missing.
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({40, 30}, 12));
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({1921, 10}, 10));
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({10, 1441}, 10));
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({0, 10}, 10));
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({10, 10}, 13));    // empty resource
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({10, 10}, 1330));  // no such resource

  COrvexSurface* s2 = g_scratch_surfaces[2];
  ASSERT_EQ(s2, LoadImageToScratch({1920, 968}, 600));
  EXPECT_EQ(0xFF000000u | ((967 * 7 + 1919) & 0xFFFFFF), s2->m_pixels[967 * 1920 + 1919]);
  ASSERT_EQ(s2, LoadImageToScratch({50, 20}, 602));
  EXPECT_EQ(0xFF000000u | (19 * 7 + 49), s2->m_pixels[19 * 1920 + 49]);
  EXPECT_EQ(nullptr, LoadImageToScratch({1920, 969}, 601));
  EXPECT_EQ(nullptr, LoadImageToScratch({1921, 968}, 600));
  EXPECT_EQ(nullptr, LoadImageToScratch({10, 10}, 1330));  // no such resource
  // Refused loads count here as well: they too must hand their temporary buffers back to pool 3.
  EXPECT_EQ(0, g_memory_pool3.GetUsedSize());
}

TEST_F(ScratchSurfacesTest, MissingSurfacesRefuseLoads) {
  EXPECT_EQ(nullptr, LoadPackedImageToScratch({10, 10}, 10));
  EXPECT_EQ(nullptr, LoadImageToScratch({10, 10}, 600));
}

// The lending record of the shared frame surfaces and the loads while a
// surface is lent.
class SharedFrameSurfaces : public ScratchSurfacesTest {
 protected:
  void SetUp() override {
    ScratchSurfacesTest::SetUp();
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
  }
  void TearDown() override {
    // The tap captures this and writes to log_, so it is removed before the fixture goes away.
    // Pool 8 is checked after the base teardown has released the surfaces.
    SetErrLogTapForTesting({});
    ScratchSurfacesTest::TearDown();
    EXPECT_EQ(0, g_memory_pool8.GetUsedSize());
  }
  // Runs over pitch times height, so padding beyond the width counts too. It xors and multiplies
  // in the manner of FNV-1a, but on whole 32-bit pixels.
  static uint64_t Hash(const COrvexSurface* s) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < s->m_pitch * s->m_height; ++i) h = (h ^ s->m_pixels[i]) * 1099511628211ull;
    return h;
  }
  ScopedPool pool8_{g_memory_pool8, 24 << 20};
  std::vector<std::string> log_;
};

TEST_F(SharedFrameSurfaces, SlotOrderByPreference) {
  CreateScratchSurfaces();
  struct Row {
    int32_t preference;
    int32_t order[3];
  };
  // Preference 0 tries slot 1 first; the other two values, 1 and -3, start with slot 2. Slot 0
  // comes last in each row.
  const Row rows[] = {{1, {2, 1, 0}}, {0, {1, 2, 0}}, {-3, {2, 1, 0}}};
  for (const Row& r : rows) {
    ::SharedFrameSurfaces record;
    int32_t slots[3] = {};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(g_scratch_surfaces[r.order[i]], AcquireSharedFrameSurface(&slots[i], &record, r.preference));
      EXPECT_EQ(r.order[i], slots[i]) << r.preference << " #" << i;
    }
    int32_t fourth = 7;
    EXPECT_EQ(nullptr, AcquireSharedFrameSurface(&fourth, &record, r.preference));
    EXPECT_EQ(-1, fourth);
    ReleaseSharedFrameSurface(&record, &slots[1]);
    EXPECT_EQ(-1, slots[1]);
    EXPECT_EQ(0, record.in_use[r.order[1]]);
    int32_t other = 3;
    ReleaseSharedFrameSurface(&record, &other);
    EXPECT_EQ(3, other) << "not a slot: nothing happens";
    int32_t again = -1;
    EXPECT_EQ(g_scratch_surfaces[r.order[1]], AcquireSharedFrameSurface(&again, &record, r.preference));
  }
}

TEST_F(SharedFrameSurfaces, LoadsNeverWriteALentSurface) {
  WriteArchives({{11, Pack(Picture(40, 30))}, {602, Picture(50, 20)}});
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, CreateResourceCache());
  CreateScratchSurfaces();
  struct Row {
    int slot;
    int32_t preference;  // takes that slot first
    COrvexSurface* (*load)();
    int w;
  };
  const Row rows[] = {
      {2, 1,
       [] {
         return LoadImageToScratch({50, 20}, 602);
       },
       50},
      {0, 0,
       [] {
         return LoadPackedImageToScratch({40, 30}, 11);
       },
       40},
  };
  for (const Row& r : rows) {
    log_.clear();
    // Lend the slot (taking the slots before it in the order as well).
    int32_t taken[3] = {-1, -1, -1};
    // With preference 1, slot 2 is lent on the first pass. With preference 0 the order is 1, 2, 0,
    // so all three slots are taken before slot 0 is lent. Entries that stay -1 name no slot when
    // they are released below.
    for (int i = 0; i < 3 && !IsSharedFrameSurfaceLent(r.slot); ++i) {
      AcquireSharedFrameSurface(&taken[i], &g_shared_frame_surfaces, r.preference);
    }
    ASSERT_TRUE(IsSharedFrameSurfaceLent(r.slot));
    COrvexSurface* lent = g_scratch_surfaces[r.slot];
    const uint64_t before = Hash(lent);
    COrvexSurface* got = r.load();
    ASSERT_NE(nullptr, got);
    EXPECT_NE(lent, got);
    EXPECT_EQ(before, Hash(lent)) << "the lent surface is untouched";
    // Row 19 exists in both pictures; its last column gives 182 for the 50 wide one and 172 for
    // the 40 wide one.
    EXPECT_EQ(0xFF000000u | (19 * 7 + r.w - 1), got->m_pixels[19 * got->m_pitch + r.w - 1]);
    EXPECT_EQ(got, r.load()) << "the aside surface is kept";
    ASSERT_EQ(1u, log_.size());
    EXPECT_NE(std::string::npos,
              log_[0].find("scratch surface " + std::to_string(r.slot) + " is lent; picture loaded aside"));
    for (int32_t& slot : taken) ReleaseSharedFrameSurface(&g_shared_frame_surfaces, &slot);
    EXPECT_EQ(lent, r.load()) << "free again: the scratch surface itself";
  }
}

}  // namespace
