// Finger scripts through the touch translator, compared as message lists;
// then fingers from the display backend through the message pump.
#include "platform/input/touch_translator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/key_state.h"
#include "platform/input/touch_api.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace platform;
using K = FingerEvent::Kind;

// Turns a message into one line of text, so that a whole sequence can be compared with a list of
// strings and a mismatch shows readable output. Gesture and touch details are not in the message
// itself: they are fetched from the touch API with the handle in lParam, and a failed lookup gives
// a "?" line that matches no expected entry.
std::string Describe(const PlatformMessage& m) {
  char buf[160];
  const int x = PointX(m.lParam);
  // The high 16 bits go through int16_t so that a y above or left of the origin comes out
  // negative: 0xFFFF reads as -1, not 65535.
  const int y = static_cast<int16_t>(static_cast<uint16_t>((m.lParam >> 16) & 0xFFFF));
  // Only the mouse lines below append this suffix. A mouse message without the touch marker in its
  // extra info therefore differs from the expected text and fails the comparison.
  const char* touch = m.extra_info == kTouchMadeExtraInfo ? " touch" : "";
  switch (m.message) {
    case WM_GESTURENOTIFY:
      std::snprintf(buf, sizeof buf, "notify %d,%d", x, y);
      return buf;
    case WM_GESTURE: {
      GestureInfo g;
      if (!GetTouchApi().GetGestureInfo(static_cast<uint32_t>(m.lParam), &g)) return "gesture ?";
      // Gesture positions are in screen pixels. The flags are the Windows bits 1 begin, 2 inertia
      // and 4 end, so f6 is the last inertia step and f5 a gesture that begins and ends in one
      // message.
      std::snprintf(buf, sizeof buf, "gesture %u f%u %d,%d", g.id, g.flags, g.x, g.y);
      // The message repeats the gesture id in wParam, and both copies must agree. This check runs
      // for each gesture that is described, whichever test asked for it.
      EXPECT_EQ(m.wParam, g.id);
      if (g.arguments == 0) return buf;
      // For a zoom the argument is the finger distance in pixels: 211 - 100 gives a111. For a
      // rotation 32767 stands for no turn and 4 pi spans 65535, so 0.3 rad adds 0.3 / 12.566 *
      // 65535 = 1565 and gives a34332. A zero argument is left out of the text, so an expected
      // line without "a" also asserts that it is zero.
      return buf + std::string(" a") + std::to_string(g.arguments);
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
      // lParam is printed in hex because it packs fields: in 014B0001 the low word is the repeat
      // count 1, 4B is the scan code and the 01 above it the extended-key bit. The release adds
      // the previous-state and transition bits, giving C14B0001.
      std::snprintf(buf, sizeof buf, "%s %u %08X", m.message == WM_KEYDOWN ? "keydown" : "keyup",
                    static_cast<unsigned>(m.wParam), static_cast<uint32_t>(m.lParam));
      return buf;
    }
    case WM_TOUCH: {
      // wParam of WM_TOUCH is the number of records, so it sizes the buffer and is also passed as
      // its capacity.
      std::vector<TouchInput> records(m.wParam);
      if (!GetTouchApi().GetTouchInputInfo(static_cast<uint32_t>(m.lParam), static_cast<uint32_t>(m.wParam),
                                           records.data())) {
        return "touch ?";
      }
      std::string s = "touch";
      for (const TouchInput& r : records) {
        // The text is id/flags@x,y. Positions are hundredths of a screen pixel: x 10 with the
        // origin at 100 gives 11000. The flags are the Windows bits 01 move, 02 down, 04 up, 08 in
        // range and 10 primary, so 1A is a primary finger that landed and 0C another finger
        // lifting.
        std::snprintf(buf, sizeof buf, " %u/%02X@%d,%d", r.id, r.flags, r.x, r.y);
        s += buf;
      }
      return s;
    }
    case WM_MOUSEMOVE:
      // Mouse positions stay in client pixels, without the screen origin that gestures and touch
      // records include. wParam is 1 while the left button is held and 0 otherwise.
      std::snprintf(buf, sizeof buf, "move %u %d,%d%s", static_cast<unsigned>(m.wParam), x, y, touch);
      return buf;
    case WM_LBUTTONDOWN:
      std::snprintf(buf, sizeof buf, "ldown %u %d,%d%s", static_cast<unsigned>(m.wParam), x, y, touch);
      return buf;
    case WM_LBUTTONUP:
      std::snprintf(buf, sizeof buf, "lup %u %d,%d%s", static_cast<unsigned>(m.wParam), x, y, touch);
      return buf;
    default:
      // A message of a kind not handled above still yields a line, so an unexpected one breaks the
      // comparison instead of vanishing.
      std::snprintf(buf, sizeof buf, "message %#x", m.message);
      return buf;
  }
}

// Pulls until Next has nothing more to give. Each message is described before the next one is
// pulled, so its lParam handle is looked up while that message is the current one.
std::vector<std::string> Drain(TouchTranslator& t) {
  std::vector<std::string> out;
  PlatformMessage m;
  while (t.Next(&m)) out.push_back(Describe(m));
  return out;
}

// How the test prepares the window: kPanOn leaves the default gesture configuration, kPanBlocked
// blocks GID_PAN, and kRaw registers the window for WM_TOUCH in place of gestures.
enum class Mode { kPanOn, kPanBlocked, kRaw };

// One finger event in client pixels. Times are relative, so a row can state a limit such as 300 ms
// directly; the test adds them up into absolute timestamps.
struct Step {
  K kind;
  int64_t finger;
  float x, y;
  uint32_t after_ms = 16;  // since the previous step
};

