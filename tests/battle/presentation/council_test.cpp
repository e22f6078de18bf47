// The war council over the sample siege on map 46 (eight units a side),
// presented headless at 1280 x 720: the plan it starts from, OK and Cancel
// offline, the online confirmation with a scripted service on the fake
// clock, the armies it shows, and its golden frame at open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "battle/headless/scripted_online.h"
#include "battle/presentation/council/council_scene.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "platform/sj.h"
#include "tests/battle/presentation/support/battle_frames.h"
#include "tests/battle/presentation/support/sample_messages.h"
#include "tests/battle/support/recording_ui.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "tools/gamedata/record_builders.h"
#include "tools/gamedata/sample_content.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace battle::test {
namespace {

constexpr int32_t kCouncilId = 0;

// The user's owned plans and selected plan, as the service hands them.
void SetOwnedPlans(const std::vector<int>& plans, int32_t selected) {
  std::string bytes;
  for (int p : plans) bytes += gamedata_tools::NetUserHisakuBuilder().PlanId(p).bytes();
  ASSERT_TRUE(ImportNetUserHisaku(GetNetUserHisakuElement(), bytes.data(), bytes.size(),
                                  static_cast<int32_t>(plans.size()), selected));
}

IntPoint CentreOf(const CView* v) {
  const IntRect r = v->GetAbsoluteRect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}

class BattlePresentationCouncil : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frames_.StartSiege("council tests"));
    frames_.script.max_steps = 2;
    SetTuningValue(380, 5);
    SetTuningValue(381, 10);
    setup_ = frames_.setup;
    online_ = std::make_unique<headless::ScriptedBattleOnline>();
  }

  // Runs the siege to its first frame and there, with the scene open and
  // the world current, `body`; the world's mode is `mode` meanwhile.
  void AtFirstFrame(int32_t mode, const std::function<void(BattleWorld&)>& body) { RunSiege(mode, body, false); }
  // The same where the program runs its council: after the open, before
  // the opening is requested.
  void BeforeOpening(int32_t mode, const std::function<void(BattleWorld&)>& body) { RunSiege(mode, body, true); }
  void RunSiege(int32_t mode, const std::function<void(BattleWorld&)>& body, bool before_opening) {
    ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
    scene_ = std::make_unique<BattleScene>(&second, &third, BattleFrames::kW, BattleFrames::kH);
    bool ran = false;
    headless::RunOptions run;
    run.presentation = scene_.get();
    run.watched = true;
    const auto once = [&](BattleWorld& world) {
      if (ran) return;
      ran = true;
      BattleState& s = world.state();
      const int32_t kept_mode = s.m_battle_mode;
      BattleLinks kept = world.links();
      s.m_battle_mode = mode;
      world.links().ui = &ui_;
      world.links().online = online_.get();
      body(world);
      world.links() = kept;
      s.m_battle_mode = kept_mode;
    };
    if (before_opening)
      run.before_opening = [&](BattleWorld& world, BtlSetup*) { once(world); };
    else
      run.after_frame = once;
    ASSERT_TRUE(headless::RunSingle(frames_.script, frames_.setup, run).opened);
    EXPECT_TRUE(ran);
    scene_.reset();
  }

  // The council of the current world over the test's setup copy.
  CouncilRun Run(BattleWorld& world) {
    minimap_ = std::make_unique<SceneMiniMapSurroundings>(scene_.get());
    CouncilRun run;
    run.allocator = scene_->third_allocator();
    run.world = &world;
    run.setup = &setup_;
    run.minimap = minimap_.get();
    return run;
  }

  // Inside the council's loop: `action` with the council once it is the
  // modal root.
  void WhenOpen(std::function<void(CCouncilSceneManager&)> action) {
    frames_.harness.WhenModalRoot(kCouncilId, [action = std::move(action)] {
      auto* council = dynamic_cast<CCouncilSceneManager*>(g_p_display_manager->m_p_modal_root);
      ASSERT_NE(council, nullptr);
      action(*council);
    });
  }
  void ClickOk(CCouncilSceneManager& c) {
    const IntPoint p = CentreOf(c.m_p_ok);
    frames_.harness.script().Click(p.x, p.y);
  }

  BattleFrames frames_;
  std::unique_ptr<BattleScene> scene_;
  std::unique_ptr<SceneMiniMapSurroundings> minimap_;
  RecordingBattleUi ui_;
  std::unique_ptr<headless::ScriptedBattleOnline> online_;
  BtlSetup setup_;
};

