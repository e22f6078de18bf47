// The frame window's procedures, one row per message handling, over the
// recording doubles.
#include "app/window_procs.h"

#include <gtest/gtest.h>

#include <optional>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_pump.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "online/client/online_client.h"
#include "online/document/online_alloc.h"
#include "online/manager/online_manager.h"
#include "online/settings/profile_store.h"
#include "platform/cursors.h"
#include "platform/memory.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/system_parameters.h"
#include "platform/window_state.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/ui/callback_doubles.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/net_heap.h"
#include "tests/online/support/scripted_online_ui.h"
#include "tests/support/scoped_env.h"

namespace orvex::test {
namespace {

using namespace platform;

const std::string kQuitQuestion = U8(u8"ヴェンダリコスQX 対戦版 を終了しますか？");
// The size text and the depth text are kept apart so that the two refused WM_QUERYOPEN rows show
// which check refused, not just that one did.
const std::string kDisplayText =
    U8(u8"現在の画面設定では『ヴェンダリコスQX 対戦版』を表示できません。\n画面設定を変更してください。");
const std::string kDepthText = U8(u8"ゲーム開始時のカラーモードに設定されるまで\n元のサイズに戻せません。");

// Opens a frame window over a 1280 x 720 display manager and recording doubles. Tests change one
// piece of global state, send a message, and compare the answer, the recorded calls and the
// message boxes.
class WindowProcTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The settings are written before OpenFrameWindow, so the window opens with these values and
    // not with ones left in the store.
    SetSetting("ScreenMode", 0);
    SetSetting("WindowSizeX", 1280);
    SetSetting("WindowSizeY", 720);
    OpenFrameWindow(false);
    UseDisplayManager(1280, 720);
    // A recording callback in a registry of the test's: its calls show
    // where the frame pump and the window procedure walk the callbacks.
    registry_.emplace();
    RegisterCallback(registry_->get(), &callback_);
    ResetDoubles();
  }
  void TearDown() override {
    // The manager is stopped while its test heap is still installed; only then is the heap
    // withdrawn. The stop runs after every test, including those that never started the manager.
    StopOnlineManager();
    SetOnlineManagerHeapForTesting(nullptr);
    // Ends the registry while callback_ still exists. Left to member destruction, callback_ would
    // go first, as it is declared later, and the registry would hold a dead callback.
    registry_.reset();
    ShellTest::TearDown();
  }

  // Runs the window procedure at once and returns its answer. Whatever the procedure posts stays
  // in the queue until DrainPosted or a PeekMessage loop takes it.
  intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return SendMessage(g_frame_window, message, wParam, lParam);
  }

 public:
  // What the rows reach.
  std::vector<MessageBoxCall>& boxes() { return boxes_; }
  // The rows' lambdas are not members of the fixture, so they reach its protected state through
  // these public functions.
  void set_answer(MessageBoxAnswer answer) { answer_ = answer; }
  // 1920 x 1080 is the full monitor size that the full-screen position test expects, and the rows
  // using it count it as too large for a window.
  void UseLargerDisplayManager() { UseDisplayManager(1920, 1080); }
  // Passes false for the last argument, which the paint row relies on to have a display manager
  // without a device context.
  void UseBareDisplayManager() { UseDisplayManager(1280, 720, false); }
  // Takes and dispatches what was posted, as the message pump would.
  void DrainPosted() {
    // Runs until the queue is empty, so messages posted by a dispatched handler are handled in the
    // same call.
    PlatformMessage m;
    while (PeekMessage(&m)) DispatchMessage(m);
  }
  // Optional so that SetUp can build it after the base fixture is ready and TearDown can end it
  // before the base is taken down.
  std::optional<ScopedCallbackRegistry> registry_;
  DoubleRecordingCallback callback_;
};

// One case: `setup` prepares the state, the message is sent, and its result must equal `answer`.
// The recorded calls must match `calls` exactly and in order, so an empty list asserts that
// nothing was called.
struct Row {
  const char* name;
  std::function<void(WindowProcTest&)> setup;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  intptr_t answer;
  std::vector<std::string> calls;
  std::function<void(WindowProcTest&)> check;  // may be empty
};

