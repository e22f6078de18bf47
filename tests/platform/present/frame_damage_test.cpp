// The changed bands between presented pictures: every changed pixel lies in
// a band (the bands copied onto the previous picture give the new one),
// bands are tight around single changes, and nothing changed gives none.
#include "platform/present/frame_damage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using platform::FrameDamage;
using platform::Rect;

constexpr int kFrameW = 64, kFrameH = 48, kPitch = 72;  // eight spare pixels a row

std::vector<uint32_t> Picture(uint32_t seed) {
  std::vector<uint32_t> p(static_cast<size_t>(kPitch) * kFrameH);
  uint32_t v = seed;
  for (uint32_t& px : p) px = (v = v * 1664525u + 1013904223u);
  return p;
}

void FillBlock(std::vector<uint32_t>* p, int x, int y, int w, int h, uint32_t value) {
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) (*p)[static_cast<size_t>(r) * kPitch + c] = value;
}

// The bands of `next` copied onto `mirror`.
void ApplyBands(const std::vector<uint32_t>& next, const Rect* bands, int count, std::vector<uint32_t>* mirror) {
  for (int i = 0; i < count; ++i)
    for (int y = bands[i].top; y < bands[i].bottom; ++y)
      for (int x = bands[i].left; x < bands[i].right; ++x)
        (*mirror)[static_cast<size_t>(y) * kPitch + x] = next[static_cast<size_t>(y) * kPitch + x];
}

bool SamePicture(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      if (a[static_cast<size_t>(y) * kPitch + x] != b[static_cast<size_t>(y) * kPitch + x]) return false;
  return true;
}

TEST(FrameDamageTest, BandsCoverEveryChangeAndNoMore) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint32_t>*)> change;
    std::vector<Rect> bands;  // empty: only checked to cover the change
  } cases[] = {
      {"nothing changed", [](std::vector<uint32_t>*) {}, {}},
      {"one pixel", [](auto* p) { (*p)[5 * kPitch + 7] ^= 1; }, {{7, 5, 8, 6}}},
      {"the first and the last pixel of a row",
       [](auto* p) {
         (*p)[3 * kPitch] ^= 0x100;
         (*p)[3 * kPitch + kFrameW - 1] ^= 0x100;
       },
       {{0, 3, kFrameW, 4}}},
      {"a block moved (old and new place overlap)",
       [](auto* p) {
         FillBlock(p, 10, 10, 8, 8, 0xFF000000u);
         FillBlock(p, 13, 12, 8, 8, 0xFFFFFFFFu);
       },
       {{10, 10, 21, 20}}},
      {"changes far apart make two bands",
       [](auto* p) {
         FillBlock(p, 2, 1, 3, 2, 0);
         FillBlock(p, 50, 40, 4, 5, 0);
       },
       {{2, 1, 5, 3}, {50, 40, 54, 45}}},
      {"rows close together join one band",
       [](auto* p) {
         FillBlock(p, 2, 1, 3, 1, 0);
         FillBlock(p, 40, 1 + FrameDamage::kJoinGapRows, 2, 1, 0);
       },
       {{2, 1, 42, 2 + FrameDamage::kJoinGapRows}}},
      {"more changes than bands widen the last band",
       [](auto* p) {
         for (int i = 0; i <= FrameDamage::kMaxBands; ++i) FillBlock(p, i, i * 2, 1, 1, 0);
         FillBlock(p, 60, 47, 1, 1, 0);
       },
       {}},
      {"the spare columns past the width count for nothing",
       [](auto* p) {
         for (int y = 0; y < kFrameH; ++y) (*p)[static_cast<size_t>(y) * kPitch + kFrameW + 3] ^= 7;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> before = Picture(11);
    // The first picture changes whole.
    FrameDamage damage;
    Rect bands[FrameDamage::kMaxBands];
    ASSERT_EQ(damage.Update(before.data(), kPitch, kFrameW, kFrameH, bands), 1);
    EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW, kFrameH}));
    std::vector<uint32_t> next = before;
    c.change(&next);
    for (int round = 0; round < 2; ++round) {
      const int count = damage.Update(next.data(), kPitch, kFrameW, kFrameH, bands);
      ASSERT_LE(count, FrameDamage::kMaxBands);
      if (round == 1) {
        EXPECT_EQ(count, 0) << "the same picture again changed nothing";
        break;
      }
      std::vector<uint32_t> mirror = before;
      ApplyBands(next, bands, count, &mirror);
      EXPECT_TRUE(SamePicture(mirror, next)) << "a changed pixel lies outside every band";
      if (!c.bands.empty() || SamePicture(before, next)) {
        EXPECT_EQ(std::vector<Rect>(bands, bands + count), c.bands);
      }
    }
  }
}

