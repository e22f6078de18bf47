// Finger scripts through the touch translator, compared as message lists;
// then fingers from the display backend through the message pump.
#include "platform/input/touch_translator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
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

std::string Describe(const PlatformMessage& m) {
  char buf[160];
  const int x = PointX(m.lParam);
  const int y = static_cast<int16_t>(static_cast<uint16_t>((m.lParam >> 16) & 0xFFFF));
  const char* touch = m.extra_info == kTouchMadeExtraInfo ? " touch" : "";
  switch (m.message) {
    case WM_GESTURENOTIFY:
      std::snprintf(buf, sizeof buf, "notify %d,%d", x, y);
      return buf;
    case WM_GESTURE: {
      GestureInfo g;
      if (!GetTouchApi().GetGestureInfo(static_cast<uint32_t>(m.lParam), &g)) return "gesture ?";
      std::snprintf(buf, sizeof buf, "gesture %u f%u %d,%d", g.id, g.flags, g.x, g.y);
      EXPECT_EQ(m.wParam, g.id);
      return buf;
    }
    case WM_TOUCH: {
      std::vector<TouchInput> records(m.wParam);
      if (!GetTouchApi().GetTouchInputInfo(static_cast<uint32_t>(m.lParam), static_cast<uint32_t>(m.wParam),
                                           records.data())) {
        return "touch ?";
      }
      std::string s = "touch";
      for (const TouchInput& r : records) {
        std::snprintf(buf, sizeof buf, " %u/%02X@%d,%d", r.id, r.flags, r.x, r.y);
        s += buf;
      }
      return s;
    }
    case WM_MOUSEMOVE:
      std::snprintf(buf, sizeof buf, "move %u %d,%d%s", static_cast<unsigned>(m.wParam), x, y, touch);
      return buf;
    case WM_LBUTTONDOWN:
      std::snprintf(buf, sizeof buf, "ldown %u %d,%d%s", static_cast<unsigned>(m.wParam), x, y, touch);
      return buf;
    case WM_LBUTTONUP:
      std::snprintf(buf, sizeof buf, "lup %u %d,%d%s", static_cast<unsigned>(m.wParam), x, y, touch);
      return buf;
    default:
      std::snprintf(buf, sizeof buf, "message %#x", m.message);
      return buf;
  }
}

std::vector<std::string> Drain(TouchTranslator& t) {
  std::vector<std::string> out;
  PlatformMessage m;
  while (t.Next(&m)) out.push_back(Describe(m));
  return out;
}

enum class Mode { kPanOn, kPanBlocked, kRaw };

struct Step {
  K kind;
  int64_t finger;
  float x, y;
  uint32_t after_ms = 16;  // since the previous step
};

struct Script {
  const char* name;
  Mode mode;
  std::vector<Step> steps;
  std::vector<std::string> expected;
};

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
    {"a second finger keeps a tap from clicking",
     Mode::kPanOn,
     {{K::kDown, 1, 10, 20}, {K::kDown, 2, 40, 20}, {K::kUp, 2, 40, 20}, {K::kUp, 1, 10, 20}},
     {"notify 110,70", "gesture 1 f1 110,70", "gesture 2 f4 110,70"}},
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
    {"fingers never seen and points that are not numbers are ignored",
     Mode::kPanOn,
     {{K::kMove, 9, 1, 1}, {K::kUp, 9, 1, 1}, {K::kDown, 4, NAN, 3}, {K::kDown, 4, 1, INFINITY}},
     {}},
};

class TouchTranslatorTest : public ::testing::TestWithParam<Script> {
 protected:
  void SetUp() override { ResetTouchStateForTesting(); }
  void TearDown() override { ResetTouchStateForTesting(); }
};

TEST_P(TouchTranslatorTest, ScriptGivesMessages) {
  const Script& s = GetParam();
  if (s.mode == Mode::kRaw) {
    ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  }
  if (s.mode == Mode::kPanBlocked) {
    const GestureConfig block_pan{GID_PAN, 0, 1};
    ASSERT_TRUE(GetTouchApi().SetGestureConfig(static_cast<WindowHandle>(1), &block_pan, 1));
  }
  TouchTranslator t;
  t.SetScreenOrigin(100, 50);
  uint32_t time = 1000000;
  for (const Step& step : s.steps) t.Feed(FingerEvent{step.kind, step.finger, step.x, step.y, time += step.after_ms});
  EXPECT_EQ(Drain(t), s.expected);
  EXPECT_FALSE(t.Busy());
}

