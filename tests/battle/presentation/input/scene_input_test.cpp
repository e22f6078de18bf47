// The battle input in a shown practice battle on sample map 46: the
// selection frame's lines and the opening's hold come and go with the
// scene, the scene window's mouse slots reach the battle input, and a press
// that started on the map reaches it through the battle map's press hook
// while buttons over the map take the pointer.
#include "battle/presentation/input/scene_input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/scene/battle_scene.h"
#include "battle/headless/runner.h"
#include "battle/run.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "data/resources/game_config.h"
#include "foundation/registry.h"
#include "platform/window_state.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "ui/widgets/battle_forward.h"

namespace battle::test {
namespace {

class BattlePresentationInputScene : public ShownBattleTest {
 protected:
  void TearDown() override {
    SetBattleMapPressHook(nullptr);
    ShownBattleTest::TearDown();
  }
  // A practice battle of six a side shown by `scene`, the player on side 0.
  BattleWorld* Open(BattleScene* scene) { return ShownBattleTest::Open(scene, &owned_, &clock_); }
  static RoutedInput At(int32_t x, int32_t y) {
    RoutedInput in;
    in.m_x = x;
    in.m_y = y;
    return in;
  }

  ScopedAppActive active_;
  OwnedWorld owned_;
  headless::StepClock clock_;
};

TEST_F(BattlePresentationInputScene, FrameLinesAndOpeningHoldLiveWithTheScene) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  EXPECT_TRUE(scene.hud().opening_hold()) << "the pointer waits for the opening";
  SceneInput& input = scene.input();
  ASSERT_NE(nullptr, input.input());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(screen_->screen(), input.frame_line(i).m_p_screen) << i;
    EXPECT_EQ(kSelectionFrameZ, input.frame_line(i).m_z);
    EXPECT_EQ(0u, input.frame_line(i).m_flags & kSpriteVisible);
  }
  // A pending rectangle shows its outline at the map's origin; none hides
  // it.
  input.input()->pointer_state().select_rect = {100, 50, 40, 30};
  input.DrawSelectionFrame();
  const MeshPoint o = scene.map_view().scroll();
  EXPECT_NE(0u, input.frame_line(0).m_flags & kSpriteVisible);
  EXPECT_EQ(100 + o.x, input.frame_line(0).m_x);
  EXPECT_EQ(31, input.frame_line(0).m_h);
  EXPECT_EQ(140 + o.x, input.frame_line(1).m_x);
  EXPECT_EQ(41, input.frame_line(2).m_w);
  EXPECT_EQ(80 + o.y, input.frame_line(3).m_y);
  input.input()->pointer_state().select_rect = {};
  input.DrawSelectionFrame();
  EXPECT_EQ(0u, input.frame_line(3).m_flags & kSpriteVisible);

  ReleaseSprite(*world);
  EXPECT_EQ(nullptr, input.input());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nullptr, input.frame_line(i).m_p_screen) << i;
}

TEST_F(BattlePresentationInputScene, WindowSlotsAndTheMapPressHookReachThePointer) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  world->directions().Reset();
  world->state().m_direction_playing = 0;
  scene.hud().SetOpeningHold(false);
  BattleInput* input = scene.input().input();
  ASSERT_NE(nullptr, input);
  ASSERT_FALSE(input->IsInputBlocked());

  // The scene window's left button goes in as battle events 24 and 25.
  BattleSceneWindow window(&scene.input());
  window.m_flags |= kViewEnabled | kViewVisible;
  window.OnLButtonDown(At(600, 400));
  EXPECT_TRUE(input->pressed);
  window.OnLButtonUp(At(600, 400));
  EXPECT_FALSE(input->pressed);

  // Without the hook a button over the map keeps the press from the scene.
  window.OnLButtonDown(At(600, 400));
  ForwardBattleMapPress(kBattleForwardMouseMove, At(620, 400));
  EXPECT_EQ(0, input->pointer_state().select_rect.w);
  // With it the move past the threshold draws the rectangle and the
  // release ends the press.
  SetBattleMapPressHook(ForwardBattleMapPressToScene);
  ForwardBattleMapPress(kBattleForwardMouseMove, At(608, 400));
  EXPECT_EQ(0, input->pointer_state().select_rect.w) << "8 pixels";
  ForwardBattleMapPress(kBattleForwardMouseMove, At(609, 400));
  EXPECT_EQ(9, input->pointer_state().select_rect.w) << "9 pixels";
  ForwardBattleMapPress(kBattleForwardLButtonUp, At(609, 400));
  EXPECT_FALSE(input->pressed);
  EXPECT_EQ(0, input->pointer_state().select_rect.w);
  // A move with no press in progress stays the button's.
  ForwardBattleMapPress(kBattleForwardMouseMove, At(700, 400));
  EXPECT_NE(700, input->last_cursor.x);
  ReleaseSprite(*world);
}

