// Frame skins: the cut table, caps and stretched middles, a target offset,
// targets smaller than the caps and refused resources.
#include "ui/sprites/frame_skins.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/surface/sse2.h"
#include "graphics/surface/texture_container.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/sprites/sprite_fixtures.h"

namespace orvex::test {
namespace {

// Draws frame skins with DrawNineSliceFrame and compares the result pixel by pixel with the skin
// image that LoadFrameImage returns. The last argument of the draw picks the target: 0 puts a new
// surface into the slot, 1 draws into the one already there. To tell drawn pixels from untouched
// ones, a target is first filled with kMarker and then drawn into with 1. Surfaces and skin come
// from the fixture's one counting allocator, so both have to be released before a test expects no
// live blocks.
constexpr uint32_t kMarker = 0xFF123456u;

class FrameSkins : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  }
  void TearDown() override { EXPECT_TRUE(allocator_.GuardsIntact()); }

  // Loads on the first call and then returns the same image whatever id is passed, so a test stays
  // with one id. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value.
  COrvexSurface* Skin(int id) {
    if (skin_ == nullptr) {
      EXPECT_EQ(LoadFrameImage(id, &skin_, &count_, &allocator_), 1);
    }
    return skin_;
  }
  void ReleaseSkin() { ReleaseSurfaceArray(&skin_, &count_); }
  // The draw of skin 176 serves only to get a surface of w x h; the fill then hides its picture.
  // The caller owns the result and passes it to DeleteSurface.
  COrvexSurface* Marked(int w, int h) {
    COrvexSurface* s = nullptr;
    EXPECT_EQ(DrawNineSliceFrame(&s, 176, {0, 0, w, h}, &allocator_, 0), 1);
    s->FillRect({0, 0, w, h}, kMarker);
    return s;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the setting spans every
  // draw of a test.
  ScopedSse2Flag portable_{0};
  TestAllocator allocator_;
  COrvexSurface* skin_ = nullptr;
  int count_ = 0;
};

TEST_F(FrameSkins, LayoutTableHasExactlyTheSkinIds) {
  FrameLayout a, b;
  ASSERT_EQ(GetFrameLayout(&a, 168), 1);
  for (int id : {169, 170}) {
    ASSERT_EQ(GetFrameLayout(&b, id), 1) << id;
    EXPECT_EQ(b.m_kind, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.m_pieces[i].x, a.m_pieces[i].x);
      EXPECT_EQ(b.m_pieces[i].w, a.m_pieces[i].w);
    }
  }
  int with = 0;
  // The result is 1 or 0, so the sum counts the ids that have a layout.
  for (int id = 160; id <= 200; ++id) with += GetFrameLayout(&b, id);
  EXPECT_EQ(with, 13);
  for (int id : {174, 178, 181, 185, 190, 192, 193, 167, 195}) {
    EXPECT_EQ(GetFrameLayout(&b, id), 0) << id;
    // A layout of kind 0 exists too (169 and 170 above), so only the return value tells a refused
    // id from a real one.
    EXPECT_EQ(b.m_kind, 0);
  }
  ASSERT_EQ(GetFrameLayout(&b, 191), 1);
  EXPECT_EQ(b.m_kind, 2);
  EXPECT_EQ(b.m_pieces[4].w, 64);
}

TEST_F(FrameSkins, ThreeSliceKeepsCapsAndStretchesTheMiddle) {
  COrvexSurface* out = nullptr;
  ASSERT_EQ(DrawNineSliceFrame(&out, 176, {0, 0, 100, 8}, &allocator_, 0), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->m_width, 100);
  COrvexSurface* skin = Skin(176);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 28; ++x) {
      ASSERT_EQ(PixelAt(out, x, y), PixelAt(skin, x, y)) << "left cap " << x << "," << y;
      // The skin is 28 + 8 + 28 pixels wide, so its right cap starts at 36. In the 100-pixel
      // target the middle grows to 100 - 56 = 44 and the right cap starts at 28 + 44 = 72.
      ASSERT_EQ(PixelAt(out, 72 + x, y), PixelAt(skin, 36 + x, y)) << "right cap " << x << "," << y;
    }
  }
  // The middle (8 pixels, a 1-pixel border) spans x 28..71: its inside
  // colour at the centre, its border's blend at both ends.
  const uint32_t middle = PixelAt(skin, 32, 4);
  // 44 pixels from 8 make 5.5 per source pixel, so x 44..56 lies well clear of the stretched
  // border at both ends.
  for (int x = 44; x <= 56; ++x) EXPECT_EQ(PixelAt(out, x, 4), middle) << x;
  EXPECT_NE(PixelAt(out, 28, 4), middle);
  EXPECT_NE(PixelAt(out, 71, 4), middle);
  DeleteSurface(out);
  ReleaseSkin();
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(FrameSkins, NoLayoutCopiesTheSameRectangleIntoAnExistingSurface) {
  COrvexSurface* out = Marked(100, 64);
  ASSERT_EQ(DrawNineSliceFrame(&out, 174, {8, 8, 32, 32}, &allocator_, 1), 1);
  COrvexSurface* skin = Skin(174);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
      // The box selects the source as well as the target: pixel (8, 8) comes from (8, 8) of the
      // skin, not from its corner.
      ASSERT_EQ(PixelAt(out, x, y), inside ? PixelAt(skin, x, y) : kMarker) << x << "," << y;
    }
  }
  DeleteSurface(out);
  ReleaseSkin();
}

