// One case of a callgrind counting binary: the work run once outside the
// count (anything made once is made then), then `runs` times with
// collection on, dumped under `name` (the desc line the tools/bench/
// callgrind-*.sh scripts read). Needs --collect-atstart=no.
#pragma once

#include <valgrind/callgrind.h>

namespace orvex::bench {

template <typename Fn>
void MeasureCallgrindCase(const char* name, int runs, Fn&& fn) {
  fn();
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int k = 0; k < runs; ++k) fn();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name);
}

}  // namespace orvex::bench
