// The online scenes' frame rows: each screen's <Name>/ours beside
// <Name>/anchor:busy-frame, the graphics benchmarks' busy frame
// (bench/graphics/busy_frame.h) drawn in the same binary, in
// milliseconds; with ORVEX_BENCH_ITERATIONS the ours rows run exactly that
// many iterations (callgrind_frames.h).
#pragma once

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <utility>

#include "bench/graphics/busy_frame.h"
#include "bench/online_scenes/callgrind_frames.h"

namespace online_bench {

using FrameRow = std::pair<const char*, void (*)(benchmark::State&)>;

inline void BusyFrameAnchor(benchmark::State& state) {
  const graphics_bench::BusyFrame frame;
  for (auto _ : state) {
    frame.Draw();
    benchmark::ClobberMemory();
  }
}

inline void RegisterFrameRows(std::span<const FrameRow> rows) {
  for (const auto& [name, fn] : rows) {
    const std::string n = name;
    auto* ours = benchmark::RegisterBenchmark((n + "/ours").c_str(), fn)->Unit(benchmark::kMillisecond);
    if (FixedIterations() > 0) ours->Iterations(FixedIterations());
    benchmark::RegisterBenchmark((n + "/anchor:busy-frame").c_str(), BusyFrameAnchor)->Unit(benchmark::kMillisecond);
  }
}

// Rows with no anchor, reported on their own: <Name>/ours in microseconds.
inline void RegisterReportRows(std::span<const FrameRow> rows) {
  for (const auto& [name, fn] : rows) {
    auto* ours = benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), fn)->Unit(benchmark::kMicrosecond);
    if (FixedIterations() > 0) ours->Iterations(FixedIterations());
  }
}

}  // namespace online_bench