// The plan the council starts from, by mode: the tutorial's 17; in
// practice the smallest usable of the setup's plan and the force's plans;
// online the user's selection in 0..19, else the first owned plan offered;
// a plan outside 0..19 is none.
TEST_F(BattlePresentationCouncil, StartPlan) {
  struct Case {
    int32_t mode;
    bool tutorial;
    int32_t setup_plan;
    int32_t force[3];
    int32_t selected;
    int32_t expected;
  };
  const Case cases[] = {
      {4, true, 3, {-1, -1, -1}, -1, 17},   {5, false, 12, {7, -1, 9}, -1, 7},    {5, false, 4, {7, -1, 9}, -1, 4},
      {5, false, -1, {-1, -1, -1}, -1, -1}, {5, false, 25, {-1, 30, 11}, -1, 11}, {1, false, 3, {-1, -1, -1}, 9, 9},
      {2, false, 3, {-1, -1, -1}, 25, 5},   {1, false, 3, {-1, -1, -1}, -4, 5},   {0, false, 40, {-1, -1, -1}, -1, -1},
      {0, false, 6, {-1, -1, -1}, -1, 6},
  };
  SetOwnedPlans({5, 8}, -1);
  for (const Case& c : cases) {
    GetNetUserHisakuElement()->set_selected_plan(c.selected);
    EXPECT_EQ(c.expected, CouncilStartPlan(c.mode, c.tutorial, c.setup_plan, c.force))
        << "mode " << c.mode << " setup " << c.setup_plan << " selected " << c.selected;
  }
}

// Offline practice: the armies' rows and cards, then OK by a click writes
// the local side's plan; the battle goes on.
TEST_F(BattlePresentationCouncil, PracticeOkWritesThePlan) {
  setup_.m_secret_plan[0] = 9;
  setup_.m_secret_plan[1] = 2;
  int result = -1;
  AtFirstFrame(5, [&](BattleWorld& world) {
    WhenOpen([&](CCouncilSceneManager& c) {
      EXPECT_FALSE(c.online());
      // The commander's force holds plans 0, none and 3: the smallest of
      // those and the setup's 9.
      EXPECT_EQ(0, c.m_force_plans[0]);
      EXPECT_EQ(-1, c.m_force_plans[1]);
      EXPECT_EQ(3, c.m_force_plans[2]);
      EXPECT_EQ(0, c.m_plan);
      ASSERT_NE(c.m_p_cancel, nullptr);
      // Eight units a side: the first six in list order on the cards.
      for (int row = 0; row < 2; ++row) {
        const CKeyedList* list = world.units().GetSideList(row == 0 ? 0 : 1);
        const KeyedListNode* n = list->m_head.m_next;
        for (int k = 0; k < kCouncilCards; ++k, n = n->m_next) {
          ASSERT_NE(n, nullptr);
          EXPECT_EQ(static_cast<CUnitFormation*>(n->m_ptr), c.card(row, k).unit()) << row << " " << k;
          EXPECT_EQ(c.card(row, k).unit()->GetTroops(), c.card(row, k).troops_shown());
        }
      }
      EXPECT_STREQ("湿地"_sj, c.terrain_text());
      EXPECT_EQ(-1, c.clock_hand());
      // The plan button is there, the advice toggle is not.
      EXPECT_TRUE(c.button(kCouncilPlanButton).m_flags & kViewVisible);
      EXPECT_FALSE(c.button(kCouncilAdviceButton).m_flags & kViewVisible);
      ClickOk(c);
    });
    result = RunWarCouncil(Run(world));
  });
  EXPECT_EQ(1, result);
  EXPECT_EQ(0, setup_.m_secret_plan[0]);
  EXPECT_EQ(2, setup_.m_secret_plan[1]);
  EXPECT_TRUE(online_->calls.empty());
}

