// The mini-map window: the skip button by the battle's starting mode (the
// online forfeit question answered yes or no while the battle runs, with
// its UI trace lines, the
// general retreat issued at once offline), its tooltip texts, the zoom
// buttons shown by state and zoom, right-click orders on the picture, the
// picture's press that moves the camera, the skipping layout, and a golden
// frame of the open window.
#include "battle/presentation/hud/minimap_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "platform/sj.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/support/input/input_script.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/ui_trace.h"
#include "ui/widgets/yes_no_window.h"

namespace battle::test {
namespace {

// What the window asks of the battle, laid out by the test; calls recorded.
class FakeHost final : public MiniMapWindowHost {
 public:
  bool Skipping() override { return skipping; }
  int32_t Mode() override { return mode; }
  int32_t StartMode() override { return start_mode; }
  bool Tutorial() override { return tutorial; }
  int32_t CommanderCode() override { return commander; }
  int32_t PlayerSide() override { return side; }
  bool CanForfeit(int) override { return can_forfeit; }
  bool InputBlocked() override { return blocked; }
  int32_t Zoom() override { return zoom; }
  void ToggleZoom() override { calls.push_back("zoom"); }
  int32_t OperationType() override { return operation; }
  uint32_t LocalSideMask() override { return local; }
  bool CtrlHeld() override { return ctrl; }
  void OrderSelectedUnits(FieldPos at, int s, bool waypoint) override {
    calls.push_back("order " + std::to_string(at.x) + "," + std::to_string(at.y) + " side " + std::to_string(s) +
                    (waypoint ? " waypoint" : ""));
  }
  void IssueCommand(int32_t type, int32_t param, int s, int immediate) override {
    calls.push_back("command " + std::to_string(type) + " {" + std::to_string(param) + "} side " + std::to_string(s) +
                    (immediate != 0 ? " now" : " delayed"));
  }
  void PlaySound(int id) override { calls.push_back("sound " + std::to_string(id)); }
  void SetForfeitAsked(bool on) override { asked = on; }
  void CloseDelegationMenu() override { calls.push_back("close delegation"); }
  MeshPoint FieldToScreen(FieldPos at) override { return {at.x >> 10, at.y >> 10}; }
  MeshPoint MapOffset() override { return {0, 0}; }