TEST_F(FrameSkins, TargetOffsetMovesEveryPiece) {
  for (int id : {176, 177, 171, 191}) {
    COrvexSurface* at0 = nullptr;
    ASSERT_EQ(DrawNineSliceFrame(&at0, id, {0, 0, 200, 120}, &allocator_, 0), 1);
    COrvexSurface* moved = nullptr;
    ASSERT_EQ(DrawNineSliceFrame(&moved, id, {0, 0, 230, 140}, &allocator_, 0), 1);
    // Wipes the picture of the creating draw, so that only the offset draw below can satisfy the
    // comparison.
    moved->FillRect({0, 0, 230, 140}, kMarker);
    // The box ends exactly at the surface's edge: 30 + 200 = 230 and 20 + 120 = 140.
    ASSERT_EQ(DrawNineSliceFrame(&moved, id, {30, 20, 200, 120}, &allocator_, 1), 1);
    for (int y = 0; y < 120; y += 3) {
      for (int x = 0; x < 200; x += 3) ASSERT_EQ(PixelAt(moved, x + 30, y + 20), PixelAt(at0, x, y)) << id;
    }
    EXPECT_EQ(PixelAt(moved, 29, 19), kMarker);
    DeleteSurface(at0);
    DeleteSurface(moved);
  }
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(FrameSkins, TargetSmallerThanTheCapsDrawsOnlyInsideTheBox) {
  // 176's caps are 28 wide each: a 20-pixel box leaves the middle at -36.
  for (const IntRect box : {IntRect{20, 4, 20, 8}, IntRect{20, 4, 0, 8}, IntRect{20, 4, 60, 2}}) {
    for (int id : {176, 177, 191}) {
      // A fresh marked surface for each box and id keeps one draw's pixels out of the next one's
      // count.
      COrvexSurface* out = Marked(100, 40);
      ASSERT_EQ(DrawNineSliceFrame(&out, id, box, &allocator_, 1), 1);
      int drawn = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
          const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
          if (!inside) {
            ASSERT_EQ(PixelAt(out, x, y), kMarker) << id << " at " << x << "," << y;
          }
          drawn += inside && PixelAt(out, x, y) != kMarker;
        }
      }
      // The box of width 0 has no inside, so for it only the return value and the untouched
      // surroundings are checked.
      if (box.w > 0) {
        EXPECT_GT(drawn, 0) << id;
      }
      DeleteSurface(out);
    }
  }
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(FrameSkins, RefusedDrawsCreateNothing) {
  COrvexSurface* slot = nullptr;
  EXPECT_EQ(DrawNineSliceFrame(&slot, 176, {0, 0, 50, 8}, &allocator_, 1), 0) << "use-existing, empty slot";
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
  EXPECT_EQ(DrawNineSliceFrame(&slot, 99999, {0, 0, 50, 8}, &allocator_, 0), 0) << "no such resource";
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
  allocator_.FailAfter(1);
  EXPECT_EQ(DrawNineSliceFrame(&slot, 176, {0, 0, 50, 8}, &allocator_, 0), 0) << "no memory for the surface";
  // The slot must stay null after a failed draw, and the live count below shows that nothing
  // allocated on the way was kept.
  EXPECT_EQ(slot, nullptr);
  allocator_.FailAfter(-1);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

}  // namespace
}  // namespace orvex::test
