/*
 * Turns the state of a unit into the number of its action icon. ActionViewOf copies the facts out
 * of the unit, UnitActionIconPart chooses from that copy alone, and SetUnitActionIcon carries the
 * choice to a sprite.
 */
#include "battle/presentation/figures/action_icon.h"

#include "battle/field/field_objects.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"

namespace battle {

UnitActionView ActionViewOf(const BattleState& s, const CUnitFormation& unit, bool side_shown) {
  UnitActionView v;
  v.side_shown = side_shown;
  const IBtlFocusableObj* target = unit.m_orders.Top().opponent;
  v.target_kind = target != nullptr ? target->GetKind() : -1;
  v.side_local = IsSideLocal(s, unit.GetSide());
  v.broken = (unit.m_flags & kUnitBroken) != 0;
  v.top_order = unit.m_orders.Top().type;
  v.moving = !(unit.m_anchor == unit.m_anchor_prev);
  // Stops at the first soldier engaged without the ranged flag; a null soldier array leaves
  // melee_engaged false.
  for (int32_t i = 0; unit.m_soldiers != nullptr && i < unit.m_soldier_count && !v.melee_engaged; ++i) {
    const CUnitSoldier& soldier = unit.m_soldiers[static_cast<std::size_t>(i)];
    v.melee_engaged = soldier.m_engagement != nullptr && (soldier.m_flags & kSoldierRangedEngaged) == 0;
  }
  return v;
}

int32_t UnitActionIconPart(const UnitActionView& v) {
  if (!v.side_shown) return -1;
  // The order of the tests decides: a target outranks the broken state, which outranks the top
  // order and movement. An unbroken moving unit with top order 6 and no target gives 2076, not
  // 2080.
  if (v.target_kind == kKindHeadQuarters) return v.side_local ? 2074 : 2078;
  if (v.target_kind == kKindGate) return v.side_local ? 2075 : 2079;
  if (v.target_kind >= 0) return 2085;
  if (v.broken) return 2082;
  if (v.top_order == 6) return 2076;
  if (v.moving) return 2080;
  if (v.top_order == 1 && v.melee_engaged) return 2077;
  return -1;
}

void SetUnitActionIcon(PanelSprite* sprite, const UnitActionView& view) {
  if (sprite == nullptr) return;
  sprite->value = UnitActionIconPart(view);
  sprite->visible = sprite->value >= 0;
}

}  // namespace battle
