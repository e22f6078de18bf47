// The online picture store over banks written by the bank writer: image ids
// by kind, the one-instance lifecycle in pool 14, and the bank checks it
// shares with the portrait store.
#include "graphics/images/online_frame_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "tests/data/resources/resource_test_support.h"
#include "tests/support/scoped_env.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"

namespace {

using orvex::test::ScopedPool;

mkdata::HvtxImage Flat(int side, uint32_t colour) {
  mkdata::HvtxImage image;
  image.width = side;
  image.height = side;
  image.pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), colour);
  return image;
}

// A bank of `count` entries; entry k shows its own 8x8 picture of colour
// 0xFF000000 | (base + k), part k at {k, 0, 4, 8}.
std::string Bank(uint32_t count, uint32_t base) {
  std::vector<mkdata::HvtxImage> pictures;
  std::vector<mkdata::BankEntry> entries;
  for (uint32_t k = 0; k < count && k < 2000; ++k) {
    if (k < 8) pictures.push_back(Flat(8, 0xFF000000u | (base + k)));
    entries.push_back({k < 8 ? k : 0, mkdata::SubArchivePart{static_cast<uint16_t>(k), 0, 4, 8, 0}});
  }
  if (count > 2000) {
    for (uint32_t k = 2000; k < count; ++k) entries.push_back(entries.back());
  }
  return mkdata::WriteImageBank(pictures, entries).value_or("");
}

class OnlineFrameBuffer : public orvex::test::ResourceTest {
 protected:
  void TearDown() override {
    DestroyOnlineFrameBuffer();
    orvex::test::ResourceTest::TearDown();
  }
  // The six banks at their image counts, with `counts` overriding.
  void Install(std::map<int, uint32_t> counts = {}) {
    std::map<int, uint32_t> all = {{391, 63}, {390, 152}, {392, 3}, {393, 9}, {394, 30}, {395, 3}};
    for (const auto& [id, count] : counts) all[id] = count;
    std::map<uint32_t, std::string> stored;
    for (const auto& [id, count] : all) {
      if (count != 0) stored[static_cast<uint32_t>(id)] = Bank(count, static_cast<uint32_t>(id) << 8);
    }
    WriteArchives(stored);
    ASSERT_EQ(1, OpenResourceArchives());
  }
  ScopedPool pool14_{g_memory_pool14, static_cast<size_t>(kMemoryPoolSizes[13])};
};

TEST(OnlineImageIds, KindsAddTheirBanksFirstId) {
  const struct {
    int index, kind, id;
  } rows[] = {{0, 0, 0}, {5, 1, 68}, {29, 4, 256}, {2, 5, 259}, {7, 9, 7}, {1, 2, 216}, {0, 3, 218}, {4, -1, 4}};
  for (const auto& r : rows) EXPECT_EQ(OnlineImageIdFromKind(r.index, r.kind), r.id) << r.index << "," << r.kind;
}

