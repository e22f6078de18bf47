// The icon of a unit's current action (shown by the command window and the
// unit focus window): what its order aims at, or what it does without one.
#pragma once

#include <cstdint>

#include "battle/presentation/figures/overhead_panel.h"

namespace battle {

struct BattleState;

// What the icon is chosen from.
struct UnitActionView {
  bool side_shown = false;
  // The kind of the top order's target (kKindHeadQuarters, kKindGate, ...),
  // -1 without one.
  int32_t target_kind = -1;
  // The unit's side is controlled on this machine.
  bool side_local = false;
  bool broken = false;
  int32_t top_order = 0;
  bool moving = false;
  // Some soldier is engaged hand to hand.
  bool melee_engaged = false;
};

UnitActionView ActionViewOf(const BattleState& s, const CUnitFormation& unit, bool side_shown);
// The image part of the icon; -1 when it is hidden.
int32_t UnitActionIconPart(const UnitActionView& view);
// The sprite shows the icon, or is hidden.
void SetUnitActionIcon(PanelSprite* sprite, const UnitActionView& view);

}  // namespace battle