TEST(FrameDamageTest, ANewSizeOrAResetChangesWhole) {
  const std::vector<uint32_t> picture = Picture(3);
  FrameDamage damage;
  Rect bands[FrameDamage::kMaxBands];
  ASSERT_EQ(damage.Update(picture.data(), kPitch, kFrameW, kFrameH, bands), 1);
  EXPECT_EQ(damage.Update(picture.data(), kPitch, kFrameW, kFrameH, bands), 0);
  ASSERT_EQ(damage.Update(picture.data(), kPitch, kFrameW - 4, kFrameH, bands), 1);
  EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW - 4, kFrameH}));
  EXPECT_EQ(damage.Update(picture.data(), kPitch, kFrameW - 4, kFrameH, bands), 0);
  damage.Reset();
  ASSERT_EQ(damage.Update(picture.data(), kPitch, kFrameW - 4, kFrameH, bands), 1);
  EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW - 4, kFrameH}));
  // No picture changes nothing, and the next one changes whole.
  EXPECT_EQ(damage.Update(nullptr, kPitch, kFrameW, kFrameH, bands), 0);
  ASSERT_EQ(damage.Update(picture.data(), kPitch, kFrameW - 4, kFrameH, bands), 1);
}

// Within limits only the limits are searched: their changes are found
// tight and taken into the copy, and a picture with no limit changed
// nowhere. A copy not yet taken is taken whole whatever the limits say.
TEST(FrameDamageTest, ChangesAreSearchedOnlyWithinTheLimitsGiven) {
  const std::vector<uint32_t> a = Picture(7);
  FrameDamage damage;
  Rect bands[FrameDamage::kMaxBands];
  const Rect limits[] = {{4, 2, 20, 10}, {30, 20, 60, 30}};
  ASSERT_EQ(damage.UpdateWithin(a.data(), kPitch, kFrameW, kFrameH, limits, 2, bands), 1);
  EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW, kFrameH}));
  std::vector<uint32_t> b = a;
  FillBlock(&b, 6, 4, 3, 2, 0);
  FillBlock(&b, 40, 25, 5, 1, 0);
  ASSERT_EQ(damage.UpdateWithin(b.data(), kPitch, kFrameW, kFrameH, limits, 2, bands), 2);
  EXPECT_EQ(bands[0], (Rect{6, 4, 9, 6}));
  EXPECT_EQ(bands[1], (Rect{40, 25, 45, 26}));
  EXPECT_EQ(damage.Update(b.data(), kPitch, kFrameW, kFrameH, bands), 0);
  EXPECT_EQ(damage.UpdateWithin(b.data(), kPitch, kFrameW, kFrameH, nullptr, 0, bands), 0);
  // A change outside every limit is the caller's word against the picture:
  // not searched, not taken.
  std::vector<uint32_t> c = b;
  FillBlock(&c, 0, 40, 2, 2, 0);
  EXPECT_EQ(damage.UpdateWithin(c.data(), kPitch, kFrameW, kFrameH, limits, 2, bands), 0);
  ASSERT_EQ(damage.Update(c.data(), kPitch, kFrameW, kFrameH, bands), 1);
  EXPECT_EQ(bands[0], (Rect{0, 40, 2, 42}));
  damage.Reset();
  EXPECT_EQ(damage.UpdateWithin(c.data(), kPitch, kFrameW, kFrameH, nullptr, 0, bands), 1);
}

// A picture that changed over half its area starts a rest: the pictures of
// the rest change whole uncompared, the one after it is taken whole, and
// comparing starts again; a smaller change starts none.
TEST(FrameDamageTest, ABusyPictureRestsTheComparison) {
  const std::vector<uint32_t> a = Picture(5);
  const std::vector<uint32_t> b = Picture(6);
  FrameDamage damage;
  Rect bands[FrameDamage::kMaxBands];
  ASSERT_EQ(damage.Update(a.data(), kPitch, kFrameW, kFrameH, bands), 1);
  ASSERT_EQ(damage.Update(b.data(), kPitch, kFrameW, kFrameH, bands), 1);
  EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW, kFrameH}));
  for (int i = 0; i <= FrameDamage::kBusyRest; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(damage.Update(b.data(), kPitch, kFrameW, kFrameH, bands), 1);
    EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW, kFrameH}));
  }
  EXPECT_EQ(damage.Update(b.data(), kPitch, kFrameW, kFrameH, bands), 0);
  std::vector<uint32_t> c = b;
  FillBlock(&c, 0, 0, kFrameW, kFrameH / 2 - 1, 0);
  ASSERT_EQ(damage.Update(c.data(), kPitch, kFrameW, kFrameH, bands), 1);
  EXPECT_EQ(bands[0], (Rect{0, 0, kFrameW, kFrameH / 2 - 1}));
  EXPECT_EQ(damage.Update(c.data(), kPitch, kFrameW, kFrameH, bands), 0);
}

}  // namespace
