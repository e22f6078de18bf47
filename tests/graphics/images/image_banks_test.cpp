/*
 * Checks how a framebuffer loads its five portrait banks and serves single images from them. Small
 * banks are written into resource archives, LoadImageBanks reads their tables, and GetBankImage
 * then maps an image id to a bank and entry and loads that entry's sheets through the caller's
 * allocator. The archives must be open before the banks load. The allocator's used size shows
 * whether sheets are reused and whether a release gives everything back. The last test runs the
 * same path over the sample tree.
 */
#include "graphics/images/image_banks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/data/resources/resource_test_support.h"
#include "tests/support/test_allocator.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TestAllocator;

mkdata::HvtxImage Flat(int side, uint32_t colour) {
  mkdata::HvtxImage image;
  image.width = side;
  image.height = side;
  image.pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), colour);
  return image;
}

// A bank of `count` entries over two 8x8 pictures (entry k shows picture
// k % 2, colour 0xFF000000 | picture), part k at {k % 4, 0, 4, 8}; entry 1
// has the rectangle {10, 20, 30, 40}.
std::string Bank(uint32_t count) {
  std::vector<mkdata::BankEntry> entries;
  for (uint32_t k = 0; k < count; ++k) {
    mkdata::SubArchivePart part{static_cast<uint16_t>(k % 4), 0, 4, 8, 0};
    if (k == 1) part = {10, 20, 30, 40, 0};
    entries.push_back({k % 2, part});
  }
  // If the writer refuses the input, the bank becomes an empty string and the failure shows up
  // only when the bank is loaded.
  return mkdata::WriteImageBank({Flat(8, 0xFF000000u), Flat(8, 0xFF000001u)}, entries).value_or("");
}

class ImageBanksTest : public orvex::test::ResourceTest {
 protected:
  void Install(const std::map<int, uint32_t>& counts) {
    std::map<uint32_t, std::string> stored;
    for (const auto& [id, count] : counts) stored[static_cast<uint32_t>(id)] = Bank(count);
    WriteArchives(stored);
    // A failed ASSERT here leaves only Install; the calling test goes on.
    ASSERT_EQ(1, OpenResourceArchives());
  }
  std::unique_ptr<framebuffer> fb_ = std::make_unique<framebuffer>();
  // Destroyed before fb_, so the tests release the banks in their own bodies, while the allocator
  // that supplied the sheets still exists.
  TestAllocator allocator_;
};

TEST_F(ImageBanksTest, TablesLoadOnceAndImagesComeOneAtATime) {
  Install({{504, 2000}, {505, 2000}, {502, 2000}, {503, 2000}, {506, 179}});
  ASSERT_EQ(1, LoadImageBanks(fb_.get()));
  EXPECT_EQ(0, LoadImageBanks(fb_.get()));
  // Four banks of 2000 ids and one of 179 cover ids 0 to 8178. Id 4000 is the first of bank 2.
  EXPECT_EQ(&fb_->m_banks[4], FindImageBank(fb_.get(), 8178));
  EXPECT_EQ(nullptr, FindImageBank(fb_.get(), 8179));
  EXPECT_EQ(&fb_->m_banks[2], FindImageBank(fb_.get(), 4000));

  COrvexSurface* sheets = nullptr;
  int index = -1;
  CornerRect rect;
  // Id 2001 is entry 1 of bank 1. Its rectangle 10, 20 with size 30 x 40 comes back as corners 10,
  // 20, 40, 60, and it shows picture 1 % 2 = 1.
  ASSERT_EQ(kSOk, fb_->GetBankImage(2001, &sheets, &index, &rect, &allocator_));
  EXPECT_EQ((CornerRect{10, 20, 40, 60}), rect);
  EXPECT_EQ(0, index);
  ASSERT_NE(nullptr, sheets);
  EXPECT_EQ(0xFF000001u, sheets[0].m_pixels[0]);
  // Another id of the same bank gets its own picture.
  ASSERT_EQ(kSOk, fb_->GetBankImage(2000, &sheets, &index, &rect, &allocator_));
  EXPECT_EQ(0xFF000000u, sheets[0].m_pixels[0]);
  EXPECT_EQ((CornerRect{0, 0, 4, 8}), rect);
  // The same id again: the loaded sheets, no new allocation.
  const int used = allocator_.GetUsedSize();
  COrvexSurface* again = nullptr;
  ASSERT_EQ(kSOk, fb_->GetBankImage(2000, &again, &index, &rect, &allocator_));
  EXPECT_EQ(sheets, again);
  EXPECT_EQ(used, allocator_.GetUsedSize());
  // Ids outside every bank and beyond a bank's tables.
  EXPECT_EQ(kEFail, fb_->GetBankImage(8179, &sheets, &index, &rect, &allocator_));
  EXPECT_EQ(nullptr, sheets);
  fb_->ReleaseImage(2000);
  EXPECT_EQ(0, fb_->m_banks[1].loaded);
  ReleaseImageBanks(fb_.get());
  EXPECT_EQ(0, allocator_.GetUsedSize());
}

