// The modal loop over the UI harness's frame pump: results, cancels,
// nesting, quit, the discard bit and the wait for released buttons.
#include "ui/widgets/modal_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "platform/display_backend.h"
#include "platform/input/key_state.h"
#include "platform/testing/fake_display.h"
#include "platform/window_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/ui_harness.h"

namespace orvex::test {
namespace {

// Resets the modal globals on both sides of a test, so a result, cancel or stack level left by one
// body cannot reach the next. GoogleTest still runs TearDown after a fatal failure in SetUp, which
// is why TearDown does not touch h_.
class ModalLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModalState();
    std::string error;
    h_ = UiHarness::Shared(&error);
    ASSERT_NE(h_, nullptr) << error;
  }
  void TearDown() override { InitModalState(); }

  UiHarness* h_ = nullptr;
};

struct LoopRow {
  const char* name;
  // Runs before the loop is entered, so a row can plant values in the globals as well as queue
  // callbacks for numbered frames.
  std::function<void(UiHarness&)> arrange;
  int result;
  int frames;  // pumped frames when the outer loop returns
};

const LoopRow kLoopRows[] = {
    {"ResultInFirstFrame", [](UiHarness& h) { h.At(1, [] { g_modalResult = 5; }); }, 5, 1},
    {"CancelAlone", [](UiHarness& h) { h.At(1, [] { g_modalCancel = 1; }); }, -1, 1},
    {"CancelAndResultInOneFrame",
     [](UiHarness& h) {
       // Both globals are set within one frame and the stored result wins: the row expects 2, not
       // the -1 of a bare cancel.
       h.At(1, [] {
         g_modalCancel = 1;
         g_modalResult = 2;
       });
     },
     2, 1},
    {"MinusOneKeepsRunning",
     [](UiHarness& h) {
       // -1 is the "no result yet" value, so storing it in frame 1 ends nothing. The 4 stored in
       // frame 3 does, hence 3 pumped frames.
       h.At(1, [] { g_modalResult = -1; });
       h.At(3, [] { g_modalResult = 4; });
     },
     4, 3},
    {"ResultStoredBeforeTheCallIsIgnored",
     [](UiHarness& h) {
       // If the loop did not start from a clean result, this 7 would end it early. The row expects
       // 8 after two frames, and the 7 back in the global afterwards.
       g_modalResult = 7;
       h.At(2, [] { g_modalResult = 8; });
     },
     8, 2},
};

// Every row on a fresh harness, so frame numbers start at 1.
class ModalLoopRow : public ::testing::TestWithParam<LoopRow> {};

TEST_P(ModalLoopRow, EndsAsTheResultProtocolSays) {
  InitModalState();
  std::string error;
  UiHarness* shared = UiHarness::Shared(&error);
  ASSERT_NE(shared, nullptr) << error;
  UiHarness& harness = *shared;
  GetParam().arrange(harness);
  // Read after arrange, because a row may have changed the global: in the last row the value to
  // come back is 7, not the one InitModalState left.
  const int saved_result = g_modalResult;
  EXPECT_EQ(RunModalLoop(0), GetParam().result);
  EXPECT_EQ(harness.frames(), GetParam().frames);
  EXPECT_EQ(ModalStateDepth(), 0);
  EXPECT_EQ(g_modalResult, saved_result) << "the values before the loop come back";
  EXPECT_EQ(g_modalCancel, 0);
  // This fixture has no TearDown of its own, so the body clears the state itself; the last row
  // would otherwise leave its 7 behind.
  InitModalState();
}

