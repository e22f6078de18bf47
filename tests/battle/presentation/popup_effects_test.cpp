// A pop-up definition played by the effect manager: its frame cut from the
// sheet, centred on its point, drifting for its drift time, fading in and
// out over its duration; a definition without a sheet plays nothing. The
// battle's pop-up player: a damage number's digits queued, shown and ended
// together.
#include "battle/presentation/popups/popup_effects.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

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

// The effects of the pools that are running.
std::vector<const CEffectAnime*> Running(const CEffectAnime* pool) {
  std::vector<const CEffectAnime*> out;
  for (int i = 0; i < kEffectPoolSizes[0]; ++i)
    if (pool[i].m_active != 0) out.push_back(&pool[i]);
  return out;
}

// A damage number queued behind another stays whole while it waits (its
// digits out of the manager's ticking with it), then shows with every
// digit 8 pixels from the next around the anchor, in the tint it was
// given, and ends with its digits once its time is up.
TEST(BattlePresentationPopupEffects, QueuedNumbersKeepTheirDigitsTogether) {
  HeadlessArena arena(std::size_t{1} << 20);
  COrvexSurface sheet;
  ASSERT_EQ(sheet.Create(128, 64, arena.allocator()), 1);
  // An effect manager of one pool, its slots bound to a plain kind.
  struct ManagerScope {
    EffectManagerState* previous = SetCurrentEffectManager(nullptr);
    ~ManagerScope() { SetCurrentEffectManager(previous); }
  } scope;
  EffectManagerState state;
  EffectManagerState::Init(&state);
  auto pool = std::make_unique<CEffectAnime[]>(static_cast<std::size_t>(kEffectPoolSizes[0]));
  EffectFrameDef whole{0, 0, 1, 1, 0.5f, 0.5f};
  EffectKindDef plain;
  plain.m_header = {1, 10, 1, 0};
  plain.m_p_frames = &whole;
  for (int i = 0; i < kEffectPoolSizes[0]; ++i) ASSERT_EQ(pool[static_cast<std::size_t>(i)].Bind(&sheet, &plain), 1);
  state.m_pools[0] = pool.get();
  BattlePopupSets sets;
  BuildBattlePopupSets([](int32_t, void* s) { return PopupPart{s, 0, 0, 100, 16, 128, 64}; }, &sheet, &sets);
  EffectPopupPlayer player;
  player.Bind(sets);
  PopupQueue q;
  InitPopupQueue(&q);
  void* first = PlayNumberPopup(&player, 7, sets.digits[0], {0, 0}, 0);
  void* second = PlayNumberPopup(&player, 1234, sets.digits[0], {0, 0}, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(Running(pool.get()).size(), 5u);
  player.Tint(second, 2);
  QueuePopup(&player, first, &q);
  QueuePopup(&player, second, &q);
  for (const CEffectAnime* e : Running(pool.get())) EXPECT_FALSE(e->IsVisible());
  // While they wait the manager's ticking leaves them alone.
  TickEffects(0, 600, 0);
  ASSERT_EQ(Running(pool.get()).size(), 5u);
  for (const CEffectAnime* e : Running(pool.get())) EXPECT_EQ(e->m_elapsed_ms, 0);
  // The first shows for its whole second, then goes.
  for (int frame = 0; frame < 4; ++frame) UpdatePopupQueue(&player, &q, {200, 100}, 250, true);
  EXPECT_EQ(Running(pool.get()).size(), 4u);
  EXPECT_EQ(q.current, nullptr);
  // The second: anchor "2" at the point, "3" and "4" 8 and 16 pixels to its
  // right, "1" 8 to its left, each its digit's cell, all in tint 2.
  UpdatePopupQueue(&player, &q, {200, 100}, 100, true);
  ASSERT_EQ(q.current, second);
  const auto* anchor = static_cast<const CEffectAnime*>(second);
  const std::vector<const CEffectAnime*> digits = Running(pool.get());
  ASSERT_EQ(digits.size(), 4u);
  int placed = 0;
  for (const CEffectAnime* d : digits) {
    EXPECT_TRUE(d->IsVisible());
    EXPECT_EQ(d->m_elapsed_ms, 100);
    EXPECT_EQ(d->m_sprite.m_blit.m_tint, anchor->m_sprite.m_blit.m_tint);
    const int digit = d->m_sprite.m_blit.m_src_x / 10;
    const int offset = digit == 2 ? 0 : digit == 3 ? 8 : digit == 4 ? 16 : digit == 1 ? -8 : 99;
    EXPECT_EQ(d->m_sprite.m_x - anchor->m_sprite.m_x, offset) << digit;
    EXPECT_EQ(d->m_sprite.m_y, anchor->m_sprite.m_y) << digit;
    placed += offset != 99;
  }
  EXPECT_EQ(placed, 4);
  EXPECT_EQ(anchor->m_sprite.m_x, 200 - 5);
  // Hidden while its unit's side is not seen, and ended with its digits.
  UpdatePopupQueue(&player, &q, {200, 100}, 100, false);
  for (const CEffectAnime* d : Running(pool.get())) EXPECT_FALSE(d->IsVisible());
  UpdatePopupQueue(&player, &q, {200, 100}, 800, true);
  EXPECT_TRUE(Running(pool.get()).empty());
  EXPECT_EQ(q.current, nullptr);
  // A pop-up stopped by another hand whose slot went to another effect is
  // finished for the player, which leaves that effect alone.
  void* gone = PlayPopup(&player, sets.digits[0][5], 0, {0, 0});
  ASSERT_NE(gone, nullptr);
  auto* slot = static_cast<CEffectAnime*>(gone);
  slot->Stop();
  ASSERT_EQ(slot->Start(&plain, &sheet, 5, 0, 0, 1, nullptr), 1);
  EXPECT_TRUE(player.Finished(gone));
  player.SetVisible(gone, false);
  player.Stop(gone);
  EXPECT_TRUE(slot->IsVisible());
  EXPECT_NE(slot->m_active, 0);
  slot->Stop();
  // A definition of no bound set plays nothing.
  EXPECT_EQ(player.Play(PopupDefinition{&sheet}, 0, {0, 0}), nullptr);
  sheet.Release();
}

}  // namespace
}  // namespace battle
