// Image, link, scalable, caption and narration buttons over the UI harness
// and the coded atlas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/window.h"
#include "platform/sj.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/battle_forward.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"

namespace orvex::test {
namespace {

// Checks buttons by their state rectangles, their surfaces and single pixels. The coded atlas
// gives each part pixels that depend on the part number and the place in it, so one pixel tells
// which part was drawn and from where. Both suites share the ButtonTest fixture through aliases.
// Buttons mostly take memory from allocator_, and where LiveBlocks is read after ReleaseGraphics
// it shows whether everything went back; the frame test uses the harness's allocator and display
// instead.
constexpr int kGroup = 0;  // parts 0..268

// The leftmost and topmost pixel that differs from the background (a value,
// or a surface of the same size); {-1, -1} when none does.
IntPoint InkCorner(const COrvexSurface* s, uint32_t background, const COrvexSurface* under = nullptr) {
  // x and y are minimised apart, so the result need not be an ink pixel itself: ink at (5, 1) and
  // (2, 7) gives (2, 1).
  IntPoint corner{-1, -1};
  for (int y = 0; y < s->m_height; ++y) {
    for (int x = 0; x < s->m_width; ++x) {
      const uint32_t bg = under != nullptr ? under->m_pixels[y * under->m_pitch + x] : background;
      if (s->m_pixels[y * s->m_pitch + x] == bg) continue;
      if (corner.x < 0 || x < corner.x) corner.x = x;
      if (corner.y < 0 || y < corner.y) corner.y = y;
    }
  }
  return corner;
}

class ButtonTest : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal failure in the base SetUp leaves just that function, so it has to be asked for
    // before going on.
    if (HasFatalFailure()) return;
    std::string error;
  }
  TestAllocator allocator_;
  CodedAtlas atlas_;
};

using ImageButton = ButtonTest;
using CaptionButton = ButtonTest;

TEST_F(ImageButton, StateIndexTable) {
  struct Row {
    uint32_t flags;
    bool down;
    int index;
  };
  // The index is 0 for up, 2 for down and 4 for unclickable, plus 1 under the mouse: clickable,
  // hovered and down gives 2 + 1 = 3. Without the clickable bit, down has no effect, as {0, true}
  // gives 4.
  const Row rows[] = {
      {kButtonClickable, false, 0},
      {kButtonClickable | kViewHover, false, 1},
      {kButtonClickable, true, 2},
      {kButtonClickable | kViewHover, true, 3},
      {0, true, 4},
      {kViewHover, false, 5},
  };
  for (const Row& row : rows) EXPECT_EQ(ButtonStateIndex(row.flags, row.down), row.index) << row.flags;
  // A checked radio member with held clear animates as down.
  COrvexButton member;
  member.m_flags |= kButtonRadio | kViewCheckedOrCatchAll;
  member.m_flags &= ~kViewOpenOrPressed;
  EXPECT_EQ(ButtonStateIndex(member.m_flags, member.DownBit()), 2);
}

TEST_F(ImageButton, StateAnimationRunsAt32FramesPerSecond) {
  std::string error;
  ASSERT_TRUE(atlas_.Load(kGroup, {}, false, &error)) << error;
  COrvexButton button;
  SetupWidget(&allocator_, 1, {0, 0, 4, 4}, &button, 10, nullptr);
  button.SetStateAnimation(0, 100, 4);
  std::vector<int> parts;
  IntRect rect;
  for (int i = 0; i < 5; ++i) {
    button.Tick(i == 0 ? 0.0f : 1.0f / 32.0f);
    GetImagePart(100, &rect);
    // Turns the rectangle's distance from part 100 back into a part number, with neighbouring
    // parts 4 pixels apart: 8 pixels to the right is part 102. The first tick of 0 seconds reads
    // the base, and the fourth step wraps round to it.
    parts.push_back(100 + (button.m_state_rects[0].x - rect.x) / 4);
  }
  EXPECT_EQ(parts, (std::vector<int>{100, 101, 102, 103, 100}));
  button.OnMouseEnter();
  button.Tick(0.0f);
  EXPECT_EQ(button.m_state_rects[0].x, rect.x) << "the mouse entering restarts at the base";
  // No frames: nothing happens (no division by zero).
  button.SetStateAnimation(0, 100, 0);
  // Cleared by hand, so that an image set by the tick would show.
  button.m_state_images[0] = nullptr;
  button.Tick(1.0f);
  EXPECT_EQ(button.m_state_images[0], nullptr);
  button.ReleaseGraphics();
}

