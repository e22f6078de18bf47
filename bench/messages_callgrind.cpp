// Instruction counts of the five benchmark messages under callgrind: each
// case runs GetMessageText 100 times with collection on, then dumps its
// counts under the case's name. Run through tools/bench/callgrind-messages.sh,
// which prints instructions per message.
#include <valgrind/callgrind.h>

#include <cstdio>

#include "tests/data/messages/benchmark_messages.h"

int main() {
  using orvex::bench::BenchmarkMessages;
  BenchmarkMessages world;
  if (!world.ok()) {
    std::fprintf(stderr, "%s", world.error().c_str());
    return 1;
  }
  constexpr int kRuns = 100;
  for (int i = 0; i < BenchmarkMessages::kCaseCount; ++i) {
    const auto c = static_cast<BenchmarkMessages::Case>(i);
    MessageRequest request;
    world.Prepare(c, &request);
    GetMessageText(&request);  // anything made once is made here
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int k = 0; k < kRuns; ++k) GetMessageText(&request);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(BenchmarkMessages::kNames[i]);
  }
  std::printf("%d runs per case\n", kRuns);
  return 0;
}
