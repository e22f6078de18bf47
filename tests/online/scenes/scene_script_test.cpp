// The UI script's scene steps over a scene manager's run: wait-modal holds
// the script until the manager's loop runs, expect-scene until the scene
// runs, wait-ctl until a control is there, and click-ctl presses a control
// of the running loop through the scripted input, as a player's click
// reaches it: from the match menu (start mode 2) Cancel back to the home
// page, OK to the match menu again, then the practice button, which ends
// the run with exit code 2.
#include <gtest/gtest.h>

#include <string>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/byte_order.h"
#include "online/client/online_client.h"
#include "online/scenes/online_main_manager.h"
#include "tests/online/scenes/support/scene_doubles.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tools/gamedata/sample_content.h"
#include "ui/testing/ui_script.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/ui_trace.h"

namespace orvex::test {
namespace {

constexpr const char* kManagerClass = "online::COnlineMainManager";
// The match menu's practice button: the view's id (0) + 101.
constexpr int kPracticeButton = 101;

class SceneScript : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ResetSceneDoubles();
    ResetUiTraceForTesting();
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    const std::string cards = gamedata_tools::SampleServiceBlob("CNetCardElement.bin");
    ImportNetCards(&g_game_data.m_net_card, cards.data(), cards.size(), static_cast<int32_t>(cards.size() / 79));
    const std::string config = gamedata_tools::SampleServiceBlob("CNetConfig.bin");
    ImportNetConfig(config.data(), config.size());
    // The player with one sample card in the deck (OK clickable) and one
    // action point per versus.
    uint8_t* profile = g_game_data.m_net_user.data();
    byte_order::StoreLe32(profile + 160, kScenePlayer);
    byte_order::StoreLe16(profile + 166, 100);
    byte_order::StoreLe32(profile + 176, 0);
    record_ = {};
    record_.data_status[0] = 1;
    previous_ = online::GetOrvexNet().m_user;
    online::GetOrvexNet().m_user = &record_;
  }
  void TearDown() override {
    online::GetOrvexNet().m_user = previous_;
    ResetSceneDoubles();
    ResetUiTraceForTesting();
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    OnlineSceneTest::TearDown();
  }

  // Runs a manager in start mode 2 with the script made from the
  // manager's open frame; a run that outlasts the frame budget is
  // cancelled.
  int32_t RunScripted(const std::function<std::string(const online::COnlineMainManager&)>& make,
                      ui_testing::UiScript* script) {
    online::COnlineMainManager m;
    m.Create(online::OnlineManagerCreateParams(h_->allocator()));
    m.SetStartMode(online::ONLINE_START_AFTER_OTHER_BATTLE);
    bool parsed = false;
    h_->EveryFrame([&] {
      if (h_->frames() > 900) {
        g_modalCancel = 1;
        return;
      }
      if (!parsed && m.m_p_ok != nullptr && m.m_p_cancel != nullptr) {
        std::string error;
        parsed = true;
        EXPECT_TRUE(script->Parse(make(m), &error)) << error;
      }
      if (parsed) script->RunFrame(h_->script(), 16, nullptr);
    });
    m.Run();
    return m.m_exit_code;
  }

  // The control of this id under `view`, or null.
  static CView* FindById(CView* view, int32_t id) {
    for (CView* c = view->m_p_first_child; c != nullptr; c = c->m_p_next) {
      if (c->m_id == id) return c;
      if (CView* inner = FindById(c, id)) return inner;
    }
    return nullptr;
  }

  ScriptedOnlineSteps steps_;
  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
};

TEST_F(SceneScript, StepsDriveTheScenesByTheirControls) {
  ui_testing::UiScript script;
  const int32_t exit = RunScripted(
      [](const online::COnlineMainManager& m) {
        return std::string("wait-modal ") + kManagerClass + "\nexpect-scene 34\nclick-ctl " +
               std::to_string(m.m_p_cancel->m_id) + "\nexpect-scene 1\nwait-modal " + kManagerClass + "\nclick-ctl " +
               std::to_string(m.m_p_ok->m_id) + "\nexpect-scene 34\nwait-modal " + kManagerClass + "\nwait-ctl " +
               std::to_string(kPracticeButton) + "\nclick-ctl " + std::to_string(kPracticeButton) + "\n";
      },
      &script);
  EXPECT_EQ(exit, 2);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.failed_waits(), 0);
  EXPECT_EQ(script.failed_controls(), 0);
  EXPECT_EQ(UiTraceLastScene(), 34);
}

// A wait that runs out of frames and a control that is not there count as
// failed; the script goes on, and the run still ends by its next click.
TEST_F(SceneScript, FailedWaitsAndMissingControlsAreCounted) {
  ui_testing::UiScript script;
  const int32_t exit = RunScripted(
      [](const online::COnlineMainManager&) {
        return std::string(
                   "wait-modal CNoSuchWindow 5\nexpect-scene 19 5\nwait-ctl 0x7777 5\nclick-ctl 0x7777\nwait-modal ") +
               kManagerClass + "\nclick-ctl " + std::to_string(kPracticeButton) + "\n";
      },
      &script);
  EXPECT_EQ(exit, 2);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.failed_waits(), 3);
  EXPECT_EQ(script.failed_controls(), 1);
}

