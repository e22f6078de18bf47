// Input and window events as the window procedure sees them: through
// PeekMessage, TranslateMessage, DispatchMessage and the default handling.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"

namespace {

using namespace platform;
using orvex::test::FrameWindowTest;
using orvex::test::SeenMessage;
using Type = BackendEvent::Type;

// USB HID usage ids.
constexpr uint16_t kUsageA = 4;
constexpr uint16_t kUsageC = 6;
constexpr uint16_t kUsageBackspace = 42;
constexpr uint16_t kUsageF4 = 61;
constexpr uint16_t kUsageF10 = 67;
constexpr uint16_t kUsageLeftCtrl = 224;
constexpr uint16_t kUsageLeftShift = 225;
constexpr uint16_t kUsageLeftAlt = 226;

// Sign-extends the 32-bit pattern. With a 64-bit intptr_t, 0xC01E0001 would otherwise stay
// positive and differ from the parameter expected for a key release.
constexpr intptr_t Lp(uint32_t v) { return static_cast<int32_t>(v); }
// In C++20 u8 literals consist of char8_t, which does not convert to std::string by itself.
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// One row of the table: inject queues backend events on the fake display, and expected is the
// complete list of messages the window procedure must then see, in order. query_open_answer is
// what the procedure returns for WM_QUERYOPEN; 0 refuses a restore.
struct TranslationCase {
  const char* name;
  std::function<void(FakeDisplay&)> inject;
  std::vector<SeenMessage> expected;
  intptr_t query_open_answer = 1;
};

// GoogleTest finds this function by its name and uses it to print a parameter; the row is then
// shown by its name instead of as raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }

// The decorated test window has its client at (108, 80) on the screen.
const TranslationCase kCases[] = {
    {"ShiftA",
     [](FakeDisplay& d) {
       // In a key message the low word is the repeat count, the next byte the scan code, bit 30
       // the previous state and bit 31 the release. 0xC01E0001 is thus the release of scan code
       // 0x1E with count 1. The character comes from the injected text, not from the key, so its
       // parameter is a plain 1.
       d.InjectKey(kUsageLeftShift, kModShift, true);
       d.InjectKey(kUsageA, kModShift, true);
       d.InjectText("A");
       d.InjectKey(kUsageA, kModShift, false);
       d.InjectKey(kUsageLeftShift, 0, false);
     },
     {{WM_KEYDOWN, VK_SHIFT, Lp(0x002A0001)},
      {WM_KEYDOWN, 'A', Lp(0x001E0001)},
      {WM_CHAR, 'A', 1},
      {WM_KEYUP, 'A', Lp(0xC01E0001)},
      {WM_KEYUP, VK_SHIFT, Lp(0xC02A0001)}}},
    {"AltF4PostsCloseWhichSendsWmClose",
     [](FakeDisplay& d) {
       // Alt sets bit 29, which turns scan code 0x38 into 0x20380001. The default handling of F4
       // posts the close command, and the default handling of that command sends WM_CLOSE, so the
       // procedure sees both.
       d.InjectKey(kUsageLeftAlt, kModAlt, true);
       d.InjectKey(kUsageF4, kModAlt, true);
     },
     {{WM_SYSKEYDOWN, VK_MENU, Lp(0x20380001)},
      {WM_SYSKEYDOWN, VK_F4, Lp(0x203E0001)},
      {WM_SYSCOMMAND, SC_CLOSE, 0},
      {WM_CLOSE, 0, 0}}},
    {"F4WithoutAltDoesNotClose",
     [](FakeDisplay& d) { d.InjectKey(kUsageF4, 0, true); },
     {{WM_KEYDOWN, VK_F4, Lp(0x003E0001)}}},
    {"F10IsASystemKey",
     [](FakeDisplay& d) { d.InjectKey(kUsageF10, 0, true); },
     {{WM_SYSKEYDOWN, VK_F10, Lp(0x00440001)}}},
    {"BackspaceAddsChar08",
     [](FakeDisplay& d) { d.InjectKey(kUsageBackspace, 0, true); },
     {{WM_KEYDOWN, VK_BACK, Lp(0x000E0001)}, {WM_CHAR, 0x08, Lp(0x000E0001)}}},
    {"RepeatedKeyHasPreviousStateBit",
     [](FakeDisplay& d) { d.InjectKey(kUsageBackspace, 0, true, true); },
     {{WM_KEYDOWN, VK_BACK, Lp(0x400E0001)}, {WM_CHAR, 0x08, Lp(0x400E0001)}}},
    {"CtrlCAddsChar03",
     [](FakeDisplay& d) {
       // No text is injected here: the character is made from the key press, which is why it
       // carries the same second parameter. C is the third letter, hence 0x03.
       d.InjectKey(kUsageLeftCtrl, kModCtrl, true);
       d.InjectKey(kUsageC, kModCtrl, true);
     },
     {{WM_KEYDOWN, VK_CONTROL, Lp(0x001D0001)}, {WM_KEYDOWN, 'C', Lp(0x002E0001)}, {WM_CHAR, 0x03, Lp(0x002E0001)}}},
    {"HiraganaIsTwoBytesLeadFirst",
     [](FakeDisplay& d) { d.InjectText(Utf8(u8"\u3042")); },
     {{WM_CHAR, 0x82, 1}, {WM_CHAR, 0xA0, 1}}},
    {"HalfWidthKatakanaIsOneByte", [](FakeDisplay& d) { d.InjectText(Utf8(u8"\uFF71")); }, {{WM_CHAR, 0xB1, 1}}},
    {"EmojiIsDropped",
     [](FakeDisplay& d) { d.InjectText(Utf8(u8"a\U0001F600b")); },
     {{WM_CHAR, 'a', 1}, {WM_CHAR, 'b', 1}}},
    {"MalformedTextIsDropped", [](FakeDisplay& d) { d.InjectText("\xE3\x81x\xFF"); }, {{WM_CHAR, 'x', 1}}},
    {"WheelUpAndDownInScreenCoordinates",
     [](FakeDisplay& d) {
       // One notch is 120 in the high word: 0x0078 upwards, 0xFF88 for -120. The position is
       // converted to the screen: (10, 20) plus the client origin (108, 80) gives (118, 100).
       d.InjectWheel(10, 20, 0, 1);
       d.InjectWheel(10, 20, 0, -1);
     },
     {{WM_MOUSEWHEEL, 0x00780000u, MakePointParam(118, 100)}, {WM_MOUSEWHEEL, 0xFF880000u, MakePointParam(118, 100)}}},
    {"HorizontalWheel",
     [](FakeDisplay& d) { d.InjectWheel(0, 0, 2, 0); },
     {{WM_MOUSEHWHEEL, 0x00F00000u, MakePointParam(108, 80)}}},
    {"DoublePressIsTwoPlainDowns",
     [](FakeDisplay& d) {
       d.InjectButton(kButtonLeft, true, 5, 6);
       // The last argument is the button state before the event, so the release still passes the
       // left bit while its message must no longer show MK_LBUTTON.
       d.InjectButton(kButtonLeft, false, 5, 6, ButtonBit(kButtonLeft));
       d.InjectButton(kButtonLeft, true, 5, 6);
       d.InjectButton(kButtonLeft, false, 5, 6, ButtonBit(kButtonLeft));
     },
     {{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 6)},
      {WM_LBUTTONUP, 0, MakePointParam(5, 6)},
      {WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 6)},
      {WM_LBUTTONUP, 0, MakePointParam(5, 6)}}},
    {"RightAndMiddleButtonsWithShift",
     [](FakeDisplay& d) {
       BackendEvent e;
       e.type = Type::kMouseDown;
       e.button = kButtonRight;
       e.modifiers = kModShift;
       d.Inject(e);
       // The same event is sent again, so Shift is still set. The right button is now given as
       // held, and the message must add the middle button being pressed to it.
       e.button = kButtonMiddle;
       e.buttons = ButtonBit(kButtonRight);
       d.Inject(e);
     },
     {{WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 0}, {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON | MK_SHIFT, 0}}},
    {"MotionAtNegativeClientCoordinates",
     [](FakeDisplay& d) { d.InjectMotion(-5, -7, ButtonBit(kButtonLeft)); },
     {{WM_MOUSEMOVE, MK_LBUTTON, Lp(0xFFF9FFFB)}}},
    {"CloseRequestIsScClose",
     [](FakeDisplay& d) { d.InjectWindowEvent(Type::kClose); },
     {{WM_SYSCOMMAND, SC_CLOSE, 0}, {WM_CLOSE, 0, 0}}},
    {"QuitSignalIsWmQuit", [](FakeDisplay& d) { d.InjectWindowEvent(Type::kQuit); }, {{WM_QUIT, 0, 0}}},
    {"RestoreRefusedByQueryOpenMinimisesAgain",
     [](FakeDisplay& d) {
       // The answer of 0 in this row stops the restore after WM_QUERYOPEN, so no WM_SIZE with
       // SIZE_RESTORED may follow.
       d.InjectWindowEvent(Type::kMinimized);
       d.InjectWindowEvent(Type::kRestored);
     },
     {{WM_SIZE, SIZE_MINIMIZED, 0}, {WM_QUERYOPEN, 0, 0}},
     0},
    {"RestoreAcceptedReportsTheClientSize",
     [](FakeDisplay& d) {
       d.InjectWindowEvent(Type::kMinimized);
       d.InjectWindowEvent(Type::kRestored);
     },
     {{WM_SIZE, SIZE_MINIMIZED, 0}, {WM_QUERYOPEN, 0, 0}, {WM_SIZE, SIZE_RESTORED, MakePointParam(1280, 720)}}},
    {"FocusGainedAndLost",
     [](FakeDisplay& d) {
       // Each change of focus becomes four messages in a fixed order, from WM_NCACTIVATE to the
       // focus message itself.
       d.InjectWindowEvent(Type::kFocusGained);
       d.InjectWindowEvent(Type::kFocusLost);
     },
     {{WM_NCACTIVATE, 1, 0},
      {WM_ACTIVATE, WA_ACTIVE, 0},
      {WM_ACTIVATEAPP, 1, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_NCACTIVATE, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_ACTIVATEAPP, 0, 0},
      {WM_KILLFOCUS, 0, 0}}},
    {"ExposuresCoalesceIntoOnePaintAfterInput",
     [](FakeDisplay& d) {
       // Two exposures come before the key and one after it, yet a single WM_PAINT arrives, and
       // only once the input has been taken.
       d.InjectWindowEvent(Type::kExposed);
       d.InjectWindowEvent(Type::kExposed);
       d.InjectKey(kUsageA, 0, true);
       d.InjectWindowEvent(Type::kExposed);
     },
     {{WM_KEYDOWN, 'A', Lp(0x001E0001)}, {WM_PAINT, 0, 0}}},
};