// What the window open on the display manager records for a routed message.
std::string Routed(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Only these four messages have a name here; a row routing another one needs its operation
  // added, or it expects "?".
  const char* op = message == WM_KEYDOWN       ? "OnKeyDown"
                   : message == WM_CHAR        ? "OnChar"
                   : message == WM_LBUTTONDOWN ? "OnLButtonDown"
                   : message == WM_MOUSEWHEEL  ? "OnMouseWheel"
                                               : "?";
  // The range stops before WM_MOUSEWHEEL, so a wheel message is expected with position 0 0
  // whatever its lParam holds.
  const bool mouse = message >= WM_MOUSEMOVE && message < WM_MOUSEWHEEL;
  // The low word is x and the high word y: for (10, 20) lParam is 0x0014000A, giving 10 and 20.
  // The int16_t cast keeps the sign, so 0xFFFF reads as -1 and not 65535.
  const int x = mouse ? static_cast<int16_t>(lParam & 0xFFFF) : 0;
  const int y = mouse ? static_cast<int16_t>((lParam >> 16) & 0xFFFF) : 0;
  return std::string("window ") + op + " " + std::to_string(wParam) + " " + std::to_string(x) + " " +
         std::to_string(y) + " f0";
}

// Globals because the close handler is a plain function pointer and can carry no state. The row
// test resets both before each row.
int g_handler_calls = 0;
bool g_handler_saw_cleared = false;
void RecordingCloseHandler() {
  ++g_handler_calls;
  g_handler_saw_cleared = g_close_handler == nullptr;
}

// For rows that need no preparation: `setup` is called without a check for emptiness, unlike
// `check`, so nullptr would throw there.
const auto kNothing = [](WindowProcTest&) {};
// The real online manager started (it opens no socket); the fixture stops it.
const auto kPeerToPeerRuns = [](WindowProcTest&) {
  // Static because the manager goes on using the heap after this lambda returns, until the
  // fixture's TearDown stops it.
  static NetHeap heap;
  SetOnlineManagerHeapForTesting(&heap);
  ASSERT_EQ(StartOnlineManager(), 1);
  ASSERT_TRUE(GET_ONLINE_MANAGER()->IsRunning());
};
// The window no longer fits the desktop in windowed mode.
const auto kWindowTooLarge = [](WindowProcTest& t) { t.UseLargerDisplayManager(); };

std::vector<std::string> BoxTexts(WindowProcTest& t) {
  std::vector<std::string> texts;
  for (const auto& b : t.boxes()) texts.push_back(b.text);
  return texts;
}