// The row name becomes part of the test name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ModalLoop, ModalLoopRow, ::testing::ValuesIn(kLoopRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalLoop, InnerLoopResultLeavesTheOuterRunning) {
  int inner = 0;
  // The starting values differ from the expected -1 and 0, so a callback that never ran fails the
  // test.
  int seen_result = 0, seen_cancel = 1;
  // The frame count runs on through nested loops. Frame 1 belongs to the outer loop, frame 2 to
  // the inner one, which ends with 3, and frames 3 and 4 to the outer again.
  h_->At(1, [&] {
    h_->At(2, [] { g_modalResult = 3; });
    inner = RunModalLoop(0);
    seen_result = g_modalResult;
    seen_cancel = g_modalCancel;
  });
  h_->At(4, [] { g_modalResult = 9; });
  EXPECT_EQ(RunModalLoop(0), 9);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(seen_result, -1);
  EXPECT_EQ(seen_cancel, 0);
  EXPECT_EQ(h_->frames(), 4) << "the outer loop went on pumping after the inner one";
}

TEST_F(ModalLoop, DiscardBitIsSetOnEntryAndOnExit) {
  COrvexDisplayManager* manager = h_->display();
  // Cleared beforehand, so a bit seen in frame 1 must have been set after this point.
  manager->m_input_flags &= ~kInputFlagDiscard;
  bool set_in_first_frame = false;
  h_->At(1, [&] {
    set_in_first_frame = (manager->m_input_flags & kInputFlagDiscard) != 0;
    g_modalResult = 1;
  });
  EXPECT_EQ(RunModalLoop(0), 1);
  EXPECT_TRUE(set_in_first_frame);
  EXPECT_NE(manager->m_input_flags & kInputFlagDiscard, 0u);
}

TEST_F(ModalLoop, QuitReturnsAtOnceWithoutTheBitOrTheMouseWait) {
  COrvexDisplayManager* manager = h_->display();
  h_->QuitAt(2);
  // A held button would keep the mouse wait spinning for ever.
  h_->fake_display().SetMouse(10, 10, platform::ButtonBit(platform::kButtonLeft));
  // This value must neither end the loop nor be lost when the quit pops the level.
  g_modalResult = 42;
  EXPECT_EQ(RunModalLoop(1), -1);
  EXPECT_EQ(h_->frames(), 2);
  EXPECT_EQ(ModalStateDepth(), 0) << "the level is popped";
  EXPECT_EQ(g_modalResult, 42) << "the values before the loop come back";
  EXPECT_EQ(manager->m_input_flags & kInputFlagDiscard, 0u) << "the last frame cleared it and nothing set it again";
  // The harness is shared, so the button is let go before another test uses the same display.
  h_->fake_display().SetMouse(10, 10, 0);
}

