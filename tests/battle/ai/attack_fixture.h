// A small battle for the AI's attack, tactic and plan operations: a sample
// map with the castle key points, units made in code, the world's AI
// driver with a recording command sink, and a strategy whose own steps do
// nothing, so each operation can be called on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/ai/strategies/strategy_common.h"
#include "tests/battle/ai/map_info_fixture.h"

namespace battle::ai::test {

// One command the AI issued through the sink.
struct SunkCommand {
  int32_t type = 0;
  std::vector<int32_t> params;
  int side = 0;
  int immediate = 0;
  bool operator==(const SunkCommand&) const = default;
};

// The common logic with empty strategy steps.
class BareStrategy final : public CBtlAlgoCommon {
 public:
  using CBtlAlgoCommon::CBtlAlgoCommon;
  void PlanDefence(int) override {}
  void CollectObjectives(int) override {}
  void AssignUnits(int) override {}
};

class AttackTest : public MapInfoTest {
 protected:
  void TearDown() override;

  // Sample map 46 with the castle records, the driver set up on it (its own
  // map information) and the bare strategy.
  void OpenCastleWithAi(int32_t mode = 5);
  // Map 14 with the sample tree's records and map flags (index 13).
  void OpenKeepWithAi(int32_t mode = 5);
  // Map `map` with the given records and map flags, the driver and the
  // bare strategy set up on it.
  void OpenWithAi(int32_t map, const std::map<int32_t, Block>& blocks, const std::map<int32_t, uint32_t>& flags,
                  int32_t mode = 5);
  // A unit with combat ratings giving power `power` at 1000 troops.
  CUnitFormation* MakeArmed(int32_t slot, FieldPos at, int32_t troops = 1000, int32_t rating = 1000);
  AiUnitRecord& Rec(const CUnitFormation* u) { return driver_->unit_record(u->m_slot); }
  // A list of the AI's pool holding the units (in the given order).
  std::unique_ptr<CKeyedList> List(std::initializer_list<IBtlFocusableObj*> items);
  uint32_t MaskOf(const CKeyedList& list) const { return list.GetUnitSlotMask(); }
  // Unit `u`'s current order targets `target`.
  static void Targets(CUnitFormation* u, IBtlFocusableObj* target) { u->m_orders.Top().target = target; }

  BattleAiDriver* driver_ = nullptr;
  std::unique_ptr<BareStrategy> strategy_;
  std::vector<SunkCommand> sunk_;
};

}  // namespace battle::ai::test
