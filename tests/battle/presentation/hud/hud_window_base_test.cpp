// The HUD's window base: the z stack of the five windows, the input that
// goes on to the battlefield, the image buttons' set-up and release, the
// right click that hides the mini-map and the card drag protocol, through
// real routed input over the headless display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/presentation/hud/hud_window_base.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/battle_forward.h"

namespace battle::test {
namespace {

// A window of the stack that keeps the z bases it was given and the clicks
// of its children.
class TestWindow final : public CBtlMoveWindow {
 public:
  void SetZ(int32_t z) override {
    zs.push_back(z);
    CView::SetZ(static_cast<uint32_t>(z));
  }
  int OnEvent(const ViewEvent& event) override {
    if (event.m_type == kViewEventClick) clicks.push_back(event.m_id);
    return 1;
  }
  std::vector<int32_t> zs;
  std::vector<int32_t> clicks;
};

TEST(BattlePresentationHudWindowStack, AddAndBringToFront) {
  HudWindowStack stack;
  stack.Init();
  TestWindow w[6];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(1, stack.Add(&w[i])) << i;
  EXPECT_EQ(0, stack.Add(&w[5])) << "a sixth window is not registered";
  // Slot 0 to the top: the others one step down in their order.
  stack.BringToFront(&w[0]);
  const int32_t order[] = {1, 2, 3, 4, 0};
  for (int q = 0; q < 5; ++q) {
    EXPECT_EQ(order[q], stack.order(q)) << q;
    ASSERT_EQ(1u, w[order[q]].zs.size());
    EXPECT_EQ(1280 + 256 * q, w[order[q]].zs[0]) << q;
  }
  EXPECT_EQ(2304u, w[0].m_z);
  // Slot 2 (position 1) up: 1, 3, 4, 0, 2.
  stack.BringToFront(&w[2]);
  const int32_t order2[] = {1, 3, 4, 0, 2};
  for (int q = 0; q < 5; ++q) EXPECT_EQ(order2[q], stack.order(q)) << q;
  EXPECT_EQ(2304u, w[2].m_z);
  EXPECT_EQ(2048u, w[0].m_z);
  // A window that is not registered, and null, change nothing.
  for (TestWindow& t : w) t.zs.clear();
  stack.BringToFront(&w[5]);
  stack.BringToFront(nullptr);
  for (int q = 0; q < 5; ++q) EXPECT_EQ(order2[q], stack.order(q)) << q;
  for (TestWindow& t : w) EXPECT_TRUE(t.zs.empty());
  // Clear forgets every window and resets the order.
  stack.Clear();
  for (int q = 0; q < 5; ++q) {
    EXPECT_EQ(nullptr, stack.window(q));
    EXPECT_EQ(q, stack.order(q));
  }
}

TEST(BattlePresentationHudWindowStack, SetEnabledStopsAtTheFirstFreeSlot) {
  HudWindowStack stack;
  stack.Init();
  TestWindow a, b;
  stack.Add(&a);
  stack.Add(&b);
  stack.SetEnabled(false);
  EXPECT_EQ(0u, a.m_flags & kViewEnabled);
  EXPECT_EQ(0u, b.m_flags & kViewEnabled);
  stack.SetEnabled(true);
  EXPECT_NE(0u, a.m_flags & kViewEnabled);
  EXPECT_EQ(kHudWindowFlags, TestWindow{}.m_flags) << "a new window is visible, enabled and bubbling";
}

// The scene as the HUD sees it: the HUD's parent view, and every call it
// receives.
class FakeHudScene final : public HudScene {
 public:
  CView* HudParent() override { return parent; }
  void OnFieldLButtonDown(const RoutedInput& in) override { field_presses.push_back({in.m_x, in.m_y}); }
  void ClearMiniMapPress() override { ++minimap_press_cleared; }
  bool IsMiniMapShown() override { return minimap_shown; }
  void HideMiniMap() override {
    minimap_shown = false;
    ++minimap_hidden;
  }
  void BeginUnitDrag(CBtlDruggableButton*) override {
    ++begins;
    if (controlled) slot = 3;
  }
  void MoveDragSprite(const RoutedInput& in) override { moves.push_back({in.m_x, in.m_y}); }
  void EndUnitDrag(CBtlDruggableButton*) override {
    ++ends;
    slot = -1;
  }
  int32_t drag_slot() const override { return slot; }

