// A pop-up definition as the effect manager plays it: one frame cut from
// the definition's sheet, played for the definition's duration with its
// drift and fades, centred on the point it is started at.
#pragma once

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/presentation/popups/battle_popups.h"
#include "ui/sprites/effect_anime.h"

namespace battle {

// The definition's sheet is a COrvexSurface (the image part's sheet).
struct PopupEffect {
  COrvexSurface* sheet = nullptr;
  EffectFrameDef frame{};
  EffectKindDef kind;
  EffectFade fade;
};
// Fills `out` from the definition (no sheet: nothing plays).
void MakePopupEffect(const PopupDefinition& def, PopupEffect* out);
// Starts the pop-up at a point of the battle's picture; null without a
// sheet or a free effect slot, or while effects are held back.
CEffectAnime* PlayPopupEffect(PopupEffect* effect, MeshPoint at, uint32_t depth);

// The pop-up player of the battle: the definitions of the battle's sets
// played through the effect manager. A pop-up is a custom effect; the
// digits that follow an anchor are taken out of the manager's ticking,
// hidden, placed, advanced and stopped with it.
class EffectPopupPlayer final : public PopupPlayer {
 public:
  // The effects of every definition of `sets` (which must outlive the
  // player's use); a definition of no set plays nothing.
  void Bind(const BattlePopupSets& sets);
  void Unbind();

  void* Play(const PopupDefinition& def, uint32_t depth, MeshPoint at) override;
  void Follow(void* follower, void* anchor, MeshPoint offset) override;
  void Stop(void* popup) override;
  bool Finished(void* popup) override;
  void Detach(void* popup) override;
  void SetVisible(void* popup, bool visible) override;
  void Place(void* popup, MeshPoint at) override;
  void Advance(void* popup, int32_t ms) override;
  void Tint(void* popup, int32_t colour_index) override;

 private:
  static constexpr int kEffects = 4 + 20 + 2 * 10;
  // Whether the handle is a running pop-up of this player: one stopped by
  // another hand (all effects stopped) whose slot went to another effect is
  // finished, and left alone.
  bool Owned(const void* popup) const;
  // Calls `f` with each running effect that follows `anchor`.
  template <typename F>
  static void ForEachFollower(const CEffectAnime* anchor, F f);
  const PopupDefinition* defs_[kEffects] = {};
  PopupEffect effects_[kEffects];
};

}  // namespace battle