// Built at static initialization, in order of declaration, so the strings and set-up lambdas it
// uses must stay above it. Each name becomes part of a test name and must be unique, with letters,
// digits or underscores only.
const Row kRows[] = {
    {"CloseRefusedDuringPeerToPeer",
     kPeerToPeerRuns,
     WM_SYSCOMMAND,
     SC_CLOSE,
     0,
     0,
     {},
     [](WindowProcTest& t) { EXPECT_TRUE(t.boxes().empty()); }},
    {"CloseAnsweredNoKeepsRunning",
     [](WindowProcTest& t) { t.set_answer(MessageBoxAnswer::No); },
     WM_SYSCOMMAND,
     SC_CLOSE,
     0,
     0,
     {"OnSuspend", "OnResume"},
     [](WindowProcTest& t) {
       // Asserted, not expected, because the next line indexes the first box.
       ASSERT_EQ(t.boxes().size(), 1u);
       const MessageBoxCall& box = t.boxes()[0];
       EXPECT_EQ(box.text, kQuitQuestion);
       EXPECT_EQ(box.caption, U8(u8"ヴェンダリコスQX 対戦版"));
       EXPECT_EQ(box.kind, MessageBoxKind::YesNo);
       EXPECT_EQ(box.owner, g_frame_window);
       // ShowCursor returns the counter after raising it, so 1 means it stood at 0: whatever the
       // question did to the cursor was undone.
       EXPECT_EQ(ShowCursor(true), 1) << "the cursor counter is back where it was";
     }},
    {"ScreenSaverRefused", kNothing, WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0, {}, nullptr},
    {"KeyMenuRefusedDuringPeerToPeer", kPeerToPeerRuns, WM_SYSCOMMAND, SC_KEYMENU, 0, 0, {}, nullptr},
    {"OtherCommandOnlyDefault", kNothing, WM_COMMAND, 149, 0, 0, {}, nullptr},
    {"QueryOpenRefusedForSize",
     kWindowTooLarge,
     WM_QUERYOPEN,
     0,
     0,
     0,
     {},
     [](WindowProcTest& t) {
       // The refusal is answered at once and the box comes later, from a posted message; it
       // appears only after the queue is drained.
       EXPECT_EQ(PostedMessageCount(), 1u);
       t.DrainPosted();
       EXPECT_EQ(BoxTexts(t), std::vector<std::string>{kDisplayText});
     }},
    {"QueryOpenRefusedForDepth",
     [](WindowProcTest&) { g_desktop_bits_per_pixel = 16; },
     WM_QUERYOPEN,
     0,
     0,
     0,
     {},
     [](WindowProcTest& t) {
       // The size still suits here and only the colour depth was changed, so the box must carry
       // the depth text.
       EXPECT_EQ(PostedMessageCount(), 1u);
       t.DrainPosted();
       EXPECT_EQ(BoxTexts(t), std::vector<std::string>{kDepthText});
     }},
    {"QueryOpenAllowed",
     kNothing,
     WM_QUERYOPEN,
     0,
     0,
     1,
     {},
     [](WindowProcTest&) { EXPECT_EQ(PostedMessageCount(), 0u); }},
    {"ActivateAppRefusedWhileTheDisplayDoesNotSuit",
     kWindowTooLarge,
     WM_ACTIVATEAPP,
     1,
     0,
     0,
     {},
     [](WindowProcTest&) { EXPECT_EQ(g_app_active, 0); }},
    {"ActivateAppTaken", kNothing, WM_ACTIVATEAPP, 1, 0, 0, {}, [](WindowProcTest&) { EXPECT_EQ(g_app_active, 1); }},
    {"KeyRouted", kNothing, WM_KEYDOWN, 0x41, 0x1E0001, 0, {Routed(WM_KEYDOWN, 0x41, 0x1E0001)}, nullptr},
    // The input method manager is never active: characters reach only the
    // router, even with the text input on.
    {"CharRouted", kNothing, WM_CHAR, 0x82, 1, 0, {Routed(WM_CHAR, 0x82, 1)}, nullptr},
    {"ButtonRouted",
     kNothing,
     WM_LBUTTONDOWN,
     MK_LBUTTON,
     MakePointParam(10, 20),
     0,
     {Routed(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 20))},
     nullptr},
    {"InputDroppedDuringFileWait",
     [](WindowProcTest&) { g_file_wait_active = 1; },
     WM_LBUTTONDOWN,
     MK_LBUTTON,
     0,
     0,
     {},
     nullptr},
    {"InputDroppedWithoutDisplayManager",
     [](WindowProcTest&) { g_p_display_manager = nullptr; },
     WM_KEYDOWN,
     0x41,
     0,
     0,
     {},
     nullptr},
    {"MiddleButtonNeverRouted", kNothing, WM_MBUTTONDOWN, MK_MBUTTON, 0, 0, {}, nullptr},
    {"HorizontalWheelNeverRouted", kNothing, WM_MOUSEHWHEEL, 0x00780000, 0, 0, {}, nullptr},
    {"SizeSwitchesSoundOff",
     [](WindowProcTest&) { Doubles().sound_manager = true; },
     WM_SIZE,
     SIZE_MINIMIZED,
     0,
     0,
     {"CSoundManager::SetOutputEnabled 0"},
     nullptr},
    {"SizeSwitchesSoundOn",
     [](WindowProcTest&) { Doubles().sound_manager = true; },
     WM_SIZE,
     SIZE_RESTORED,
     0,
     0,
     {"CSoundManager::SetOutputEnabled 1"},
     nullptr},
    {"NcActivateRefusedDuringMovie", [](WindowProcTest&) { SetMovieActive(1); }, WM_NCACTIVATE, 1, 0, 0, {}, nullptr},
    {"SetCursorReappliesTheCurrentCursor",
     [](WindowProcTest&) { SetBattleCursor(1); },
     WM_SETCURSOR,
     0,
     0,
     0,
     {},
     [](WindowProcTest&) { EXPECT_EQ(CurrentCursorId(), 138); }},
    {"CloseRunsTheHandlerOnce",
     [](WindowProcTest&) { g_close_handler = RecordingCloseHandler; },
     WM_CLOSE,
     0,
     0,
     0,
     {},
     [](WindowProcTest&) {
       EXPECT_EQ(g_handler_calls, 1);
       EXPECT_TRUE(g_handler_saw_cleared) << "the handler is taken away while it runs";
       // The handler is back after it returns, so a later WM_CLOSE runs it again, while one
       // arriving during the handler would find none.
       EXPECT_EQ(g_close_handler, &RecordingCloseHandler);
     }},
    {"PaintPresentsWithADeviceContext", kNothing, WM_PAINT, 0, 0, 0, {"Present"}, nullptr},
    {"PaintWithoutDeviceContextPresentsNothing",
     [](WindowProcTest& t) { t.UseBareDisplayManager(); },
     WM_PAINT,
     0,
     0,
     0,
     {},
     nullptr},
    {"SettingChangeRereadsWheelLines",
     [](WindowProcTest&) { g_wheel_scroll_lines = 9; },
     WM_SETTINGCHANGE,
     SPI_SETWHEELSCROLLLINES,
     0,
     0,
     {},
     [](WindowProcTest&) { EXPECT_EQ(g_wheel_scroll_lines, 3); }},
    {"OtherSettingChangeKeepsWheelLines",
     [](WindowProcTest&) { g_wheel_scroll_lines = 9; },
     WM_SETTINGCHANGE,
     0x2F,
     0,
     0,
     {},
     [](WindowProcTest&) { EXPECT_EQ(g_wheel_scroll_lines, 9); }},
};