TEST_F(OnlineFrameBuffer, LoadDrawReleaseLeavesPool14AsItWas) {
  Install();
  const int baseline = g_memory_pool14.GetUsedSize();
  EXPECT_EQ(nullptr, GetOnlineFrameBuffer());
  COrvexSurface* sheets = reinterpret_cast<COrvexSurface*>(0x1);
  int index = -1;
  CornerRect rect;
  EXPECT_EQ(kEFail, LoadOnlineImageByKind(nullptr, 0, 0, &sheets, &index, &rect)) << "no instance";
  EXPECT_EQ(nullptr, sheets);

  COnlineFrameBuffer* fb = CreateOnlineFrameBuffer(&g_memory_pool14);
  ASSERT_NE(nullptr, fb);
  EXPECT_EQ(fb, GetOnlineFrameBuffer());
  EXPECT_EQ(391, fb->m_banks[0].resource_id) << "bank 0 is resource 391";
  EXPECT_EQ(390, fb->m_banks[1].resource_id);
  const int tables = g_memory_pool14.GetUsedSize();
  EXPECT_GT(tables, baseline);
  EXPECT_EQ(0, LoadOnlineImageBanks(fb, &g_memory_pool14)) << "a second load is refused";

  // Index 5 of kind 1 is image 68, entry 5 of bank 1 (resource 390).
  ASSERT_EQ(kSOk, LoadOnlineImageByKind(fb, 5, 1, &sheets, &index, &rect));
  ASSERT_NE(nullptr, sheets);
  EXPECT_EQ(0xFF000000u | ((390u << 8) + 5), sheets[index].m_pixels[0]);
  EXPECT_EQ((CornerRect{5, 0, 9, 8}), rect);
  EXPECT_GT(g_memory_pool14.GetUsedSize(), tables) << "the sheets come from pool 14";
  // Another image of the loaded bank gets its own picture.
  ASSERT_EQ(kSOk, LoadOnlineImageByKind(fb, 6, 1, &sheets, &index, &rect));
  EXPECT_EQ(0xFF000000u | ((390u << 8) + 6), sheets[index].m_pixels[0]);
  fb->ReleaseImageByKind(6, 1);
  EXPECT_EQ(0, fb->m_banks[1].loaded);
  EXPECT_EQ(tables, g_memory_pool14.GetUsedSize());
  fb->ReleaseImageByKind(0, 3);  // not loaded: nothing
  EXPECT_EQ(tables, g_memory_pool14.GetUsedSize());

  // The last id of all, and the first beyond it.
  EXPECT_EQ(kSOk, LoadOnlineImageByKind(fb, 2, 5, &sheets, &index, &rect));
  fb->ReleaseImageByKind(2, 5);
  EXPECT_EQ(kEFail, fb->GetImage(260, &sheets, &index, &rect));
  EXPECT_EQ(nullptr, sheets);

  DestroyOnlineFrameBuffer();
  EXPECT_EQ(nullptr, GetOnlineFrameBuffer());
  EXPECT_EQ(baseline, g_memory_pool14.GetUsedSize());
  DestroyOnlineFrameBuffer();  // none: nothing
  // The loaded mark went with the instance: a new one loads again.
  ASSERT_NE(nullptr, CreateOnlineFrameBuffer(&g_memory_pool14));
}

// The bank checks the portrait store makes hold for the online banks: an
// oversized header leaves its bank reset, an id beyond a short bank's
// tables fails, a missing resource leaves its bank reset, and the others
// still load.
TEST_F(OnlineFrameBuffer, BadBanksAreRefusedAlone) {
  Install({{394, 2001}, {393, 5}, {395, 0}});
  COrvexSurface* sheets = nullptr;
  int index = -1;
  CornerRect rect;
  EXPECT_EQ(nullptr, CreateOnlineFrameBuffer(&g_memory_pool14)) << "not every bank loaded";
  COnlineFrameBuffer* fb = GetOnlineFrameBuffer();
  ASSERT_NE(nullptr, fb) << "the instance stays published";
  EXPECT_EQ(-1, fb->m_banks[4].resource_id) << "2001 entries";
  EXPECT_EQ(-1, fb->m_banks[5].resource_id) << "no resource";
  EXPECT_EQ(393, fb->m_banks[3].resource_id);
  EXPECT_EQ(kEFail, LoadOnlineImageByKind(fb, 3, 4, &sheets, &index, &rect));
  EXPECT_EQ(nullptr, sheets);
  EXPECT_EQ(kEFail, LoadOnlineImageByKind(fb, 0, 5, &sheets, &index, &rect));
  // Bank 3 covers ids 218..226 but holds 5 entries.
  EXPECT_EQ(kSOk, LoadOnlineImageByKind(fb, 4, 3, &sheets, &index, &rect));
  fb->ReleaseImageByKind(4, 3);
  EXPECT_EQ(kEFail, LoadOnlineImageByKind(fb, 5, 3, &sheets, &index, &rect));
  EXPECT_EQ(nullptr, sheets);
  EXPECT_EQ(0, LoadOnlineImageBank(fb, 391, 0, 62, 0, 6)) << "there is no bank 6";
  EXPECT_EQ(kSOk, LoadOnlineImageByKind(fb, 62, 0, &sheets, &index, &rect));
  DestroyOnlineFrameBuffer();
}

