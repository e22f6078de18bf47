// The headless battle runner: plays a battle script (a setup record, facts
// and the commands to issue by turn) with the null presentation, one step a
// frame on a clock of its own, and writes one trace line per turn with the
// state checksum and the full state digest. Pair mode plays the two worlds
// of an online battle on two threads joined by an in-memory connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/lockstep.h"
#include "battle/setup.h"
#include "platform/clock.h"

namespace battle::headless {

// A world's clock, moved only by its runner.
class StepClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  platform::LocalTime Now() override { return {}; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_ = 1000;
};

struct ScriptCommand {
  int32_t turn = 0;
  int side = 0;
  int immediate = 0;
  int32_t type = 0;
  int32_t params[3] = {};
  int count = 0;
};

struct ScriptPerturb {
  int32_t turn = 0;
  int world = 0;  // 0 = a, 1 = b
  int32_t slot = 0;
  std::string field;
  int32_t delta = 0;
};

struct Script {
  std::string setup;  // file name, relative to the script's folder
  int32_t mode = -1;  // -1: the record's
  int32_t commander = 0;
  int32_t local_side[2] = {0, 1};
  int32_t max_steps = 6000;
  std::vector<ScriptCommand> commands;
  std::vector<ScriptPerturb> perturbs;
};

// Parses a script; false with the line and fault in `error`.
bool ParseScript(const std::string& text, Script* out, std::string* error);

struct RunResult {
  bool opened = false;
  std::vector<std::string> trace;
  int32_t end_step = 0;
  int32_t end_reason = -1;
  int32_t end_state = -1;
  int32_t winner[2] = {};
  uint32_t last_checksum = 0;
  uint64_t last_digest = 0;
  int32_t out_of_step_turn = -1;
  std::string dump;             // the state dump written when the lockstep was lost
  std::vector<uint8_t> replay;  // the replay file's bytes

  std::string TraceText() const;
};

// One offline world (a pair script plays as mode 5, both sides' commands
// issued). Needs the resource archives open.
RunResult RunSingle(const Script& script, const BtlSetup& setup);
// The two worlds of an online battle on two threads.
void RunPair(const Script& script, const BtlSetup& setup, RunResult* a, RunResult* b);

// One world of an online battle whose peer runs elsewhere (another process):
// `link` carries the packets, `frame` runs once per frame before the
// frame's work, and `wait` is called before an exchange that still needs
// the peer's packet (it may block, moving the world's clock by the time it
// waited).
struct PeerDriver {
  LockstepLink* link = nullptr;
  std::function<void()> frame;
  std::function<void(StepClock&)> wait;
  // Called once the world's open is over (whether it opened or not): the
  // archives are read only by opens, which must not run at once.
  std::function<void()> opened;
};
// World `world_index` (0 = a, 1 = b) of the script's pair.
RunResult RunLinked(const Script& script, const BtlSetup& setup, int world_index, const PeerDriver& driver);

}  // namespace battle::headless
