// The online client on a frame window of the scripted display, with the
// scripted UI, a heap of its own and a frame pump that dispatches the
// posted messages to the client, recording their order. Used by the login
// tests and by the command-line driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "platform/testing/fake_display.h"
#include "platform/window_types.h"
#include "tests/online/support/scripted_online_ui.h"

namespace orvex::test {

class LoginHarness {
 public:
  LoginHarness();
  ~LoginHarness();
  LoginHarness(const LoginHarness&) = delete;
  LoginHarness& operator=(const LoginHarness&) = delete;

  // Points the settings store at a service: "ServiceHost", "HTTPServer",
  // direct connections and, unless `patch_level` is negative, "PL"/"0".
  static void WriteServiceSettings(const std::string& host, int port, int patch_level = 1);
  // The whole login; its steps and messages land in order().
  int Login(int options);
  void Logout();

  // "151", "0xB001(0)", "150", "0xB002(200)", "152", "0xB004", ...;
  // update events as "0xB007(code,value)".
  const std::vector<std::string>& order() const { return order_; }
  ScriptedOnlineUi& ui() { return ui_; }
  // Prints each step and message as it comes, one JSON line {"order": "..."}
  // (and the UI's calls, see ScriptedOnlineUi::SetEcho).
  void SetEcho(bool echo) {
    echo_ = echo;
    ui_.SetEcho(echo);
  }
  hvgl::IMemoryAllocator& heap() { return *heap_; }

 private:
  static intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static int Pump();

  platform::FakeDisplay display_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
  std::unique_ptr<hvgl::IMemoryAllocator> heap_;
  std::vector<uint8_t> heap_buffer_;
  ScriptedOnlineUi ui_;
  std::vector<std::string> order_;
  bool echo_ = false;
  void Record(std::string entry);
};

}  // namespace orvex::test
