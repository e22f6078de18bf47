// The base of the start-up screens' tests: the UI harness at 1920 x 1080,
// the full-window creation values of a start-up dialog, and frame numbers
// of the run about to start.
#pragma once

#include <cstdint>

#include "frontend/startup/startup_dialog.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {

class FrontendDialogTest : public UiHarnessTest {
 protected:
  // A full-window start-up dialog at z with its control-id base.
  StartupDialogCreateParams FullWindow(uint32_t z, int32_t control_id_base) const {
    StartupDialogCreateParams p;
    p.allocator = h_->allocator();
    p.z = z;
    p.width = 1920;
    p.height = 1080;
    p.control_id_base = control_id_base;
    return p;
  }
  // Frame n of the run about to start.
  int F(int n) const { return h_->frames() + n; }
};

}  // namespace orvex::test
