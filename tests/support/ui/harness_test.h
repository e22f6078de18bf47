// The base of the widget tests that run over the shared UI harness
// (tests/support/ui_harness.h): the harness started and reset, the
// doubles' calls cleared, no modal loop's state left over, the portable
// kernels held for pixel checks, and (through the harness's Reset) the
// settings store and settings file in a folder of the test's own.
// A fixture that adds its own SetUp calls this one first and returns when
// it failed (HasFatalFailure()).
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/surface/sse2.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {

inline constexpr int kEveryScreenEffect = -1;

// Ends the topmost screen's effect n, or every one of them for
// kEveryScreenEffect, at once (a dim or darkening still fading out after
// its owner closed), so later frames of the shared screen start clear.
inline void EndScreenEffect(UiHarness* h, int n) {
  COrvexSpriteScreen* screen = h->display()->TopmostScreen();
  for (int i = 0; i < static_cast<int>(std::size(screen->m_effects)); ++i) {
    if (n != kEveryScreenEffect && i != n) continue;
    COrvexScreenEffect& e = screen->m_effects[i];
    e.Stop(0, true);
    e.m_amount = 0;
    e.m_from = 0;
    e.SetVisible(false);
  }
}

class UiHarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    h_ = UiHarness::Shared(&error);
    ASSERT_NE(h_, nullptr) << error;
    h_->Reset();
    ResetDoubles();
    InitModalState();
  }

  UiHarness* h_ = nullptr;
  ScopedSse2Flag portable_{0};
};

}  // namespace orvex::test