TEST_F(ImageBanksTest, OversizedAndMissingBanksAreRefusedAlone) {
  Install({{504, 2000}, {505, 2001}, {502, 2000}, {506, 100}});  // 503 missing, 506 short
  // The result is 0 if any bank fails, yet the good banks stay loaded and usable.
  EXPECT_EQ(0, LoadImageBanks(fb_.get()));
  EXPECT_EQ(504, fb_->m_banks[0].resource_id);
  EXPECT_EQ(-1, fb_->m_banks[1].resource_id);  // 2001 entries
  EXPECT_EQ(502, fb_->m_banks[2].resource_id);
  EXPECT_EQ(-1, fb_->m_banks[3].resource_id);  // empty resource: no header
  EXPECT_EQ(506, fb_->m_banks[4].resource_id);
  COrvexSurface* sheets = nullptr;
  int index = -1;
  CornerRect rect;
  EXPECT_EQ(kEFail, fb_->GetBankImage(2500, &sheets, &index, &rect, &allocator_));
  // Bank 4 starts at id 8000, so 8100 is entry 100, one past the last, and 8099 is entry 99.
  EXPECT_EQ(kEFail, fb_->GetBankImage(8100, &sheets, &index, &rect, &allocator_));  // beyond its 100 entries
  EXPECT_EQ(kSOk, fb_->GetBankImage(8099, &sheets, &index, &rect, &allocator_));
  // Bank index 5 is one past the last bank, m_banks[4].
  EXPECT_EQ(0, LoadImageBank(fb_.get(), 504, 0, 1999, 0, 5));
  ReleaseImageBanks(fb_.get());
  EXPECT_EQ(0, allocator_.GetUsedSize());
}

TEST_F(ImageBanksTest, SampleTreeBanks) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  ScopedEnv install("ORVEX_INSTALL_DIR", std::string(sample) + "/install/");
  ASSERT_EQ(1, OpenResourceArchives());
  ASSERT_EQ(1, LoadImageBanks(fb_.get()));
  const int sides[] = {512, 128, 64, 32, 256};
  for (int b = 0; b < kImageBankCount; ++b) {
    // The last id reaches the final entry of each bank's tables.
    const int id = ImageBankSpecTable[static_cast<size_t>(b)].last_id;
    COrvexSurface* sheets = nullptr;
    int index = -1;
    CornerRect rect;
    ASSERT_EQ(kSOk, fb_->GetBankImage(id, &sheets, &index, &rect, &allocator_)) << b;
    EXPECT_EQ(sides[b], sheets[index].m_width);
    // Bank 0 images are 360 wide on a 512 wide sheet; in the other banks the image fills the
    // sheet's width.
    EXPECT_EQ((CornerRect{0, 0, b == 0 ? 360 : sides[b], sides[b]}), rect);
  }
  ReleaseImageBanks(fb_.get());
}

}  // namespace
