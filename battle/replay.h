// The replay file a battle leaves behind: its setup record, the four
// command rings with their write indexes, and the final step. Written after
// every battle; read back only by tests and the headless runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/setup.h"

namespace battle {

class BattleWorld;

inline constexpr std::size_t kReplayRingBytes = kCommandRingSize * kBtlCommandBytes;
inline constexpr std::size_t kReplayBytes = kBtlSetupBytes + 4 * (4 + kReplayRingBytes) + 4;
static_assert(kReplayBytes == 676172);
// Block offsets: ring r (0, 1 delayed sides 0 and 1; 2, 3 immediate)
// starts with its write index at ReplayRingOffset(r).
constexpr std::size_t ReplayRingOffset(int ring) { return kBtlSetupBytes + ring * (4 + kReplayRingBytes); }
inline constexpr std::size_t kReplayStepOffset = kReplayBytes - 4;

struct ReplayData {
  BtlSetup setup;
  // [store][side]: store 0 delayed, 1 immediate.
  int32_t write_index[2][2] = {};
  std::vector<BtlCommand> rings[2][2];
  int32_t final_step = 0;
};

// The file's bytes for the world's record and stores.
std::vector<uint8_t> BuildReplayBytes(BattleWorld& world);
// "Replay<n>.OVX" in the world's replay folder (the save-data folder when it
// has none): written to a temporary file, every write checked, then put in
// place. 1, or 0 with the old file kept and the failure logged.
int WriteReplayFile(BattleWorld& world, int number);
// Refuses anything but exactly kReplayBytes bytes, or write indexes of
// 8192 or more, and leaves *out as it was; otherwise every field of *out is
// written (its rings keep their storage).
bool ReadReplayFile(const uint8_t* bytes, std::size_t size, ReplayData* out);

}  // namespace battle