// Joins the window fixture with the table row, so the test body can use display_ and GetParam()
// together.
class TranslationTest : public FrameWindowTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(TranslationTest, ProcedureSeesTheseMessages) {
  OpenWindowed();
  Pump();  // whatever creation produced
  // Set after the window is open and before the events are injected, because the procedure reads
  // it while Pump() runs.
  orvex::test::QueryOpenAnswer() = GetParam().query_open_answer;
  GetParam().inject(display_);
  EXPECT_EQ(Pump(), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in these names and requires each to be
// unique, so a new row must follow that.
INSTANTIATE_TEST_SUITE_P(Events, TranslationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TranslationCase>& info) { return info.param.name; });

using PumpTest = FrameWindowTest;

TEST_F(PumpTest, RefusedRestoreLeavesTheWindowMinimised) {
  OpenWindowed();
  orvex::test::QueryOpenAnswer() = 0;
  display_.InjectWindowEvent(Type::kMinimized);
  display_.InjectWindowEvent(Type::kRestored);
  Pump();
  // A refusal has to reach the display too: it is told to minimise again, so the real window and
  // IsIconic agree.
  EXPECT_TRUE(display_.Called("minimize"));
  EXPECT_TRUE(IsIconic(window_));
  // A later restore that is allowed goes through.
  orvex::test::QueryOpenAnswer() = 1;
  ShowWindow(window_, SW_RESTORE);
  std::vector<SeenMessage> seen = Pump();
  EXPECT_FALSE(IsIconic(window_));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (SeenMessage{WM_SIZE, SIZE_RESTORED, MakePointParam(1280, 720)}));
}