// A quit inside nested loops: each loop returns -1 as it unwinds and pops
// its own level, so nothing is left on the stack for the next run.
TEST_F(ModalLoop, AQuitInsideNestedLoopsUnwindsEveryLevel) {
  std::vector<int> inner_results;
  // A std::function, because the lambda has to call itself by name. Levels 0 to 2 open the next
  // one from frames 1 to 3, and level 3 waits until the quit in frame 4.
  std::function<int(int)> run = [&](int level) -> int {
    if (level < 3) {
      h_->At(h_->frames() + 1, [&, level] {
        inner_results.push_back(run(level + 1));
        EXPECT_EQ(ModalStateDepth(), level + 1) << "the inner level popped its own";
        h_->QuitAt(h_->frames() + 1);  // the program's pump keeps answering quit
      });
    }
    return RunModalLoop(0);
  };
  h_->QuitAt(4);
  EXPECT_EQ(run(0), -1);
  EXPECT_EQ(inner_results, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(ModalStateDepth(), 0);
  EXPECT_EQ(g_modalCancel, 0);
}

TEST_F(ModalLoop, WithoutAFramePumpReturnsAtOnceAndLogsOnce) {
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  h_->InstallFramePump(false);
  EXPECT_EQ(RunModalLoop(1), -1);
  EXPECT_EQ(RunModalLoop(0), -1);
  // The tap writes into the local log, so it is taken out before that vector goes away.
  SetErrLogTapForTesting({});
  EXPECT_EQ(h_->frames(), 0);
  EXPECT_EQ(ModalStateDepth(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"modal loop without a frame pump\n"});
}

TEST_F(ModalLoop, WithoutDisplayManagerTheDiscardStepsAreSkipped) {
  COrvexDisplayManager* manager = h_->display();
  manager->m_input_flags &= ~kInputFlagDiscard;
  g_p_display_manager = nullptr;
  h_->At(1, [] { g_modalResult = 6; });
  EXPECT_EQ(RunModalLoop(0), 6);
  // Put back before the checks, as later tests use the same global. The bit cleared above must
  // still be clear, since the loop had no manager to set it on.
  g_p_display_manager = manager;
  EXPECT_EQ(manager->m_input_flags & kInputFlagDiscard, 0u);
}

// Levels 1, 10, 11 and 12 deep: each level ends with its own result, and
// after the outermost the globals hold what they held before it.
TEST_F(ModalLoop, DeepNestingRestoresEveryLevel) {
  for (int depth : {1, 10, 11, 12}) {
    SCOPED_TRACE(depth);
    std::vector<int> results(static_cast<size_t>(depth), 0);
    // Each level's first frame opens the next level, then stores 100 + k.
    std::function<int(int)> run = [&](int level) -> int {
      // Frames are counted from the current number because the harness is not reset between
      // depths. At depth 10 the tenth new frame stores 109 for level 9; the callbacks of levels 8
      // to 0 then finish in turn and store 108 down to 100, with no further frame.
      h_->At(h_->frames() + 1, [&, level] {
        if (level + 1 < depth) results[static_cast<size_t>(level + 1)] = run(level + 1);
        g_modalResult = 100 + level;
      });
      return RunModalLoop(0);
    };
    g_modalResult = 42;
    g_modalCancel = 0;
    results[0] = run(0);
    for (int k = 0; k < depth; ++k) EXPECT_EQ(results[static_cast<size_t>(k)], 100 + k) << "level " << k;
    EXPECT_EQ(g_modalResult, 42);
    EXPECT_EQ(g_modalCancel, 0);
    EXPECT_EQ(ModalStateDepth(), 0);
  }
}

// The wait for released buttons polls without pumping: a clock that
// releases the buttons after some polls shows how many it took.
class ReleasingClock : public FakeClock {
 public:
  ReleasingClock(platform::FakeDisplay* display, int polls) : display_(display), polls_(polls) {}
  void SleepMs(uint32_t ms) override {
    FakeClock::SleepMs(ms);
    // The comparison holds once: with polls at 3, two sleeps leave the button held and the third
    // releases it, so a wait that looks again after sleeping stops at 3.
    if (++slept_ == polls_) display_->SetMouse(10, 10, 0);
  }
  int slept() const { return slept_; }

 private:
  platform::FakeDisplay* display_;
  int polls_;
  int slept_ = 0;
};

TEST_F(ModalLoop, MouseWaitReturnsAfterTheReleaseOrAtOnceWhenInactive) {
  struct Row {
    const char* name;
    int button;
    int app_active;
    int polls;
  };
  const Row rows[] = {
      {"LeftHeld", platform::kButtonLeft, 1, 3},
      {"RightHeld", platform::kButtonRight, 1, 3},
      {"Inactive", platform::kButtonLeft, 0, 0},
  };
  platform::FakeDisplay& display = h_->fake_display();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::KeyState::Reset();
    ReleasingClock clock(&display, 3);
    g_app_active = row.app_active;
    display.SetMouse(10, 10, platform::ButtonBit(row.button));
    WaitMouseButtonsUp();
    EXPECT_EQ(clock.slept(), row.polls);
    // In the Inactive row the wait returns without sleeping, so the clock never releases the
    // button and it has to be done here.
    display.SetMouse(10, 10, 0);
  }
}

}  // namespace
}  // namespace orvex::test
