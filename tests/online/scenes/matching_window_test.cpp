// The matching window as the matching's host on the UI harness's fake
// clock: what it opens and gives back, its one-shot timers, its modal wait
// ended by a result or by a real click on the notice's OK, and the closing
// messages that come after it.
#include "online/scenes/matching_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/result_record.h"
#include "data/messages/message_request.h"
#include "graphics/display/display_manager.h"
#include "online/match/match_session.h"
#include "tests/online/support/match_test_world.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/support/doubles/doubles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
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

}  // namespace
}  // namespace orvex::test