class WindowProcRowTest : public WindowProcTest, public ::testing::WithParamInterface<Row> {};

// Runs one row on a freshly set up fixture, so rows cannot affect each other through the window or
// the doubles.
TEST_P(WindowProcRowTest, Handles) {
  const Row& row = GetParam();
  g_handler_calls = 0;
  g_handler_saw_cleared = false;
  row.setup(*this);
  // Cleared after `setup`, which may itself cause recorded calls; only those made by the message
  // are compared.
  DoubleCalls().clear();
  EXPECT_EQ(Send(row.message, row.wParam, row.lParam), row.answer);
  EXPECT_EQ(DoubleCalls(), row.calls);
  if (row.check) row.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowProcRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST_F(WindowProcTest, LegacyWheelMessageComesBackAsAWheelMessage) {
  InitMouseWheelSupport();
  // A zero id would be an ordinary message number, and the send below would prove nothing about
  // the registered one.
  ASSERT_NE(g_wheel_message, 0u);
  EXPECT_EQ(g_wheel_scroll_lines, 3) << "no legacy driver: the system's lines";
  ResetDoubles();
  // The legacy message carries the wheel delta in the low word, WM_MOUSEWHEEL in the high word:
  // 0x0078 (120, one notch) must come back as 0x00780000.
  Send(g_wheel_message, 0x0078, MakePointParam(300, 200));
  EXPECT_EQ(DoubleCalls(), std::vector<std::string>{Routed(WM_MOUSEWHEEL, 0x00780000, MakePointParam(300, 200))});
}

// The procedure edits the WindowPos through lParam before the move takes place. In full screen,
// 50, 60, 800 x 600 is replaced by 0, 0, 1920 x 1080; with g_fullscreen at 0 the same request
// keeps its values.
TEST_F(WindowProcTest, WindowPosChangingKeepsAFullScreenWindowOnItsMonitor) {
  g_app_active = 1;
  g_fullscreen = 1;
  WindowPos pos{g_frame_window, 50, 60, 800, 600, 0};
  Send(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<intptr_t>(&pos));
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(pos.cx, 1920);
  EXPECT_EQ(pos.cy, 1080);

  g_fullscreen = 0;
  WindowPos windowed{g_frame_window, 50, 60, 800, 600, 0};
  Send(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<intptr_t>(&windowed));
  EXPECT_EQ(windowed.x, 50);
  EXPECT_EQ(windowed.cx, 800);
}

// The abrupt ends run in a child process; the log is opened there and its
// texts echoed on stderr, so exactly one "Close" can be checked. The child
// runs the fixture again and ends through _Exit, so its temporary tree is
// never removed: it is made inside this test's tree (TMPDIR), which the
// parent removes.
class WindowProcExitTest : public WindowProcTest {
 protected:
  void SetUp() override {
    WindowProcTest::SetUp();
    tree_.MakeDir("child-tmp");
    // The threadsafe death test style starts the test program anew, and the child inherits this
    // environment, so its own temporary tree lands in child-tmp.
    child_tmp_ = std::make_unique<ScopedEnv>("TMPDIR", tree_.Path("child-tmp"));
  }

  // Called inside the EXPECT_EXIT statement, which runs only in the child, so the parent never
  // opens the log or creates this system.
  void OpenLogEchoedToStderr() {
    static constexpr hvgl::SystemParams kParams{0x60007, 17, 0, 1, 0, 0, nullptr};
    constexpr std::size_t kSize = 64u << 20;
    tree_.MakeDir("documents/Hollowick/OrvexVS/LOG");
    hvgl::CreateSystem(ReserveMemory(kSize), kSize, &kParams);
    OpenErrorLog();
    // EXPECT_EXIT matches its pattern against the child's stderr, so log lines must be echoed
    // there to be checked.
    SetErrLogTapForTesting([](const char* text) { std::fputs(text, stderr); });
  }

 private:
  std::unique_ptr<ScopedEnv> child_tmp_;
};

// The pattern is anchored at both ends, so a second "Close" or any other output fails the test, as
// does an exit code other than 1.
TEST_F(WindowProcExitTest, CloseAnsweredYesEndsAtOnceWithOneClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  answer_ = MessageBoxAnswer::Yes;
  g_close_handler = QuitOnClose;
  EXPECT_EXIT(
      {
        OpenLogEchoedToStderr();
        Send(WM_SYSCOMMAND, SC_CLOSE, 0);
      },
      ::testing::ExitedWithCode(1), "^Close\n$");
}

// An empty stderr means something only because the tap is installed: a "Close" written to the log
// would be echoed and break the match.
TEST_F(WindowProcExitTest, DestroyEndsAtOnceWithoutClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OpenLogEchoedToStderr();
        SetErrLogTapForTesting([](const char* text) { std::fputs(text, stderr); });
        Send(WM_DESTROY);
      },
      ::testing::ExitedWithCode(1), "^$");
}

