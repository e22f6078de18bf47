// Golden frames of the front end's screens at 1920 x 1080 over the sample
// tree, portable kernels, fake clock, the back buffer cleared first as the
// program's menu background does: the versus start menu after its fade,
// and the title screen waiting.
#include <gtest/gtest.h>

#include "frontend/menu/versus_menu.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "frontend/title/title_screen.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {
namespace {

class FrontendGoldens : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    h_->display()->m_back_buffer.Clear();
  }
  StartupDialogCreateParams Params(uint32_t z) const {
    StartupDialogCreateParams p;
    p.allocator = h_->allocator();
    p.z = z;
    p.width = 1920;
    p.height = 1080;
    p.control_id_base = 4096;
    return p;
  }
};

TEST_F(FrontendGoldens, StartMenu) {
  CStartupVSOnlineDialog d;
  d.CreateWithResumeCode(Params(15), -1);
  const int f = h_->frames();
  h_->QuitAt(f + 40);
  h_->At(f + 32, [&] {
    CheckGoldenFrame("StartMenu", h_->display(), 1920, 1080,
                     "225061ef3801f0eaf5d4d660ea5c203d073740e23c44fddd90fb55518ed6093a");
    d.OnOk();
  });
  d.Run();
}

TEST_F(FrontendGoldens, Title) {
  CStartupTitleDialog d;
  StartupDialogCreateParams p = Params(16);
  p.control_id_base = 0x10000;
  d.Create(p);
  d.SetWaitForInput();
  const int f = h_->frames();
  h_->QuitAt(f + 20);
  h_->At(f + 10, [&] {
    CheckGoldenFrame("Title", h_->display(), 1920, 1080,
                     "856a217825c031447c90148b6af4c9fe62caf772d8fc83ff106e21675a79c80f");
    d.OnOk();
  });
  d.Run();
}

}  // namespace
}  // namespace orvex::test
