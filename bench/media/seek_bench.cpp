// PlayFrom/ours: the media layer playing the 109 s duel movie from 20
// targets (0, the end, either side of keyframe boundaries and spread
// through the file) and taking the picture there: the time of all 20, and
// the median and the largest single one in ms as counters. With a keyframe
// every 15 frames the worst case decodes one second of video.
// PlayFrom/anchor:ffmpeg: the ffmpeg program as a timed child process
// seeking exactly to the same 20 targets and decoding the one frame there
// (ffmpeg -threads 1 -ss T -i FILE -frames:v 1 -f null -), each a process
// of its own, start-up included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/media/media_bench_support.h"

namespace {

// ms; keyframes every 1000 ms (15 frames at 15 fps).
const std::vector<int64_t> kTargets = {0,     108999, 999,  1000,  1001,  14999, 15000, 15001, 33532, 53999,
                                       54001, 2967,   9933, 27311, 41777, 63400, 77050, 88813, 99999, 107283};

void PlayFromOurs(benchmark::State& state) {
  media_bench::SteppedMovie movie(media_bench::SampleMovie(), 1024, 576);
  if (!movie.ok()) {
    state.SkipWithError("the sample movie does not open (build the sample_data target)");
    return;
  }
  std::vector<double> each;
  for (auto _ : state) {
    for (const int64_t t : kTargets) {
      const auto start = std::chrono::steady_clock::now();
      if (!movie.PlayFromAndTake(t)) {
        state.SkipWithError("no picture at a target");
        return;
      }
      each.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(each.begin(), each.end());
  state.counters["median_ms"] = each[each.size() / 2];
  state.counters["max_ms"] = each.back();
}

void PlayFromAnchor(benchmark::State& state) {
  const std::string file = media_bench::SampleMovie();
  std::vector<double> each;
  for (auto _ : state) {
    double total = 0;
    for (const int64_t t : kTargets) {
      char at[32];
      std::snprintf(at, sizeof at, "%lld.%03lld", static_cast<long long>(t / 1000), static_cast<long long>(t % 1000));
      const double seconds = media_bench::TimedChild(
          {"ffmpeg", "-nostdin", "-threads", "1", "-ss", at, "-i", file, "-frames:v", "1", "-f", "null", "-"});
      if (seconds < 0) {
        state.SkipWithError("ffmpeg did not run (install the ffmpeg package)");
        return;
      }
      each.push_back(seconds * 1000);
      total += seconds;
    }
    state.SetIterationTime(total);
  }
  std::sort(each.begin(), each.end());
  state.counters["median_ms"] = each[each.size() / 2];
  state.counters["max_ms"] = each.back();
}

}  // namespace

BENCHMARK(PlayFromOurs)->Name("PlayFrom/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlayFromAnchor)->Name("PlayFrom/anchor:ffmpeg")->Unit(benchmark::kMillisecond)->UseManualTime();
