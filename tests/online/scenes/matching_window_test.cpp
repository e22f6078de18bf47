// The matching window as the matching's host on the UI harness's fake
// clock: what it opens and gives back, its one-shot timers, its modal wait
// ended by a result or by a real click on the notice's OK, the closing
// messages that come after it, and whole matchings run by the window in
// the scripted matching world.
#include "online/scenes/matching_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "battle/result_record.h"
#include "data/messages/message_request.h"
#include "graphics/display/display_manager.h"
#include "online/match/match_session.h"
#include "tests/online/support/match_test_world.h"
#include "tests/online/support/match_world.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/support/doubles/doubles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/notice_window.h"

namespace orvex::test {
namespace {

using online::COnlineBtlMatchingUI;

class RecordingSink : public online::MatchTimerSink {
 public:
  std::vector<uint32_t> ids;
  void OnTimer(uint32_t id) override { ids.push_back(id); }
};

class MatchingWindow : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ResetDoubles();
    InitModalState();
    SetMessageWindowTapForTesting([this](const char*, const char* text) { texts_.emplace_back(text); });
    MatchingUIParams params;
    params.allocator = h_->allocator();
    window_.Init(params);
    window_.SetTimerSink(&sink_);
  }
  void TearDown() override {
    window_.Close();
    SetMessageWindowTapForTesting(nullptr);
    OnlineSceneTest::TearDown();
  }
  bool ShownText(int id) const {
    const std::string text = GetMessageTextOfId(id);
    for (const std::string& t : texts_) {
      if (t == text) return true;
    }
    return false;
  }
  // The message service double's line for a closing message.
  static std::string Waited(int id, int wait, int ms) {
    return std::string("ShowMessageAndWait ") + GetMessageTextOfId(id) + " " + std::to_string(wait) + " " +
           std::to_string(ms);
  }
  ViewTimer* Timer(uint32_t id) { return h_->display()->FindTimer(&window_, static_cast<int32_t>(id)); }

  COnlineBtlMatchingUI window_;
  RecordingSink sink_;
  std::vector<std::string> texts_;
};

TEST_F(MatchingWindow, OpenShowsItsPartsAndCloseGivesThemBack) {
  CView* const head = h_->display()->m_p_modal_root;
  const int used = h_->allocator()->GetUsedSize();
  window_.Open();
  ASSERT_NE(window_.m_p_notice, nullptr);
  EXPECT_EQ(h_->display()->m_p_modal_root, window_.m_p_notice) << "the notice is the head window";
  EXPECT_FALSE(window_.m_p_notice->m_flags & kViewVisible) << "hidden until the first line";
  ASSERT_NE(g_p_connect_anime, nullptr);
  EXPECT_TRUE(g_mesWin.IsShownOpen());
  ASSERT_NE(window_.m_p_background, nullptr);
  EXPECT_EQ(window_.m_p_background->m_width, 1920);
  EXPECT_EQ(window_.m_p_background->m_height, 1080);
  window_.ShowMatchMessage(online::kMsgMatching);
  EXPECT_TRUE(ShownText(online::kMsgMatching));
  EXPECT_TRUE(window_.m_p_notice->m_flags & kViewVisible);
  window_.SetTimer(online::kMatchCheckTimer, 5000);
  ASSERT_NE(Timer(online::kMatchCheckTimer), nullptr);

  EXPECT_EQ(window_.Close(), 1);
  EXPECT_EQ(window_.Close(), 0) << "once";
  EXPECT_EQ(h_->display()->m_p_modal_root, head);
  EXPECT_EQ(g_p_connect_anime, nullptr);
  EXPECT_FALSE(g_mesWin.IsShownOpen());
  EXPECT_EQ(window_.m_p_notice, nullptr);
  EXPECT_EQ(Timer(online::kMatchCheckTimer), nullptr) << "its timers go with it";
  EXPECT_EQ(h_->allocator()->GetUsedSize(), used);
}

