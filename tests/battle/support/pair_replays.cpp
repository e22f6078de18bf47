/*
 * Turns a recorded run back into a replay and a script of its facts, then plays that world again
 * with the other beside it.
 */
#include "tests/battle/support/pair_replays.h"

#include <memory>

#include "battle/replay.h"

namespace battle::test {

bool RerunPairReplay(const headless::Script& script, const headless::RunResult& recorded, int world, PairReplayRun* out,
                     std::string* error) {
  auto replay = std::make_unique<ReplayData>();
  if (!ReadReplayFile(recorded.replay.data(), recorded.replay.size(), replay.get())) {
    *error = "the replay file of world " + std::string(world == 0 ? "a" : "b") + " does not read";
    return false;
  }
  if (!headless::ParseScript(headless::FactsText(script, recorded.end_step, recorded.last_digest, world), &out->facts,
                             error, true)) {
    return false;
  }
  // Reached only when both reads succeed, so on failure `rerun` and `other` are left untouched.
  out->rerun = headless::RerunReplay(out->facts, *replay, &out->other);
  return true;
}

}  // namespace battle::test
