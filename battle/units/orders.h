// The order stack of a battle unit: 16 entries whose top says what the
// unit is doing. Decide handlers turn the unit's fields into orders; the
// per-step handler of the top entry does the order's periodic work.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

class CUnitFormation;
class IBtlFocusableObj;
class StateWriter;

enum UnitOrderType : int32_t {
  kOrderNone = 0,
  kOrderIdle = 1,
  kOrderMove = 2,
  kOrderAttackUnit = 3,
  kOrderAttackStructure = 4,
  kOrderEnterCamp = 5,
  kOrderInCamp = 6,
  kOrderWalk = 7,
  kOrderChase = 8,
  kOrderEngageNearest = 9,
  kOrderMelee = 10,
  kOrderStrike = 11,
  kOrderFightBlocker = 12,
  kOrderFallBack = 13,
  kOrderWithdrawing = 14,
  kOrderLured = 16,
  kOrderTypes = 19
};

struct UnitOrderEntry {
  int32_t valid = 0;
  int32_t type = 0;
  int32_t counter = 0;
  FieldPos pos;
  IBtlFocusableObj* target = nullptr;
  IBtlFocusableObj* opponent = nullptr;
};

inline constexpr int kOrderEntries = 16;
inline constexpr int kOrderRunTransitions = 31;

class UnitOrderStack;
using OrderDecideFn = void (*)(UnitOrderEntry* entry, UnitOrderStack* stack, CUnitFormation* unit);
using OrderStepFn = void (*)(UnitOrderEntry* entry, CUnitFormation* unit);

class UnitOrderStack {
 public:
  UnitOrderStack() { Init(); }
  // Top 0, entry 0 a valid idle order.
  void Init();
  // 1, or 0 (stack and unit unchanged, refusal counted) when all 16
  // entries are in use.
  int Push(int32_t type, IBtlFocusableObj* target, const FieldPos* pos, IBtlFocusableObj* opponent);
  void Pop();
  void Clear();
  // The top's decide handler, then up to 31 more while the top index
  // changes.
  void Run(CUnitFormation* unit);
  // The top's per-step handler, then steps at top + 1.
  void Tick(CUnitFormation* unit);
  int HasTypeBelowTop(int32_t type) const;

  int32_t TopType() const { return m_entries[m_top].type; }
  UnitOrderEntry& Top() { return m_entries[m_top]; }
  const UnitOrderEntry& Top() const { return m_entries[m_top]; }
  IBtlFocusableObj* TopOpponent() const { return m_entries[m_top].opponent; }

  void WriteState(StateWriter& w, int32_t slot) const;

  int32_t m_top = 0;
  int32_t m_steps_at_top = 0;
  UnitOrderEntry m_entries[kOrderEntries];
  // Pushes refused on a full stack (a debug counter, not battle state).
  int32_t refused_pushes = 0;
  // Decide handler calls of the last Run (tests).
  int32_t last_run_calls = 0;
  // Tests: a decide handler used instead of the table's for every type.
  OrderDecideFn decide_for_testing = nullptr;
};

// The opponent of the unit's current order (the object it fights: the top
// entry's opponent), or null.
IBtlFocusableObj* CurrentOrderOpponent(const CUnitFormation* unit);
// 1 when the battle is offline and the side is not played on this machine.
int IsComputerSideOffline(int side);
int IsInEngagedList(const CUnitFormation* unit, const IBtlFocusableObj* obj);
void RouteUnitTo(CUnitFormation* unit, FieldPos p);

}  // namespace battle