// Cancel asks 6197 in practice (6430 in another offline battle): "no"
// keeps the council open, "yes" abandons the battle.
TEST_F(BattlePresentationCouncil, CancelAsksBeforeAbandoning) {
  // One open battle for both modes: each runs a council of its own in it.
  AtFirstFrame(5, [&](BattleWorld& world) {
    for (const int32_t mode : {5, 0}) {
      const int question = mode == 5 ? 6197 : 6430;
      world.state().m_battle_mode = mode;
      ui_.events.clear();
      ui_.answers.clear();
      setup_.m_secret_plan[0] = 3;
      WhenOpen([&](CCouncilSceneManager& c) {
        ASSERT_NE(c.m_p_cancel, nullptr);
        const IntPoint p = CentreOf(c.m_p_cancel);
        frames_.harness.script().Click(p.x, p.y);
        frames_.harness.At(frames_.harness.frames() + 10, [&, p] {
          // Still open after "no"; the second answer is yes.
          EXPECT_EQ(&c, g_p_display_manager->m_p_modal_root);
          ui_.answers[question] = 1;
          frames_.harness.script().Click(p.x, p.y);
        });
      });
      const int result = RunWarCouncil(Run(world));
      EXPECT_EQ(0, result) << mode;
      EXPECT_EQ((std::vector<std::string>{"ask " + std::to_string(question), "ask " + std::to_string(question)}),
                ui_.events)
          << mode;
      EXPECT_EQ(3, setup_.m_secret_plan[0]) << mode;
    }
  });
}

// Online: the council confirms with the service and waits for the
// opponent's confirmation; failures end the battle with a disconnection
// report of reason 2.
TEST_F(BattlePresentationCouncil, OnlineConfirmation) {
  struct Case {
    const char* name;
    bool key_set;      // the match key is there before the council
    int key_after;     // polls until the key (-1 never)
    bool start_ok;     // the confirmation is taken
    bool poll_ok;      // the polls succeed
    int32_t opponent;  // the opponent's user id
    bool click_ok;     // the player presses OK (else the decision time runs out)
    int expected;      // RunWarCouncil's answer
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"key already set, OK pressed", true, -1, true, true, 4242, true, 1, {"start-match"}},
      {"decision time, then three polls",
       false,
       3,
       true,
       true,
       4242,
       false,
       1,
       {"start-match", "start-match-confirm", "start-match-confirm", "start-match-confirm"}},
      {"confirmation refused", false, -1, false, true, 4242, true, 0, {"start-match", "report 2"}},
      {"no opponent", false, -1, true, true, 0, true, 0, {"report 2"}},
      {"poll fails", false, -1, true, false, 4242, true, 0, {"start-match", "start-match-confirm", "report 2"}},
  };
  // One open battle for the cases: each runs a council of its own in it,
  // with a service of its own.
  AtFirstFrame(1, [&](BattleWorld& world) {
    for (const Case& c : cases) {
      online_ = std::make_unique<headless::ScriptedBattleOnline>();
      online_->match_key = c.key_set;
      online_->match_key_after_polls = c.key_after;
      online_->start_match_ok = c.start_ok;
      online_->match_confirm_ok = c.poll_ok;
      online_->opponent_user_id = c.opponent;
      world.links().online = online_.get();
      SetOwnedPlans({8, 6}, 25);
      setup_.m_secret_plan[0] = setup_.m_secret_plan[1] = 1;
      int32_t plan = -2;
      WhenOpen([&](CCouncilSceneManager& council) {
        EXPECT_TRUE(council.online()) << c.name;
        EXPECT_EQ(nullptr, council.m_p_cancel) << c.name;
        plan = council.m_plan;
        // One frame after the open: 4.9 s left.
        EXPECT_STREQ("4", council.countdown_text()) << c.name;
        if (c.click_ok) ClickOk(council);
      });
      const int result = RunWarCouncil(Run(world));
      EXPECT_EQ(c.expected, result) << c.name;
      EXPECT_FALSE(g_mesWin.IsShownOpen()) << c.name;
      EXPECT_EQ(c.calls, online_->calls) << c.name;
      // Selected 25 is out of range: the first owned plan offered.
      EXPECT_EQ(8, plan) << c.name;
      if (c.expected == 1) {
        EXPECT_EQ(8, setup_.m_secret_plan[0]) << c.name;
        EXPECT_EQ(17, setup_.m_secret_plan[1]) << c.name;
      } else {
        EXPECT_EQ(1, setup_.m_secret_plan[0]) << c.name;
        EXPECT_EQ(1, setup_.m_secret_plan[1]) << c.name;
      }
      if (c.opponent != 0) {
        // The opponent's id, the plan as i16 and two zero bytes.
        ASSERT_EQ(8u, online_->start_request.size()) << c.name;
        int32_t id = 0;
        int16_t sent_plan = 0;
        std::memcpy(&id, online_->start_request.data(), 4);
        std::memcpy(&sent_plan, online_->start_request.data() + 4, 2);
        EXPECT_EQ(c.opponent, id) << c.name;
        EXPECT_EQ(8, sent_plan) << c.name;
        EXPECT_EQ(0, online_->start_request[6]) << c.name;
        EXPECT_EQ(0, online_->start_request[7]) << c.name;
      }
    }
  });
}