TEST_F(PumpTest, PostedMessagesComeBeforeInputQueuedEarlier) {
  OpenWindowed();
  Pump();
  // Injected first on purpose: the posted messages must still overtake it, keep their own order,
  // and leave the paint for last.
  display_.InjectKey(kUsageA, 0, true);
  display_.InjectWindowEvent(Type::kExposed);
  ASSERT_TRUE(PostMessage(window_, WM_APP + 1, 7, 8));
  ASSERT_TRUE(PostMessage(window_, WM_APP + 2, 9, 10));
  EXPECT_EQ(Pump(), (std::vector<SeenMessage>{
                        {WM_APP + 1, 7, 8}, {WM_APP + 2, 9, 10}, {WM_KEYDOWN, 'A', Lp(0x001E0001)}, {WM_PAINT, 0, 0}}));
}

TEST_F(PumpTest, DesktopModeChangeIsReportedAfterFocusAndDisplayEvents) {
  OpenWindowed();
  Pump();
  display_.InjectWindowEvent(Type::kFocusGained);
  EXPECT_EQ(Pump().size(), 4u) << "no change, no WM_DISPLAYCHANGE";
  // Changing the mode announces nothing by itself. It is noticed at the next focus event, which
  // gives the four focus messages plus one WM_DISPLAYCHANGE.
  display_.SetDesktopMode(0, DisplayMode{1600, 900, 16, 60});
  display_.InjectWindowEvent(Type::kFocusLost);
  std::vector<SeenMessage> seen = Pump();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[4], (SeenMessage{WM_DISPLAYCHANGE, 16, MakePointParam(1600, 900)}));
  display_.SetDesktopMode(0, DisplayMode{1920, 1080, 32, 60});
  // The display event yields the mode message alone and compares with the mode reported last, not
  // with the first one.
  display_.InjectWindowEvent(Type::kDisplayChanged);
  EXPECT_EQ(Pump(), (std::vector<SeenMessage>{{WM_DISPLAYCHANGE, 32, MakePointParam(1920, 1080)}}));
}

