// The frame pump's steps, the message pump's early ends and the caption
// drag, over the recording doubles.
#include "app/frame_pump.h"

#include <gtest/gtest.h>

#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "foundation/file_wait.h"
#include "net/hvol.h"
#include "online/client/online_client.h"
#include "online/manager/online_manager.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/win_constants.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/ui/callback_doubles.h"
#include "ui/widgets/modal_loop.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/net_heap.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "ui/widgets/ui_trace.h"

namespace orvex::test {
namespace {

using namespace platform;

// The online manager's device events, recorded among the doubles' calls
// where the frame's library step delivers them.
int32_t RecordingDeviceEvent(int32_t event, int32_t detail, int32_t zero) {
  RecordDoubleCall("device event " + std::to_string(event));
  return COnlineManager::OnNetDeviceEvent(event, detail, zero);
}

class FramePumpTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetSetting("ScreenMode", 0);
    SetSetting("WindowSizeX", 1280);
    SetSetting("WindowSizeY", 720);
    OpenFrameWindow(false);
    UseDisplayManager(1280, 720);
    // Nothing left from opening the window.
    PlatformMessage m;
    while (PeekMessage(&m)) {}
    // A recording callback in a registry of the test's: its calls show
    // where the frame pump and the window procedure walk the callbacks.
    registry_.emplace();
    RegisterCallback(registry_->get(), &callback_);
    ResetDoubles();
  }
  void TearDown() override {
    StopOnlineManager();
    SetOnlineManagerHeapForTesting(nullptr);
    registry_.reset();
    ShellTest::TearDown();
  }

  // The real online manager with its device opening: the open event comes
  // with the next library step.
  void StartPeerToPeer() {
    SetOnlineManagerHeapForTesting(&net_heap_);
    ASSERT_EQ(StartOnlineManager(), 1);
    ASSERT_EQ(StartOnlineDevice(), 1);
    hvolDeviceSetEventCallback(hvolGetDefaultContext(), RecordingDeviceEvent);
  }

  static std::string RoutedKey(uintptr_t vk) { return "window OnKeyDown " + std::to_string(vk) + " 0 0 f0"; }
  void PostKey(uintptr_t vk) { ASSERT_TRUE(PostMessage(g_frame_window, WM_KEYDOWN, vk, 0)); }

  NetHeap net_heap_;
  std::optional<ScopedCallbackRegistry> registry_;
  DoubleRecordingCallback callback_;
};

TEST_F(FramePumpTest, StepsRunInOrderWithMessagesBetween) {
  StartPeerToPeer();
  PostKey('A');
  EXPECT_EQ(PumpFrame(), 0);
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"Present", RoutedKey('A'), "Tick", "OnTimer", "OnTick",
                                                     "UpdateSound", "device event 1"}));
  EXPECT_EQ(GET_ONLINE_MANAGER()->GetDeviceState(), 1);
}

// With the UI trace's frame lines asked for, each pass writes one after
// its present, so a driver counting them knows the frames that follow its
// input.
TEST_F(FramePumpTest, EachPassWritesAFrameLineWhenTheTraceAsks) {
  TempTree tree;
  const std::string path = tree.Path("trace.txt");
  ScopedEnv trace("ORVEX_UI_TRACE", path);
  ScopedEnv frames("ORVEX_UI_TRACE_FRAMES", "1");
  ResetUiTraceForTesting();
  PumpFrame();
  PumpFrame();
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) text += buffer;
    std::fclose(f);
  }
  ResetUiTraceForTesting();
  EXPECT_EQ(text, "frame 1\nframe 2\n");
}

TEST_F(FramePumpTest, FileWaitStopsWindowsTimersAndCallbacksButNotSoundOrOnline) {
  StartPeerToPeer();
  g_file_wait_active = 1;
  PumpFrame();
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"Present", "UpdateSound", "device event 1"}));
}

// The service session is ticked during a file wait too: its keep-alive goes
// out when due.
TEST_F(FramePumpTest, FileWaitStillTicksTheServiceSession) {
  FakeClock clock(1000);
  FakeTransportScope transports;
  online::ResetOnlineClientForTesting();
  online::COrvexRPCDocument& doc = online::GetOrvexNet().m_document;
  doc.SetWindow(platform::WindowHandle::kNone);
  ASSERT_EQ(doc.Register(), 1);
  ASSERT_TRUE(FakeTransportScope::Of(doc).Answer(FakeTransport::Registered()));
  clock.Advance(online::CRPCDocumentBase::kKeepAlivePeriodMs);
  g_file_wait_active = 1;
  PumpFrame();
  const auto requests = FakeTransportScope::Of(doc).requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, online::rpc::ExchangeKind::kKeepAlive);
  online::ResetOnlineClientForTesting();
}