INSTANTIATE_TEST_SUITE_P(Scripts, TouchTranslatorTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           }
                           return n;
                         });

TEST(TouchTranslatorOrderTest, ConfigurationSetDuringTheNotificationApplies) {
  ResetTouchStateForTesting();
  TouchTranslator t;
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

// A pan lifted at 1 px/ms glides 1/(2 * 0.003) px in 10 ms steps.
class TouchInertiaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTouchStateForTesting();
    const uint32_t t0 = clock_.NowMs();
    t_.Feed(FingerEvent{K::kDown, 1, 0, 0, t0});
    t_.Feed(FingerEvent{K::kMove, 1, 20, 0, t0 + 20});
    t_.Feed(FingerEvent{K::kMove, 1, 40, 0, t0 + 40});
    t_.Feed(FingerEvent{K::kUp, 1, 60, 0, t0 + 60});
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
  ASSERT_EQ(got.size(), 35u);
  for (std::size_t i = 0; i + 2 < got.size(); ++i) EXPECT_EQ(got[i].rfind("gesture 4 f2 ", 0), 0u) << got[i];
  EXPECT_EQ(got[got.size() - 2], "gesture 4 f6 226,0") << "60 + 166.7 px";
  EXPECT_EQ(got.back(), "gesture 2 f4 226,0");
  EXPECT_FALSE(t_.Busy());
}

TEST_F(TouchInertiaTest, ALandingEndsTheGlideFirst) {
  std::vector<std::string> got = Run(10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "gesture 4 f2 69,0");  // 1 * 10 - 0.003 * 100 / 2 = 9.85 px
  t_.Feed(FingerEvent{K::kDown, 2, 5, 5, clock_.NowMs()});
  EXPECT_EQ(Drain(t_),
            (std::vector<std::string>{"gesture 4 f6 69,0", "gesture 2 f4 69,0", "notify 5,5", "gesture 1 f1 5,5"}));
  EXPECT_EQ(Run(50), std::vector<std::string>{}) << "no glide left";
}

TEST(TouchTranslatorOrderTest, AnEleventhFingerIsIgnored) {
  ResetTouchStateForTesting();
  ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  TouchTranslator t;
  for (int f = 0; f < 11; ++f) t.Feed(FingerEvent{K::kDown, f, static_cast<float>(f), 0, 1000000});
  t.Feed(FingerEvent{K::kMove, 10, 50, 50, 1000001});
  t.Feed(FingerEvent{K::kUp, 10, 50, 50, 1000002});
  std::vector<uintptr_t> counts;
  PlatformMessage m;
  while (t.Next(&m)) {
    if (m.message == WM_TOUCH) counts.push_back(m.wParam);
  }
  EXPECT_EQ(counts, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ResetTouchStateForTesting();
}

class TouchPumpTest : public orvex::test::FrameWindowTest {};

TEST_F(TouchPumpTest, FingersFromTheBackendReachTheWindowAsTouchMadeMessages) {
  OpenWindowed();
  ResetTouchStateForTesting();
  KeyState::Reset();
  PlatformMessage m;
  while (PeekMessage(&m)) {}
  ASSERT_TRUE(GetTouchApi().RegisterTouchWindow(static_cast<WindowHandle>(1), 0));
  display_.InjectFinger(BackendEvent::Type::kFingerDown, 42, 10, 20);
  std::vector<uint32_t> seen;
  bool held_after_down = false;
  while (PeekMessage(&m)) {
    EXPECT_NE(m.window, WindowHandle::kNone);
    seen.push_back(m.message);
    if (m.message == WM_LBUTTONDOWN) {
      EXPECT_EQ(GetMessageExtraInfo(), kTouchMadeExtraInfo);
      held_after_down = GetAsyncKeyState(VK_LBUTTON) < 0;
    }
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_TOUCH, WM_MOUSEMOVE, WM_LBUTTONDOWN}));
  EXPECT_TRUE(held_after_down);
  display_.InjectFinger(BackendEvent::Type::kFingerUp, 42, 10, 20);
  seen.clear();
  while (PeekMessage(&m)) seen.push_back(m.message);
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_TOUCH, WM_LBUTTONUP}));
  EXPECT_FALSE(KeyState::IsHeld(VK_LBUTTON));
  EXPECT_EQ(GetMessageExtraInfo(), kTouchMadeExtraInfo);
  KeyState::Reset();
  ResetTouchStateForTesting();
}

}  // namespace