  bool skipping = false;
  int32_t mode = 5, start_mode = 5;
  bool tutorial = false;
  int32_t commander = 0, side = 0;
  bool can_forfeit = true, blocked = false;
  int32_t zoom = 0, operation = 0;
  uint32_t local = 1;
  bool ctrl = false, asked = false;
  std::vector<std::string> calls;
};

// The picture's surroundings: an empty battle whose map pixel (x, y) is
// the field point (4x, 4y).
class FakeSurroundings final : public MiniMapSurroundings {
 public:
  void ReadFrame(MiniMapFrame* out) override { *out = MiniMapFrame{}; }
  int32_t Zoom() override { return 0; }
  MeshPoint MapOffset() override { return {0, 0}; }
  MeshPoint FieldToScreen(FieldPos at) override { return {at.x >> 10, at.y >> 10}; }
  MeshPoint ProjectToImage(int32_t, int32_t x, int32_t y) override { return {(x + y) / 10, y / 10}; }
  MeshPoint ImageToField(int32_t, MeshPoint pixel) override { return {pixel.x * 4, pixel.y * 4}; }
  CBtlCamera* Camera() override { return nullptr; }
};

constexpr IntPoint kAt{996, 422};

// The HUD's scene for one window: the fixture's root as the parent, and a
// left release over a HUD window lets the mini-map's press go, as the
// battle's HUD does.
class MiniMapScene final : public HudScene {
 public:
  CView* HudParent() override { return parent; }
  void ClearMiniMapPress() override {
    if (window != nullptr) window->ClearPress();
  }
  CView* parent = nullptr;
  CBtlMiniMapWindow* window = nullptr;
};

class BattlePresentationHudMiniMap : public HudWindowTest {
 protected:
  void SetUp() override {
    HudWindowTest::SetUp();
    marker_group_ = MiniMapMarkerGroup();
    ASSERT_EQ(1, LoadImageGroup(marker_group_));
    root_.Open();
    minimap_scene_.parent = &root_;
    minimap_scene_.window = &window_;
    SetHudScene(&minimap_scene_);
    g_modalResult = -1;
    g_modalCancel = 0;
  }
  void TearDown() override {
    window_.ReleaseSprite();
    ReleaseImageGroup(marker_group_);
    HudWindowTest::TearDown();
  }
  void OpenWindow() {
    ASSERT_EQ(1, window_.Open(allocator(), &stack_, kAt, 46, &host_, &around_));
    window_.SetVisible(true);
    for (int i = 0; i < 3; ++i) harness_.PumpFrame();
  }
  IntPoint CentreOf(int which) {
    const IntRect r = window_.button(which)->GetAbsoluteRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  // The pointer moves there, then clicks; clicks are kept apart so that no
  // two make a double click.
  void ClickAt(IntPoint p) {
    for (int i = 0; i < 40; ++i) harness_.PumpFrame();
    harness_.script().MoveTo(p.x, p.y);
    harness_.PumpFrame();
    harness_.script().Click(p.x, p.y);
    for (int i = 0; i < 3; ++i) harness_.PumpFrame();
  }
  void RightClickAt(IntPoint p) {
    for (int i = 0; i < 40; ++i) harness_.PumpFrame();
    harness_.script().MoveTo(p.x, p.y);
    harness_.PumpFrame();
    harness_.script().RightDown().RightUp();
    for (int i = 0; i < 3; ++i) harness_.PumpFrame();
  }
  bool Shown(int which) { return (window_.button(which)->m_flags & kViewVisible) != 0; }

  int32_t marker_group_ = 0;
  MiniMapScene minimap_scene_;
  FakeHost host_;
  FakeSurroundings around_;
  CBtlMiniMapWindow window_;
};

TEST(BattlePresentationHudMiniMapTexts, TooltipsByButtonAndPlayer) {
  EXPECT_STREQ("ズームイン"_sj, MiniMapTooltipText(kMiniMapZoomInId, true, false));
  EXPECT_STREQ("ズームアウト"_sj, MiniMapTooltipText(kMiniMapZoomOutId, false, true));
  EXPECT_STREQ("スキップ"_sj, MiniMapTooltipText(kMiniMapSkipId, false, true)) << "no commander: skip";
  EXPECT_STREQ("中断"_sj, MiniMapTooltipText(kMiniMapSkipId, true, true)) << "the tutorial";
  EXPECT_STREQ("総退却"_sj, MiniMapTooltipText(kMiniMapSkipId, true, false));
  EXPECT_EQ(nullptr, MiniMapTooltipText(0x20003, true, false));
}

// The starting mode decides: a battle that started online forfeits (after
// its question) even once it has become an offline battle against the
// computer; modes 3..5 retreat at once; mode 0 does neither.
TEST_F(BattlePresentationHudMiniMap, SkipButtonByStartingMode) {
  struct Row {
    int32_t start_mode, mode;
    bool asks;
    const char* command;  // issued at the click, or null
  };
  const Row rows[] = {
      {5, 5, false, "command 14 {7} side 0 now"},
      {3, 3, false, "command 14 {7} side 0 now"},
      {4, 4, false, "command 14 {7} side 0 now"},
      {0, 0, false, nullptr},
      {1, 1, true, nullptr},
      {2, 3, true, nullptr},  // the peer was lost: still a forfeit
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start_mode * 10 + row.mode);
    host_ = FakeHost{};
    host_.start_mode = row.start_mode;
    host_.mode = row.mode;
    host_.commander = 7;
    OpenWindow();
    EXPECT_EQ(row.asks, window_.confirm() != nullptr) << "the question exists online only";
    ClickAt(CentreOf(kMiniMapSkip));
    if (row.command != nullptr) {
      ASSERT_EQ(1u, host_.calls.size());
      EXPECT_EQ(row.command, host_.calls[0]);
    }
    if (row.asks) {
      EXPECT_EQ(std::vector<std::string>{"close delegation"}, host_.calls);
      EXPECT_TRUE(host_.asked);
      EXPECT_TRUE(g_mesWin.IsShownOpen());
      EXPECT_EQ(-1, g_modalResult);
      EXPECT_EQ(0, g_modalCancel);
    }
    if (!row.asks && row.command == nullptr) {
      EXPECT_TRUE(host_.calls.empty());
    }
    window_.ReleaseSprite();
    stack_.Init();
  }
}

// The forfeit question is read on the frames that follow: yes issues the
// forfeit for the player's side through the delayed store and closes the
// question; no closes it only. Nothing is read while no question is open.
// No modal loop marks the question, so the UI trace says when it opens and
// how it was answered.
TEST_F(BattlePresentationHudMiniMap, ForfeitQuestionAnsweredWhileTheBattleRuns) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    orvex::test::TempTree tree;
    const std::string trace_path = tree.Path("trace.txt");
    orvex::test::ScopedEnv trace_env("ORVEX_UI_TRACE", trace_path);
    ResetUiTraceForTesting();
    host_ = FakeHost{};
    host_.start_mode = host_.mode = 1;
    host_.side = 1;
    OpenWindow();
    ClickAt(CentreOf(kMiniMapSkip));
    ASSERT_TRUE(host_.asked);
    EXPECT_EQ("battle asked 6198\n", tree.ReadFile("trace.txt"));
    host_.calls.clear();
    window_.Update();
    EXPECT_TRUE(host_.calls.empty()) << "still open";
    EXPECT_EQ("battle asked 6198\n", tree.ReadFile("trace.txt")) << "no answer yet";
    // The yes/no window's own buttons answer it.
    CYNWindow* confirm = window_.confirm();
    ASSERT_NE(nullptr, confirm);
    COrvexNarButton* b = yes ? confirm->m_p_yes : confirm->m_p_no;
    ASSERT_NE(nullptr, b);
    const IntRect r = b->GetAbsoluteRect();
    ClickAt({r.x + r.w / 2, r.y + r.h / 2});
    window_.Update();
    if (yes) {
      EXPECT_EQ(std::vector<std::string>{"command 15 {1} side 1 delayed"}, host_.calls);
    } else {
      EXPECT_TRUE(host_.calls.empty());
    }
    EXPECT_FALSE(host_.asked);
    EXPECT_FALSE(g_mesWin.IsShownOpen());
    const std::string answered = std::string("battle asked 6198\nbattle answered ") + (yes ? "1" : "0") + "\n";
    EXPECT_EQ(answered, tree.ReadFile("trace.txt"));
    // Closed: an old answer is not read again.
    g_modalResult = 0;
    host_.calls.clear();
    window_.Update();
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_EQ(answered, tree.ReadFile("trace.txt"));
    window_.ReleaseSprite();
    stack_.Init();
    g_modalResult = -1;
    g_modalCancel = 0;
    ResetUiTraceForTesting();
  }
}