// The online rows reach the service client's real handlers, here over a
// fake transport and a scripted UI; each row checks the handler's first
// observable step.
class WindowProcOnlineTest : public WindowProcTest {
 protected:
  // The allocator and the UI are installed before the client is reset and initialized, so the new
  // client works on the doubles from its first step.
  void SetUp() override {
    WindowProcTest::SetUp();
    heap_buffer_.resize(1 << 20);
    heap_.Initialize(heap_buffer_.data(), static_cast<int>(heap_buffer_.size()), 4, 4, 16);
    online::SetOnlineAllocatorForTesting(&heap_);
    online::SetOnlineUi(&ui_);
    online::ResetOnlineClientForTesting();
    online::InitOnlineClient();
  }
  void TearDown() override {
    // Mirrors SetUp: the client is reset while its allocator and UI are still installed, and those
    // are withdrawn afterwards.
    online::ResetOnlineClientForTesting();
    online::SetOnlineUi(nullptr);
    online::SetOnlineAllocatorForTesting(nullptr);
    WindowProcTest::TearDown();
  }
  // Posted messages as "message wParam".
  std::vector<std::string> TakePosted() {
    // Takes messages without dispatching them, so a row sees the follow-up step that was posted
    // but does not run it.
    std::vector<std::string> out;
    PlatformMessage m;
    while (PeekMessage(&m)) out.push_back(std::to_string(m.message) + " " + std::to_string(m.wParam));
    return out;
  }
  // Looked up through the client's current document on each call. The rows reset the client, so a
  // reference kept across a reset would not belong to the new one.
  FakeTransport& fake() { return FakeTransportScope::Of(online::GetOrvexNet().m_document); }