// The notice opens on the message window's panel, where the matching's
// lines show, whatever the message window or an earlier pop-up left
// behind.
TEST_F(MatchingWindow, NoticeOpensOnTheMessagePanel) {
  const IntRect panel = GetMessageWindowRect();
  const IntPoint expected{panel.x + 306, panel.y + 146};
  const uint32_t flags = g_mesWin.m_flags;
  const struct {
    const char* what;
    bool message_window_shown;
    IntPoint remembered;
  } rows[] = {
      {"message window hidden", false, {-1, -1}},
      {"message window shown where it was made", true, {-1, -1}},
      {"a pop-up dragged before", false, {20, 20}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    g_mesWin.m_flags = row.message_window_shown ? (flags | kViewVisible) : (flags & ~kViewVisible);
    RememberPopupPosition(row.remembered);
    window_.Open();
    ASSERT_NE(window_.m_p_notice, nullptr);
    EXPECT_EQ(window_.m_p_notice->GetAbsolutePos(), expected);
    window_.Close();
  }
  g_mesWin.m_flags = flags;
  ResetPopupPosition();
}

// A timer fires once and is gone before its id reaches the sink; setting
// a running one starts it again from now.
TEST_F(MatchingWindow, TimersAreOneShot) {
  window_.Open();
  window_.SetTimer(online::kMatchRetryTimer, 100);
  for (int i = 0; i < 4; ++i) h_->PumpFrame();  // 64 ms
  window_.SetTimer(online::kMatchRetryTimer, 100);
  for (int i = 0; i < 5; ++i) h_->PumpFrame();  // 80 ms: 144 ms after the first
  EXPECT_TRUE(sink_.ids.empty()) << "restarted";
  for (int i = 0; i < 4; ++i) h_->PumpFrame();
  EXPECT_EQ(sink_.ids, (std::vector<uint32_t>{online::kMatchRetryTimer}));
  EXPECT_EQ(Timer(online::kMatchRetryTimer), nullptr);
  for (int i = 0; i < 20; ++i) h_->PumpFrame();
  EXPECT_EQ(sink_.ids.size(), 1u);
  window_.SetTimer(online::kMatchPhaseTimer, 50);
  window_.KillTimer(online::kMatchPhaseTimer);
  for (int i = 0; i < 10; ++i) h_->PumpFrame();
  EXPECT_EQ(sink_.ids.size(), 1u) << "a killed timer never fires";
}

// The wait ends with the result given to it, or when the notice's OK is
// clicked; the answer outlives the window.
TEST_F(MatchingWindow, WaitEndsByResultOrByTheNotice) {
  window_.Open();
  window_.ShowMatchMessage(online::kMsgMatching);
  h_->At(h_->frames() + 3, [this] { window_.EndModalLoop(7); });
  EXPECT_EQ(window_.RunModalLoop(), 7);
  EXPECT_FALSE(window_.NoticeAnswered());
  EXPECT_EQ(window_.PollCancel(), 0);

  ASSERT_NE(window_.m_p_notice->m_p_ok, nullptr);
  // A click beside the notice answers nothing (the notice follows it).
  h_->At(h_->frames() + 3, [this] { h_->script().Click(20, 20); });
  h_->At(h_->frames() + 6, [this] { EXPECT_FALSE(window_.NoticeAnswered()); });
  h_->At(h_->frames() + 8, [this] {
    const IntPoint at = window_.m_p_notice->m_p_ok->GetAbsolutePos();
    h_->script().Click(at.x + 38, at.y + 28);
  });
  h_->QuitAt(h_->frames() + 200);
  EXPECT_EQ(window_.RunModalLoop(), 1);
  EXPECT_TRUE(window_.NoticeAnswered());
  EXPECT_EQ(window_.PollCancel(), 1);
  window_.Close();
  EXPECT_EQ(window_.GetNoticeResult(), 1);
  EXPECT_TRUE(window_.NoticeAnswered());
}

// A closing message closes the window first: it shows over the screen
// below, with the input back where it was.
TEST_F(MatchingWindow, ClosingMessagesCloseTheWindowFirst) {
  CView* const head = h_->display()->m_p_modal_root;
  window_.Open();
  window_.ShowMatchMessage(online::kMsgMatching);
  window_.ShowMessageAndWait(online::kMsgMatched, false, 2000);
  EXPECT_FALSE(window_.IsOpen());
  EXPECT_EQ(g_p_connect_anime, nullptr);
  EXPECT_EQ(h_->display()->m_p_modal_root, head);
  EXPECT_EQ(DoubleCallsStartingWith({"ShowMessageAndWait"}),
            (std::vector<std::string>{Waited(online::kMsgMatched, 0, 2000)}));
}

// Without the program's matching parts the matching fails: the window is
// gone before sound 17 and 6117, and the screen is as before.
TEST_F(MatchingWindow, FailureMessageComesAfterTheWindow) {
  const online::MatchParts saved = online::GetDefaultMatchParts();
  online::SetDefaultMatchParts({});
  CView* const head = h_->display()->m_p_modal_root;
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int side = -1;
  COnlineBtlMatchingUI window;
  MatchingUIParams params;
  params.allocator = h_->allocator();
  window.Init(params);
  EXPECT_EQ(window.Run(writer, &side, &result), 0);
  online::SetDefaultMatchParts(saved);

  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect", "ShowMessageAndWait"}),
            (std::vector<std::string>{"PlaySoundEffect 17", Waited(online::kMsgMatchFailed, 1, 0)}));
  EXPECT_TRUE(writer.calls.empty());
  EXPECT_EQ(h_->display()->m_p_modal_root, head);
  EXPECT_EQ(g_p_connect_anime, nullptr);
}