// The skip button can be clicked online only while the player's side may
// forfeit.
TEST_F(BattlePresentationHudMiniMap, OnlineSkipFollowsCanForfeit) {
  host_.start_mode = host_.mode = 2;
  host_.can_forfeit = false;
  OpenWindow();
  window_.Update();
  EXPECT_EQ(0u, window_.button(kMiniMapSkip)->m_flags & kButtonClickable);
  host_.can_forfeit = true;
  window_.Update();
  EXPECT_NE(0u, window_.button(kMiniMapSkip)->m_flags & kButtonClickable);
}

// Zoom in shows at zoom 1, zoom out at zoom 0; the shown (council) pair
// replaces the normal pair while shown; hidden, none shows.
TEST_F(BattlePresentationHudMiniMap, ZoomButtonsByShownAndZoom) {
  OpenWindow();
  struct Row {
    bool visible, shown;
    int32_t zoom;
    bool in, out, shown_in, shown_out, skip;
  };
  const Row rows[] = {
      {true, false, 0, false, true, false, false, true},    {true, false, 1, true, false, false, false, true},
      {true, true, 0, false, false, false, true, true},     {true, true, 1, false, false, true, false, true},
      {false, false, 0, false, false, false, false, false}, {false, true, 1, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zoom + 2 * row.shown + 4 * row.visible);
    host_.zoom = row.zoom;
    if (row.shown) {
      window_.Show();
      if (!row.visible) window_.SetVisible(false);
    } else if (row.visible) {
      window_.Hide();
      window_.SetVisible(true);
    } else {
      window_.Hide();
    }
    EXPECT_EQ(row.shown, window_.shown());
    EXPECT_EQ(row.in, Shown(kMiniMapZoomIn));
    EXPECT_EQ(row.out, Shown(kMiniMapZoomOut));
    EXPECT_EQ(row.shown_in, Shown(kMiniMapShownZoomIn));
    EXPECT_EQ(row.shown_out, Shown(kMiniMapShownZoomOut));
    EXPECT_EQ(row.skip, Shown(kMiniMapSkip));
  }
}

// A zoom button's click toggles the zoom; a blocked input clicks nothing.
TEST_F(BattlePresentationHudMiniMap, ZoomClickAndBlockedInput) {
  OpenWindow();
  ClickAt(CentreOf(kMiniMapZoomOut));
  EXPECT_EQ(std::vector<std::string>{"zoom"}, host_.calls);
  host_.calls.clear();
  host_.blocked = true;
  ClickAt(CentreOf(kMiniMapSkip));
  EXPECT_TRUE(host_.calls.empty());
}

