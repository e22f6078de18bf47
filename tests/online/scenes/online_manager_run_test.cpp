// The scene manager's Run over the UI harness, the scripted steps and the
// scripted runners of the later scenes: per start mode and per scene, the
// exit code, the steps and runners called in order, the music, and the
// failure message. A player drives the page loops by frame: one action per
// frame while a loop waits.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "foundation/byte_order.h"
#include "graphics/view/view_event.h"
#include "online/client/online_client.h"
#include "online/scenes/get_card_view.h"
#include "online/scenes/match_menu.h"
#include "online/scenes/online_main_manager.h"
#include "tests/online/scenes/support/card_tables.h"
#include "tests/online/scenes/support/scene_doubles.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineMainManager;

// Frames one run may take: the fades, a few pages and questions.
constexpr int kFrameBudget = 600;
// A pumped frame stands for this much time. The runs check calls, music,
// messages and exit codes, none of which depends on frame timing; at the
// display's 16 ms the 500 ms darkening that ends every cancelled home page
// cost 33 presented 1920 x 1080 frames per run, most of this suite's time.
// At 125 ms it takes four, and still has to reach full dark to end its
// wait before the page's one-second limit.
constexpr uint32_t kRunFrameMs = 125;
// The card reveal a draw plays runs eight seconds of the clock and is not
// checked here (its frames are the reveal's own tests'): at 125 ms it
// composed 63 darkened full-screen frames a draw, more than half of this
// suite's time. Its frames pass a second each.
constexpr uint32_t kRevealFrameMs = 1000;

// Page actions ("ok", "cancel", "versus", "practice", "push N", "draw N")
// run when a
// page's loop waits; answers ("yes", "no", "cancel", "ok") when a loop
// nested in it does (a question, a list, a guide's page).
struct Player {
  std::deque<std::string> page;
  std::deque<std::string> nested;
  bool stuck = false;
  bool acting = false;
  bool drawing = false;  // a draw's action runs: its question, then its reveal
};

class OnlineManagerRun : public OnlineSceneTest {
 protected:
  void SetUp() override {
    // Tables linked and empty; the profile comes next.
    CardTables::ResetGameData();
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ResetSceneDoubles();
    EndScreenEffect(h_, kEveryScreenEffect);
    SetGuideShown(3);  // the deck editor's and the composition's
    SetGuideShown(6);
    SetGuideShown(8);  // the card draw's
    SetGuideShown(7);  // the customisation's
    h_->SetFrameStep(kRunFrameMs);
    byte_order::StoreLe16(g_game_data.m_net_user.data() + 166, 100);  // card box capacity
    record_ = {};
    record_.data_status[0] = 1;
    previous_record_ = online::GetOrvexNet().m_user;
    online::GetOrvexNet().m_user = &record_;
  }
  void TearDown() override {
    online::GetOrvexNet().m_user = previous_record_;
    ResetSceneDoubles();
    OnlineSceneTest::TearDown();
    CardTables::ResetGameData();
  }

  // A run's start: no frames, calls or loops left, and no darkening left
  // nested on the shared screen by the run before.
  void Fresh() {
    h_->Reset();
    h_->SetFrameStep(kRunFrameMs);
    ResetDoubles();
    InitModalState();
    EndScreenEffect(h_, kEveryScreenEffect);
  }

  uint8_t* RecordBytes() { return reinterpret_cast<uint8_t*>(&record_); }