  CView* parent = nullptr;
  std::vector<IntPoint> field_presses;
  int minimap_press_cleared = 0;
  bool minimap_shown = false;
  int minimap_hidden = 0;
  bool controlled = false;
  int begins = 0;
  int ends = 0;
  int32_t slot = -1;
  std::vector<IntPoint> moves;
};

std::vector<int> g_forwarded;
void RecordForward(int kind, const RoutedInput&) { g_forwarded.push_back(kind); }

// The ring of the unit parts (24 x 24, see-through in its middle) is the
// picture of the windows and buttons here.
constexpr int kRingPart = 2116;
constexpr int kUnitPartsGroup = 136;

class BattlePresentationHudWindowBase : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    orvex::test::UiHarness::Options options;
    options.width = 1280;
    options.height = 720;
    ASSERT_TRUE(harness_.Start(options, &error)) << error;
    ASSERT_EQ(1, LoadImageGroup(kUnitPartsGroup));
    root_.Setup(harness_.allocator(), 0x7000, {0, 0, 1280, 720}, 0x100, nullptr);
    root_.m_flags |= kViewCheckedOrCatchAll;
    scene_.parent = &root_;
    old_ = SetHudScene(&scene_);
    g_forwarded.clear();
    SetBattleMapPressHook(&RecordForward);
  }
  void TearDown() override {
    SetBattleMapPressHook(nullptr);
    SetHudScene(old_);
    if (root_.IsOpen()) root_.Close();
    ReleaseImageGroup(kUnitPartsGroup);
  }
  void Pump() { harness_.PumpFrame(); }

  orvex::test::UiHarness harness_;
  CWindow root_;
  FakeHudScene scene_;
  HudScene* old_ = nullptr;
  HudWindowStack stack_;
};

TEST_F(BattlePresentationHudWindowBase, CreateRegistersAndFillsTheStack) {
  stack_.Init();
  TestWindow w[6];
  for (int i = 0; i < 5; ++i) ASSERT_EQ(1, w[i].Create(kRingPart, {40 * i, 10}, harness_.allocator(), &stack_)) << i;
  EXPECT_EQ(0, w[5].Create(kRingPart, {300, 10}, harness_.allocator(), &stack_)) << "the stack is full";
  EXPECT_EQ(nullptr, w[5].m_p_sprite);
  EXPECT_EQ(nullptr, w[5].m_p_parent) << "the refused window left the scene";
  EXPECT_EQ(&root_, w[0].m_p_parent);
  EXPECT_EQ(1280u, w[0].m_z);
  EXPECT_EQ(0, w[0].m_id);
  EXPECT_EQ(kHudWindowFlags | kViewPixelHit, w[0].m_flags);
  EXPECT_EQ(24, w[0].m_w);
  EXPECT_EQ(24, w[0].m_h);
  TestWindow missing;
  HudWindowStack other;
  other.Init();
  EXPECT_EQ(0, missing.Create(-5, {0, 0}, harness_.allocator(), &other)) << "no such part";
  EXPECT_EQ(nullptr, other.window(0));
  for (int i = 0; i < 5; ++i) w[i].ReleaseSprite();
  EXPECT_EQ(nullptr, root_.m_p_first_child);
  EXPECT_EQ(0u, w[0].m_flags & kViewEnabled);
}

TEST_F(BattlePresentationHudWindowBase, PressesOutsideTheRectangleGoToTheField) {
  stack_.Init();
  TestWindow w;
  ASSERT_EQ(1, w.Create(kRingPart, {100, 100}, harness_.allocator(), &stack_));
  root_.Open();
  // An opaque pixel of the ring: the window takes the press.
  harness_.script().Click(100 + 12, 100 + 2);
  Pump();
  EXPECT_TRUE(scene_.field_presses.empty());
  EXPECT_EQ(1, scene_.minimap_press_cleared) << "a release over a window clears the mini-map's press";
  // A press handed to the window at a point outside it (the capture's way)
  // goes to the field.
  RoutedInput outside;
  outside.m_x = 300;
  outside.m_y = 40;
  w.OnLButtonDown(outside);
  ASSERT_EQ(1u, scene_.field_presses.size());
  EXPECT_EQ(300, scene_.field_presses[0].x);
  // The see-through middle is not the window's.
  scene_.minimap_press_cleared = 0;
  harness_.script().Click(100 + 12, 100 + 12);
  Pump();
  EXPECT_EQ(0, scene_.minimap_press_cleared);
  w.ReleaseSprite();
}

TEST_F(BattlePresentationHudWindowBase, AFieldDragAcrossAWindowEndsAtTheField) {
  stack_.Init();
  TestWindow w;
  ASSERT_EQ(1, w.Create(kRingPart, {100, 100}, harness_.allocator(), &stack_));
  CBtlButton button;
  const int32_t parts[kButtonStateCount] = {kRingPart, kRingPart, kRingPart, kRingPart, kRingPart, kRingPart};
  ASSERT_EQ(1, button.CreateFromParts({200, 0, 24, 24}, harness_.allocator(), &root_, 0x300, parts, 1300));
  root_.Open();
  // The press on the field, the drag over the window and the button, the
  // release over the window: every move and the release reach the field.
  harness_.script().MoveTo(600, 600).LeftDown();
  Pump();
  harness_.script().MoveTo(112, 102);
  Pump();
  harness_.script().MoveTo(212, 2);
  Pump();
  harness_.script().MoveTo(112, 102).LeftUp();
  Pump();
  EXPECT_EQ((std::vector<int>{kBattleForwardMouseMove, kBattleForwardMouseMove, kBattleForwardMouseMove,
                              kBattleForwardLButtonUp}),
            g_forwarded);
  button.ReleaseSprite();
  w.ReleaseSprite();
}