// ---------------------------------------------------------------------------
// Whole matchings with the window as host, in the scripted world: the
// service, the match server and the peer answer as each row arranges.

// The window, with the timers the matching set on it in order.
class RecordingWindow : public COnlineBtlMatchingUI {
 public:
  std::vector<std::pair<uint32_t, uint32_t>> timer_log;
  void SetTimer(uint32_t id, uint32_t ms) override {
    timer_log.emplace_back(id, ms);
    COnlineBtlMatchingUI::SetTimer(id, ms);
  }
  std::vector<uint32_t> TimesOf(uint32_t id) const {
    std::vector<uint32_t> out;
    for (const auto& [timer, ms] : timer_log) {
      if (timer == id) out.push_back(ms);
    }
    return out;
  }
};

struct WorldRow {
  const char* name;
  std::function<void(MatchWorld&)> arrange;
  bool give_up_in_phase_3;  // a real click on the notice's OK once phase 3 began
  int matched;
  // What follows the window: "sound N" and "wait ID WAIT MS", in order.
  std::vector<std::string> closing;
  std::function<void(const MatchWorld&, const RecordingWindow&)> check;
};

void PrintTo(const WorldRow& row, std::ostream* os) { *os << row.name; }

class MatchingWindowWorld : public OnlineSceneTest, public ::testing::WithParamInterface<WorldRow> {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    world_ = std::make_unique<MatchWorld>();
    client_ = std::make_unique<ScopedOnlineClient>();
    ASSERT_TRUE(world_->Start());
    saved_parts_ = online::GetDefaultMatchParts();
    online::SetDefaultMatchParts(world_->parts());
  }
  void TearDown() override {
    online::SetDefaultMatchParts(saved_parts_);
    if (world_ != nullptr) {
      EXPECT_TRUE(world_->failures().empty());
    }
    client_.reset();
    world_.reset();
    OnlineSceneTest::TearDown();
  }
  // The doubles' lines for a row's closing steps.
  static std::vector<std::string> Expected(const std::vector<std::string>& closing) {
    std::vector<std::string> out;
    for (const std::string& step : closing) {
      std::istringstream in(step);
      std::string kind;
      int a = 0, b = 0, c = 0;
      in >> kind >> a >> b >> c;
      out.push_back(kind == "sound" ? "PlaySoundEffect " + std::to_string(a)
                                    : std::string("ShowMessageAndWait ") + GetMessageTextOfId(a) + " " +
                                          std::to_string(b) + " " + std::to_string(c));
    }
    return out;
  }

  std::unique_ptr<MatchWorld> world_;
  std::unique_ptr<ScopedOnlineClient> client_;
  online::MatchParts saved_parts_;
};