  // Runs a manager in the mode; returns its exit code.
  int32_t RunManager(int32_t mode, Player& player) {
    COnlineMainManager m;
    m.Create(online::OnlineManagerCreateParams(h_->allocator()));
    m.SetStartMode(mode);
    h_->EveryFrame([&] {
      // The frames a draw pumps outside its question are its reveal's.
      h_->SetFrameStep(player.drawing && ModalStateDepth() == 1 ? kRevealFrameMs : kRunFrameMs);
      if (h_->frames() > kFrameBudget) {
        // Scenes that keep coming back end the run too (a cancel alone
        // would only take it to the next one).
        player.stuck = true;
        m.SetAbort();
        g_modalCancel = 1;
        return;
      }
      const int depth = ModalStateDepth();
      if (depth == 0) return;
      // Frames pumped inside an action (a question closing) wait for it.
      if (depth == 1 && m.m_p_current_view != nullptr && h_->display()->m_p_modal_root == &m) {
        if (player.acting) return;
        if (player.page.empty()) {
          player.stuck = true;
          g_modalCancel = 1;
          return;
        }
        const std::string a = player.page.front();
        // A draw waits for the card draw's screen (the frames of the win
        // notice's page go by).
        auto* draw = dynamic_cast<online::COnlineGetCardView*>(m.m_p_current_view);
        if (a.rfind("draw ", 0) == 0 && draw == nullptr) return;
        player.page.pop_front();
        player.acting = true;
        if (a == "ok") {
          m.OnOk();
        } else if (a == "cancel") {
          m.OnCancel();
        } else if (a == "versus" || a == "practice") {
          static_cast<online::COnlineMatchMenu*>(m.m_p_current_view)->Choose(a == "versus" ? 0 : 1);
        } else if (a.rfind("draw ", 0) == 0) {
          ViewEvent click;
          click.m_type = kViewEventClick;
          click.m_id = draw->DrawButtonId(std::stoi(a.substr(5)));
          player.drawing = true;
          draw->OnEvent(click);
          player.drawing = false;
        } else if (a.rfind("push ", 0) == 0) {
          m.PushScene(online::SceneRecord(std::stoi(a.substr(5))));
          g_modalResult = 1;
        }
        player.acting = false;
        return;
      }
      // A loop of its own (not a frame pumped while a window opens).
      if (h_->display()->m_p_modal_root != &m && (depth >= 2 || m.m_p_current_view == nullptr)) {
        if (player.nested.empty()) {
          player.stuck = true;
          g_modalCancel = 1;
          return;
        }
        const std::string a = player.nested.front();
        player.nested.pop_front();
        if (a == "yes") {
          g_modalResult = 0;
        } else if (a == "ok") {
          g_modalResult = 1;
        } else {
          g_modalCancel = 1;
        }
      }
    });
    m.Run();
    return m.m_exit_code;
  }

  static std::vector<std::string> Music() { return DoubleCallsStartingWith({"PlayBgm"}); }
  static bool Shown(int id) {
    const std::string want = std::string("ShowMessageAndWait ") + GetMessageTextOfId(id);
    for (const std::string& c : DoubleCallsStartingWith({"ShowMessageAndWait"})) {
      if (c.rfind(want, 0) == 0) return true;
    }
    return false;
  }

  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_record_ = nullptr;
};

using Calls = std::vector<std::string>;
const Calls kLogin = {"ResetRpcTimeoutError", "Login 1", "RunGetInitData", "RunGetUserDataStatus"};
const Calls kHome = {"RunGetUserData", "RunGetUserDataStatus"};
const Calls kMenu = {"RunGetMatchMenu"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(OnlineManagerRun, StartModesAndTheirWays) {
  struct Row {
    const char* name;
    int32_t mode;
    std::vector<std::string> page;
    std::vector<std::string> nested;
    const char* failing;
    int32_t exit;
    Calls calls;
    std::vector<std::string> music;
    bool failure_message;
  };
  const std::vector<std::string> bgm1 = {"PlayBgm 1"};
  const Row rows[] = {
      {"practice",
       0,
       {"ok", "practice"},
       {},
       "",
       2,
       Join({kLogin, kHome, kMenu}),
       {"PlayBgm 1", "PlayBgm 1", "PlayBgm 1", "PlayBgm 1"},
       false},
      {"versus",
       0,
       {"ok", "versus"},
       {},
       "",
       1,
       Join({kLogin, kHome, kMenu}),
       {"PlayBgm 1", "PlayBgm 1", "PlayBgm 1", "PlayBgm 1"},
       false},
      {"login fails", 0, {}, {}, "Login", 0, {"ResetRpcTimeoutError", "Login 1", "Logout"}, {"PlayBgm 1"}, false},
      {"tables fail",
       0,
       {},
       {},
       "RunGetInitData",
       0,
       {"ResetRpcTimeoutError", "Login 1", "RunGetInitData"},
       {"PlayBgm 1"},
       true},
      {"home cancelled", 0, {"cancel"}, {}, "", 0, Join({kLogin, kHome}), {"PlayBgm 1", "PlayBgm 1"}, false},
      // The match menu on the home page; user data before each menu.
      {"after another battle",
       2,
       {"cancel", "ok", "practice"},
       {},
       "",
       2,
       Join({{"RunGetUserData"}, kMenu, kHome, {"RunGetUserData"}, kMenu}),
       {"PlayBgm 22", "PlayBgm 1", "PlayBgm 1", "PlayBgm 1", "PlayBgm 1", "PlayBgm 1"},
       false},
      {"menu fails",
       2,
       {},
       {},
       "RunGetMatchMenu",
       0,
       Join({{"RunGetUserData"}, kMenu}),
       {"PlayBgm 22", "PlayBgm 1", "PlayBgm 1"},
       true},
      // Result (its OK), fame change (its OK), card draw (the first offer
      // drawn), then home with the menu on top.
      {"after a versus battle",
       1,
       {"ok", "ok", "draw 0", "cancel", "cancel"},
       {"yes"},
       "",
       0,
       Join({{"RunSpendItem 108"}, kMenu, kHome}),
       {"PlayBgm 23", "PlayBgm 23", "PlayBgm 23", "PlayBgm 23", "PlayBgm 1", "PlayBgm 1", "PlayBgm 1"},
       false},
      // An abort inside a scene: the failure message and exit 0.
      {"composition load fails",
       0,
       {"push 13"},
       {},
       "RunGetUserCard",
       0,
       Join({kLogin, kHome, {"RunGetUserCard 1001"}}),
       {"PlayBgm 1", "PlayBgm 1", "PlayBgm 1"},
       true},
      {"page load fails", 0, {}, {}, "RunGetUserData", 0, Join({kLogin, kHome}), {"PlayBgm 1", "PlayBgm 1"}, true},
  };
  CardTables::ImportItems(12);  // the card draw's offers
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fresh();
    ScriptedOnlineSteps steps;
    if (*r.failing) steps.Fail(r.failing);
    Player player{{r.page.begin(), r.page.end()}, {r.nested.begin(), r.nested.end()}};
    EXPECT_EQ(RunManager(r.mode, player), r.exit);
    EXPECT_FALSE(player.stuck);
    EXPECT_TRUE(player.page.empty());
    EXPECT_EQ(steps.calls(), r.calls);
    EXPECT_EQ(Music(), r.music);
    EXPECT_EQ(Shown(6128), r.failure_message);
  }
}