// Online, the opponent never confirms: P381 seconds after the decision
// time the council gives up (sound 17, message 6115) and reports reason 2.
// The message holds nothing up: no frame waits for a click on it, so the
// report goes and the battle ends even with the player away.
TEST_F(BattlePresentationCouncil, OnlineWaitRunsOut) {
  online_->opponent_user_id = 4242;
  SetOwnedPlans({8}, 8);
  int result = -1;
  int frames_at_open = 0;
  int clicks_needed = 0;
  // The council gives up 150 frames after its open; a message still up 250
  // frames after it is one that waits for a click, which is then given.
  frames_.harness.EveryFrame([&] {
    if (frames_at_open == 0 || frames_.harness.frames() - frames_at_open < 250 ||
        g_p_display_manager->m_p_modal_root != &g_mesWin || frames_.harness.frames() % 5 != 0)
      return;
    ++clicks_needed;
    const IntPoint p = CentreOf(&g_mesWin);
    frames_.harness.script().Click(p.x, p.y);
  });
  AtFirstFrame(2, [&](BattleWorld& world) {
    WhenOpen([&](CCouncilSceneManager&) { frames_at_open = frames_.harness.frames(); });
    result = RunWarCouncil(Run(world));
  });
  EXPECT_EQ(0, result);
  EXPECT_EQ(0, clicks_needed) << "the give-up message waited for a click";
  ASSERT_GE(online_->calls.size(), 3u);
  EXPECT_EQ("start-match", online_->calls.front());
  EXPECT_EQ("report 2", online_->calls.back());
  // One poll a second over the ten seconds' wait.
  const auto polls = std::count(online_->calls.begin(), online_->calls.end(), "start-match-confirm");
  EXPECT_GE(polls, 9);
  EXPECT_LE(polls, 10);
  // 5 s to decide and 10 s to wait, at 100 ms a frame.
  EXPECT_GE(frames_.harness.frames() - frames_at_open, 150);
}

// Online over the sample's own tuning (no test values): the player has a
// decision time to press OK in, and the council then waits long enough for
// an opponent who confirms a few seconds later. With no decision or wait
// time the council confirmed on its first frame and gave up on the next,
// so no versus battle was ever fought.
TEST_F(BattlePresentationCouncil, OnlineWithTheSampleTimes) {
  const gamedata_tools::AdjustParamValues sample = gamedata_tools::SampleAdjustParamValues();
  for (const int n : {380, 381}) SetTuningValue(n, sample[static_cast<size_t>(n)]);
  EXPECT_GE(sample[380], 10) << "seconds to decide";
  EXPECT_GE(sample[381], 10) << "seconds to wait for the opponent";
  online_->opponent_user_id = 4242;
  online_->match_key_after_polls = 3;
  SetOwnedPlans({8}, 8);
  int result = -1;
  std::string countdown;
  bool ok_enabled = false;
  AtFirstFrame(1, [&](BattleWorld& world) {
    WhenOpen([&](CCouncilSceneManager& c) {
      countdown = c.countdown_text();
      ok_enabled = c.m_p_ok != nullptr && (c.m_p_ok->m_flags & kViewEnabled) != 0;
      // The player takes a few seconds before OK.
      frames_.harness.At(frames_.harness.frames() + 30, [&] { ClickOk(c); });
    });
    result = RunWarCouncil(Run(world));
  });
  EXPECT_EQ(std::to_string(sample[380] - 1), countdown);
  EXPECT_TRUE(ok_enabled);
  EXPECT_EQ(1, result);
  EXPECT_EQ(
      (std::vector<std::string>{"start-match", "start-match-confirm", "start-match-confirm", "start-match-confirm"}),
      online_->calls);
  EXPECT_EQ(8, setup_.m_secret_plan[0]);
  EXPECT_EQ(17, setup_.m_secret_plan[1]);
}

