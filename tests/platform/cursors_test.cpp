/*
 * Drives the cursor calls against a FakeDisplay and compares what they return with what reached
 * the display. The first two tests build the fake before their first cursor call and count on
 * fresh state, such as a show counter that starts at 0. The last one needs no display: it examines
 * the pixels of the drawn cursors and of the window icon.
 */
#include "platform/cursors.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/drawn_images.h"
#include "platform/testing/fake_display.h"

namespace {

using namespace platform;

TEST(CursorsTest, DisplayCounterShowsTheCursorFromZeroUp) {
  FakeDisplay display;
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(display.cursor_visible());
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_FALSE(display.cursor_visible()) << "still below 0";
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(display.cursor_visible());
  EXPECT_EQ(ShowCursor(true), 1);
  EXPECT_EQ(ShowCursor(false), 0);
  EXPECT_TRUE(display.cursor_visible());
  // Of the six calls, just the step from 0 to -1 and the one from -1 back to 0 cross the boundary.
  EXPECT_EQ(display.CountCalls("showcursor"), 2) << "only crossings reach the display";
}

TEST(CursorsTest, EveryKnownIdLoadsAndBecomesCurrent) {
  FakeDisplay display;
  for (int id : {129, 134, 135, 136, 137, 138, 139}) {
    CursorHandle cursor = LoadCursor(id);
    ASSERT_NE(cursor, CursorHandle::kNone) << id;
    SetCursor(cursor);
    EXPECT_EQ(CurrentCursorId(), id);
    EXPECT_EQ(display.cursor_id(), id);
  }
  for (int id : {0, 107, 128, 130, 133, 140}) EXPECT_EQ(LoadCursor(id), CursorHandle::kNone) << id;
  // The loop left 139 current, and loading the same id again has to give an equal handle for this
  // to hold.
  EXPECT_EQ(SetCursor(CursorHandle::kNone), LoadCursor(139)) << "the previous cursor comes back";
  EXPECT_EQ(CurrentCursorId(), 0);
}

TEST(CursorsTest, DrawnCursorsAreDistinctWithTheHotSpotOnThePicture) {
  std::set<std::vector<uint32_t>> seen;
  for (int id = 134; id <= 138; ++id) {
    CursorImage image;
    ASSERT_TRUE(DrawColorCursor(id, &image)) << id;
    ASSERT_EQ(image.argb.size(), static_cast<size_t>(kCursorSize * kCursorSize));
    ASSERT_GE(image.hot_x, 0);
    ASSERT_LT(image.hot_x, kCursorSize);
    // Pixels are stored row by row with alpha in the top byte, so a hot spot on an empty pixel
    // would give 0 here.
    EXPECT_NE(image.argb[static_cast<size_t>(image.hot_y * kCursorSize + image.hot_x)] >> 24, 0u) << id;
    // The set refuses a picture it already holds, which makes second false for a duplicate.
    EXPECT_TRUE(seen.insert(image.argb).second) << id << " looks like another cursor";
  }
  CursorImage unused;
  EXPECT_FALSE(DrawColorCursor(129, &unused));
  std::vector<uint32_t> icon = DrawWindowIcon();
  ASSERT_EQ(icon.size(), static_cast<size_t>(kIconSize * kIconSize));
  EXPECT_EQ(icon[0] >> 24, 0u) << "the corner is transparent";
  EXPECT_EQ(icon[static_cast<size_t>(13 * kIconSize + 16)] >> 24, 0xFFu) << "the crest is opaque";
}

}  // namespace
