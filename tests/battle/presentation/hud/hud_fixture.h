// The HUD windows' tests: the headless display at 1280 x 720 with the unit
// parts (group 136) and the numeral fonts loaded, a full-screen root view
// as the HUD's parent and a plain HUD window to put panels in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "battle/presentation/hud/hud_window_base.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/window.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "ui/sprites/battle_view.h"
#include "ui/sprites/digit_sprites.h"

namespace battle::test {

// A HUD window that records its z.
class PlainHudWindow final : public CBtlMoveWindow {
 public:
  void SetZ(int32_t z) override { CView::SetZ(static_cast<uint32_t>(z)); }
};

class HudParentScene final : public HudScene {
 public:
  CView* HudParent() override { return parent; }
  CView* parent = nullptr;
};

class HudBattleView final : public BattleViewProvider {
 public:
  hvgl::IMemoryAllocator* Allocator() override { return allocator; }
  hvgl::IMemoryAllocator* allocator = nullptr;
};

class HudWindowTest : public ::testing::Test {
 protected:
  static constexpr int kW = 1280, kH = 720;
  static constexpr int kUnitPartsGroup = 136;

  void SetUp() override {
    std::string error;
    orvex::test::UiHarness::Options options;
    options.width = kW;
    options.height = kH;
    ASSERT_TRUE(harness_.Start(options, &error)) << error;
    ASSERT_EQ(1, LoadImageGroup(kUnitPartsGroup));
    // The table that was current comes back at the end (Init makes the
    // fixture's own table current, so the old one is taken first).
    old_fonts_ = CurrentNumeralFonts();
    NumeralFontTable::Init(&fonts_);
    view_.allocator = harness_.allocator();
    old_view_ = SetBattleViewProvider(&view_);
    ASSERT_EQ(1, LoadNumeralFonts());
    root_.Setup(harness_.allocator(), 0x7000, {0, 0, kW, kH}, 0x100, nullptr);
    root_.m_flags |= kViewCheckedOrCatchAll;
    scene_.parent = &root_;
    old_scene_ = SetHudScene(&scene_);
    stack_.Init();
  }
  void TearDown() override {
    SetHudScene(old_scene_);
    if (root_.IsOpen()) root_.Close();
    ReleaseNumeralFonts();
    SetBattleViewProvider(old_view_);
    SetCurrentNumeralFonts(old_fonts_);
    ReleaseImageGroup(kUnitPartsGroup);
  }
  hvgl::IMemoryAllocator* allocator() { return harness_.allocator(); }

  orvex::test::UiHarness harness_;
  CWindow root_;
  HudParentScene scene_;
  HudScene* old_scene_ = nullptr;
  HudBattleView view_;
  BattleViewProvider* old_view_ = nullptr;
  NumeralFontTable fonts_;
  NumeralFontTable* old_fonts_ = nullptr;
  HudWindowStack stack_;
};

inline bool Visible(const COrvexSprite& s) { return (s.m_flags & kSpriteVisible) != 0; }

}  // namespace battle::test