// wait-click holds the script until its control takes a click, as a player
// waits for a button to show: the practice button held disabled (or
// hidden) for its first 40 frames in the match menu is pressed once it
// takes the click, which ends the run. Held disabled past the wait's 600
// frames, the wait counts as failed, its line named, and the click after
// it reaches nothing; a second wait and click press it once it is enabled
// at frame 700.
TEST_F(SceneScript, WaitClickHoldsUntilTheControlTakesAClick) {
  const struct {
    const char* name;
    uint32_t flag;
    int held_frames;
    int clicks;
    int failed;
  } rows[] = {
      {"disabled, then enabled", kViewEnabled, 40, 1, 0},
      {"hidden, then shown", kViewVisible, 40, 1, 0},
      {"disabled past the wait", kViewEnabled, 700, 2, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    h_->Reset();  // the last row's frame step goes with its locals
    ResetUiTraceForTesting();
    ui_testing::UiScript script;
    std::string source = std::string("wait-modal ") + kManagerClass + "\nexpect-scene 34\n";
    for (int i = 0; i < row.clicks; ++i) {
      source +=
          "wait-click " + std::to_string(kPracticeButton) + "\nclick-ctl " + std::to_string(kPracticeButton) + "\n";
    }
    std::string error;
    ASSERT_TRUE(script.Parse(source, &error)) << error;
    int menu_frames = 0;
    int clicked_at = -1;
    online::COnlineMainManager m;
    m.Create(online::OnlineManagerCreateParams(h_->allocator()));
    m.SetStartMode(online::ONLINE_START_AFTER_OTHER_BATTLE);
    h_->EveryFrame([&] {
      if (h_->frames() > 1500) {
        // A run whose click never came: its scenes end, and the failure
        // notice with them.
        m.SetAbort();
        g_modalCancel = 1;
        return;
      }
      if (CView* button = UiTraceLastScene() == 34 ? FindById(&m, kPracticeButton) : nullptr) {
        ++menu_frames;
        if (menu_frames <= row.held_frames) {
          button->m_flags &= ~row.flag;
        } else {
          button->m_flags |= row.flag;
        }
      }
      const bool was_done = script.done();
      script.RunFrame(h_->script(), 16, nullptr);
      if (!was_done && script.done()) clicked_at = menu_frames;
    });
    m.Run();
    EXPECT_EQ(m.m_exit_code, 2) << "the practice button's click ends the run";
    EXPECT_TRUE(script.done());
    EXPECT_GT(clicked_at, row.held_frames) << "clicked while the button could not take it";
    EXPECT_EQ(script.failed_waits(), row.failed);
    EXPECT_EQ(script.failed_controls(), 0);
    EXPECT_EQ(script.failed_lines(), row.failed == 0 ? std::vector<int>{} : std::vector<int>{3});
  }
}

TEST(SceneScriptLines, RefusesBadSceneSteps) {
  const struct {
    const char* source;
    const char* error;
  } rows[] = {
      {"wait-modal\n", "line 1: \"wait-modal\" wants a class"},
      {"wait-modal X 0\n", "line 1: a frame budget must be positive"},
      {"expect-scene x\n", "line 1: \"expect-scene\" wants a scene id"},
      {"click-ctl\n", "line 1: \"click-ctl\" wants a control id"},
      {"click-ctl 12a\n", "line 1: \"click-ctl\" wants a control id"},
      {"wait-ctl\n", "line 1: \"wait-ctl\" wants a control id"},
      {"wait-ctl 0x1g 5\n", "line 1: \"wait-ctl\" wants a control id"},
      {"wait-click\n", "line 1: \"wait-click\" wants a control id"},
      {"wait-click 12a 5\n", "line 1: \"wait-click\" wants a control id"},
      {"wait-click 12 0\n", "line 1: a frame budget must be positive"},
      {"wait-ctl 2 -1\n", "line 1: a frame budget must be positive"},
  };
  for (const auto& row : rows) {
    ui_testing::UiScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(row.source, &error)) << row.source;
    EXPECT_EQ(error, row.error);
  }
  ui_testing::UiScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("wait-modal a::B 7\nexpect-scene 34\nclick-ctl 0x10\nwait-ctl 0x10 2000\n", &error))
      << error;
  ASSERT_EQ(script.steps().size(), 4u);
  EXPECT_EQ(script.steps()[0].text, "a::B");
  EXPECT_EQ(script.steps()[0].b, 7);
  EXPECT_EQ(script.steps()[1].a, 34);
  EXPECT_EQ(script.steps()[1].b, 600);
  EXPECT_EQ(script.steps()[2].a, 16);
  EXPECT_EQ(script.steps()[3].a, 16);
  EXPECT_EQ(script.steps()[3].b, 2000);
}

}  // namespace
}  // namespace orvex::test
