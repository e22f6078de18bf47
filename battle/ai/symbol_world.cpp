/*
 * Answers the expression primitives' questions from the live battle world without changing it.
 * Each query first checks the object's kind, since only then is the downcast to a unit or gate
 * valid, and falls back to a neutral answer otherwise. List queries map the AI's list name to one
 * of the unit's contact lists and walk it with a caller's callback and context pointer.
 */
#include "battle/ai/symbol_world.h"

#include "battle/field/field_objects.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"

namespace battle::ai {

namespace {

const CUnitFormation* AsUnit(const IBtlFocusableObj& obj) {
  return obj.GetKind() == kKindUnit ? static_cast<const CUnitFormation*>(&obj) : nullptr;
}

const CKeyedList* ListOf(const CUnitFormation& unit, SymbolList list) {
  switch (list) {
    case SymbolList::kContact:
      return &unit.m_contacts[kMelee];
    case SymbolList::kEngagement:
      return &unit.m_contacts[kEngaged];
    case SymbolList::kSight:
      return &unit.m_contacts[kInSight];
    case SymbolList::kTacticTargets:
      return &unit.m_contacts[kTacticTargets];
  }
  return nullptr;
}

// The next link is read after the callback returns, so a visitor must not remove the entry it is
// given.
void VisitList(const CKeyedList* list, SymbolWorld::Visit visit, void* context) {
  if (list == nullptr) return;
  for (const KeyedListNode* n = list->m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_ptr != nullptr) visit(*n->m_ptr, context);
  }
}

}  // namespace

int32_t EngineSymbolWorld::Kind(const IBtlFocusableObj& obj) const { return obj.GetKind(); }
int32_t EngineSymbolWorld::Side(const IBtlFocusableObj& obj) const { return obj.GetSide(); }

int32_t EngineSymbolWorld::TypeWord(const IBtlFocusableObj& obj) const {
  const CUnitFormation* u = AsUnit(obj);
  return u != nullptr ? u->m_unit_type : obj.GetKind();
}

int32_t EngineSymbolWorld::Troops(const IBtlFocusableObj& unit) const {
  const CUnitFormation* u = AsUnit(unit);
  return u != nullptr ? u->m_troops : kNoValue;
}

int32_t EngineSymbolWorld::FullTroops(const IBtlFocusableObj& unit) const {
  const CUnitFormation* u = AsUnit(unit);
  return u != nullptr ? u->m_troops_max : kNoValue;
}

// Unlike the troop counts, the fallback is 0, which adds nothing to a power sum.
int32_t EngineSymbolWorld::FirstRating(const IBtlFocusableObj& unit) const {
  const CUnitFormation* u = AsUnit(unit);
  return u != nullptr ? u->m_power : 0;
}

FieldPos EngineSymbolWorld::LeaderPosition(const IBtlFocusableObj& unit) const {
  const CUnitFormation* u = AsUnit(unit);
  return u != nullptr ? u->LeaderPos() : unit.GetPosition(nullptr);
}

// The side indexes a two-entry array, so any other value is turned away first.
int32_t EngineSymbolWorld::HeadquartersStrength(int32_t side) const {
  return side == 0 || side == 1 ? world_.state().m_hq_strength[side] : kNoValue;
}

int32_t EngineSymbolWorld::GateDurability(const IBtlFocusableObj& gate) const {
  return gate.GetKind() == kKindGate ? static_cast<const CBtlObjDoor&>(gate).m_durability : kNoValue;
}

// An empty list gives 0 and a non-unit gives -1; PrimListCount turns the latter into no value.
int32_t EngineSymbolWorld::ListCount(const IBtlFocusableObj& unit, SymbolList list) const {
  const CUnitFormation* u = AsUnit(unit);
  const CKeyedList* l = u != nullptr ? ListOf(*u, list) : nullptr;
  return l != nullptr ? l->count() : -1;
}

void EngineSymbolWorld::ForEachInList(const IBtlFocusableObj& unit, SymbolList list, Visit visit, void* context) const {
  const CUnitFormation* u = AsUnit(unit);
  if (u != nullptr) VisitList(ListOf(*u, list), visit, context);
}

// The side is passed on unchecked; the primitives that call this have already narrowed it to 0 or
// 1. A null list visits nothing.
void EngineSymbolWorld::ForEachUnitOfSide(int32_t side, Visit visit, void* context) const {
  const CUnitManager& units = world_.units();
  VisitList(units.GetSideList(side), visit, context);
}

}  // namespace battle::ai