TEST_F(ImageButton, SharedOwnedSurfaceIsFreedOnce) {
  COrvexButton button;
  SetupWidget(&allocator_, 1, {0, 0, 4, 4}, &button, 10, nullptr);
  // Both the surface object and its pixels come from allocator_, so the count of live blocks
  // reaches 0 only when the owning button gives back both.
  auto* shared = static_cast<COrvexSurface*>(allocator_.Alloc(sizeof(COrvexSurface), nullptr));
  new (shared) COrvexSurface();
  shared->m_allocator = &allocator_;
  ASSERT_EQ(shared->Create(4, 4, &allocator_), 1);
  button.m_flags |= kButtonOwnsImages;
  SetButtonStateSurface(shared, &button, 4, nullptr);
  SetButtonStateSurface(shared, &button, 5, nullptr);
  EXPECT_EQ(button.m_state_rects[5].w, 4) << "a null rectangle is the whole surface";
  SetButtonStateSurface(nullptr, &button, 5, nullptr);
  EXPECT_EQ(button.GetStateImage(5), shared) << "an owning button keeps an existing image";
  // States 4 and 5 hold the same pointer here, so the release has to notice the repeat or it would
  // free the surface twice.
  button.ReleaseGraphics();
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
  EXPECT_TRUE(allocator_.GuardsIntact());
}

std::vector<int> g_forwarded;

TEST_F(ImageButton, ScalableButtonRowsSizeAndBattleForwarding) {
  COrvexSurface sheet;
  ASSERT_EQ(sheet.Create(64, 256, &allocator_), 1);
  CScalableButton button;
  ASSERT_EQ(button.Setup(&allocator_, {10, 20}, 7, {0, 0, 50, 40}, &sheet, nullptr), 1);
  // Rows start at y 20 and are 40 apart, the button's height. States 2 and 3 share row 2 (20 + 2 *
  // 40 = 100), states 4 and 5 share row 3 (140).
  const int rows[] = {20, 60, 100, 100, 140, 140};
  for (int s = 0; s < kButtonStateCount; ++s) {
    EXPECT_EQ(button.m_state_rects[s].y, rows[s]) << s;
    EXPECT_EQ(button.m_state_rects[s].x, 10);
  }
  CScalableButton bare;
  bare.m_w = 30;
  bare.m_h = 20;
  bare.SetSizeValues(60, 40);
  EXPECT_EQ(bare.m_w, 30) << "no sprite, no change";
  EXPECT_EQ(CScalableButton().Setup(nullptr, {0, 0}, 1, {0, 0, 4, 4}, &sheet, nullptr), 0);

  RoutedInput input;
  button.OnMouseMove(input);  // no hook: nothing more happens
  SetBattleMapPressHook([](int kind, const RoutedInput&) { g_forwarded.push_back(kind); });
  g_forwarded.clear();
  button.OnMouseMove(input);
  button.OnLButtonUp(input);
  // The hook is global, so it is taken out before the check and cannot reach later tests.
  SetBattleMapPressHook(nullptr);
  EXPECT_EQ(g_forwarded, (std::vector<int>{kBattleForwardMouseMove, kBattleForwardLButtonUp}));
  button.ReleaseGraphics();
}

TEST_F(ImageButton, LinkButtonDrawsItsTextAtThePressedOffset) {
  COrvexLinkButton link;
  link.Setup(&allocator_, 3, 10, nullptr);
  ASSERT_NE(link.m_p_caption, nullptr);
  link.DrawText(0);
  EXPECT_EQ(InkCorner(link.m_p_caption, 0).x, -1) << "empty text: fully transparent";
  link.m_pressed_offset = {3, 2};
  link.SetText("OK", nullptr, 0);
  link.DrawText(0);
  const IntPoint up = InkCorner(link.m_p_caption, 0);
  link.DrawText(2);
  const IntPoint down = InkCorner(link.m_p_caption, 0);
  ASSERT_GE(up.x, 0);
  // The corner is a minimum, so it moves right and down only if DrawText has wiped the text drawn
  // before at the unpressed place.
  EXPECT_EQ(down.x, up.x + 3);
  EXPECT_EQ(down.y, up.y + 2);
  link.ReleaseGraphics();
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(ImageButton, SoundsGoToTheSoundCalls) {
  COrvexButton button;
  button.PlaySound(button.m_press_sound);
  button.PlaySound(button.m_miss_sound);
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"PlaySoundEffect 1", "PlaySoundEffect 5"}));
}