// Right clicks on the picture order the selected units of each local side
// to the field point under them; Ctrl with the window active adds a
// waypoint; touch operation orders nothing; shown for the council, the
// window hides (sound 3) and still orders.
TEST_F(BattlePresentationHudMiniMap, RightClickOrders) {
  OpenWindow();
  const IntPoint p{kAt.x + kMiniMapPictureAt.x + 96, kAt.y + kMiniMapPictureAt.y + 96};
  const FieldPos f = window_.renderer().PointToFieldPos(p);
  const std::string at = std::to_string(f.x) + "," + std::to_string(f.y);
  struct Row {
    uint32_t local;
    bool ctrl;
    int32_t operation;
    bool shown;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {1, false, 0, false, {"order " + at + " side 0"}},
      {2, true, 0, false, {"order " + at + " side 1 waypoint"}},
      {3, false, 0, false, {"order " + at + " side 0", "order " + at + " side 1"}},
      {1, false, 1, false, {}},
      {1, false, 0, true, {"sound 3", "order " + at + " side 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.local * 100 + row.ctrl * 10 + row.operation + (row.shown ? 1000 : 0));
    host_.local = row.local;
    host_.ctrl = row.ctrl;
    host_.operation = row.operation;
    host_.calls.clear();
    if (row.shown) window_.Show();
    RightClickAt(p);
    EXPECT_EQ(row.calls, host_.calls);
    EXPECT_FALSE(window_.shown());
    window_.SetVisible(true);
  }
  // Off the picture (on the frame below it): no order.
  host_.calls.clear();
  RightClickAt({kAt.x + 20, kAt.y + 250});
  EXPECT_TRUE(host_.calls.empty());
}

// A press on the picture starts the camera drag; the release ends it.
TEST_F(BattlePresentationHudMiniMap, PressOnThePictureDragsUntilRelease) {
  OpenWindow();
  const IntPoint p{kAt.x + kMiniMapPictureAt.x + 10, kAt.y + kMiniMapPictureAt.y + 10};
  for (int i = 0; i < 40; ++i) harness_.PumpFrame();
  harness_.script().MoveTo(p.x, p.y);
  harness_.PumpFrame();
  harness_.script().LeftDown();
  harness_.PumpFrame();
  EXPECT_EQ(1, window_.pressed());
  EXPECT_EQ(1, window_.renderer().dragging());
  harness_.script().MoveTo(p.x + 20, p.y + 5);
  harness_.PumpFrame();
  harness_.script().LeftUp();
  harness_.PumpFrame();
  EXPECT_EQ(0, window_.pressed());
  EXPECT_EQ(0, window_.renderer().dragging());
}

// Skipping: a window 224 high with every button hidden, unclickable, and
// left so by EnableButtons and SetVisible.
TEST_F(BattlePresentationHudMiniMap, SkippingLayout) {
  host_.skipping = true;
  OpenWindow();
  EXPECT_EQ(kMiniMapSkippingHeight, window_.m_h);
  window_.EnableButtons(true);
  window_.SetVisible(true);
  for (int i = 0; i < kMiniMapButtonCount; ++i) {
    EXPECT_FALSE(Shown(i)) << i;
    EXPECT_EQ(0u, window_.button(i)->m_flags & kButtonClickable) << i;
  }
}

constexpr const char* kMiniMapWindowGolden = "e32281c0044242bcd6b4941dbc661c4706c28e27530bcfd95727219746090dbc";

// The open window at its 1280 x 720 anchor: the frame, map 46's picture,
// the zoom-out and general retreat buttons.
TEST_F(BattlePresentationHudMiniMap, GoldenMiniMapWindow) {
  ScopedSse2Flag portable(0);
  OpenWindow();
  window_.Update();
  harness_.PumpFrame();
  const orvex::test::GoldenFrame g =
      orvex::test::CheckGoldenFrame("hud_minimap_window", harness_.display(), kW, kH, kMiniMapWindowGolden);
  // The general retreat button and, at the zoom buttons' place, zoom-out
  // show their pictures whole; zoom-in's picture (unlike zoom-out's in its
  // number) is not what stands there.
  const struct {
    int which;
    int32_t part;
    bool whole;
  } rows[] = {{kMiniMapSkip, kMiniMapSkipParts, true},
              {kMiniMapZoomOut, kMiniMapZoomOutParts, true},
              {kMiniMapZoomOut, kMiniMapZoomInParts, false}};
  for (const auto& row : rows) {
    const IntPoint at = window_.button(row.which)->GetAbsolutePos();
    int opaque = 0;
    const int shown = orvex::test::PartPixelsShown(g, row.part, at, &opaque);
    EXPECT_GT(opaque, 500) << "picture " << row.part;
    if (row.whole) {
      EXPECT_EQ(shown, opaque) << "picture " << row.part;
    } else {
      EXPECT_LT(shown, opaque) << "picture " << row.part;
    }
  }
}

}  // namespace
}  // namespace battle::test
