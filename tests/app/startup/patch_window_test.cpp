// The shell's update-progress operations over the provisional patch window:
// the update goes on without a window, and the frame window steps aside
// once the download is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/not_yet_present.h"
#include "app/online_ui.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

intptr_t Proc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::DefWindowProc(window, message, wParam, lParam);
}

TEST(ShellPatchWindow, ProvisionalWindowAndMinimise) {
  TempTree tree;
  platform::FakeDisplay display;
  platform::RegisterWindowClass("ORVEX_PATCH_TEST", &Proc, 0);
  const platform::WindowHandle frame =
      platform::CreateWindowEx(0, "ORVEX_PATCH_TEST", "orvex", 0x92CA0000u, 0, 0, 640, 480);
  ASSERT_EQ(platform::GetFrameWindow(), frame);
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  online::ResetOnlineClientForTesting();
  InstallShellOnlineUi();

  // Two downloads: the window is asked for twice, reported once.
  online::OnRpcPatchEvent(9, 5000);
  online::OnRpcPatchEvent(10, 4096);
  online::OnRpcPatchEvent(9, 8000);
  EXPECT_TRUE(IsNotYetPresent("patch download window"));
  WritePendingNotYetPresent();  // as when the log opens
  EXPECT_EQ(std::count(log.begin(), log.end(), "not yet present: patch download window\n"), 1);
  EXPECT_FALSE(display.Called("minimize"));
  // The last byte of the total: the frame window is minimised.
  online::OnRpcPatchEvent(10, 8000);
  EXPECT_TRUE(display.Called("minimize"));
  EXPECT_TRUE(online::GetOrvexNet().m_patch_open);

  online::SetOnlineUi(nullptr);
  online::ResetOnlineClientForTesting();
  SetErrLogTapForTesting(nullptr);
  platform::DestroyWindow(frame);
}

}  // namespace
}  // namespace orvex::test