// The library runs, but not as the online manager's: its pending device
// event stays pending.
TEST_F(FramePumpTest, PeerToPeerStepOnlyWhileItRuns) {
  const HvolStartupParams core{[](uint32_t alignment, uint32_t size) -> void* {
                                 return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
                               },
                               [](void* p) { std::free(p); }, -1, 0, 0};
  ASSERT_EQ(hvolStartup(&core), 0u);
  const HvolDeviceParams device{RecordingDeviceEvent, 20};
  ASSERT_EQ(hvolDeviceModuleStartup(&device), 0u);
  ASSERT_EQ(hvolDeviceOpen(hvolGetDefaultContext(), 0), 0u);
  ASSERT_FALSE(GET_ONLINE_MANAGER()->IsRunning());
  PumpFrame();
  EXPECT_TRUE(DoubleCallsStartingWith({"device event"}).empty());
  hvolUpdate();
  EXPECT_EQ(DoubleCallsStartingWith({"device event"}), std::vector<std::string>{"device event 1"});
  EXPECT_EQ(hvolDeviceModuleCleanup(), 0u);
  EXPECT_EQ(hvolCleanup(), 0u);
}

TEST_F(FramePumpTest, NothingRunsBeforeTheDisplayManagerExists) {
  g_p_display_manager = nullptr;
  PostKey('A');
  EXPECT_EQ(PumpFrame(), 0);
  EXPECT_TRUE(DoubleCalls().empty());
  EXPECT_EQ(PostedMessageCount(), 1u) << "the queue is left alone";
}

TEST_F(FramePumpTest, QuitEndsThePassAndKeepsTheDiscardBit) {
  manager_->m_input_flags = kInputFlagDiscard | kInputFlagPenFlicks;
  display_.InjectWindowEvent(BackendEvent::Type::kQuit);
  EXPECT_EQ(PumpFrame(), 1);
  EXPECT_EQ(manager_->m_input_flags, kInputFlagDiscard | kInputFlagPenFlicks);
  EXPECT_EQ(PumpFrame(), 0);
  EXPECT_EQ(manager_->m_input_flags, kInputFlagPenFlicks) << "an emptied queue clears only the discard bit";
}

// Once the program's flow runs, a taken quit ends the run at the next frame
// that completes outside a file wait: also a quit that a wait draining only
// messages took (the display-mode retry's), which returns nowhere.
TEST_F(FramePumpTest, ATakenQuitEndsTheRunAtTheNextFrameOutsideAFileWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* where;
    bool in_message_wait;
  };
  for (const Row& row : {Row{"frame", false}, Row{"message wait", true}}) {
    SCOPED_TRACE(row.where);
    EXPECT_EXIT(
        {
          g_quit_ends_run = 1;
          display_.InjectWindowEvent(BackendEvent::Type::kQuit);
          if (row.in_message_wait) {
            PumpMessages();  // the wait drops what PumpMessages answers
            g_file_wait_active = 1;
            PumpFrame();  // a file wait's frame does not end the run
            g_file_wait_active = 0;
            std::fputs("still running\n", stderr);
          }
          PumpFrame();
          std::fputs("the frame returned\n", stderr);
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), row.in_message_wait ? "^still running\n$" : "^$");
  }
  EXPECT_EQ(g_quit_taken, 0) << "the runs happened in children";
}

// A quit taken while the peer-to-peer library runs (an online battle, a
// matching) shuts the library down before the process ends: its manager
// and the pool its memory goes back to are static objects, and the
// manager's own clean-up at exit freed into the pool already destroyed.
TEST_F(FramePumpTest, ATakenQuitShutsThePeerToPeerLibraryDownBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartPeerToPeer();
        // Runs first at exit, before any static object is destroyed.
        std::atexit([] {
          if (GET_ONLINE_MANAGER()->IsRunning()) {
            std::fputs("still running at exit\n", stderr);
            std::_Exit(4);
          }
        });
        g_quit_ends_run = 1;
        display_.InjectWindowEvent(BackendEvent::Type::kQuit);
        PumpFrame();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "^$");
}

// A modal loop sets the discard bit on entry and exit: clicks already
// queued then reach no view, and the pump's clear lets the next one through.
TEST_F(FramePumpTest, DiscardBitDropsQueuedClicksForOnePass) {
  const std::string press = "window OnLButtonDown 1 10 20 f0";
  manager_->m_input_flags |= kInputFlagDiscard;
  ASSERT_TRUE(PostMessage(g_frame_window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 20)));
  PumpFrame();
  EXPECT_TRUE(DoubleCallsStartingWith({press}).empty());
  EXPECT_EQ(manager_->m_input_flags & kInputFlagDiscard, 0u);
  ASSERT_TRUE(PostMessage(g_frame_window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 20)));
  PumpFrame();
  EXPECT_EQ(DoubleCallsStartingWith({press}).size(), 1u);
}

