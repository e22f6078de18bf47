// The fields of the battle setup record that the matching fills, written
// through the battle engine: the online code does not link it. The battle
// library implements this on its setup record; tests and the command-line
// driver record the calls.
#pragma once

#include <cstdint>

namespace online {

inline constexpr int kSetupCommonWords = 44;
inline constexpr int kSetupNameBytes = 20;  // Shift-JIS text and its terminator

class BattleSetupWriter {
 public:
  virtual ~BattleSetupWriter() = default;

  // Word `index` (0..43) of the setup's common block.
  virtual void SetCommonWord(int index, int32_t value) = 0;
  // Fills officer entry `slot` (0..5) of `side` from a deck card: the card
  // master index and its experience. False when the master is missing; else
  // the entry's troops.
  virtual bool FillOfficerEntry(int side, int slot, int master_index, int32_t experience, int32_t* troops) = 0;
  // The player name of commander slot `commander_slot` (side × 10 + n):
  // `name` holds at most 19 bytes and its terminator.
  virtual void SetPlayerName(int side, int commander_slot, const char* name) = 0;
  // The side's commander: the officer of its first officer entry.
  virtual void SetCommanderFromFirstEntry(int side) = 0;
  virtual void SetHeadquartersStrength(int side, int32_t value) = 0;
  virtual void SetSeedWord(uint16_t seed) = 0;
  virtual void SetBattleMode(int32_t mode) = 0;
  virtual void SetMapNumber(int32_t map) = 0;
};

}  // namespace online
