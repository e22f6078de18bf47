// Sprite kinds: own surfaces freed once, steppers, refused images and
// failed part lookups.
#include "ui/sprites/sprite_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/images/image_atlas.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"

namespace orvex::test {
namespace {

// Checks who frees a sprite's surface, how frame steppers advance and how surface marks are read
// and set. Sprites get their own surfaces from the fixture's counting allocator, so a live count
// of 0 after Release, a failed part lookup or the destructor shows that the surface was given
// back. The sprites are locals of the test bodies and die before the allocator, which is a member
// of the fixture.
class SpriteKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  }
  TestAllocator allocator_;
};

TEST_F(SpriteKinds, OwnSurfaceIsFreedOnce) {
  CImageSprite never;
  // Release has to cope with a sprite that was never created, and with being called again.
  never.Release();
  never.Release();
  {
    CImageSprite sprite;
    ASSERT_EQ(sprite.Create(&allocator_, {1, 2}, 5, {8, 4}, nullptr, 1), 1);
    EXPECT_NE(sprite.m_p_own_surface->m_flags & kSurfaceGlyphRenderer, 0);
    const int live = allocator_.LiveBlocks();
    EXPECT_GT(live, 0);
    sprite.Release();
    sprite.Release();
    EXPECT_EQ(allocator_.LiveBlocks(), 0);
    // A released sprite can be created again. This time there is no Release, which leaves the
    // surface to the destructor at the end of the block.
    ASSERT_EQ(sprite.Create(&allocator_, {0, 0}, 5, {8, 4}, nullptr, 0), 1);
  }
  EXPECT_EQ(allocator_.LiveBlocks(), 0) << "the destructor freed the second surface";
  CFontSprite font;
  ASSERT_EQ(font.Create(&allocator_, {0, 0}, 5, {8, 4}, nullptr), 1);
  // CFontSprite's Create takes no glyph argument, yet its surface carries the flag that
  // CImageSprite got above by passing 1.
  EXPECT_NE(font.m_p_own_surface->m_flags & kSurfaceGlyphRenderer, 0);
  font.Release();
  font.Release();
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
  EXPECT_TRUE(allocator_.GuardsIntact());
}

TEST_F(SpriteKinds, FailedPartLookupAfterAnOwnSurfaceShowsNothing) {
  CImageSprite sprite;
  ASSERT_EQ(sprite.Create(&allocator_, {0, 0}, 5, {8, 4}, nullptr, 0), 1);
  // Group 1's parts are not loaded.
  EXPECT_EQ(sprite.CreateFromPart({0, 0}, 5, 300, nullptr, &allocator_), 0);
  // The failed lookup also drops the surface made before it. Source and own surface must both be
  // null, or the Draw below would read freed pixels.
  EXPECT_EQ(sprite.m_blit.m_p_source, nullptr);
  EXPECT_EQ(sprite.m_p_own_surface, nullptr);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
  sprite.Draw();  // nothing to draw, and nothing freed is read
  ASSERT_EQ(sprite.Create(&allocator_, {0, 0}, 5, {8, 4}, nullptr, 0), 1);
  // SetPart follows the same rule as CreateFromPart: on failure the earlier own surface is
  // released and no source remains.
  EXPECT_EQ(sprite.SetPart(300), nullptr);
  EXPECT_EQ(sprite.m_blit.m_p_source, nullptr);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(SpriteKinds, SteppersStepHeldLoopAndOneShot) {
  COrvexSurface strip;
  ASSERT_EQ(strip.Create(64, 16, &allocator_), 1);
  CAnimeSprite sprite;
  sprite.Setup(nullptr, {0, 0, 16, 16}, 5);
  EXPECT_EQ(sprite.m_flags & kSpriteVisible, 0u) << "hidden until shown";
  sprite.SetImage(&strip, {16, 16});
  ASSERT_NE(sprite.m_p_image_stepper, nullptr);
  // 64 / 16 gives four columns, and the single row of height 16 makes that four frames.
  EXPECT_EQ(sprite.m_p_image_stepper->m_columns, 4u);
  EXPECT_EQ(sprite.m_p_image_stepper->m_frame_count, 4u);
  sprite.m_p_image_stepper->m_flags = FrameStepper::kHeld | FrameStepper::kLoop;
  std::vector<int> cells;
  for (int i = 0; i < 5; ++i) {
    sprite.StepHeld();
    // The cell is noted after the step, so the list starts at 1; after cell 3 the loop flag brings
    // it back to 0.
    cells.push_back(sprite.m_blit.m_src_x / 16);
  }
  EXPECT_EQ(cells, (std::vector<int>{1, 2, 3, 0, 1}));

  FrameStepper once;
  ASSERT_TRUE(once.Configure({16, 16}, {48, 16}));
  once.m_ticks_per_frame = 2;
  std::vector<int> changed;
  for (int i = 0; i < 6; ++i) changed.push_back(once.Step());
  // Step returns 1 only when the frame changes. With two ticks per frame, calls 2 and 4 move to
  // frames 1 and 2; 48 / 16 gives three frames, so without the loop flag it stays on frame 2.
  EXPECT_EQ(changed, (std::vector<int>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(once.m_frame, 2u);

  // An image smaller than a cell is refused; the sprite then has no stepper.
  FrameStepper refused;
  EXPECT_FALSE(refused.Configure({16, 16}, {8, 16}));
  EXPECT_FALSE(refused.Configure({16, 16}, {16, 8}));
  COrvexSurface small;
  ASSERT_EQ(small.Create(8, 16, &allocator_), 1);
  sprite.SetImage(&small, {16, 16});
  // The stepper of the earlier strip must not survive a refused image, as its cells lie outside
  // the small one. Tick and StepHeld then have to manage without a stepper.
  EXPECT_EQ(sprite.m_p_image_stepper, nullptr);
  EXPECT_EQ(sprite.Tick(), 0);
  sprite.StepHeld();
  sprite.Release();
}

TEST_F(SpriteKinds, SurfaceMarkTable) {
  COrvexSurface source, mask;
  struct Row {
    const char* name;
    bool has_source;
    uint16_t source_flags;
    bool has_mask;
    uint16_t mask_flags;
    int marked;
  };
  // A mark on the source or on the mask is enough, but without a source the answer is 0 even when
  // the mask is marked.
  const Row rows[] = {
      {"NoSource", false, 0, true, kSurfaceTextMark, 0},
      {"SourceOnly", true, kSurfaceTextMark, false, 0, 1},
      {"MaskOnly", true, 0, true, kSurfaceTextMark, 1},
      {"Neither", true, 0, true, 0, 0},
      {"Both", true, kSurfaceTextMark, true, kSurfaceTextMark, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CAlphaSprite sprite;
    // The surfaces are shared by the rows and SetSurfaceMark changes their flags, so both are set
    // anew for each row.
    source.m_flags = row.source_flags;
    mask.m_flags = row.mask_flags;
    sprite.m_blit.m_p_source = row.has_source ? &source : nullptr;
    sprite.m_p_mask_surface = row.has_mask ? &mask : nullptr;
    EXPECT_EQ(sprite.IsSurfaceMarked(), row.marked);
    sprite.SetSurfaceMark(1);
    EXPECT_EQ(sprite.IsSurfaceMarked(), row.has_source ? 1 : 0);
    sprite.SetSurfaceMark(0);
    // This holds for the rows with a marked mask too, so clearing has to reach the mask as well as
    // the source.
    EXPECT_EQ(sprite.IsSurfaceMarked(), 0);
  }
}

}  // namespace
}  // namespace orvex::test
