// Instruction counts of the online scenes' busy frames: with
// ORVEX_BENCH_ITERATIONS=N every row of the online scenes' benchmarks runs
// exactly N timed iterations, and under callgrind (--collect-atstart=no)
// only the timed loop of each row is collected and dumped under the row's
// name, so tools/bench/callgrind-online-scenes.sh can divide by N. Outside
// valgrind the client requests cost a few instructions.
#pragma once

#include <valgrind/callgrind.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace online_bench {

// N from ORVEX_BENCH_ITERATIONS, 0 when unset or not a positive number.
inline int FixedIterations() {
  const char* text = std::getenv("ORVEX_BENCH_ITERATIONS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 0;
}

// Collects from construction to destruction and dumps under `name`.
class CountedFrames {
 public:
  explicit CountedFrames(std::string name) : name_(std::move(name)) {
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
  }
  ~CountedFrames() {
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name_.c_str());
  }
  CountedFrames(const CountedFrames&) = delete;
  CountedFrames& operator=(const CountedFrames&) = delete;

 private:
  std::string name_;
};

}  // namespace online_bench
