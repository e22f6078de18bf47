// Replay files: any bytes through the reader; a file it takes goes through
// the re-run's checks and its command list.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "battle/headless/runner.h"
#include "battle/replay.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/setups.h"

namespace {

// A replay of the sample record with a few commands in each ring.
std::string SampleReplay(int32_t write_index, int32_t tick_bits) {
  std::string bytes(battle::kReplayBytes, '\0');
  const std::string setup = battle_tools::SetupFileBytes(battle_tools::SampleBattles().front().setup);
  std::memcpy(bytes.data(), setup.data(), setup.size());
  for (int ring = 0; ring < 4; ++ring) {
    const std::size_t at = battle::ReplayRingOffset(ring);
    std::memcpy(bytes.data() + at, &write_index, 4);
    for (int32_t i = 0; i < 3; ++i) {
      battle::BtlCommand c;
      c.m_type = ring == 3 && i == 2 ? battle::kBtlCmdDuelResult : battle::kBtlCmdMove;
      c.m_tick = (i * 5) | tick_bits;
      c.m_param[0] = 0x7;
      battle::WriteBtlCommand(c, reinterpret_cast<uint8_t*>(bytes.data() + at + 4 + i * battle::kBtlCommandBytes));
    }
  }
  const int32_t step = 400;
  std::memcpy(bytes.data() + battle::kReplayStepOffset, &step, 4);
  return bytes;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string good = SampleReplay(3, 0);
  return {good,
          SampleReplay(8192, 0),
          SampleReplay(-1, 0),
          SampleReplay(3, battle::kCommandPausedBit),
          good.substr(0, good.size() - 1),
          good + "x",
          std::string()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One record for every input, as a reader of many replays keeps it.
  static auto* replay = new battle::ReplayData;
  if (!battle::ReadReplayFile(data, size, replay)) return 0;
  if (size != battle::kReplayBytes) std::abort();
  std::string why;
  battle::headless::CheckReplayReproducible(*replay, &why);
  const battle::headless::Script script = battle::headless::ReplayScript(battle::headless::Script(), *replay);
  std::size_t recorded = 0;
  for (const auto& store : replay->write_index)
    for (int32_t n : store) recorded += static_cast<std::size_t>(n);
  if (script.commands.size() > recorded) std::abort();
  battle::headless::RecordedDuelResults(*replay);
  return 0;
}
