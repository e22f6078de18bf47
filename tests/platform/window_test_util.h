// A frame window on the scripted display, with a procedure that records
// every message it gets and passes it to the default handling.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"

namespace orvex::test {

struct SeenMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  friend bool operator==(const SeenMessage&, const SeenMessage&) = default;
};

inline std::vector<SeenMessage>& SeenMessages() {
  static std::vector<SeenMessage> seen;
  return seen;
}

// What the recording procedure answers to WM_QUERYOPEN.
inline intptr_t& QueryOpenAnswer() {
  static intptr_t answer = 1;
  return answer;
}

inline intptr_t RecordingProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  SeenMessages().push_back(SeenMessage{message, wParam, lParam});
  if (message == platform::WM_QUERYOPEN) return QueryOpenAnswer();
  return platform::DefWindowProc(window, message, wParam, lParam);
}

inline constexpr uint32_t kWindowedStyle = 0x92CA0000u;
inline constexpr uint32_t kFullScreenStyle = 0x920A0000u;
inline constexpr char kTestClass[] = "ORVEX_TEST_FRAME";

class FrameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeenMessages().clear();
    QueryOpenAnswer() = 1;
    ASSERT_TRUE(platform::RegisterWindowClass(kTestClass, RecordingProc, platform::kFrameWindowIconId));
  }
  void TearDown() override {
    if (window_ != platform::WindowHandle::kNone) platform::DestroyWindow(window_);
  }

  // A decorated window whose 1280x720 client sits at (108, 80) before the
  // decoration is known (8 pixels at the sides, 30 at the top).
  void OpenWindowed() {
    window_ =
        platform::CreateWindowEx(platform::WS_EX_APPWINDOW, kTestClass, "test", kWindowedStyle, 100, 50, 1296, 758);
    ASSERT_NE(window_, platform::WindowHandle::kNone);
  }

  // Takes every message as a message loop would: translate, dispatch.
  std::vector<SeenMessage> Pump() {
    SeenMessages().clear();
    platform::PlatformMessage m;
    while (platform::PeekMessage(&m)) {
      platform::TranslateMessage(m);
      if (m.window == platform::WindowHandle::kNone) {
        SeenMessages().push_back(SeenMessage{m.message, m.wParam, m.lParam});
      } else {
        platform::DispatchMessage(m);
      }
    }
    return SeenMessages();
  }

  platform::FakeDisplay display_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
};

inline std::ostream& operator<<(std::ostream& os, const SeenMessage& m) {
  return os << "{0x" << std::hex << m.message << ", 0x" << m.wParam << ", 0x" << static_cast<uint64_t>(m.lParam)
            << std::dec << "}";
}

}  // namespace orvex::test
