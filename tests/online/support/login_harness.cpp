/*
 * Sets up the online client with a window, heap, UI and frame pump, and writes down what reaches
 * the window during a login. Pump takes posted messages off the queue, WindowProc records those of
 * interest and then hands them to the client, and the document is ticked once the queue is empty.
 * The static callbacks find their object through one global pointer, so only one harness may live
 * at a time.
 */
#include "tests/online/support/login_harness.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/file_wait.h"
#include "online/client/online_client.h"
#include "online/document/online_alloc.h"
#include "online/manager/online_manager.h"
#include "online/settings/profile_store.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/win_constants.h"

namespace orvex::test {
namespace {
LoginHarness* g_harness = nullptr;
constexpr int kHeapSize = 4 << 20;

std::string Hex(uint32_t message) {
  // Room for the longest text, "0x" with eight digits and the terminator, 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", message);
  return text;
}
}  // namespace

LoginHarness::LoginHarness() {
  // Set before the window exists, so that messages sent while it is created can be recorded.
  g_harness = this;
  platform::RegisterWindowClass("ORVEX_ONLINE_DRIVER", &LoginHarness::WindowProc, 0);
  window_ = platform::CreateWindowEx(0, "ORVEX_ONLINE_DRIVER", "online", 0x92CA0000u, 0, 0, 640, 480);
  // Sized before the heap takes its address; resizing it later could move the storage from under
  // the allocator.
  heap_buffer_.resize(kHeapSize);
  auto heap = std::make_unique<hvgl::CSafeMemoryAllocator>();
  heap->Initialize(heap_buffer_.data(), kHeapSize, 4, 4, 16);
  heap_ = std::move(heap);
  online::SetOnlineAllocatorForTesting(heap_.get());
  online::SetOnlineUi(&ui_);
  SetFramePumpHook(&LoginHarness::Pump);
  online::ResetOnlineClientForTesting();
  // Comes last, when the window, allocator, UI and pump hook are all in place.
  online::InitOnlineClient();
}

LoginHarness::~LoginHarness() {
  // The client is reset first, while its allocator, UI and window still exist.
  online::ResetOnlineClientForTesting();
  SetFramePumpHook(nullptr);
  online::SetOnlineUi(nullptr);
  online::SetOnlineAllocatorForTesting(nullptr);
  platform::DestroyWindow(window_);
  g_harness = nullptr;
}

void LoginHarness::WriteServiceSettings(const std::string& host, int port, int patch_level) {
  online::ProfileStore store("OrvexVS", "Hollowick");
  store.WriteString("Configs", "ServiceHost", host.c_str());
  store.WriteInt("Configs", "HTTPServer", port);
  store.WriteInt("Configs", "UseProxy", 1);
  if (patch_level >= 0) store.WriteInt("PL", "0", patch_level);
}

void LoginHarness::Record(std::string entry) {
  // Printed before the move below empties the entry, and flushed so that a reader on a pipe sees
  // each step as it happens.
  if (echo_) {
    std::printf("{\"order\":\"%s\"}\n", entry.c_str());
    std::fflush(stdout);
  }
  order_.push_back(std::move(entry));
}

int LoginHarness::Login(int options) {
  // This step is recorded by hand, not from a message. The order is never cleared, so a second
  // login adds to the first.
  Record("151");
  return online::RunOnlineLogin(options);
}

void LoginHarness::Logout() { online::OnlineLogout(); }

intptr_t LoginHarness::WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (g_harness != nullptr) {
    if (message == platform::WM_COMMAND) {
      // The command id is the low word: wParam 0x00010096 is recorded as "150".
      g_harness->Record(std::to_string(wParam & 0xFFFF));
    } else if (message == WM_RPC_COMPLETED || message == WM_RPC_NOTIFY_TEXT) {
      g_harness->Record(Hex(message));
    } else if (message == WM_RPC_PATCH_EVENT) {
      // This message is also the upper end of the range tested next, so its branch must come first
      // or its second value would be lost.
      g_harness->Record(Hex(message) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")");
    } else if (message >= WM_RPC_HOST_RESOLVED && message <= WM_RPC_PATCH_EVENT) {
      g_harness->Record(Hex(message) + "(" + std::to_string(wParam) + ")");
    }
  }
  intptr_t result = 0;
  // Recording comes before this call, so an entry precedes any that the client's handling causes.
  if (online::DispatchOnlineMessage(message, wParam, lParam, &result)) return result;
  return platform::DefWindowProc(window, message, wParam, lParam);
}

int LoginHarness::Pump() {
  platform::PlatformMessage m{};
  // Messages posted by a handler during this loop are dispatched in the same frame.
  while (platform::PeekMessage(&m)) {
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
  }
  online::TickRpcDocument();
  // As the program's frame does: the online manager's step while it runs,
  // so connections closed before a service call are gone after it.
  if (COnlineManager* manager = GET_ONLINE_MANAGER(); manager->IsRunning()) manager->Update();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

}  // namespace orvex::test
