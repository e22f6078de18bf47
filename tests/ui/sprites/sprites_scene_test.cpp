// The sprites scene's field from input to screen: a click routed during
// frame N plays effect kind 1 at the click point, and the frame presented
// by frame N + 1 shows its first frame there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display_manager.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/effect_anime.h"

namespace orvex::test {
namespace {

class EffectAnimeInput : public UiHarnessTest {};

// The scene makes numeral fonts and an effect manager of its own current;
// when it closes, the ones current before are current again, not its
// freed members.
TEST_F(EffectAnimeInput, TheSceneGivesBackTheProgramsFontsAndEffects) {
  NumeralFontTable fonts;
  EffectManagerState effects;
  NumeralFontTable* const previous_fonts = SetCurrentNumeralFonts(&fonts);
  EffectManagerState* const previous_effects = SetCurrentEffectManager(&effects);
  {
    auto scene = widget_scenes::OpenScene("sprites", 1920, 1080, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(CurrentNumeralFonts(), &fonts);
    EXPECT_NE(CurrentEffectManager(), &effects);
  }
  EXPECT_EQ(CurrentNumeralFonts(), &fonts);
  EXPECT_EQ(CurrentEffectManager(), &effects);
  SetCurrentNumeralFonts(previous_fonts);
  SetCurrentEffectManager(previous_effects);
}

TEST_F(EffectAnimeInput, ClickOnTheFieldShowsTheEffectInTheNextPresentedFrame) {
  h_->Reset();
  for (COrvexScreenEffect& e : h_->display()->TopmostScreen()->m_effects) e.Stop(0, true);
  auto scene = widget_scenes::OpenScene("sprites", 1920, 1080, nullptr);
  ASSERT_NE(scene, nullptr);
  // Between the field's first two columns of effects: only the field's
  // ground lies within 20 pixels of the point.
  constexpr int kX = 960 + 115, kY = 560 + 43;
  const COrvexSurface& back = h_->display()->m_back_buffer;
  std::vector<uint32_t> ground;
  const auto box = [&] {
    std::vector<uint32_t> px;
    for (int y = kY - 20; y < kY + 20; ++y) {
      for (int x = kX - 20; x < kX + 20; ++x) px.push_back(back.m_pixels[y * back.m_pitch + x]);
    }
    return px;
  };
  // The scene's step clears the back buffer (the loading strip's first
  // step) after each present: read the presented frames inside their steps.
  std::vector<uint32_t> before, shown;
  const int n = h_->frames() + 3;
  h_->At(n - 1, [&] { ground = box(); });
  h_->At(n, [&] {
    before = box();
    h_->script().Click(kX, kY);
  });
  h_->At(n + 1, [&] { shown = box(); });
  for (int i = 0; i < 4; ++i) h_->PumpFrame();
  EXPECT_EQ(before, ground) << "frame N was presented before the click was routed";
  // The first frame: the kind's number in white inside a ring of radius 4
  // around the point; later frames' rings reach past 7 pixels.
  ASSERT_EQ(shown.size(), ground.size());
  int changed = 0, white = 0, far = 0;
  for (int i = 0; i < 40 * 40; ++i) {
    if (shown[static_cast<size_t>(i)] == ground[static_cast<size_t>(i)]) continue;
    changed += 1;
    white += shown[static_cast<size_t>(i)] == 0xFFFFFFFFu ? 1 : 0;
    const double d = std::hypot(i % 40 - 20 + 0.5, i / 40 - 20 + 0.5);
    far += d > 7.0 ? 1 : 0;
  }
  EXPECT_GT(changed, 20);
  EXPECT_GT(white, 0) << "the kind's number";
  EXPECT_EQ(far, 0) << "a later frame's ring";
  h_->script().MoveTo(-1000, -1000);
  scene.reset();
}

}  // namespace
}  // namespace orvex::test
