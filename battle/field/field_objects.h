// The fixed field objects of a battle: headquarters, forts, gates and the
// battle AI's key points, behind the interface every focusable thing of
// the battle (units and soldiers too) implements.
#pragma once

#include <climits>
#include <cstdint>

#include "battle/field/geometry.h"
#include "battle/field/keyed_list.h"

namespace battle {

class StateWriter;
struct BattleState;

enum ObjectKind : int32_t {
  kKindUnit = 0,
  kKindHeadQuarters = 1,
  kKindFort = 2,
  kKindGate = 3,
  kKindPoint = 4,
  kKindSoldier = 5
};

class IBtlFocusableObj {
 public:
  virtual ~IBtlFocusableObj() = default;
  virtual void Update() = 0;
  virtual int IsFocused() const { return 0; }
  virtual int GetKind() const = 0;
  virtual int GetSide() const { return m_side; }
  virtual int IsAttackable() const = 0;
  virtual FieldPos GetPosition(FieldPos* out) const = 0;

  int32_t m_side = 0;
};

class CBtlBaseObj : public IBtlFocusableObj {
 public:
  int32_t m_index = 0;
  int32_t m_zoom = 2;
  int32_t m_dirty = 1;
};

// Fire-effect offsets around an object's centre, in map units.
inline constexpr FieldPos kFireEffectOffsets[6] = {{60, 40}, {60, -40}, {-40, 60}, {-40, -60}, {-60, -80}, {-60, 60}};

class CBtlObjDoor final : public CBtlBaseObj {
 public:
  void Update() override;
  int GetKind() const override { return kKindGate; }
  int IsAttackable() const override { return 1; }
  FieldPos GetPosition(FieldPos* out) const override {
    if (out != nullptr) *out = m_centerPos;
    return m_centerPos;
  }

  void Place(CellPos cell);
  int ContainsCell(CellPos cell) const;
  int IsPassableFor(int side) const { return side == m_side || m_durability == 0; }
  void GetAttackPoint(FieldPos* out) const;
  int IsWithinApproach(FieldPos p, int32_t range) const;
  // Any unit of `side` in word `layer` of the (clamped) cell.
  static int IsSideInCell(CellPos cell, int layer, int side);
  void WriteState(StateWriter& w) const;

  int32_t m_parts[3] = {-1, -1, -1};  // part index of looks 0, 1, 2
  CellPos m_origin;
  CellPos m_centerCell;
  FieldPos m_centerPos;
  int32_t m_state = 0;
  int32_t m_orientation = 4;
  int32_t m_warnTimer = 0;
  int32_t m_durability = INT_MAX;
  int32_t m_lastDurability = INT_MAX;
  int32_t m_effectIndex = 0;
  int32_t m_isMainGate = 0;
  int32_t m_ownUnitsOnGate = 0;
  int32_t m_spotted = 0;
  int32_t m_attacked = 0;
};

struct PartRecord;

class CBtlObjFort final : public CBtlBaseObj {
 public:
  CBtlObjFort() { m_side = 2; }
  void Update() override;
  int GetKind() const override { return kKindFort; }
  int IsAttackable() const override { return 0; }
  FieldPos GetPosition(FieldPos* out) const override {
    if (out != nullptr) *out = m_centerPos;
    return m_centerPos;
  }

  void Place(const PartRecord& part, CellPos cell);
  void SetPart(int look, int32_t part_index);
  void SetSide(int side);
  void ShowLook(int look);
  void MarkPresence(int side);
  int ContainsCell(CellPos cell) const;
  int ContainsPosition(FieldPos p) const;
  void WriteState(StateWriter& w) const;

  int32_t m_parts[3] = {480, 480, 480};
  uint8_t m_presence = 0;
  CellPos m_origin;
  CellPos m_centerCell;
  FieldPos m_centerPos;
  int32_t m_imagePos[2][2] = {};  // [zoom][x, y]
};

class CBtlObjHeadQuarters final : public CBtlBaseObj {
 public:
  void Update() override;
  int GetKind() const override { return kKindHeadQuarters; }
  int IsAttackable() const override { return 1; }
  FieldPos GetPosition(FieldPos* out) const override {
    if (out != nullptr) *out = m_centerPos;
    return m_centerPos;
  }

  void Place(CellPos cell);
  void SetPart(int look, int32_t part_index);
  void SetSide(int side);
  void SetDeployment(FieldPos facing);
  int ContainsCell(CellPos cell) const;
  int ContainsPosition(FieldPos p) const;
  int IsWithinRange(FieldPos p, int32_t range) const;
  void GetNearestTower(FieldPos p, FieldPos* out) const;
  // Once per step: fires on the enemy units threatening the headquarters
  // (with the units, battle/units/combat.cpp).
  void UpdateCounterFire();
  void WriteState(StateWriter& w) const;

  int32_t m_parts[2] = {-1, -1};
  int32_t m_look = 0;
  int32_t m_effectIndex = 0;
  int32_t m_attacked = 0;
  int32_t m_spotted = 0;
  int32_t m_warnTimerShort = 0;
  int32_t m_warnTimerLong = 0;
  int32_t m_calmTimer = 5000;
  CellPos m_origin;
  CellPos m_centerCell;
  FieldPos m_centerPos;
  FieldPos m_deployPos[10];
  FieldPos m_deployFacing[10];
  int32_t m_loopsRunning = 0;  // presentation: the looping sounds were started
  CKeyedList m_watchList;
  int32_t m_fireTimer[32] = {};
  int32_t m_flightTime[32] = {};
};

class CBtlObjPoint final : public CBtlBaseObj {
 public:
  void Update() override {}
  int GetKind() const override { return kKindPoint; }
  int IsAttackable() const override { return 0; }
  FieldPos GetPosition(FieldPos* out) const override {
    if (out != nullptr) *out = m_pos;
    return m_pos;
  }
  FieldPos m_pos;
};

// Fixed slots of the current world's object manager (null out of range).
CBtlObjHeadQuarters* GetHeadQuarters(int side);
CBtlObjDoor* GetGate(int index);

// The fire-effect step shared by gates and headquarters: on the step whose
// count modulo 10 equals the index, an attacked object starts effect 16 at
// centre + offset, then the index moves on (0, 5, 4, 3, 2, 1).
void StepFireEffects(const IBtlFocusableObj* obj, FieldPos centre, int32_t attacked, int32_t* effect_index);

}  // namespace battle
