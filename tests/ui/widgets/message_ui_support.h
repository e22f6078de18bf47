// The message window's tests over the UI harness: the message window's
// parts made from a coded image group 83 (panel, cursor cells, the popups'
// skins and buttons with transparent margins), the sound calls, and input
// sent once a given window holds the modal input root.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"

namespace orvex::test {

class MessageUiTest : public ::testing::Test {
 public:
  // The dims leave the shared screen's effect fading: later frames start
  // from a clear screen.
  static void ClearDim(UiHarness* h) { EndScreenEffect(h, kMessageDimEffect); }

 protected:
  void SetUp() override {
    InitModalState();
    std::string error;
    h_ = UiHarness::Shared(&error);
    ASSERT_NE(h_, nullptr) << error;
    ResetDoubles();
    ResetPopupPosition();
    std::vector<CodedPartSpec> parts = {{881, 972, 212}, {912, 360, 88}, {994, 360, 88}};
    for (int p = 816; p <= 819; ++p) parts.push_back({p, 24, 20});
    for (int p : {905, 906, 907, 908, 909, 910, 913, 914, 915, 916}) parts.push_back({p, 76, 56, 3});
    // The harness holds the sample tree's group 83; the coded one stands in
    // for it while the test runs.
    sample_group_ = ImageGroupRefCount(83);
    for (int i = 0; i < sample_group_; ++i) ReleaseImageGroup(83);
    atlas_ = std::make_unique<CodedAtlas>();
    ASSERT_TRUE(atlas_->Load(83, parts, false, &error)) << error;
    CMesWin::CreateParts(h_->allocator());
    // Long enough for every wait here; a loop that never ends fails.
    h_->QuitAt(600);
  }
  void TearDown() override {
    SetMessageWindowTapForTesting(nullptr);
    if (g_mesWin.IsShownOpen()) g_mesWin.Close();
    g_mesWin.ReleaseSprite();
    g_mesWin.m_flags = kViewVisible | kViewEnabled | kViewBubble;
    if (h_ != nullptr) {
      h_->display()->m_p_modal_root = nullptr;
      ClearDim(h_);
    }
    ResetPopupPosition();
    InitModalState();
    atlas_.reset();
    for (int i = 0; i < sample_group_; ++i) LoadImageGroup(83);
  }

  static int ImageGroupRefCount(int group) {
    return g_image_part_atlas != nullptr ? g_image_part_atlas->ref_count[group] : 0;
  }

  void WhenRoot(int32_t id, std::function<void()> action) { h_->WhenModalRoot(id, std::move(action)); }

  static std::vector<std::string> Sounds() { return DoubleCallsStartingWith({"PlaySoundEffect"}); }

  UiHarness* h_ = nullptr;
  ScopedSse2Flag portable_{0};
  std::unique_ptr<CodedAtlas> atlas_;
  int sample_group_ = 0;
};

}  // namespace orvex::test
