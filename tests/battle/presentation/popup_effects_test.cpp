// A pop-up definition played by the effect manager: its frame cut from the
// sheet, centred on its point, drifting for its drift time, fading in and
// out over its duration; a definition without a sheet plays nothing.
#include "battle/presentation/popups/popup_effects.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "battle/world.h"
#include "graphics/blit_interface/surface.h"

namespace battle {
namespace {

TEST(BattlePresentationPopupEffects, DefinitionPlaysCentredDriftingAndFading) {
  HeadlessArena arena(std::size_t{1} << 20);
  COrvexSurface sheet;
  ASSERT_EQ(sheet.Create(128, 64, arena.allocator()), 1);
  const PopupPart part{&sheet, 32, 16, 32, 32, 128, 64};
  // The fort-captured timing: 2000 ms, drifting 1000 ms at 28 px/s up,
  // fading in over 250 ms and out from 1750 ms.
  const PopupDefinition def = BuildPopupDefinition(part, 2000, 1000, 250, 1750, 0, -28);
  PopupEffect effect;
  MakePopupEffect(def, &effect);
  ASSERT_EQ(effect.sheet, &sheet);
  ASSERT_EQ(effect.kind.m_p_frames, &effect.frame);
  CEffectAnime e;
  ASSERT_EQ(e.Bind(effect.sheet, &effect.kind), 1);
  EXPECT_EQ(e.m_duration_ms, 2000);
  ASSERT_EQ(e.Start(&effect.kind, effect.sheet, kEffectCustom, 0, 0, 1, &effect.fade), 1);
  e.SetPos({400, 300});
  e.Tick({0, 0}, 125);
  // The part's rectangle, centred on the point, half faded in.
  EXPECT_EQ(e.m_sprite.m_blit.m_src_x, 32);
  EXPECT_EQ(e.m_sprite.m_blit.m_src_y, 16);
  EXPECT_EQ(e.m_sprite.m_w, 32);
  EXPECT_EQ(e.m_sprite.m_x, 400 - 16);
  EXPECT_EQ(e.m_sprite.m_y, 300 - 16 - 3);
  EXPECT_EQ(e.m_sprite.m_blit.m_opacity, 127);
  // The drift stops after 1000 ms; the fade out has begun at 1875 ms.
  e.Tick({0, 0}, 1750);
  EXPECT_EQ(e.m_sprite.m_y, 300 - 16 - 28);
  EXPECT_EQ(e.m_sprite.m_blit.m_opacity, 127);
  EXPECT_EQ(e.Tick({0, 0}, 125), -1) << "ended after its duration";
  // Without a sheet nothing plays.
  PopupEffect none;
  MakePopupEffect(PopupDefinition{}, &none);
  EXPECT_EQ(none.sheet, nullptr);
  EXPECT_EQ(PlayPopupEffect(&none, {0, 0}, 0), nullptr);
  sheet.Release();
}

}  // namespace
}  // namespace battle