// Online, another window is in front at the decision time and still 100 ms
// later: the council ends without a result and without a report.
TEST_F(BattlePresentationCouncil, OnlineOtherWindowInFront) {
  online_->opponent_user_id = 4242;
  SetOwnedPlans({8}, 8);
  CWindow other;
  int result = -1;
  AtFirstFrame(1, [&](BattleWorld& world) {
    WhenOpen([&](CCouncilSceneManager&) {
      other.Setup(frames_.harness.allocator(), 0x7777, {0, 0, 10, 10}, 0x30000, nullptr);
      other.Open();
    });
    result = RunWarCouncil(Run(world));
    if (other.IsOpen()) other.Close();
    other.ReleaseGraphics();
  });
  EXPECT_EQ(0, result);
  EXPECT_TRUE(online_->calls.empty());
}

// The tutorial: the advisor's three lines name the player's commander (with
// his own face, face 36, his own); the
// plan is 17 and cannot be chosen (its narration says why); the advice toggle comes
// back as stored and OK stores it again, in the settings file too.
TEST_F(BattlePresentationCouncil, TutorialTalkPlanAndAdviceToggle) {
  // The sample's messages, for this test only.
  const ScopedSampleMessages messages(frames_.harness.allocator());
  ASSERT_TRUE(messages.ok());
  ASSERT_STRNE("", GetMessageTextOfId(5252));
  SetCouncilToggleSetting(1);
  setup_.m_secret_plan[0] = 4;
  std::vector<std::string> talk, faces;
  SetMessageWindowTapForTesting([&](const char* kind, const char* text) {
    if (std::string(kind) == "person") talk.emplace_back(text);
    if (std::string(kind) == "face") faces.emplace_back(text);
  });
  // Each line is closed by a click; then, once
  // the talk is over and the council is the modal root again, `at_open`
  // runs (bounded, should the talk never come).
  std::function<void(CCouncilSceneManager&)> at_open;
  frames_.harness.EveryFrame([&] {
    auto* council = dynamic_cast<CCouncilSceneManager*>(g_p_display_manager->m_p_modal_root);
    if (council != nullptr && at_open && (talk.size() >= 3 || frames_.harness.frames() > 1000)) {
      std::exchange(at_open, nullptr)(*council);
      return;
    }
    if (g_p_display_manager->m_p_modal_root != &g_mesWin || frames_.harness.frames() % 3 != 0) return;
    const IntPoint p = CentreOf(&g_mesWin);
    frames_.harness.script().Click(p.x, p.y);
  });
  std::string commander;
  int result = -1;
  AtFirstFrame(4, [&](BattleWorld& world) {
    // The player's commander is named in the setup.
    const int32_t slot = world.state().m_commander_code;
    ASSERT_TRUE(slot >= 0 && slot < 20) << slot;
    std::snprintf(setup_.m_side_name[slot / 10] + (slot % 10) * kPlayerNameBytes, kPlayerNameBytes, "Tester");
    commander = GetSetupPlayerName(setup_, slot);
    at_open = [&](CCouncilSceneManager& c) {
      EXPECT_EQ(kCouncilTutorialPlan, c.m_plan);
      COrvexNarButton& plan = c.button(kCouncilPlanButton);
      EXPECT_TRUE(plan.m_flags & kViewVisible);
      EXPECT_FALSE(plan.m_flags & kViewEnabled);
      EXPECT_STREQ(GetMessageTextOfId(5252), plan.GetNarration());
      COrvexNarButton& toggle = c.button(kCouncilAdviceButton);
      ASSERT_TRUE(toggle.m_flags & kViewVisible);
      EXPECT_TRUE(toggle.DownBit());
      // `at` is the frame after the click that closed the last line, which
      // goes nowhere. From the very next frame on every click is taken:
      // the toggle goes off, on and off on three frames in a row; a click
      // on the plan button then opens nothing.
      const int at = frames_.harness.frames();
      for (int k = 1; k <= 3; ++k) {
        frames_.harness.At(at + k, [&, k] {
          EXPECT_EQ(k % 2 == 1, c.button(kCouncilAdviceButton).DownBit()) << "before the click on frame +" << k;
          const IntPoint t = CentreOf(&c.button(kCouncilAdviceButton));
          frames_.harness.script().Click(t.x, t.y);
        });
      }
      frames_.harness.At(at + 4, [&] {
        EXPECT_FALSE(c.button(kCouncilAdviceButton).DownBit());
        const IntPoint p = CentreOf(&c.button(kCouncilPlanButton));
        frames_.harness.script().Click(p.x, p.y);
      });
      frames_.harness.At(at + 8, [&] {
        EXPECT_EQ(&c, g_p_display_manager->m_p_modal_root);
        ClickOk(c);
      });
    };
    result = RunWarCouncil(Run(world));
    EXPECT_EQ(0, world.state().m_advice_on);
  });
  SetMessageWindowTapForTesting(nullptr);
  EXPECT_EQ(1, result);
  EXPECT_EQ(kCouncilTutorialPlan, setup_.m_secret_plan[0]);
  ASSERT_EQ("Tester", commander);
  ASSERT_EQ(3u, talk.size());
  for (const std::string& line : talk) EXPECT_NE(std::string::npos, line.find(commander)) << line;
  EXPECT_NE(talk[0], talk[1]);
  EXPECT_EQ((std::vector<std::string>{"-1", "36", "-1"}), faces) << "the advisor's own face, face 36, his own";
  // Stored, and saved: the saved record brings it back.
  EXPECT_EQ(0, GetCouncilToggleSetting());
  SetCouncilToggleSetting(1);
  GameConfigRecord saved{};
  GetSavedConfigRecord(&saved);
  AdoptLoadedConfig(saved);
  EXPECT_EQ(0, GetCouncilToggleSetting());
}