// The card faces' source: nothing outside the online mode; inside, a load
// gives the image's sheet and rectangle and its release frees the bank's
// sheets again.
TEST_F(OnlineFrameBuffer, ImageSourceServesTheInstance) {
  Install();
  const OnlineImageSource* source = GetOnlineFrameBufferImageSource();
  IntRect rect{-1, -1, -1, -1};
  EXPECT_EQ(nullptr, source->load(3, 4, &rect));
  source->release(3, 4);  // no instance: nothing
  ASSERT_NE(nullptr, CreateOnlineFrameBuffer(&g_memory_pool14));
  const int tables = g_memory_pool14.GetUsedSize();
  COrvexSurface* sheet = source->load(3, 4, &rect);
  ASSERT_NE(nullptr, sheet);
  EXPECT_EQ(0xFF000000u | ((394u << 8) + 3), sheet->m_pixels[0]);
  EXPECT_EQ((IntRect{3, 0, 4, 8}), rect);
  EXPECT_EQ(1, GetOnlineFrameBuffer()->m_banks[4].loaded);
  source->release(3, 4);
  EXPECT_EQ(0, GetOnlineFrameBuffer()->m_banks[4].loaded);
  EXPECT_EQ(tables, g_memory_pool14.GetUsedSize());
  EXPECT_EQ(nullptr, source->load(10, 5, &rect)) << "image 267 is in no bank";
}

}  // namespace

namespace {

using orvex::test::ScopedEnv;

// The sample tree's banks: every id loads within pool 14 with the
// rectangle its painter reads (the record panel's 224x312 layers, the
// 168x48 rank badges, ten to a sheet, the card draw pictures), and the
// pool is back at its tables after each release. The first eight ids of
// each part bank (avatars, backgrounds, plates) show eight different
// layers, so a worn part changed for another changes the record panel.
TEST_F(OnlineFrameBuffer, SampleTreeBanks) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  ScopedEnv install("ORVEX_INSTALL_DIR", std::string(sample) + "/install/");
  ASSERT_EQ(1, OpenResourceArchives());
  const int baseline = g_memory_pool14.GetUsedSize();
  COnlineFrameBuffer* fb = CreateOnlineFrameBuffer(&g_memory_pool14);
  ASSERT_NE(nullptr, fb);
  const int tables = g_memory_pool14.GetUsedSize();
  std::map<int, uint64_t> layers;  // id -> digest of its 224x312 layer
  for (int id = 0; id < kOnlineImageIdCount; ++id) {
    COrvexSurface* sheets = nullptr;
    int index = -1;
    CornerRect rect;
    ASSERT_EQ(kSOk, fb->GetImage(id, &sheets, &index, &rect)) << id;
    ASSERT_NE(nullptr, sheets) << id;
    const COrvexSurface& sheet = sheets[index];
    if (id < 227) {
      EXPECT_EQ((CornerRect{0, 0, 224, 312}), rect) << id;
      EXPECT_EQ(256, sheet.m_width) << id;
      EXPECT_EQ(512, sheet.m_height) << id;
      if (sheet.m_width == 256 && sheet.m_height == 512) {
        uint64_t digest = 14695981039346656037ull;  // FNV-1a over the layer's pixels
        for (int y = 0; y < 312; ++y) {
          for (int x = 0; x < 224; ++x) digest = (digest ^ sheet.m_pixels[y * sheet.m_pitch + x]) * 1099511628211ull;
        }
        layers[id] = digest;
      }
    } else if (id < 257) {
      const int cell = (id - 227) % 10;
      EXPECT_EQ((CornerRect{0, cell * 48, 168, cell * 48 + 48}), rect) << id;
      EXPECT_EQ(256, sheet.m_width) << id;
      EXPECT_NE(0u, sheet.m_pixels[cell * 48 * sheet.m_pitch] >> 24) << "badge " << id << " is drawn";
    } else {
      EXPECT_EQ((CornerRect{0, 0, 128, 128}), rect) << id;
    }
    fb->ReleaseImage(id);
    EXPECT_EQ(tables, g_memory_pool14.GetUsedSize()) << id;
  }
  DestroyOnlineFrameBuffer();
  EXPECT_EQ(baseline, g_memory_pool14.GetUsedSize());
  for (int kind : {0, 1, 3}) {
    const ImageBankSpec& spec = OnlineImageBankTable[static_cast<size_t>(kind)];
    std::set<uint64_t> distinct;
    for (int id = spec.first_id; id < spec.first_id + 8; ++id) distinct.insert(layers[id]);
    EXPECT_EQ(8u, distinct.size()) << "part bank of kind " << kind;
  }
}

}  // namespace