  FakeTransportScope transports_;
  std::vector<uint8_t> heap_buffer_;
  hvgl::CSafeMemoryAllocator heap_;
  ScriptedOnlineUi ui_;
};

TEST_F(WindowProcOnlineTest, RowsReachTheRealHandlers) {
  const std::string command = std::to_string(WM_COMMAND) + " ";
  // The rows run with patch level 0; the part after the loop raises it to 1 for the negotiation.
  online::ProfileStore("OrvexVS", "Hollowick").WriteInt("PL", "0", 0);
  struct OnlineRow {
    uint32_t message;
    uintptr_t wParam;
    std::vector<std::string> posted;
    std::vector<std::string> ui;
    int exchanges;  // recorded by the fake transport
  } rows[] = {
      {WM_RPC_HOST_RESOLVED, 0, {command + "150"}, {}, 0},
      {WM_RPC_NOTIFY, 200, {command + "152"}, {}, 0},
      // A completion that carries no result record is a refused answer.
      {WM_RPC_COMPLETED, 1u | (1u << 16), {}, {"notice 6172 12152"}, 0},
      {WM_RPC_HTTP_STATUS, 404, {}, {"notice 6165 20404"}, 0},
      {WM_RPC_HTTP_ERROR, 12029, {}, {"notice 6157 12029"}, 0},
      {WM_RPC_PATCH_EVENT, 9, {}, {"patch open"}, 0},
      {WM_COMMAND, 150, {}, {}, 1},
      {WM_COMMAND, 151, {}, {"notice 6162 20501"}, 0},
      {WM_COMMAND, 153, {}, {"dialog | focus 0"}, 0},
      {WM_COMMAND, 154, {command + "153"}, {"notice 6141"}, 0},
      {WM_COMMAND, 155, {}, {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.message) + " " + std::to_string(row.wParam));
    // A new client for each row keeps requests from adding up: command 150 makes one exchange, and
    // the next row, 151, must again count from zero.
    online::ResetOnlineClientForTesting();
    online::InitOnlineClient();
    // A UI of the row's own starts with no recorded calls. The fixture's is installed again at the
    // end of the row, before this one goes out of scope.
    ScriptedOnlineUi ui;
    online::SetOnlineUi(&ui);
    EXPECT_EQ(Send(row.message, row.wParam, 0), 0);
    EXPECT_EQ(TakePosted(), row.posted);
    EXPECT_EQ(ui.calls(), row.ui);
    EXPECT_EQ(static_cast<int>(fake().requests().size()), row.exchanges);
    online::SetOnlineUi(&ui_);
  }
  // 152 sends the negotiation once a patch level is installed.
  online::ProfileStore("OrvexVS", "Hollowick").WriteInt("PL", "0", 1);
  // The client is rebuilt after the level is written, so the single request counted below belongs
  // to command 152.
  online::ResetOnlineClientForTesting();
  online::InitOnlineClient();
  EXPECT_EQ(Send(WM_COMMAND, 152, 0), 0);
  ASSERT_EQ(fake().requests().size(), 1u);
  EXPECT_NE(fake().requests()[0].body.find(".negotiation"), std::string::npos);
  // The text of 0xB003 becomes the pending script and the download step is posted.
  char* text = new char[4]{'a', 'b', 'c', 0};
  // The buffer's address travels in wParam. It comes from new[] and the test does not delete it:
  // it is handed over with the message.
  EXPECT_EQ(Send(WM_RPC_NOTIFY_TEXT, reinterpret_cast<uintptr_t>(text), 0), 0);
  EXPECT_EQ(online::GetOrvexNet().m_pending_script, "abc");
  EXPECT_EQ(TakePosted(), std::vector<std::string>{command + "155"});
}

}  // namespace
}  // namespace orvex::test
