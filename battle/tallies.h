// Battle tallies: the running statistics of the result report. The table
// belongs to the application and lives across battles; a world borrows it.
#pragma once

#include <cstdint>

namespace battle {

class StateWriter;
class CBtlObjManager;
class CUnitManager;

struct TallyRecord {
  int32_t officer = -1;
  int32_t damage_dealt = 0;
  uint8_t units_broken = 0;
  uint8_t officers_taken = 0;
  uint8_t tactics_used = 0;
};

inline constexpr int kTallySlots = 36;
inline constexpr int kTallySlotsPerSide = 16;

struct BattleTallies {
  int32_t fort_points[6][2] = {};
  TallyRecord headquarters[2];
  TallyRecord units[kTallySlots];
  int32_t gate_broken_announced = 0;
  int32_t general_retreat = 0;

  void WriteState(StateWriter& w) const;
};

void ResetBattleTallies(BattleTallies* t);
// At battle open: each unit's slot record takes the officer id of the
// unit's setup entry (the counters are kept).
void NameTallySlots(BattleTallies* t, const CUnitManager& units);
// Once per step: every fort held by side 0 or 1 adds 100 to that side.
void AddFortPoints(BattleTallies* t, const CBtlObjManager& objects);
// The side's share of all fort points in percent (0 for side 2 or none).
int32_t GetFortShare(const BattleTallies& t, int side);
// The unit record of slot side * 16 + index, or null out of range.
TallyRecord* GetTallySlot(BattleTallies* t, int side, int index);
int32_t GetTallyOfficer(const BattleTallies& t, int side, int index);
int32_t GetTallyDamageDealt(const BattleTallies& t, int side, int index);
int32_t GetTallyUnitsBroken(const BattleTallies& t, int side, int index);
int32_t GetTallyOfficersTaken(const BattleTallies& t, int side, int index);
int32_t GetTallyTacticsUsed(const BattleTallies& t, int side, int index);
inline int32_t GetTallySlotsPerSide() { return kTallySlotsPerSide; }

}  // namespace battle