constexpr const char* kBalloonGolden = "8ddf5156de0988e9f085bcc52b50a633990005e734c736ab26e418070a2648b7";

// Pointing at an officer card of the council the program runs (after the
// open, before the opening) shows its unit's setup officer entry in the
// balloon the HUD opened, 40 pixels above the card (a golden frame); moving over
// the portrait keeps it, leaving the card hides it. A card without a unit
// shows nothing.
TEST_F(BattlePresentationCouncil, CardShowsItsOfficerInTheBalloon) {
  const orvex::test::TextRecorder texts;
  BeforeOpening(5, [&](BattleWorld& world) {
    // The HUD's balloon, on the battle's screen with the council.
    CBalloonInfo* balloon = GetBalloonInfo();
    ASSERT_NE(balloon, nullptr);
    WhenOpen([&](CCouncilSceneManager& c) {
      CCouncilPersonView& card = c.card(1, 2);
      const IntRect r = card.GetAbsoluteRect();
      // Below the portrait (the name), then over the portrait.
      frames_.harness.script().MoveTo(r.x + r.w / 2, r.y + r.h - 4);
      frames_.harness.At(frames_.harness.frames() + 2, [&, r] {
        EXPECT_TRUE(card.shows_balloon());
        EXPECT_TRUE(balloon->m_flags & kSpriteVisible);
        EXPECT_EQ(g_p_display_manager->TopmostScreen(), balloon->m_p_screen) << "on the screen the council shows on";
        EXPECT_EQ(kBalloonSetupOfficer, balloon->m_kind);
        EXPECT_EQ(static_cast<const void*>(card.unit()->m_officer), balloon->m_params[0]);
        EXPECT_EQ(r.x, balloon->m_anchor.x);
        EXPECT_EQ(r.y, balloon->m_anchor.y);
        EXPECT_EQ(kBalloonAbove, balloon->m_side);
        // 40 pixels above the card, centred on it: the panel is 324 x 200.
        const IntRect at = balloon->GetAbsoluteRect();
        EXPECT_EQ(r.x + (r.w - 324) / 2, at.x);
        EXPECT_EQ(std::max(0, r.y - 40 - 200 - 2), at.y);
        ScopedSse2Flag portable(0);
        const orvex::test::GoldenFrame frame = orvex::test::CheckGoldenFrame(
            "council_card_balloon", frames_.harness.display(), BattleFrames::kW, BattleFrames::kH, kBalloonGolden);
        EXPECT_EQ(0, frame.differing);
        // The balloon names the tactic of the card's officer, as the
        // tactic's record gives the name.
        BalloonSetupEntry entry;
        std::memcpy(&entry, card.unit()->m_officer, sizeof entry);
        const CTactics* tactic = GetTactics(entry.words[BalloonSetupEntry::kTacticWord]);
        if (tactic == nullptr || tactic->record() == nullptr) {
          ADD_FAILURE() << "no tactic " << entry.words[BalloonSetupEntry::kTacticWord];
        } else {
          const std::string name = gamedata::ReadText<gamedata::tactic::Name>(tactic->record());
          const orvex::test::DrawnText* t = texts.Find(name);
          if (t == nullptr) {
            ADD_FAILURE() << name << " was never drawn";
          } else {
            EXPECT_GE(orvex::test::TextPixelsShown(frame, frames_.harness.display(), *t), 20) << name;
          }
        }
        frames_.harness.script().MoveTo(r.x + r.w / 2, r.y + 40);
      });
      frames_.harness.At(frames_.harness.frames() + 4, [&, r] {
        EXPECT_TRUE(balloon->m_flags & kSpriteVisible);
        // Away from every card.
        frames_.harness.script().MoveTo(r.x + r.w / 2, r.y - 60);
      });
      frames_.harness.At(frames_.harness.frames() + 6, [&] {
        EXPECT_FALSE(card.shows_balloon());
        EXPECT_FALSE(balloon->m_flags & kSpriteVisible);
        // An unbound card shows nothing.
        CCouncilPersonView& empty = c.card(0, 5);
        empty.Bind(nullptr, true);
        const IntRect e = empty.GetAbsoluteRect();
        frames_.harness.script().MoveTo(e.x + e.w / 2, e.y + e.h - 4);
      });
      frames_.harness.At(frames_.harness.frames() + 8, [&] {
        EXPECT_FALSE(c.card(0, 5).shows_balloon());
        EXPECT_FALSE(balloon->m_flags & kSpriteVisible);
        ClickOk(c);
      });
    });
    EXPECT_EQ(1, RunWarCouncil(Run(world)));
  });
}