TEST_F(BattlePresentationHudWindowBase, ButtonSetupAndRelease) {
  CView parent;
  parent.Setup(harness_.allocator(), 1, {0, 0, 100, 100}, 10, nullptr);
  CBtlButton refused;
  EXPECT_EQ(0, refused.Setup(harness_.allocator(), 5, {0, 0, 24, 24}, &parent, nullptr, 20)) << "no surface allocator";
  EXPECT_EQ(nullptr, parent.m_p_first_child) << "the parent is untouched";
  EXPECT_EQ(nullptr, refused.m_p_parent);

  CBtlButton b;
  ASSERT_EQ(1, b.Setup(harness_.allocator(), 5, {4, 6, 24, 24}, &parent, harness_.allocator(), 20));
  EXPECT_EQ(&b, parent.m_p_first_child);
  for (int s = 0; s < kButtonStateCount; ++s) {
    ASSERT_NE(nullptr, b.state_surface(s).m_pixels) << s;
    EXPECT_EQ(24, b.state_surface(s).m_width);
    EXPECT_EQ(0u, b.state_surface(s).m_pixels[0]) << "cleared to transparent";
    EXPECT_EQ(&b.state_surface(s), b.GetStateImage(s));
  }
  const uint32_t on = kViewVisible | kViewEnabled | kViewPixelHit | kButtonClickable;
  EXPECT_EQ(on, b.m_flags & on);
  // The release gives the capture back and clears the pressed look.
  g_p_display_manager->m_p_capture = &b;
  b.m_p_prev_capture = &parent;
  b.m_flags |= kViewOpenOrPressed;
  b.ReleaseSprite();
  EXPECT_EQ(&parent, g_p_display_manager->m_p_capture);
  EXPECT_EQ(nullptr, parent.m_p_first_child);
  EXPECT_EQ(0u, b.m_flags & (kViewVisible | kViewEnabled | kButtonClickable | kViewOpenOrPressed));
  EXPECT_EQ(nullptr, b.state_surface(0).m_pixels);
  EXPECT_EQ(nullptr, b.GetStateImage(0));
  g_p_display_manager->m_p_capture = nullptr;
}

TEST_F(BattlePresentationHudWindowBase, RightClickOnAnImageButtonHidesTheMiniMap) {
  CBtlButton button;
  const int32_t parts[kButtonStateCount] = {kRingPart, kRingPart, kRingPart, kRingPart, kRingPart, kRingPart};
  ASSERT_EQ(1, button.CreateFromParts({200, 0, 24, 24}, harness_.allocator(), &root_, 0x300, parts, 1300));
  ASSERT_NE(0u, button.state_surface(0).m_pixels[2 * button.state_surface(0).m_pitch + 12] >> 24)
      << "the part was copied in";
  root_.Open();
  for (bool shown : {false, true}) {
    scene_.minimap_shown = shown;
    scene_.minimap_hidden = 0;
    harness_.script().MoveTo(212, 2).RightDown();
    Pump();
    harness_.script().RightUp();
    Pump();
    EXPECT_EQ(shown ? 1 : 0, scene_.minimap_hidden) << shown;
    EXPECT_FALSE(scene_.minimap_shown);
  }
  button.ReleaseSprite();
}

TEST_F(BattlePresentationHudWindowBase, CardDragOnlyForControlledCards) {
  // A plain window under the card (the command window's place).
  TestWindow w;
  w.Setup(harness_.allocator(), 0, {0, 0, 600, 200}, 1280, &root_);
  AttachChildView(&w, &root_);
  CBtlDruggableButton card;
  const int32_t parts[kButtonStateCount] = {kRingPart, kRingPart, kRingPart, kRingPart, kRingPart, kRingPart};
  ASSERT_EQ(1, card.CreateFromParts({100, 100, 24, 24}, harness_.allocator(), &w, 0x300, parts, 1300));
  root_.Open();
  for (bool controlled : {false, true}) {
    scene_.controlled = controlled;
    scene_.begins = scene_.ends = 0;
    scene_.moves.clear();
    w.clicks.clear();
    harness_.script().MoveTo(112, 102).LeftDown();
    Pump();
    harness_.script().MoveTo(113, 102);
    Pump();
    harness_.script().MoveTo(112, 102).LeftUp();
    Pump();
    EXPECT_EQ(1, scene_.begins) << controlled;
    EXPECT_EQ(controlled ? 2u : 0u, scene_.moves.size()) << controlled;
    EXPECT_EQ(controlled ? 1 : 0, scene_.ends) << controlled;
    EXPECT_EQ(std::vector<int32_t>{0x300}, w.clicks) << "the ordinary click either way";
  }
  card.ReleaseSprite();
  w.ReleaseSprite();
}

}  // namespace
}  // namespace battle::test
