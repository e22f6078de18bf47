// A battle built in code for the expression primitives: units and field
// objects with chosen fields, the headquarters strengths, and a spy that
// records which headquarters strength was asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/ai/symbols.h"
#include "battle/field/field_objects.h"

namespace battle::ai::test {

// Answers the questions an expression asks about a battle from plain stored fields, so that
// expected values can be worked out by hand. A test builds a FakeBattle, whose constructor fills
// the units and links them to each other, and hands its world to an evaluation. The world then
// reads most answers straight from the object it is asked about. Headquarters strengths and the
// units of a side are kept in the world itself.
class FakeObject final : public IBtlFocusableObj {
 public:
  FakeObject(int32_t kind, int32_t side) : kind_(kind) { m_side = side; }
  void Update() override {}
  int GetKind() const override { return kind_; }
  int IsAttackable() const override { return 1; }
  FieldPos GetPosition(FieldPos* out) const override {
    if (out != nullptr) *out = leader;
    return leader;
  }

  int32_t type = 0, troops = 0, full = 0, rating = 0, durability = 0;
  FieldPos leader;
  // Indexed by the numeric value of SymbolList; the pointed-to objects are not owned.
  std::vector<const FakeObject*> lists[4];

 private:
  int32_t kind_;
};

class FakeSymbolWorld final : public SymbolWorld {
 public:
  int32_t Kind(const IBtlFocusableObj& obj) const override { return obj.GetKind(); }
  int32_t Side(const IBtlFocusableObj& obj) const override { return obj.GetSide(); }
  int32_t TypeWord(const IBtlFocusableObj& obj) const override { return F(obj).type; }
  int32_t Troops(const IBtlFocusableObj& unit) const override { return F(unit).troops; }
  int32_t FullTroops(const IBtlFocusableObj& unit) const override { return F(unit).full; }
  int32_t FirstRating(const IBtlFocusableObj& unit) const override { return F(unit).rating; }
  FieldPos LeaderPosition(const IBtlFocusableObj& unit) const override { return F(unit).leader; }
  int32_t HeadquartersStrength(int32_t side) const override {
    // Recorded before the side is checked, so requests for a side without a strength, which get
    // kNoValue, show up too.
    hq_asked.push_back(side);
    return side == 0 || side == 1 ? hq[side] : kNoValue;
  }
  int32_t GateDurability(const IBtlFocusableObj& gate) const override { return F(gate).durability; }
  int32_t ListCount(const IBtlFocusableObj& unit, SymbolList list) const override {
    return static_cast<int32_t>(F(unit).lists[static_cast<int>(list)].size());
  }
  void ForEachInList(const IBtlFocusableObj& unit, SymbolList list, Visit visit, void* context) const override {
    for (const FakeObject* o : F(unit).lists[static_cast<int>(list)]) visit(*o, context);
  }
  void ForEachUnitOfSide(int32_t side, Visit visit, void* context) const override {
    // Sides outside 0 and 1 visit nothing; the fort and the key point of FakeBattle have side 2,
    // which would index past the array.
    if (side < 0 || side > 1) return;
    for (const FakeObject* o : side_units[side]) visit(*o, context);
  }

  int32_t hq[2] = {3000, 2500};
  std::vector<const FakeObject*> side_units[2];
  // Mutable because a const query appends to it. Nothing here clears it, so requests of successive
  // evaluations add up in order.
  mutable std::vector<int32_t> hq_asked;

 private:
  // The cast is unchecked: an object of another class would be read as if it had these fields.
  static const FakeObject& F(const IBtlFocusableObj& obj) { return static_cast<const FakeObject&>(obj); }
};

// Four units (u0, u3 of side 0; u1, u2 of side 1), both headquarters, a
// gate, a fort and a key point.
struct FakeBattle {
  FakeBattle() {
    // Seen from u0, u1 lies 50000 away along the first coordinate, u2 30000 and u3 10000 along the
    // second, so a growing radius takes them in one at a time.
    u0.type = 2, u0.troops = 1500, u0.full = 2000, u0.rating = 30, u0.leader = {100000, 100000};
    u1.type = 1, u1.troops = 800, u1.full = 1000, u1.rating = 20, u1.leader = {150000, 100000};
    u2.type = 0, u2.troops = 600, u2.full = 600, u2.rating = 10, u2.leader = {100000, 130000};
    u3.type = 3, u3.troops = 700, u3.full = 900, u3.rating = 40, u3.leader = {100000, 110000};
    gate.durability = 900;
    // The lists point at members of this same battle and are valid only while it stays in place.
    // Lists 0 and 3 both hold one object, but a different one, so mixing them up shows.
    u0.lists[0] = {&u1};
    u0.lists[1] = {&u1, &u2};
    u0.lists[2] = {&u1, &u2, &hq1};
    u0.lists[3] = {&u2};
    world.side_units[0] = {&u0, &u3};
    world.side_units[1] = {&u1, &u2};
  }
  FakeObject u0{kKindUnit, 0}, u1{kKindUnit, 1}, u2{kKindUnit, 1}, u3{kKindUnit, 0};
  FakeObject hq0{kKindHeadQuarters, 0}, hq1{kKindHeadQuarters, 1}, gate{kKindGate, 1}, fort{kKindFort, 2},
      point{kKindPoint, 2};
  FakeSymbolWorld world;
};

}  // namespace battle::ai::test