// One row of the table. The expected list is the complete output: an extra, missing or reordered
// message fails the row.
struct Script {
  const char* name;
  Mode mode;
  std::vector<Step> steps;
  std::vector<std::string> expected;
  // Each entry set by its own SetGestureConfig call, in order.
  std::vector<GestureConfig> config = {};
  // Zero means the property is not set at all, not that it is set to zero.
  uint32_t pen = 0;  // pen-service property
};

// Finger 2 circling finger 1 (100, 100) at 100 px: 0.09, 0.2, 0.5 and -0.1
// rad counter-clockwise from the right.
const std::vector<Step> kTurn = {{K::kDown, 1, 100, 100},
                                 {K::kDown, 2, 200, 100},
                                 {K::kMove, 2, 199.5953f, 91.0121f},
                                 {K::kMove, 2, 198.0067f, 80.1331f},
                                 {K::kMove, 2, 187.7583f, 52.0574f},
                                 {K::kMove, 2, 199.5004f, 109.9833f},
                                 {K::kUp, 2, 199.5004f, 109.9833f},
                                 {K::kUp, 1, 100, 100}};
// Rotation begins past 0.1 rad (32767), steps 0.3 and -0.3 rad from there.
const std::vector<std::string> kTurned = {"notify 200,150",
                                          "gesture 1 f1 200,150",
                                          "gesture 5 f1 249,140 a32767",
                                          "gesture 5 f0 243,126 a34332",
                                          "gesture 5 f0 249,154 a31202",
                                          "gesture 5 f4 249,154 a31202",
                                          "gesture 2 f4 200,150"};
// The circling finger stays 100 px from the other, so no zoom starts either, and it ends about 10
// px from its landing point, too far for the two-finger taps. Without rotation only the begin and
// end remain.
const std::vector<std::string> kNotTurned = {"notify 200,150", "gesture 1 f1 200,150", "gesture 2 f4 200,150"};

// Two fingers 50 px apart landing 16 ms apart (the second at T), the second
// lifting at T + 100 and the first after `first_up` more ms, the first
// having moved to first_x before the lift.
std::vector<Step> TwoFingerTap(float first_x, uint32_t first_up, float second_up_x = 150) {
  // With the second landing at T, the second finger lifts at T + 16 + 84 = T + 100 and the first
  // at T + 100 + first_up. A first_up of 200 therefore lands exactly on the 300 ms limit, and 201
  // just past it.
  return {{K::kDown, 1, 100, 100},
          {K::kDown, 2, 150, 100},
          {K::kMove, 1, first_x, 100},
          {K::kUp, 2, second_up_x, 100, 84},
          {K::kUp, 1, first_x, 100, first_up}};
}

