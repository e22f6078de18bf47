// The shell's update-progress operations over the real window, driven by
// the update runner's events as the login's window procedure passes them
// on: one window for two downloads, the head window while it is open, the
// progress shown, the frame window minimised at the last byte, and the
// previous head given back at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/online_ui.h"
#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "online/client/online_client.h"
#include "online/scenes/patch_dialog.h"
#include "tests/support/ui/harness_test.h"
#include "ui/sprites/sprite_kinds.h"

namespace orvex::test {
namespace {

class ShellPatchWindow : public UiHarnessTest {};

TEST_F(ShellPatchWindow, WindowAndMinimise) {
  platform::FakeDisplay& display = h_->fake_display();
  COrvexDisplayManager* dm = h_->display();
  CView* before = dm->m_p_modal_root;
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  online::ResetOnlineClientForTesting();
  InstallShellOnlineUi();

  // Two downloads of one script: one window.
  online::OnRpcPatchEvent(9, 5000);
  CPatchDialogView* window = GetPatchWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsOpen());
  EXPECT_EQ(dm->m_p_modal_root, window) << "the head window while it is open";
  EXPECT_EQ(window->m_total, 5000);
  online::OnRpcPatchEvent(10, 4096);
  EXPECT_EQ(window->m_done, 4096);
  online::OnRpcPatchEvent(9, 8000);
  EXPECT_EQ(GetPatchWindow(), window);
  EXPECT_EQ(window->m_total, 8000);
  EXPECT_FALSE(display.Called("minimize"));

  // The last byte of the total: shown complete, and the frame window is
  // minimised.
  online::OnRpcPatchEvent(10, 8000);
  EXPECT_EQ(window->m_done, 8000);
  EXPECT_EQ(window->m_p_bar_fill->m_w, kPatchBarW);
  EXPECT_TRUE(display.Called("minimize"));
  EXPECT_TRUE(online::GetOrvexNet().m_patch_open);

  // The runner's end closes it and gives the head back.
  online::GetOrvexNet().ClosePatchWindow();
  EXPECT_EQ(GetPatchWindow(), nullptr);
  EXPECT_EQ(dm->m_p_modal_root, before);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("not yet present") != std::string::npos; }),
            0);

  online::SetOnlineUi(nullptr);
  online::ResetOnlineClientForTesting();
  SetErrLogTapForTesting(nullptr);
}

}  // namespace
}  // namespace orvex::test