// Scenes pushed from the home page: what runs, and where the loop goes on.
TEST_F(OnlineManagerRun, ScenesFromTheHomePage) {
  struct Row {
    const char* page_actions;
    std::vector<std::string> nested;
    const char* failing;
    int32_t exit;
    Calls tail;  // after the login and the first home page
    bool failure_message;
  };
  const Row rows[] = {
      // The deck editor (its own Cancel or OK, then the page's Cancel):
      // loaded, then left or saved; a failed load aborts.
      {"push 7,cancel,cancel", {}, "", 0, Join({{"RunGetUserDeckforEdit 0"}, kHome}), false},
      {"push 7,ok,cancel", {}, "", 0, Join({{"RunGetUserDeckforEdit 0", "RunEditUserDeck 48 0"}, kHome}), false},
      {"push 7", {}, "RunGetUserDeckforEdit", 0, {"RunGetUserDeckforEdit 0"}, true},
      {"push 3,cancel,cancel", {}, "", 0, Join({{"RunGetUserDetailData 0"}, kHome}), false},
      {"push 4,cancel,cancel", {}, "", 0, Join({{"RunGetUserParts"}, kHome}), false},
      {"push 25,cancel,cancel", {}, "", 0, Join({{"RunGetUserRanking 152"}, kHome}), false},
      // The collection: its obtained cards fetched, then back; a failed
      // fetch aborts.
      {"push 18,cancel,cancel", {}, "", 0, Join({{"RunGetUserCardGet"}, kHome}), false},
      {"push 18", {}, "RunGetUserCardGet", 0, {"RunGetUserCardGet"}, true},
      {"push 13,cancel,cancel", {}, "", 0, Join({{"RunGetUserCard 1001"}, kHome}), false},
      {"push 19,cancel", {"cancel"}, "", 0, kHome, false},
      // A failed plan load leaves the scene instead of loading again.
      {"push 9,cancel", {}, "RunGetUserSecretPlan", 0, Join({{"RunGetUserSecretPlan"}, kHome}), false},
      {"push 6", {}, "RunGetUserHistory", 0, {"RunGetUserHistory"}, true},
      // The lists, cancelled, go back to the page.
      {"push 6,cancel", {"cancel"}, "", 0, Join({{"RunGetUserHistory"}, kHome}), false},
      {"push 8,cancel", {"cancel"}, "", 0, Join({{"RunGetUserCard 0"}, kHome}), false},
      {"push 8", {}, "RunGetUserCard", 0, {"RunGetUserCard 0"}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.page_actions);
    Fresh();
    ScriptedOnlineSteps steps;
    if (*r.failing) steps.Fail(r.failing);
    Player player{{}, {r.nested.begin(), r.nested.end()}};
    std::string actions = r.page_actions;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t comma = actions.find(',', at);
      player.page.push_back(actions.substr(at, comma == std::string::npos ? comma : comma - at));
      at = comma == std::string::npos ? comma : comma + 1;
    }
    EXPECT_EQ(RunManager(online::ONLINE_START_FIRST, player), r.exit);
    EXPECT_FALSE(player.stuck);
    EXPECT_EQ(steps.calls(), Join({kLogin, kHome, r.tail}));
    EXPECT_EQ(Shown(6128), r.failure_message);
  }
}