// The screen origin is (100, 50) for these rows, so a finger at 10,20 appears as 110,70 in
// gestures, 11000,7000 in touch records and 10,20 in mouse messages. Fractions are cut off: a
// pinch between x 100 and 211 has its middle at 155.5 and is reported at 255. The gesture ids are
// the Windows ones: 1 begin, 2 end, 3 zoom, 4 pan, 5 rotate, 6 two-finger tap, 7 press-and-tap.
const Script kScripts[] = {
    {"tap with pan on clicks at the lift",
     Mode::kPanOn,
     {{K::kDown, 7, 10, 20}, {K::kMove, 7, 11, 20}, {K::kUp, 7, 12, 21}},
     {"notify 110,70", "gesture 1 f1 110,70", "move 0 12,21 touch", "ldown 1 12,21 touch", "lup 0 12,21 touch",
      "gesture 2 f4 112,71"}},
    {"slow drag with pan on pans without mouse and ends once",
     Mode::kPanOn,
     {{K::kDown, 7, 10, 20},
      {K::kMove, 7, 15, 20},
      {K::kMove, 7, 18, 20},
      {K::kMove, 7, 30, 20},
      {K::kUp, 7, 30, 20, 200}},
     {"notify 110,70", "gesture 1 f1 110,70", "gesture 4 f1 118,70", "gesture 4 f0 130,70", "gesture 4 f4 130,70",
      "gesture 2 f4 130,70"}},
    {"drag with pan blocked is a mouse drag",
     Mode::kPanBlocked,
     {{K::kDown, 7, 10, 20}, {K::kMove, 7, 30, 20}, {K::kUp, 7, 30, 20}},
     {"notify 110,70", "gesture 1 f1 110,70", "move 0 10,20 touch", "ldown 1 10,20 touch", "move 1 30,20 touch",
      "lup 0 30,20 touch", "gesture 2 f4 130,70"}},
    {"a second finger keeps a tap from clicking (it is a two-finger tap)",
     Mode::kPanOn,
     {{K::kDown, 1, 10, 20}, {K::kDown, 2, 40, 20}, {K::kUp, 2, 40, 20}, {K::kUp, 1, 10, 20}},
     {"notify 110,70", "gesture 1 f1 110,70", "gesture 6 f5 125,70", "gesture 2 f4 110,70"}},
    {"a second finger ends a running pan",
     Mode::kPanOn,
     {{K::kDown, 1, 10, 20},
      {K::kMove, 1, 30, 20},
      {K::kDown, 2, 60, 20},
      {K::kMove, 1, 40, 20},
      {K::kUp, 1, 40, 20},
      {K::kUp, 2, 60, 20}},
     {"notify 110,70", "gesture 1 f1 110,70", "gesture 4 f1 130,70", "gesture 4 f4 130,70", "gesture 2 f4 160,70"}},
    {"raw: records in landing order with promotion of the primary",
     Mode::kRaw,
     {{K::kDown, 1, 10, 20}, {K::kDown, 2, 30, 40}, {K::kMove, 2, 31, 40}, {K::kUp, 2, 31, 40}, {K::kUp, 1, 10, 20}},
     {"touch 0/1A@11000,7000", "move 0 10,20 touch", "ldown 1 10,20 touch", "touch 0/1A@11000,7000 1/0A@13000,9000",
      "touch 0/1A@11000,7000 1/09@13100,9000", "touch 0/1A@11000,7000 1/0C@13100,9000", "touch 0/1C@11000,7000",
      "lup 0 10,20 touch"}},
    {"raw: the primary moves the mouse, a lifted primary leaves none",
     Mode::kRaw,
     {{K::kDown, 1, 10, 20}, {K::kDown, 2, 30, 40}, {K::kUp, 1, 12, 20}, {K::kMove, 2, 35, 40}, {K::kUp, 2, 35, 40}},
     {"touch 0/1A@11000,7000", "move 0 10,20 touch", "ldown 1 10,20 touch", "touch 0/1A@11000,7000 1/0A@13000,9000",
      "touch 0/1C@11200,7000 1/0A@13000,9000", "lup 0 12,20 touch", "touch 1/09@13500,9000", "touch 1/0C@13500,9000"}},
    {"raw: ids are the lowest free",
     Mode::kRaw,
     {{K::kDown, 1, 0, 0},
      {K::kDown, 2, 0, 0},
      {K::kUp, 1, 0, 0},
      {K::kDown, 3, 1, 0},
      {K::kUp, 2, 0, 0},
      {K::kUp, 3, 1, 0}},
     {"touch 0/1A@10000,5000", "move 0 0,0 touch", "ldown 1 0,0 touch", "touch 0/1A@10000,5000 1/0A@10000,5000",
      "touch 0/1C@10000,5000 1/0A@10000,5000", "lup 0 0,0 touch", "touch 1/0A@10000,5000 0/0A@10100,5000",
      "touch 1/0C@10000,5000 0/0A@10100,5000", "touch 0/0C@10100,5000"}},
    // Zoom: the distance must change by more than 10 px.
    {"zoom begins past 10 px of distance change and ends at the first lift",
     Mode::kPanOn,
     {{K::kDown, 1, 100, 100},
      {K::kDown, 2, 200, 100},
      {K::kMove, 2, 210, 100},
      {K::kMove, 2, 211, 100},
      {K::kMove, 1, 90, 100},
      {K::kUp, 2, 211, 100},
      {K::kMove, 1, 60, 100},
      {K::kUp, 1, 60, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 3 f1 255,150 a111", "gesture 3 f0 250,150 a121",
      "gesture 3 f4 250,150 a121", "gesture 2 f4 160,150"}},
    {"zoom blocked by id gives nothing",
     Mode::kPanOn,
     {{K::kDown, 1, 100, 100},
      {K::kDown, 2, 200, 100},
      {K::kMove, 2, 260, 100},
      {K::kUp, 2, 260, 100},
      {K::kUp, 1, 100, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 2 f4 200,150"},
     {{GID_ZOOM, 0, 1}}},
    {"a pinch after a pan ends the pan first",
     Mode::kPanOn,
     {{K::kDown, 1, 100, 100},
      {K::kMove, 1, 120, 100},
      {K::kDown, 2, 200, 100},
      {K::kMove, 2, 250, 100},
      {K::kUp, 1, 120, 100},
      {K::kUp, 2, 250, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 4 f1 220,150", "gesture 4 f4 220,150",
      "gesture 3 f1 285,150 a130", "gesture 3 f4 285,150 a130", "gesture 2 f4 350,150"}},
    // Rotation: off unless configured.
    {"rotate is off by default", Mode::kPanOn, kTurn, kNotTurned},
    {"rotate wanted by id turns", Mode::kPanOn, kTurn, kTurned, {{GID_ROTATE, 1, 0}}},
    {"everything wanted turns", Mode::kPanOn, kTurn, kTurned, {{0, 1, 0}}},
    {"a later entry for the same id replaces the earlier",
     Mode::kPanOn,
     kTurn,
     kNotTurned,
     {{GID_ROTATE, 1, 0}, {GID_ROTATE, 0, 1}}},
    {"entries for other ids are kept", Mode::kPanOn, kTurn, kTurned, {{GID_ROTATE, 1, 0}, {GID_ZOOM, 0, 1}}},
    {"a named block beats everything wanted", Mode::kPanOn, kTurn, kNotTurned, {{0, 1, 0}, {GID_ROTATE, 0, 1}}},
    // Two-finger tap and press-and-tap, at their 300 ms and 8 px limits.
    {"two-finger tap: both up 300 ms after the second landing, 8 px moved",
     Mode::kPanOn,
     TwoFingerTap(92, 200),
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 6 f5 221,150", "gesture 2 f4 192,150"}},
    {"first up 301 ms after the second landing: press-and-tap",
     Mode::kPanOn,
     TwoFingerTap(92, 201),
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 7 f1 192,150", "gesture 7 f4 192,150",
      "gesture 2 f4 192,150"}},
    {"first moved 8.5 px: neither tap",
     Mode::kPanOn,
     TwoFingerTap(91.5f, 100),
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 2 f4 191,150"}},
    {"second moved 9 px: neither tap",
     Mode::kPanOn,
     TwoFingerTap(100, 100, 159),
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 2 f4 200,150"}},
    {"press-and-tap waits and goes out before the next late event",
     Mode::kPanOn,
     {{K::kDown, 1, 100, 100},
      {K::kDown, 2, 150, 100},
      {K::kUp, 2, 150, 100, 100},
      {K::kMove, 1, 101, 100, 300},
      {K::kUp, 1, 101, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 7 f1 200,150", "gesture 7 f4 200,150",
      "gesture 2 f4 201,150"}},
    {"the first finger lifting first still taps",
     Mode::kPanOn,
     {{K::kDown, 1, 100, 100}, {K::kDown, 2, 150, 100}, {K::kUp, 1, 100, 100, 100}, {K::kUp, 2, 150, 100, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 6 f5 225,150", "gesture 2 f4 250,150"}},
    {"two-finger tap blocked: press-and-tap at once",
     Mode::kPanOn,
     TwoFingerTap(100, 16),
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 7 f1 200,150", "gesture 7 f4 200,150", "gesture 2 f4 200,150"},
     {{GID_TWOFINGERTAP, 0, 1}}},
    {"press-and-tap blocked: a late first lift gives nothing",
     Mode::kPanOn,
     TwoFingerTap(100, 400),
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 2 f4 200,150"},
     {{GID_PRESSANDTAP, 0, 1}}},
    {"a third finger spoils both taps",
     Mode::kPanOn,
     {{K::kDown, 1, 100, 100},
      {K::kDown, 2, 150, 100},
      {K::kDown, 3, 200, 100},
      {K::kUp, 3, 200, 100},
      {K::kUp, 2, 150, 100},
      {K::kUp, 1, 100, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "gesture 2 f4 200,150"}},
    // Flicks, with pan blocked: >= 60 px sideways, at most half that
    // vertically, within 300 ms.
    {"flick to the right is the left arrow",
     Mode::kPanBlocked,
     {{K::kDown, 7, 100, 100}, {K::kMove, 7, 130, 100}, {K::kUp, 7, 160, 130}},
     {"notify 200,150", "gesture 1 f1 200,150", "move 0 100,100 touch", "ldown 1 100,100 touch", "move 1 130,100 touch",
      "lup 0 160,130 touch", "keydown 37 014B0001", "keyup 37 C14B0001", "gesture 2 f4 260,180"}},
    {"flick to the left in 300 ms is the right arrow",
     Mode::kPanBlocked,
     {{K::kDown, 7, 200, 100}, {K::kUp, 7, 140, 100, 300}},
     {"notify 300,150", "gesture 1 f1 300,150", "move 0 200,100 touch", "ldown 1 200,100 touch", "lup 0 140,100 touch",
      "keydown 39 014D0001", "keyup 39 C14D0001", "gesture 2 f4 240,150"}},
    {"a stroke of 301 ms is no flick",
     Mode::kPanBlocked,
     {{K::kDown, 7, 200, 100}, {K::kUp, 7, 140, 100, 301}},
     {"notify 300,150", "gesture 1 f1 300,150", "move 0 200,100 touch", "ldown 1 200,100 touch", "lup 0 140,100 touch",
      "gesture 2 f4 240,150"}},
    {"59 px is no flick",
     Mode::kPanBlocked,
     {{K::kDown, 7, 100, 100}, {K::kUp, 7, 159, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "move 0 100,100 touch", "ldown 1 100,100 touch", "lup 0 159,100 touch",
      "gesture 2 f4 259,150"}},
    {"steeper than half is no flick",
     Mode::kPanBlocked,
     {{K::kDown, 7, 100, 100}, {K::kUp, 7, 160, 131}},
     {"notify 200,150", "gesture 1 f1 200,150", "move 0 100,100 touch", "ldown 1 100,100 touch", "lup 0 160,131 touch",
      "gesture 2 f4 260,181"}},
    {"the pen-service property turns flicks off",
     Mode::kPanBlocked,
     {{K::kDown, 7, 100, 100}, {K::kUp, 7, 160, 100}},
     {"notify 200,150", "gesture 1 f1 200,150", "move 0 100,100 touch", "ldown 1 100,100 touch", "lup 0 160,100 touch",
      "gesture 2 f4 260,150"},
     {},
     0x10001},
    {"fingers never seen and points that are not numbers are ignored",
     Mode::kPanOn,
     {{K::kMove, 9, 1, 1}, {K::kUp, 9, 1, 1}, {K::kDown, 4, NAN, 3}, {K::kDown, 4, 1, INFINITY}},
     {}},
};

// Runs one Script per test. Registration and gesture configuration live behind the global touch
// API rather than in the translator, so a fresh translator alone does not isolate the rows from
// each other.
class TouchTranslatorTest : public ::testing::TestWithParam<Script> {
 protected:
  // Clears what an earlier test in the same process may have left registered or configured.
  void SetUp() override { ResetTouchStateForTesting(); }
  // The pen-service property is removed separately. Left on window 1, it would turn off the flicks
  // of a later row.
  void TearDown() override {
    ResetTouchStateForTesting();
    RemovePenServiceProperty(static_cast<WindowHandle>(1));
  }
};

// Sets up the window, feeds the whole script before pulling anything, then compares everything
// that comes out. Nothing calls Service here, so a message that waits for time to pass can only be
// released by the timestamp of a later event, as in the row where a move arrives 300 ms after the
// second finger's lift.
TEST_P(TouchTranslatorTest, ScriptGivesMessages) {
  const Script& s = GetParam();
  if (s.mode == Mode::kRaw) {
    ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  }
  if (s.mode == Mode::kPanBlocked) {
    // The fields are id, wanted and blocked: pan is named, nothing is wanted of it, and it is
    // blocked.
    const GestureConfig block_pan{GID_PAN, 0, 1};
    ASSERT_TRUE(GetTouchApi().SetGestureConfig(static_cast<WindowHandle>(1), &block_pan, 1));
  }
  // Separate calls let the rows tell replacing from merging: a second GID_ROTATE entry overrides
  // the first, while a GID_ZOOM entry must leave the rotation setting alone.
  for (const GestureConfig& c : s.config)
    ASSERT_TRUE(GetTouchApi().SetGestureConfig(static_cast<WindowHandle>(1), &c, 1));
  if (s.pen != 0) SetPenServiceProperty(static_cast<WindowHandle>(1), s.pen);
  TouchTranslator t;
  // An origin that is not zero, and differs in x and y, exposes a message that uses client pixels
  // where screen pixels are expected, or swaps the axes.
  t.SetScreenOrigin(100, 50);
  uint32_t time = 1000000;
  // The time is advanced inside the initializer, so each event carries the sum of all delays so
  // far; the first has 1000016 with the default delay.
  for (const Step& step : s.steps) t.Feed(FingerEvent{step.kind, step.finger, step.x, step.y, time += step.after_ms});
  EXPECT_EQ(Drain(t), s.expected);
  // Each script must leave nothing pending. This is why the slow pan rests for 200 ms before its
  // lift: a quick lift would start a glide, and no Service call here would run it to its end.
  EXPECT_FALSE(t.Busy());
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and requires the
// names to be unique, so two rows must differ in more than spaces or punctuation. "59 px is no
// flick" becomes 59pxisnoflick.
INSTANTIATE_TEST_SUITE_P(Scripts, TouchTranslatorTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast matters because isalnum is undefined for a negative char.
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           }
                           return n;
                         });

TEST(TouchTranslatorOrderTest, ConfigurationSetDuringTheNotificationApplies) {
  ResetTouchStateForTesting();
  TouchTranslator t;
  // The landing and the lift are both queued before the first Next, so the finger is already up in
  // the input when the window handles the notification. No origin is set, so screen and client
  // positions are equal here.
  t.Feed(FingerEvent{K::kDown, 1, 5, 6, 1000000});
  t.Feed(FingerEvent{K::kUp, 1, 5, 6, 1000016});
  PlatformMessage m;
  ASSERT_TRUE(t.Next(&m));
  EXPECT_EQ(m.message, WM_GESTURENOTIFY);
  // The window blocks pan while it handles the notification.
  const GestureConfig block_pan{GID_PAN, 0, 1};
  GetTouchApi().SetGestureConfig(static_cast<WindowHandle>(1), &block_pan, 1);
  EXPECT_EQ(Drain(t), (std::vector<std::string>{"gesture 1 f1 5,6", "move 0 5,6 touch", "ldown 1 5,6 touch",
                                                "lup 0 5,6 touch", "gesture 2 f4 5,6"}));
  ResetTouchStateForTesting();
}

// A press-and-tap waits for the two-finger tap's 300 ms, and a first lift
// already fed but not yet handled still makes a two-finger tap.
TEST(TouchTranslatorOrderTest, PressAndTapGoesOutWhenTheTapWindowCloses) {
  ResetTouchStateForTesting();
  // All other times are relative to this landing, since the 300 ms run from the second finger and
  // not from the first.
  const uint32_t t = 1000000;  // the second landing
  TouchTranslator a;
  a.Feed(FingerEvent{K::kDown, 1, 10, 10, t - 16});
  a.Feed(FingerEvent{K::kDown, 2, 60, 10, t});
  a.Feed(FingerEvent{K::kUp, 2, 60, 10, t + 100});
  // Only the begin is out. The second finger has lifted, but the first could still lift in time
  // for a two-finger tap, so neither tap is decided yet.
  EXPECT_EQ(Drain(a), (std::vector<std::string>{"notify 10,10", "gesture 1 f1 10,10"}));
  // The limit is inclusive: at exactly 300 ms a two-finger tap is still possible and nothing may
  // go out. One millisecond later the press-and-tap does.
  a.Service(t + 300);
  EXPECT_EQ(Drain(a), std::vector<std::string>{});
  a.Service(t + 301);
  EXPECT_EQ(Drain(a), (std::vector<std::string>{"gesture 7 f1 10,10", "gesture 7 f4 10,10"}));
  // The gesture has already been sent, so the late lift of the first finger only closes the
  // sequence.
  a.Feed(FingerEvent{K::kUp, 1, 10, 10, t + 400});
  EXPECT_EQ(Drain(a), (std::vector<std::string>{"gesture 2 f4 10,10"}));
  EXPECT_FALSE(a.Busy());

  TouchTranslator b;
  b.Feed(FingerEvent{K::kDown, 1, 10, 10, t - 16});
  b.Feed(FingerEvent{K::kDown, 2, 60, 10, t});
  b.Feed(FingerEvent{K::kUp, 2, 60, 10, t + 100});
  EXPECT_EQ(Drain(b).size(), 2u);
  // The lift happened at 250 ms, inside the limit. Its own timestamp must decide, not the later
  // service time; deciding on the clock alone would give a press-and-tap here. The tap is reported
  // midway between the fingers, (10 + 60) / 2 = 35.
  b.Feed(FingerEvent{K::kUp, 1, 10, 10, t + 250});
  b.Service(t + 301);  // the pump may service before it pulls
  EXPECT_EQ(Drain(b), (std::vector<std::string>{"gesture 6 f5 35,10", "gesture 2 f4 10,10"}));
  ResetTouchStateForTesting();
}

// A pan lifted at 1 px/ms glides 1/(2 * 0.003) px in 10 ms steps.
class TouchInertiaTest : public ::testing::Test {
 protected:
  // Pans 60 px in 60 ms and lifts without a rest. The messages up to the lift are checked and
  // removed here, so the tests see only what the glide adds. The lift sends neither a pan end nor
  // a sequence end: both wait for the glide.
  void SetUp() override {
    ResetTouchStateForTesting();
    const uint32_t t0 = clock_.NowMs();
    t_.Feed(FingerEvent{K::kDown, 1, 0, 0, t0});
    t_.Feed(FingerEvent{K::kMove, 1, 20, 0, t0 + 20});
    t_.Feed(FingerEvent{K::kMove, 1, 40, 0, t0 + 40});
    t_.Feed(FingerEvent{K::kUp, 1, 60, 0, t0 + 60});
    // Brings the clock to the time of the lift, so that the first service in Run comes 1 ms into
    // the glide.
    clock_.Advance(60);
    EXPECT_EQ(Drain(t_),
              (std::vector<std::string>{"notify 0,0", "gesture 1 f1 0,0", "gesture 4 f1 20,0", "gesture 4 f0 40,0"}));
  }
  void TearDown() override { ResetTouchStateForTesting(); }
  // Services every ms for ms milliseconds.
  std::vector<std::string> Run(uint32_t ms) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < ms; ++i) {
      clock_.Advance(1);
      t_.Service(clock_.NowMs());
      for (std::string& m : Drain(t_)) out.push_back(std::move(m));
    }
    return out;
  }
  orvex::test::FakeClock clock_{1000000};
  TouchTranslator t_;
};

TEST_F(TouchInertiaTest, GlidesInStepsAndEnds) {
  std::vector<std::string> got = Run(400);
  // At 1 px/ms, slowing by 0.003 px/ms each ms, the glide lasts 333 ms. That gives 33 steps of 10
  // ms, the final pan message and the sequence end, 35 in all; 400 ms is enough to see it finish.
  ASSERT_EQ(got.size(), 35u);
  for (std::size_t i = 0; i + 2 < got.size(); ++i) EXPECT_EQ(got[i].rfind("gesture 4 f2 ", 0), 0u) << got[i];
  // The end is at 226.7 px, and the fraction is cut off.
  EXPECT_EQ(got[got.size() - 2], "gesture 4 f6 226,0") << "60 + 166.7 px";
  EXPECT_EQ(got.back(), "gesture 2 f4 226,0");
  EXPECT_FALSE(t_.Busy());
}

TEST_F(TouchInertiaTest, ALandingEndsTheGlideFirst) {
  std::vector<std::string> got = Run(10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "gesture 4 f2 69,0");  // 1 * 10 - 0.003 * 100 / 2 = 9.85 px
  // The new finger must not disturb the old pan: the glide closes at its last reported position,
  // 69, and the old sequence ends before the notification of the new one.
  t_.Feed(FingerEvent{K::kDown, 2, 5, 5, clock_.NowMs()});
  EXPECT_EQ(Drain(t_),
            (std::vector<std::string>{"gesture 4 f6 69,0", "gesture 2 f4 69,0", "notify 5,5", "gesture 1 f1 5,5"}));
  EXPECT_EQ(Run(50), std::vector<std::string>{}) << "no glide left";
}

TEST_F(TouchInertiaTest, TwoFingersLandingDuringTheGlideZoom) {
  // After 20 ms the glide has covered 20 - 0.003 * 400 / 2 = 19.4 px, so it stands at 79.4 and is
  // closed at 79.
  Run(20);
  const uint32_t now = clock_.NowMs();
  t_.Feed(FingerEvent{K::kDown, 2, 0, 0, now});
  t_.Feed(FingerEvent{K::kDown, 3, 100, 0, now + 16});
  // The distance grows from 100 to 120 px, past the 10 px threshold, with the middle at 60. The
  // closed pan must not keep the new pair of fingers from zooming.
  t_.Feed(FingerEvent{K::kMove, 3, 120, 0, now + 32});
  t_.Feed(FingerEvent{K::kUp, 3, 120, 0, now + 48});
  t_.Feed(FingerEvent{K::kUp, 2, 0, 0, now + 64});
  EXPECT_EQ(Drain(t_),
            (std::vector<std::string>{"gesture 4 f6 79,0", "gesture 2 f4 79,0", "notify 0,0", "gesture 1 f1 0,0",
                                      "gesture 3 f1 60,0 a120", "gesture 3 f4 60,0 a120", "gesture 2 f4 0,0"}));
  // Fifty ms would hold five glide steps if the old pan were still running.
  EXPECT_EQ(Run(50), std::vector<std::string>{}) << "no glide left";
}

TEST(TouchTranslatorOrderTest, AnEleventhFingerIsIgnored) {
  ResetTouchStateForTesting();
  ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  TouchTranslator t;
  // Fingers 0 to 9 fill the ten places and finger 10 is the one too many. Its later move and lift
  // must be ignored as well, since its landing was never taken up.
  for (int f = 0; f < 11; ++f) t.Feed(FingerEvent{K::kDown, f, static_cast<float>(f), 0, 1000000});
  t.Feed(FingerEvent{K::kMove, 10, 50, 50, 1000001});
  t.Feed(FingerEvent{K::kUp, 10, 50, 50, 1000002});
  std::vector<uintptr_t> counts;
  PlatformMessage m;
  while (t.Next(&m)) {
    // Only the record counts matter. The primary finger also produces mouse messages, which are
    // skipped.
    if (m.message == WM_TOUCH) counts.push_back(m.wParam);
  }
  // A touch message has a record for each finger that is down, so ten landings give counts of 1 to
  // 10. An eleventh entry would mean that finger 10 got through.
  EXPECT_EQ(counts, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ResetTouchStateForTesting();
}

// Uses the shared window fixture, so that fingers take the whole path from the fake display
// through PeekMessage instead of being fed to a translator directly.
class TouchPumpTest : public orvex::test::FrameWindowTest {};

TEST_F(TouchPumpTest, FingersFromTheBackendReachTheWindowAsTouchMadeMessages) {
  OpenWindowed();
  ResetTouchStateForTesting();
  KeyState::Reset();
  PlatformMessage m;
  // Empties the queue of what opening the window produced, so that `seen` holds only messages
  // caused by the finger.
  while (PeekMessage(&m)) {}
  ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  display_.InjectFinger(BackendEvent::Type::kFingerDown, 42, 10, 20);
  std::vector<uint32_t> seen;
  bool held_after_down = false;
  while (PeekMessage(&m)) {
    EXPECT_NE(m.window, WindowHandle::kNone);
    seen.push_back(m.message);
    if (m.message == WM_LBUTTONDOWN) {
      // Checked inside the loop because the extra info belongs to the message retrieved last; the
      // next PeekMessage may replace it.
      EXPECT_EQ(GetMessageExtraInfo(), kTouchMadeExtraInfo);
      // GetAsyncKeyState sets the top bit while a key is down, which makes the short negative. It
      // is sampled as the press is retrieved, so a promoted press must count as a held button by
      // then.
      held_after_down = GetAsyncKeyState(VK_LBUTTON) < 0;
    }
  }
  // The raw touch comes before the mouse messages made from it, and the move comes before the
  // press so that the button goes down at the finger's position.
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_TOUCH, WM_MOUSEMOVE, WM_LBUTTONDOWN}));
  EXPECT_TRUE(held_after_down);
  display_.InjectFinger(BackendEvent::Type::kFingerUp, 42, 10, 20);
  seen.clear();
  while (PeekMessage(&m)) seen.push_back(m.message);
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_TOUCH, WM_LBUTTONUP}));
  EXPECT_FALSE(KeyState::IsHeld(VK_LBUTTON));
  // The button release was the last message retrieved, and the failed peek that ended the loop
  // must not clear its extra info.
  EXPECT_EQ(GetMessageExtraInfo(), kTouchMadeExtraInfo);
  KeyState::Reset();
  ResetTouchStateForTesting();
}

// The cursor is where the primary finger last was while fingers were the
// last pointer input, and the mouse's again after the mouse moves.
TEST_F(TouchPumpTest, TheCursorFollowsThePrimaryFinger) {
  OpenWindowed();
  ResetTouchStateForTesting();
  KeyState::Reset();
  PlatformMessage m;
  while (PeekMessage(&m)) {}
  // Converts the cursor from screen to client pixels, so that it can be compared directly with the
  // injected finger positions.
  const auto client_cursor = [this] {
    Point p{-1, -1};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_TRUE(ScreenToClient(window_, &p));
    return std::pair{p.x, p.y};
  };
  display_.InjectMotion(300, 200);
  while (PeekMessage(&m)) {}
  // The mouse position is recorded rather than written out, and the end of the test checks that
  // the same motion leads back to it.
  const auto mouse = client_cursor();
  display_.InjectFinger(BackendEvent::Type::kFingerDown, 5, 10, 20);
  display_.InjectFinger(BackendEvent::Type::kFingerDown, 6, 90, 90);
  display_.InjectFinger(BackendEvent::Type::kFingerMove, 5, 30, 40);
  display_.InjectFinger(BackendEvent::Type::kFingerMove, 6, 95, 95);
  while (PeekMessage(&m)) {}
  EXPECT_EQ(client_cursor(), std::pair(30, 40)) << "the primary, not the second finger";
  // The primary lifts while finger 6 is still down. Finger 6 must not take over as primary, so the
  // cursor stays at 35,45 even after its own lift at 95,95.
  display_.InjectFinger(BackendEvent::Type::kFingerUp, 5, 35, 45);
  display_.InjectFinger(BackendEvent::Type::kFingerUp, 6, 95, 95);
  while (PeekMessage(&m)) {}
  EXPECT_EQ(client_cursor(), std::pair(35, 45)) << "kept after the lift";
  display_.InjectMotion(300, 200);
  while (PeekMessage(&m)) {}
  EXPECT_EQ(client_cursor(), mouse);
  KeyState::Reset();
  ResetTouchStateForTesting();
}

}  // namespace

// Raw touches turned on or off while fingers are down: what one mode began,
// it ends, and the next sequence starts clean. Each row feeds `before` in
// the first mode, switches, feeds `after` (serviced for 200 ms) and then one
// tap in the new mode.
struct ModeSwitch {
  const char* name;
  // The mode at the start; the switch always goes to the opposite one.
  bool raw_first;
  std::vector<Step> before;
  // Pulled before the switch, so it shows exactly what was already begun when the mode changed.
  std::vector<std::string> before_expected;
  std::vector<Step> after;
  // Includes what the switch itself causes, such as the end of a running gesture, ahead of the
  // messages for the new events.
  std::vector<std::string> after_expected;
  // The same tap at 300,300 follows in each row, so a wrong id or a missing notification here
  // points to state kept over from the first mode.
  std::vector<std::string> next_tap;
};

const std::vector<std::string> kGestureTap = {"notify 300,300",        "gesture 1 f1 300,300", "move 0 300,300 touch",
                                              "ldown 1 300,300 touch", "lup 0 300,300 touch",  "gesture 2 f4 300,300"};
const std::vector<std::string> kRawTap = {"touch 0/1A@30000,30000", "move 0 300,300 touch", "ldown 1 300,300 touch",
                                          "touch 0/1C@30000,30000", "lup 0 300,300 touch"};

// Raw to gestures: a finger that landed in raw mode goes on as mouse messages only and does not
// count towards gestures. In the last row finger 2 therefore gets its own notification and no
// two-finger gesture, and its tap makes no click while finger 1 still holds the button. Gestures
// to raw: the running gesture closes with the values it last sent, so the pan ends at 120 although
// the finger lifts at 130.
const ModeSwitch kModeSwitches[] = {
    {"a running pan ends before the raw lift",
     false,
     {{K::kDown, 1, 100, 100}, {K::kMove, 1, 120, 100}},
     {"notify 100,100", "gesture 1 f1 100,100", "gesture 4 f1 120,100"},
     {{K::kUp, 1, 130, 100}},
     {"gesture 4 f4 120,100", "gesture 2 f4 120,100", "touch 0/1C@13000,10000", "lup 0 130,100 touch"},
     kRawTap},
    {"a zoom ends before the raw moves",
     false,
     {{K::kDown, 1, 100, 100}, {K::kDown, 2, 200, 100}, {K::kMove, 2, 250, 100}},
     {"notify 100,100", "gesture 1 f1 100,100", "gesture 3 f1 175,100 a150"},
     {{K::kMove, 2, 260, 100}, {K::kUp, 2, 260, 100}, {K::kUp, 1, 100, 100}},
     {"gesture 3 f4 175,100 a150", "gesture 2 f4 100,100", "touch 0/1A@10000,10000 1/09@26000,10000",
      "touch 0/1A@10000,10000 1/0C@26000,10000", "touch 0/1C@10000,10000", "lup 0 100,100 touch"},
     kRawTap},
    {"a raw press finishes as a press, without gestures",
     true,
     {{K::kDown, 1, 50, 50}},
     {"touch 0/1A@5000,5000", "move 0 50,50 touch", "ldown 1 50,50 touch"},
     {{K::kMove, 1, 90, 50}, {K::kUp, 1, 90, 50}},
     {"move 1 90,50 touch", "lup 0 90,50 touch"},
     kGestureTap},
    {"a finger landing beside a raw press starts its own sequence",
     true,
     {{K::kDown, 1, 50, 50}},
     {"touch 0/1A@5000,5000", "move 0 50,50 touch", "ldown 1 50,50 touch"},
     {{K::kDown, 2, 200, 200}, {K::kUp, 2, 200, 200}, {K::kUp, 1, 50, 50}},
     {"notify 200,200", "gesture 1 f1 200,200", "gesture 2 f4 200,200", "lup 0 50,50 touch"},
     kGestureTap},
};

// Switches window 1 between raw touches and gestures with a translator already in use, and resets
// the global touch state around each row.
class TouchModeSwitchTest : public ::testing::TestWithParam<ModeSwitch> {
 protected:
  void SetUp() override { ResetTouchStateForTesting(); }
  void TearDown() override { ResetTouchStateForTesting(); }
  // ASSERT_TRUE needs a function that returns void. A failure leaves only this function, so the
  // calling test goes on and records the failure.
  static void SetRaw(bool raw) {
    const WindowHandle w = static_cast<WindowHandle>(1);
    if (raw) {
      ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(w, 0));
    } else {
      GetTouchApi().UnregisterTouchWindow(w);
    }
  }
};

TEST_P(TouchModeSwitchTest, WhatOneModeBeganItEnds) {
  const ModeSwitch& s = GetParam();
  orvex::test::FakeClock clock(1000000);
  TouchTranslator t;
  // Event times come from the same clock that drives Service, so fed and serviced time stay in
  // step.
  auto feed = [&](const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      clock.Advance(step.after_ms);
      t.Feed(FingerEvent{step.kind, step.finger, step.x, step.y, clock.NowMs()});
    }
  };
  auto serviced = [&](uint32_t ms) {
    // Pulls what the fed events already produced before time moves on, then services each
    // millisecond so that anything delayed appears in order.
    std::vector<std::string> out = Drain(t);
    for (uint32_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      t.Service(clock.NowMs());
      for (std::string& m : Drain(t)) out.push_back(std::move(m));
    }
    return out;
  };
  SetRaw(s.raw_first);
  feed(s.before);
  EXPECT_EQ(Drain(t), s.before_expected);
  // The translator is not told of the switch; it has to notice the changed registration by itself
  // when it next handles input.
  SetRaw(!s.raw_first);
  feed(s.after);
  // Two hundred ms would hold twenty glide steps, so a pan that glided on after the switch would
  // add messages here.
  EXPECT_EQ(serviced(200), s.after_expected);
  EXPECT_FALSE(t.Busy());
  feed({{K::kDown, 5, 300, 300}, {K::kUp, 5, 300, 300}});
  // Waits past both the 300 ms tap limit and a full 333 ms glide, so that a timer left over from
  // before the switch would show up after the tap.
  EXPECT_EQ(serviced(400), s.next_tap);
}

// These names too must stay distinct once everything but letters and digits is removed.
INSTANTIATE_TEST_SUITE_P(Switches, TouchModeSwitchTest, ::testing::ValuesIn(kModeSwitches),
                         [](const ::testing::TestParamInfo<ModeSwitch>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           }
                           return n;
                         });

// A glide running when raw touches come on ends at the next service, and
// no inertia step follows in raw mode.
TEST_F(TouchInertiaTest, RawTouchesTurnedOnEndTheGlide) {
  EXPECT_EQ(Run(10), std::vector<std::string>{"gesture 4 f2 69,0"});
  ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  // The glide closes at its last reported position, with no further movement. The rest of the 100
  // ms shows that no step follows.
  EXPECT_EQ(Run(100), (std::vector<std::string>{"gesture 4 f6 69,0", "gesture 2 f4 69,0"}));
  EXPECT_FALSE(t_.Busy());
}
