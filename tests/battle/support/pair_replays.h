// The re-run of one world's replay of a headless pair, as the pair tests
// check it: the world's replay file read, the facts of its script (the end
// step, the final digest and the recording world) and the re-run, which
// plays the other world beside it.
#pragma once

#include <string>

#include "battle/headless/runner.h"

namespace battle::test {

struct PairReplayRun {
  headless::Script facts;
  headless::RunResult rerun;  // the recording world, re-run
  headless::RunResult other;  // the other world, played beside it
};

// False, with *error naming what did not read, when world `world`'s replay
// file or the facts of `script` cannot be read.
bool RerunPairReplay(const headless::Script& script, const headless::RunResult& recorded, int world, PairReplayRun* out,
                     std::string* error);

}  // namespace battle::test