// Ids no scene has end the mode with exit code 0.
TEST_F(OnlineManagerRun, IdsWithoutASceneLeaveTheMode) {
  for (int32_t id : {2, 5, 10, 12, 14, 17, 20, 24, 26, 30, 32, 33, 35, 40}) {
    SCOPED_TRACE(id);
    Fresh();
    ScriptedOnlineSteps steps;
    Player player{{"push " + std::to_string(id)}, {}};
    EXPECT_EQ(RunManager(online::ONLINE_START_FIRST, player), 0);
    EXPECT_EQ(steps.calls(), Join({kLogin, kHome}));
    EXPECT_FALSE(Shown(6128));
  }
}

// The tutorial offer on the first OK: no marks the question asked and
// stays on the page, so the next OK goes to the match menu; yes reads the
// tutorial's guide and ends the mode with the tutorial exit.
TEST_F(OnlineManagerRun, TutorialQuestion) {
  struct Row {
    std::vector<std::string> page, nested;
    int32_t exit;
    Calls tail;
  };
  const Row rows[] = {
      {{"ok", "ok", "practice"}, {"no"}, online::ONLINE_EXIT_CPU_BATTLE, kMenu},
      {{"ok"}, {"yes", "ok"}, online::ONLINE_EXIT_TUTORIAL, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.exit);
    Fresh();
    ResetGameConfig();
    SetGuideShown(0);
    ScriptedOnlineSteps steps;
    Player player{{r.page.begin(), r.page.end()}, {r.nested.begin(), r.nested.end()}};
    EXPECT_EQ(RunManager(online::ONLINE_START_FIRST, player), r.exit);
    EXPECT_FALSE(player.stuck);
    EXPECT_TRUE(player.page.empty());
    EXPECT_TRUE(player.nested.empty());
    EXPECT_EQ(steps.calls(), Join({kLogin, kHome, r.tail}));
    EXPECT_EQ(IsGuideShown(1), 1);
  }
}

// The after-win notice: the page closes at once, the reward kind follows
// the profile's flags (its offers: items 8 and 9, or 11 alone), and the
// reward returns to the home page. The service's answer to the spend gives
// the reward; with nothing to draw it is given up, so the home page does
// not announce it again.
TEST_F(OnlineManagerRun, WinNoticeLeadsToTheReward) {
  struct Row {
    uint8_t anniversary, reward_flag;
    int items;
    const char* page;
    Calls reward;
  };
  const Row rows[] = {
      {1, 1, 12, "draw 0", {"RunSpendItem 111"}},
      {0, 1, 12, "draw 1", {"RunSpendItem 109"}},
      {0, 0, 12, "draw 0", {"RunSpendItem 108"}},
      {0, 1, 8, "", {"RunDeleteActMatchFlag"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reward[0]);
    Fresh();
    CardTables::ImportItems(r.items);
    uint8_t* profile = g_game_data.m_net_user.data();
    profile[256] = 1;
    profile[257] = r.anniversary;
    profile[259] = r.reward_flag;
    byte_order::StoreLe16(profile + 164, 10);
    ScriptedOnlineSteps steps;
    for (const char* given : {"RunSpendItem", "RunDeleteActMatchFlag"}) {
      steps.OnStep(given, [profile] { profile[256] = 0; });
    }
    // A reward that keeps coming back pumps no frame: the third home page
    // fails to load, which ends the run.
    int homes = 0;
    steps.OnStep("RunGetUserData", [&steps, &homes] {
      if (++homes == 3) steps.Fail("RunGetUserData");
    });
    Player player = *r.page ? Player{{r.page, "cancel"}, {"yes"}} : Player{{"cancel"}, {}};
    EXPECT_EQ(RunManager(online::ONLINE_START_FIRST, player), 0);
    EXPECT_FALSE(player.stuck);
    EXPECT_TRUE(player.nested.empty());
    EXPECT_TRUE(Shown(6261));
    EXPECT_EQ(steps.calls(), Join({kLogin, kHome, r.reward, kHome}));
  }
}

// A full card box after the battle: the release list, given up, clears the
// match flag and returns home with the match menu on top.
TEST_F(OnlineManagerRun, FullCardBoxGivenUp) {
  byte_order::StoreLe16(RecordBytes() + 2396, 100);
  ScriptedOnlineSteps steps;
  Player player{{"ok", "ok", "cancel", "cancel"}, {"cancel", "yes"}};
  EXPECT_EQ(RunManager(online::ONLINE_START_AFTER_P2P_BATTLE, player), 0);
  EXPECT_FALSE(player.stuck);
  EXPECT_TRUE(Shown(6113));
  EXPECT_EQ(steps.calls(), Join({{"RunGetUserCard 1001", "RunDeleteActMatchFlag"}, kMenu, kHome}));
}

}  // namespace
}  // namespace orvex::test
