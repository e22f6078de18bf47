// What the battle benchmarks check of each timed run before they count it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "battle/headless/runner.h"

namespace battle::bench {

// Counts a run's steps when the battle opened and ended on the same digest
// as the first run (`digest` 0 before it); otherwise stops the benchmark
// with the reason and answers false.
inline bool CountRun(benchmark::State& state, const headless::RunResult& r, uint64_t* digest, int64_t* steps) {
  if (!r.opened) {
    state.SkipWithError("the battle did not open");
    return false;
  }
  if (*digest != 0 && r.last_digest != *digest) {
    state.SkipWithError("two runs ended on different digests");
    return false;
  }
  *digest = r.last_digest;
  *steps += r.end_step;
  return true;
}

}  // namespace battle::bench