TEST_F(FramePumpTest, CaptionPressEndsThePassAndLaterMessagesComeNextFrame) {
  display_.SetMouse(400, 300, ButtonBit(kButtonLeft));
  manager_->m_input_flags = kInputFlagDiscard;
  ASSERT_TRUE(PostMessage(g_frame_window, WM_NCLBUTTONDOWN, HTCAPTION, MakePointParam(400, 300)));
  PostKey('B');
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(g_caption_drag_active, 1);
  EXPECT_TRUE(display_.mouse_captured());
  EXPECT_TRUE(DoubleCalls().empty()) << "the key waits for the next pass";
  EXPECT_EQ(manager_->m_input_flags, 0u) << "an early end counts as an emptied queue";
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(DoubleCalls(), std::vector<std::string>{RoutedKey('B')});
}

TEST_F(FramePumpTest, RightAndMiddleClicksOnTheFrameOpenNoMenu) {
  struct Case {
    uint32_t message;
    uintptr_t hit;
    bool dropped;
  } cases[] = {
      {WM_NCRBUTTONDOWN, HTCAPTION, true}, {WM_NCRBUTTONDOWN, HTSYSMENU, true}, {WM_NCRBUTTONDOWN, HTMINBUTTON, true},
      {WM_NCMBUTTONDOWN, HTCAPTION, true}, {WM_NCRBUTTONDOWN, 1, false},
  };
  for (const Case& c : cases) {
    ResetDoubles();
    ASSERT_TRUE(PostMessage(g_frame_window, c.message, c.hit, 0));
    PostKey('C');
    PumpMessages();
    EXPECT_EQ(DoubleCalls().empty(), c.dropped) << c.message << " " << c.hit;
    EXPECT_EQ(g_caption_drag_active, 0);
    PumpMessages();
  }
}

TEST_F(FramePumpTest, CaptionDragFollowsTheCursorAndEndsOnButtonUp) {
  Rect before{};
  ASSERT_TRUE(GetWindowRect(g_frame_window, &before));
  display_.SetMouse(400, 100, ButtonBit(kButtonLeft));
  ASSERT_TRUE(PostMessage(g_frame_window, WM_NCLBUTTONDOWN, HTCAPTION, MakePointParam(400, 100)));
  PumpMessages();
  ASSERT_EQ(g_caption_drag_active, 1);

  display_.SetMouse(430, 80, ButtonBit(kButtonLeft));
  PumpMessages();
  Rect moved{};
  GetWindowRect(g_frame_window, &moved);
  EXPECT_EQ(moved.left, before.left + 30);
  EXPECT_EQ(moved.top, before.top - 20);
  EXPECT_EQ(moved.Width(), before.Width());
  EXPECT_EQ(g_caption_drag_active, 1);
  ASSERT_EQ(DoubleCallsStartingWith({"window OnMouseMove"}).size(), 1u)
      << "the moved cursor is reported as a mouse move";

  display_.SetMouse(430, 80, 0);
  PumpMessages();
  EXPECT_EQ(g_caption_drag_active, 0);
  EXPECT_FALSE(display_.mouse_captured());
  Rect after{};
  GetWindowRect(g_frame_window, &after);
  EXPECT_EQ(after, moved);
}

TEST_F(FramePumpTest, LegacyWheelSetUpWithoutADriver) {
  uint32_t roll = 0, support = 0, lines_message = 0;
  int answer = -1, lines = 0;
  EXPECT_EQ(RegisterLegacyWheelMessages(&roll, &support, &lines_message, &answer, &lines), WindowHandle::kNone);
  EXPECT_GE(roll, kFirstRegisteredMessage);
  EXPECT_NE(support, roll);
  EXPECT_NE(lines_message, support);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(lines, 3);
}

}  // namespace
}  // namespace orvex::test

namespace orvex::test {
namespace {

// Posts a click in its first tick and ends the loop in its second.
class ClickThenEnd final : public CCallbackBase {
 public:
  void OnTick() override {
    ++ticks;
    if (ticks == 1) PostMessage(g_frame_window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(40, 30));
    if (ticks == 2) g_modalResult = 1;
  }
  int ticks = 0;
};

// Through the real frame pump and router: a click queued when the loop
// starts reaches no view; one posted after the first full pass does.
TEST_F(FramePumpTest, ModalLoopDropsTheClickQueuedAtItsStart) {
  SetFramePumpHook(PumpFrame);
  ClickThenEnd clicker;
  RegisterCallback(registry_->get(), &clicker);
  ASSERT_TRUE(PostMessage(g_frame_window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 20)));
  ResetDoubles();
  EXPECT_EQ(RunModalLoop(0), 1);
  const std::vector<std::string> clicks = DoubleCallsStartingWith({"window OnLButtonDown"});
  EXPECT_EQ(clicks, std::vector<std::string>{"window OnLButtonDown 1 40 30 f0"});
  UnregisterCallback(&clicker, registry_->get());
}

}  // namespace
}  // namespace orvex::test
