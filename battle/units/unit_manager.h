// The unit manager of a battle world: the 32 unit slots, the keyed lists
// through which everything reaches the units, and the unit update of every
// frame (awareness, movement, cell marks, fights, the AI tick, the order
// stacks and the command phases, in one fixed order).
#pragma once

#include <cstdint>
#include <memory>

#include "battle/field/geometry.h"
#include "battle/field/keyed_list.h"
#include "battle/hooks.h"
#include "battle/units/formation_tables.h"
#include "battle/units/setup_officer.h"

namespace battle {

class CUnitFormation;
class StateWriter;

inline constexpr int kUnitSlots = 32;

// Battle events the test bed and the benchmark count (not battle state).
enum class UnitEvent : int {
  kVolley,
  kVolleyBlow,
  kCounterFire,
  kRouteSearch,
  kBreak,
  kRout,
  kCapture,
  kDeath,
  kRetreat,
  kCount
};

class CUnitManager final : public UnitManagerLink {
 public:
  CUnitManager();
  ~CUnitManager() override;
  CUnitManager(const CUnitManager&) = delete;
  CUnitManager& operator=(const CUnitManager&) = delete;

  // The formation tables (read once; tests may give their own).
  FormationTables& tables() { return *tables_; }
  const FormationTables& tables() const { return *tables_; }
  // Reads resources 7 and 8 into the tables.
  int LoadFormationTables() { return tables_->LoadFromResources(); }

  // 1: the 32 empty slots and the lists. Needs the world's keyed-list pool.
  int Open();
  void Close();
  bool is_open() const { return open_; }
  int CreateUnit(int32_t slot, const BtlSetupOfficer* entry, int32_t side, int32_t commander);

  // The unit update of a frame.
  void Update(int hold, int execute);
  void ScanAwareness(bool full);
  void UpdateSpotting();
  void UpdateLinkedGroups();
  void UpdateUnitsNoAi();
  // The per-frame presentation pass: display state only (the panels and
  // figures of the presentation issue join it); nothing while silent.
  int UpdatePresentation();
  uint32_t DistributeReserveSoldiers(uint32_t mask);
  int32_t SumUnitValuesForChecksum() const;

  // Ordering the selected units of a side (the pointer half comes with
  // the battle input): `under_cursor` is the object under the cursor, or
  // null. Commands carry the immediate flag while paused.
  void OrderSelectedUnits(FieldPos position, int side, bool waypoint, IBtlFocusableObj* under_cursor);
  void OrderWaypoint(FieldPos position, int side, IBtlFocusableObj* under_cursor);
  void OrderMoveOrAttack(FieldPos position, int side, IBtlFocusableObj* under_cursor);
  void StopUnitsWithWaypoints();
  void PlayOrderVoice();

  // Lists and lookups.
  const CKeyedList* AllUnits() const override { return open_ ? &all_ : nullptr; }
  int32_t SlotOf(const IBtlFocusableObj* unit) const override;
  const CKeyedList* GetAllList() const { return open_ ? &all_ : nullptr; }
  const CKeyedList* GetSideList(int side) const { return open_ && side >= 0 && side < 2 ? &sides_[side] : nullptr; }
  const CKeyedList* GetArmyList(int army) const { return open_ && army >= 0 && army < 4 ? &armies_[army] : nullptr; }
  const CKeyedList* GetCommanderList(int code) const {
    return open_ && code >= 0 && code < 20 ? &commanders_[code] : nullptr;
  }
  CUnitFormation* GetUnit(int32_t slot) const;
  // The kUnitSlots unit records, in use or not, while open (else null).
  CUnitFormation* unit_records() const { return open_ ? units_.get() : nullptr; }
  CUnitFormation* GetSoleSelectedUnit() const;
  int IsUnitOnViewingSide(int32_t slot) const;
  int SideHasFlaggedUnit(int side) const;
  uint32_t VisibleMask(int side) const { return side >= 0 && side < 2 ? visible_[side] : 0; }
  CUnitFormation* card_hovered = nullptr;

  // The setup record's technology levels (per battle).
  BtlTechnologyLevels technology;
  int32_t TechnologyBonus(int side, int technology_index) const {
    return GetTechnologyBonus(technology, side, technology_index);
  }

  // Sidestep alternation per side.
  int32_t alternation[2] = {};

  // Event counts.
  void CountEvent(UnitEvent e) { ++events_[static_cast<int>(e)]; }
  int64_t event_count(UnitEvent e) const { return events_[static_cast<int>(e)]; }
  // A fate applied by a direction's End (kinds 3, 4, 9, 10).
  void CountFate(int32_t direction_kind);

  // A stable id of a battle object for digests: unit slot 0..31, 32 + side
  // for a headquarters, 34 + index for a gate, 40 + index for a fort,
  // 100 + slot * 64 + index for a soldier, -1 for none.
  int32_t StableId(const IBtlFocusableObj* obj) const;

  void WriteState(StateWriter& w) const;

  // The full scan passes over unit pairs out of each other's reach; tests
  // turn this off to compare with the plain soldier-by-soldier scan.
  bool scan_shortcuts = true;

  // Tests: a hook run at the end of every Update, and the AI ticks seen.
  void (*after_update_for_testing)(CUnitManager*) = nullptr;

 private:
  void RunMovementPasses();
  void RunFightPasses(int hold);
  void UpdateRouteMarkers();

  bool open_ = false;
  std::unique_ptr<FormationTables> tables_;
  std::unique_ptr<CUnitFormation[]> units_;
  CKeyedList scratch_;
  CKeyedList all_;
  CKeyedList sides_[2];
  CKeyedList armies_[4];
  CKeyedList commanders_[20];
  uint32_t visible_[2] = {};
  int64_t events_[static_cast<int>(UnitEvent::kCount)] = {};
};

}  // namespace battle