// A press routed during frame N shows the pressed image in the frame
// presented by frame N + 1, the first present after the routing.
TEST_F(ImageButton, PressShowsInTheNextPresentedFrame) {
  std::string error;
  ASSERT_TRUE(atlas_.Load(kGroup, {{50, 20, 20}, {51, 20, 20}, {52, 20, 20}, {53, 20, 20}}, false, &error)) << error;
  hvgl::IMemoryAllocator* allocator = h_->allocator();
  CWindow window;
  window.Setup(allocator, 1, {0, 0, 400, 300}, 0x2000, nullptr);
  COrvexButton button;
  SetupWidget(allocator, 2, {100, 100, 20, 20}, &button, 0x2010, nullptr);
  // States 2 and 3 both use part 52, so the pressed picture is the same with or without hover.
  const int32_t parts[kButtonStateCount] = {50, 51, 52, 52, 53, 53};
  SetButtonStateParts(&button, parts);
  AttachChildView(&button, &window);
  button.Refresh();
  window.Open();
  const COrvexSurface& back = h_->display()->m_back_buffer;
  // Screen point (110, 110) is point (10, 10) of the button placed at (100, 100), hence the
  // coordinates given to CodedPixel.
  const auto shown = [&back] { return back.m_pixels[110 * back.m_pitch + 110]; };
  h_->At(1, [this] { h_->script().MoveTo(110, 110).LeftDown(); });
  h_->PumpFrame();
  EXPECT_EQ(shown(), CodedPixel(50, 10, 10)) << "frame 1 presented before the press was routed";
  h_->PumpFrame();
  EXPECT_EQ(shown(), CodedPixel(52, 10, 10)) << "frame 2 presents the pressed image";
  h_->script().LeftUp();
  window.Close();
  DetachChildView(&window, &button);
  button.ReleaseGraphics();
  window.ReleaseGraphics();
}

TEST_F(CaptionButton, BackgroundsFramedOrPlain) {
  std::string error;
  ASSERT_TRUE(atlas_.Load(kGroup, {}, false, &error)) << error;
  COrvexSurface background;
  ASSERT_EQ(background.Create(60, 30, &allocator_), 1);
  // Part 200 (a plain single part) sits on the fill colour.
  DrawStateBackground(200, &background, 1);
  EXPECT_EQ(background.m_pixels[0], CodedPixel(200, 0, 0));
  // Point (30, 10) lies outside the part, which is drawn at the corner and not stretched.
  EXPECT_EQ(background.m_pixels[10 * background.m_pitch + 30], 0xFF806040u);
}

TEST_F(CaptionButton, CaptionPerStateAndNarration) {
  COrvexStrNarButton button;
  CView parent;
  struct Bar : CView {
    void ShowNarration(const char* text) override { shown.push_back(text); }
    std::vector<std::string> shown;
  } bar;
  SetupStrButton(&bar, 10, &button, {0, 0, 80, 30}, 4, &allocator_);
  EXPECT_NE(button.m_flags & kButtonOwnsImages, 0u);
  const int32_t parts[kButtonStateCount] = {900, 900, 900, 900, 900, 900};
  SetStrButtonStateParts(&button, parts, 1);
  button.SetCaption("決定"_sj, nullptr, 2);
  // Each state's image is compared with that state's own background, so what remains is the
  // caption.
  const IntPoint normal = InkCorner(button.GetStateImage(0), 0, button.m_backgrounds[0]);
  const IntPoint down = InkCorner(button.GetStateImage(2), 0, button.m_backgrounds[2]);
  ASSERT_GE(normal.x, 0);
  EXPECT_EQ(down.x, normal.x + 2) << "held: 2 px right";
  EXPECT_EQ(down.y, normal.y + 1) << "and 1 px down";
  // Enabled but not clickable: text B on enter, "" on leave.
  button.SetNarrations("A", "B");
  button.m_flags &= ~kButtonClickable;
  button.OnMouseEnter();
  button.OnMouseLeave();
  EXPECT_EQ(bar.shown, (std::vector<std::string>{"B", ""}));
  button.SetNarrations("A", nullptr);
  EXPECT_STREQ(button.GetNarration(), "");
  button.m_flags &= ~kViewBubble;
  bar.shown.clear();
  // With the bubble bit cleared, the parent gets no call, not even one with an empty text.
  button.OnMouseEnter();
  EXPECT_TRUE(bar.shown.empty());
  // Captions are cut at 255 bytes without splitting a double-byte character.
  std::string longer(254, 'a');
  longer += "決"_sj;
  button.SetCaption(longer.c_str(), nullptr, 0);
  // 254 single bytes and a two-byte character make 256. Cutting at 255 would leave half of the
  // character, so it is dropped whole and 254 remain.
  EXPECT_EQ(std::string(button.m_caption).size(), 254u);
  button.ReleaseGraphics();
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

}  // namespace
}  // namespace orvex::test
