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

}  // namespace battle
