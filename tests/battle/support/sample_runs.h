// The sample battles played in worlds of their own, as the kept-world and
// saved-point tests play them again in a kept world and compare the runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "battle/setup.h"
#include "tools/battle/setups.h"

namespace battle::test {

// The sample battle's script, to play `max_steps` steps (a test failure
// when it does not parse).
headless::Script SampleScript(const battle_tools::SampleBattle& battle, int32_t max_steps);
// The same for the sample battle `name` ("siege46"; its record is
// SampleSetup(name)); an empty script and a test failure when there is none.
headless::Script SampleScript(const std::string& name, int32_t max_steps);

// Options that trace every step and note, after every frame, how often the
// grid's dead-end and found-route memos answered a search. `kept`: the
// world to play in (null: a world of the run's own).
headless::RunOptions NotingRecalls(int64_t* recalls, headless::KeptWorld* kept);

// A sample battle and what it gave played in a world of its own.
struct FreshSampleRun {
  std::string name;
  headless::Script script;
  BtlSetup setup;
  headless::RunResult run;
  int64_t recalls = 0;  // the memos' answers
};

// Every sample battle that comes with a record (the tutorial's script
// builds its own), played to `max_steps` in a world of its own with
// NotingRecalls.
std::vector<FreshSampleRun> PlaySampleBattlesFresh(int32_t max_steps);

// Expects `got` to be the battle `want` was: the trace with every step's
// digest, the end, the end line, the replay's bytes, and how often the
// grid's memos answered.
void ExpectSameBattle(const headless::RunResult& want, int64_t want_recalls, const headless::RunResult& got,
                      int64_t got_recalls);

}  // namespace battle::test
