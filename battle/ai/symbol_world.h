// The expression primitives' view of a real battle world: units, field
// objects, the headquarters strengths and the units' contact lists.
#pragma once

#include "battle/ai/symbols.h"

namespace battle {
class BattleWorld;
}

namespace battle::ai {

// List mapping: the contact list is the unit's melee list, the engagement
// list its engaged list, the sight list its in-sight list, and the tactic
// targets its seventh contact list. A field object's type word is its kind.
class EngineSymbolWorld final : public SymbolWorld {
 public:
  explicit EngineSymbolWorld(const BattleWorld& world) : world_(world) {}

  int32_t Kind(const IBtlFocusableObj& obj) const override;
  int32_t Side(const IBtlFocusableObj& obj) const override;
  int32_t TypeWord(const IBtlFocusableObj& obj) const override;
  int32_t Troops(const IBtlFocusableObj& unit) const override;
  int32_t FullTroops(const IBtlFocusableObj& unit) const override;
  int32_t FirstRating(const IBtlFocusableObj& unit) const override;
  FieldPos LeaderPosition(const IBtlFocusableObj& unit) const override;
  int32_t HeadquartersStrength(int32_t side) const override;
  int32_t GateDurability(const IBtlFocusableObj& gate) const override;
  int32_t ListCount(const IBtlFocusableObj& unit, SymbolList list) const override;
  void ForEachInList(const IBtlFocusableObj& unit, SymbolList list, Visit visit, void* context) const override;
  void ForEachUnitOfSide(int32_t side, Visit visit, void* context) const override;

 private:
  const BattleWorld& world_;
};

}  // namespace battle::ai