// The function menu through a scripted function window and a recording
// interface: abort, quit, and the display change with the settings dialog
// (cancelled, then choosing a mode that is stored and applied).
TEST_F(BattlePresentationInputScene, FunctionMenuActsOnTheWindowsResult) {
  orvex::test::TempTree tree;
  orvex::test::ScopedEnv install("ORVEX_INSTALL_DIR", tree.Path("install"));
  orvex::test::ScopedEnv config("XDG_CONFIG_HOME", tree.Path("config"));
  struct RecordingUi final : NullBattleUi {
    void ApplyScreenSettings(int full_screen, int width, int height) override {
      applied.push_back({full_screen, width, height, 1});
    }
    void PostCloseCommand() override { ++closes; }
    void RebuildMenuBackground() override { ++rebuilt; }
    int RunSettingsDialog(ChosenDisplayMode* out) override {
      ++dialogs;
      if (answers.empty()) return 0;
      *out = answers.front();
      answers.erase(answers.begin());
      return 1;
    }
    std::vector<ChosenDisplayMode> applied, answers;
    int closes = 0, rebuilt = 0, dialogs = 0;
  } ui;
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  world->links().ui = &ui;
  SceneInput& input = scene.input();
  std::vector<int> results;
  input.SetFunctionWindow([&results](ChosenDisplayMode* mode) {
    const int r = results.empty() ? 0 : results.front();
    if (!results.empty()) results.erase(results.begin());
    if (r == kFunctionDisplay) *mode = {0, 1024, 576, 1};
    return r;
  });
  BattleState& s = world->state();
  const int saved_hold = GetBattleHoldFlag();

  // Abort: the frame loop ends and a set hold flag is cleared.
  s.m_state_flags |= kStateFlagRunning;
  SetBattleHoldFlag(1);
  results = {kFunctionAbort};
  input.RunFunctionMenu();
  EXPECT_EQ(kStateFlagEndLoop, s.m_state_flags & (kStateFlagRunning | kStateFlagEndLoop));
  EXPECT_EQ(0, GetBattleHoldFlag());
  // Quit: one close posted; the battle goes on.
  s.m_state_flags = kStateFlagRunning;
  results = {kFunctionQuit};
  input.RunFunctionMenu();
  EXPECT_EQ(1, ui.closes);
  EXPECT_EQ(kStateFlagRunning, s.m_state_flags);
  // Display, the dialog cancelled: the window's mode applied, nothing
  // stored, and the menu again (which this time closes).
  results = {kFunctionDisplay, 0};
  input.RunFunctionMenu();
  ASSERT_EQ(1u, ui.applied.size());
  EXPECT_EQ(1024, ui.applied[0].width);
  EXPECT_EQ(576, ui.applied[0].height);
  EXPECT_EQ(1, ui.dialogs);
  EXPECT_TRUE(results.empty()) << "the menu opened again";
  int value = 0;
  EXPECT_EQ(0, ReadSettingDword("WindowSizeX", &value));
  // Display, the dialog choosing 1920 x 1080 full screen and then
  // cancelled: the mode stored and applied, the dialog and the menu again.
  ui.applied.clear();
  ui.dialogs = 0;
  ui.answers = {{1, 1920, 1080, 1}};
  results = {kFunctionDisplay, 0};
  input.RunFunctionMenu();
  ASSERT_EQ(2u, ui.applied.size());
  EXPECT_EQ(1, ui.applied[1].full_screen);
  EXPECT_EQ(1920, ui.applied[1].width);
  EXPECT_EQ(1080, ui.applied[1].height);
  EXPECT_EQ(2, ui.dialogs);
  EXPECT_EQ(1, ui.rebuilt);
  ASSERT_EQ(1, ReadSettingDword("ScreenMode", &value));
  EXPECT_EQ(1, value);
  ASSERT_EQ(1, ReadSettingDword("WindowSizeX", &value));
  EXPECT_EQ(1920, value);
  ASSERT_EQ(1, ReadSettingDword("WindowSizeY", &value));
  EXPECT_EQ(1080, value);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(kStateFlagRunning, s.m_state_flags) << "the display change leaves the battle running";

  SetBattleHoldFlag(saved_hold);
  world->links().ui = nullptr;
  ReleaseSprite(*world);
}

}  // namespace
}  // namespace battle::test
