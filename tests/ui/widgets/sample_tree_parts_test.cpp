// Part shapes of the sample tree that widgets rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/skin/raw_images.h"
#include "graphics/skin/button_state_tables.h"
#include "tests/support/ui_harness.h"

namespace orvex::test {
namespace {

int GroupOf(int part) {
  for (int g = 0; g < kImageGroupCount; ++g) {
    const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(g)];
    if (part >= e.first_part && part <= e.last_part) return g;
  }
  return -1;
}

// The caption parts the sample tree sizes as 16 x 36 runs; the start menus
// size 1223..1246 and 1296..1303 their own way, and 1642..1673 are the
// customisation's 44 x 44 colour buttons, drawn one part a state.
bool SizedAsCaptionRun(int part) {
  if ((part >= 1223 && part <= 1246) || (part >= 1296 && part <= 1303)) return false;
  const int ranges[][2] = {{350, 397}, {1223, 1252}, {1256, 1269}, {1284, 1313}, {1368, 1379}, {2485, 2496}};
  for (const auto& r : ranges) {
    if (part >= r[0] && part <= r[1]) return true;
  }
  return false;
}

// Every run of three of a caption style lies left to right, so the framed
// box draws it as a horizontal 3-slice.
TEST(SampleTreeParts, CaptionRunsLieLeftToRight) {
  std::string error;
  ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  int checked = 0;
  for (const ButtonStyleRow& row : ButtonStyleRows(ButtonStyleTable::kCaption)) {
    if (row.parts_per_state != 3) continue;
    bool sized = true;
    for (int p : row.parts) sized = sized && SizedAsCaptionRun(p) && SizedAsCaptionRun(p + 2);
    if (!sized) continue;
    for (int p : row.parts) {
      std::set<int> groups = {GroupOf(p), GroupOf(p + 1), GroupOf(p + 2)};
      for (int g : groups) ASSERT_EQ(LoadImageGroup(g), 1) << g;
      IntRect p0{}, p1{}, p2{};
      COrvexSurface* s0 = GetImagePart(p, &p0);
      COrvexSurface* s1 = GetImagePart(p + 1, &p1);
      COrvexSurface* s2 = GetImagePart(p + 2, &p2);
      EXPECT_TRUE(s0 == s1 && s1 == s2) << "style " << row.base << " run " << p << " spans sheets";
      EXPECT_LT(p0.x, p1.x) << "style " << row.base << " run " << p;
      EXPECT_LT(p1.x, p2.x) << "style " << row.base << " run " << p;
      EXPECT_EQ(p0.w, 16);
      EXPECT_EQ(p0.h, 36);
      for (int g : groups) ReleaseImageGroup(g);
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);
}

// The scroll bars' skins: the vertical track and thumb (groups 60, 61) lie
// top to bottom, so the framed box draws them as vertical 3-slices; the
// horizontal ones (62, 63) left to right.
TEST(SampleTreeParts, ScrollBarSlicesLieAlongTheirBar) {
  std::string error;
  ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  struct Row {
    int group;
    bool vertical;
  };
  for (const Row& r : {Row{60, true}, Row{61, true}, Row{62, false}, Row{63, false}}) {
    ASSERT_EQ(LoadImageGroup(r.group), 1) << r.group;
    const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(r.group)];
    ASSERT_EQ(e.last_part - e.first_part, 2) << r.group;
    IntRect p0{}, p1{}, p2{};
    COrvexSurface* s0 = GetImagePart(e.first_part, &p0);
    COrvexSurface* s1 = GetImagePart(e.first_part + 1, &p1);
    COrvexSurface* s2 = GetImagePart(e.first_part + 2, &p2);
    EXPECT_TRUE(s0 != nullptr && s0 == s1 && s1 == s2) << r.group;
    if (r.vertical) {
      EXPECT_GE(p0.x, p1.x) << r.group;
      EXPECT_LT(p0.y, p1.y) << r.group;
      EXPECT_LT(p1.y, p2.y) << r.group;
      EXPECT_EQ(p1.w, 16);
    } else {
      EXPECT_LT(p0.x, p1.x) << r.group;
      EXPECT_EQ(p1.h, 16);
    }
    ReleaseImageGroup(r.group);
  }
}

// The dialogs' background pictures 301 and 302 are stored with their sizes:
// the last pixel of a w x h picture is there, nothing after it.
TEST(SampleTreeParts, DialogBackgroundPicturesHaveTheirStoredSizes) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  struct Row {
    int id, w, h;
  };
  for (const Row& r : {Row{300, 1920, 968}, Row{301, 1920, 968}, Row{302, 1920, 1440}}) {
    COrvexSurface pixel;
    ASSERT_EQ(pixel.Create(1, 1, h->allocator()), 1);
    COrvexSurface* holder = &pixel;
    ASSERT_NE(LoadRawImageFile(r.id, &holder, nullptr, r.w, r.h, {r.w - 1, r.h - 1, 1, 1}, {0, 0, 1, 1}), 0) << r.id;
    EXPECT_EQ(pixel.m_pixels[0] >> 24, 0xFFu) << r.id << ": the last pixel";
    pixel.m_pixels[0] = 0;
    LoadRawImageFile(r.id, &holder, nullptr, r.w, r.h + 1, {r.w - 1, r.h, 1, 1}, {0, 0, 1, 1});
    EXPECT_EQ(pixel.m_pixels[0], 0u) << r.id << ": no row after the last";
  }
}

}  // namespace
}  // namespace orvex::test