TEST_F(PumpTest, DefaultProcedureActsOnSystemCommands) {
  OpenWindowed();
  EXPECT_EQ(DefWindowProc(window_, WM_QUERYOPEN, 0, 0), 1);
  EXPECT_EQ(DefWindowProc(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
  EXPECT_TRUE(IsIconic(window_));
  // The low four bits of a system command are not part of the command, so the added 2 must not
  // keep the restore from being recognised.
  EXPECT_EQ(DefWindowProc(window_, WM_SYSCOMMAND, SC_RESTORE | 2, 0), 0);
  EXPECT_FALSE(IsIconic(window_));
  EXPECT_EQ(DefWindowProc(window_, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_EQ(DefWindowProc(window_, WM_ACTIVATEAPP, 1, 0), 0);
  // Nothing was closed by any of these.
  for (const SeenMessage& m : orvex::test::SeenMessages()) EXPECT_NE(m.message, static_cast<uint32_t>(WM_CLOSE));
}

TEST_F(PumpTest, KeyStateFollowsTheMessagesTaken) {
  OpenWindowed();
  Pump();
  display_.InjectKey(kUsageLeftShift, kModShift, true);
  display_.InjectKey(kUsageLeftShift, 0, false);
  PlatformMessage m;
  // Both events are already queued, but the key state moves on only as messages are taken: held
  // after the press, up after the release.
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(GetKeyState(VK_SHIFT), static_cast<int16_t>(0x8000));
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

TEST_F(PumpTest, AsyncButtonStateReportsAPressSinceTheLastQuery) {
  OpenWindowed();
  display_.InjectButton(kButtonLeft, true, 1, 1);
  display_.InjectButton(kButtonLeft, false, 1, 1, ButtonBit(kButtonLeft));
  Pump();
  // Tells the fake that no button is down now, so what the next query returns can come only from
  // the press seen earlier.
  display_.SetMouse(0, 0, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 1) << "up now, pressed since";
  // The first query used up the low bit, so the press is reported once. The high bit, checked
  // last, follows the current state of the mouse.
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  display_.SetMouse(0, 0, ButtonBit(kButtonLeft));
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), static_cast<int16_t>(0x8000));
}

// No window is opened in this test. The key has no target and vanishes, so the first message taken
// is the quit, which carries no window, and nothing remains after it.
TEST_F(PumpTest, EventsWithoutAWindowAreDroppedButQuitArrives) {
  display_.InjectKey(kUsageA, 0, true);
  display_.InjectWindowEvent(Type::kQuit);
  PlatformMessage m;
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.window, WindowHandle::kNone);
  EXPECT_FALSE(PeekMessage(&m));
}

}  // namespace