TEST_P(MatchingWindowWorld, Run) {
  const WorldRow& row = GetParam();
  if (row.arrange) row.arrange(*world_);
  CView* const head = h_->display()->m_p_modal_root;
  RecordingWindow window;
  MatchingUIParams params;
  params.allocator = h_->allocator();
  window.Init(params);
  // While the window is open: the animation runs, the notice takes the
  // input, the picture covers the screen.
  bool seen_open = false;
  bool clicked = false;
  h_->EveryFrame([&] {
    if (!window.IsOpen()) return;
    if (!seen_open) {
      seen_open = true;
      EXPECT_NE(g_p_connect_anime, nullptr);
      EXPECT_EQ(h_->display()->m_p_modal_root, window.m_p_notice);
      ASSERT_NE(window.m_p_background, nullptr);
      EXPECT_EQ(window.m_p_background->m_width, 1920);
      EXPECT_EQ(window.m_p_background->m_height, 1080);
    }
    if (row.give_up_in_phase_3 && !clicked && world_->Logged("SetPunchingPhase 3\n") && window.m_p_notice != nullptr &&
        window.m_p_notice->m_p_ok != nullptr) {
      clicked = true;
      const IntPoint at = window.m_p_notice->m_p_ok->GetAbsolutePos();
      h_->script().Click(at.x + 38, at.y + 28);
    }
  });
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int side = -1;
  EXPECT_EQ(window.Run(writer, &side, &result), row.matched);

  EXPECT_TRUE(seen_open);
  EXPECT_EQ(clicked, row.give_up_in_phase_3);
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect 17", "ShowMessageAndWait"}), Expected(row.closing));
  // After the run the screen is as before: the input's head, no
  // animation, no message window, no timer of the window left.
  EXPECT_EQ(h_->display()->m_p_modal_root, head);
  EXPECT_EQ(g_p_connect_anime, nullptr);
  EXPECT_FALSE(g_mesWin.IsShownOpen());
  for (uint32_t id : {online::kMatchRetryTimer, online::kMatchPhaseTimer, online::kMatchCheckTimer}) {
    EXPECT_EQ(h_->display()->FindTimer(&window, static_cast<int32_t>(id)), nullptr) << id;
  }
  if (row.matched == 1) {
    // The setup as the shared fill writes it from the match result.
    RecordingSetupWriter fill;
    battle::BtlResult again{};
    int fill_side = -1;
    ASSERT_EQ(online::FillOnlineBattleSetup(&fill_side, &fill, &again), 1);
    EXPECT_EQ(writer.calls, fill.calls);
    EXPECT_EQ(side, fill_side);
    EXPECT_EQ(writer.calls.back(), "map 46");
  } else {
    EXPECT_TRUE(writer.calls.empty());
  }
  if (row.check) row.check(*world_, window);
}

const WorldRow kWorldRows[] = {
    {"FirstMakeMatchNamesTheOpponent",
     nullptr,
     false,
     1,
     {"wait 6126 0 2000"},
     [](const MatchWorld& w, const RecordingWindow& window) {
       EXPECT_TRUE(window.TimesOf(online::kMatchRetryTimer).empty());
       EXPECT_EQ(w.Count("makeUserMatch"), 1);
       EXPECT_EQ(w.Count("makeUserMatchConfirm"), 0);
       EXPECT_EQ(w.Count("UploadConnectInfo"), 1);
     }},
    {"OpponentAfterTwoConfirmations",
     [](MatchWorld& w) {
       w.knobs.make_opponent = 0;
       w.knobs.confirms_until_opponent = 2;
     },
     false,
     1,
     {"wait 6126 0 2000"},
     [](const MatchWorld& w, const RecordingWindow& window) {
       // Tuning 389 first, then half of it.
       EXPECT_EQ(window.TimesOf(online::kMatchRetryTimer), (std::vector<uint32_t>{2000, 1000, 1000}));
       EXPECT_EQ(w.Count("makeUserMatchConfirm"), 3);
     }},
    {"NoticeAnsweredInPhase3",
     [](MatchWorld& w) { w.knobs.peer_echoes = false; },
     true,
     0,
     {"wait 6278 1 0"},
     [](const MatchWorld& w, const RecordingWindow&) {
       EXPECT_EQ(w.Count("UploadConnectInfo"), 0) << "the player who gave up reports nothing";
       EXPECT_EQ(w.Count("cancelUserMatch"), 1);
     }},
    {"PhaseTimeOut",
     [](MatchWorld& w) { w.knobs.peer_echoes = false; },
     false,
     0,
     {"sound 17", "wait 6117 1 0"},
     [](const MatchWorld& w, const RecordingWindow& window) {
       EXPECT_EQ(window.TimesOf(online::kMatchPhaseTimer).back(), 3000u);
       EXPECT_TRUE(w.Logged("SetPunchingPhase 3\n"));
       EXPECT_FALSE(w.Logged("SetPunchingPhase 4\n"));
       EXPECT_EQ(w.Count("getIsExistUserMatch"), 0);
       EXPECT_EQ(w.Count("UploadConnectInfo"), 1);
     }},
    {"MatchGoneEndsTheAttempt",
     [](MatchWorld& w) {
       w.knobs.peer_echoes = false;
       w.knobs.exists = 0;
       MatchWorld::SetTuning(393, 60000);
     },
     false,
     0,
     {"sound 17", "wait 6117 1 0"},
     [](const MatchWorld& w, const RecordingWindow&) {
       EXPECT_EQ(w.Count("getIsExistUserMatch"), 1);
       EXPECT_EQ(w.Count("cancelUserMatch"), 1);
       EXPECT_FALSE(w.Logged("SetPunchingPhase 4\n"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, MatchingWindowWorld, ::testing::ValuesIn(kWorldRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex::test