// ---------------------------------------------------------------------------
// The golden frame of the practice council at open: both armies' names,
// troops and six cards, the mini-map of map 46, its terrain and the plan.

constexpr const char* kCouncilGolden = "725eb7bdef21fb0bc8b1eb853b2535a084a2bf6d80a94ae8f6d7fdcd728ba2e7";

TEST_F(BattlePresentationCouncil, GoldenAtOpen) {
  ScopedSse2Flag portable(0);
  setup_.m_secret_plan[0] = 7;
  orvex::test::GoldenFrame frame;
  const orvex::test::TextRecorder texts;
  AtFirstFrame(5, [&](BattleWorld& world) {
    WhenOpen([&](CCouncilSceneManager& c) {
      frames_.harness.At(frames_.harness.frames() + 12, [&] {
        frame = orvex::test::CheckGoldenFrame("council_open", frames_.harness.display(), BattleFrames::kW,
                                              BattleFrames::kH, kCouncilGolden);
        // The plan panel names the plan the council starts with, as its
        // record gives the name.
        const CHisaku* plan = c.m_plan >= 0 ? GetHisaku(c.m_plan) : nullptr;
        if (plan == nullptr || plan->record() == nullptr) {
          ADD_FAILURE() << "no plan record for " << c.m_plan;
        } else {
          const std::string name = gamedata::ReadText<gamedata::hisaku::Name>(plan->record());
          const orvex::test::DrawnText* t = texts.Find(name);
          if (t == nullptr) {
            ADD_FAILURE() << name << " was never drawn";
          } else {
            EXPECT_GE(orvex::test::TextPixelsShown(frame, frames_.harness.display(), *t), 20) << name;
          }
        }
        ClickOk(c);
      });
    });
    RunWarCouncil(Run(world));
  });
  EXPECT_EQ(0, frame.differing);
}

}  // namespace
}  // namespace battle::test
