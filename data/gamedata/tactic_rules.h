// Tactics, secret plans and troop branches: the modifier accessors, the two
// tactic formulas and the three master imports of the service.
//
// Both formulas are part of the lockstep battle: they compute in 32-bit
// words with explicit wrap-around, divisions truncating toward zero, and
// products taken left to right, so both peers get the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/gamedata/game_data.h"

// What the formulas read of a battle unit.
class TacticUnit {
 public:
  virtual int GetSide() const = 0;
  // The officer's effective war and intelligence (at least 1).
  virtual int GetStrength() const = 0;
  virtual int GetIntelligence() const = 0;
  // The unit's current troops.
  virtual int GetTroops() const = 0;
  // The flag word of the terrain cell under the unit's leader.
  virtual uint32_t GetLeaderCellFlags() const = 0;

 protected:
  ~TacticUnit() = default;
};

// The flag of a marked terrain cell.
inline constexpr uint32_t kMarkedCellFlag = 0x4000;

// Signed bytes 96..105 of the tactic record.
int GetTacticModifier(const CTactics* tactic, int k);
inline int GetTacticModifier0(const CTactics* t) { return GetTacticModifier(t, 0); }
inline int GetTacticModifier1(const CTactics* t) { return GetTacticModifier(t, 1); }
inline int GetTacticModifier2(const CTactics* t) { return GetTacticModifier(t, 2); }
inline int GetTacticModifier3(const CTactics* t) { return GetTacticModifier(t, 3); }
inline int GetTacticModifier4(const CTactics* t) { return GetTacticModifier(t, 4); }
inline int GetTacticModifier5(const CTactics* t) { return GetTacticModifier(t, 5); }
inline int GetTacticModifier6(const CTactics* t) { return GetTacticModifier(t, 6); }
inline int GetTacticModifier7(const CTactics* t) { return GetTacticModifier(t, 7); }
inline int GetTacticModifier8(const CTactics* t) { return GetTacticModifier(t, 8); }
inline int GetTacticModifier9(const CTactics* t) { return GetTacticModifier(t, 9); }
int GetTacticLeadershipModifier(const CTactics* tactic);

// How long the tactic's effect lasts on the target: 0 without a base time;
// for one side C*v*v/200 + B with v the actor's war or intelligence by the
// damage type; against an enemy C*t + n + B with t and n from both units'
// intelligence, at least tuning constant 224.
int32_t ComputeTacticEffect(const TacticUnit& actor, const CTactics* tactic, const TacticUnit& target);
// The damage of the tactic, at least 1 (tuning constants 206, 210, 211 and
// 212).
int32_t ComputeTacticDamage(const TacticUnit& actor, const CTactics* tactic, const TacticUnit& target);

// Entry sizes of the service's master blobs.
inline constexpr size_t kTacticEntryBytes = 60;
inline constexpr size_t kHisakuEntryBytes = 16;
inline constexpr size_t kHeikaEntryBytes = 32;
inline constexpr int32_t kMaxMasterEntries = 256;

// Write the entries' fields into records 0..n-1 (every other bit keeps its
// value), each value cut to its field, then count := n. Nothing changes
// (false) when n is outside 0..256 or the data holds fewer than n entries.
bool ImportTacticMaster(CTacticsElement* table, const void* entries, size_t length, int32_t n);
bool ImportHisakuMaster(CHisakuElement* table, const void* entries, size_t length, int32_t n);
bool ImportHeikaMaster(CHeikaElement* table, const void* entries, size_t length, int32_t n);
