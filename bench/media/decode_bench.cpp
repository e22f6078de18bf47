// DecodeScale/WxH/threads:1/ours: the media layer decoding the 109 s duel
// movie (wmv2, 320 x 180, 15 fps) frame by frame and scaling each picture
// to BGRA at W x H, synchronously on one thread, as the window thread does
// under a test clock; frames per second in the counter "fps".
// DecodeScale/WxH/threads:1/anchor:ffmpeg: the ffmpeg program on the same
// file as a timed child process, one decoder and one filter thread
// (ffmpeg -threads 1 -i FILE -filter_threads 1 -vf scale=W:H:flags=bilinear -pix_fmt bgra
// -f null -). Decode/anchor:ffmpeg: the same without the scale (the decode
// alone), for reference. Every row times the whole movie.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/media/media_bench_support.h"

namespace {

void DecodeScaleOurs(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  media_bench::SteppedMovie movie(media_bench::SampleMovie(), w, h);
  if (!movie.ok()) {
    state.SkipWithError("the sample movie does not open (build the sample_data target)");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    if (!movie.PlayFromAndTake(0)) {
      state.SkipWithError("no picture at the start");
      return;
    }
    const int64_t count = movie.frames();
    for (int64_t k = 1; k < count; ++k) {
      if (!movie.TakeFrame(k)) {
        state.SkipWithError("a frame did not come");
        return;
      }
    }
    frames += count;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void FfmpegAnchor(benchmark::State& state, bool scale) {
  const std::string file = media_bench::SampleMovie();
  const std::string size = std::to_string(state.range(0)) + ":" + std::to_string(state.range(1));
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-benchmark", "-threads", "1", "-i", file};
  if (scale)
    args.insert(args.end(), {"-filter_threads", "1", "-vf", "scale=" + size + ":flags=bilinear", "-pix_fmt", "bgra"});
  args.insert(args.end(), {"-f", "null", "-"});
  const int64_t frames = 109 * media_bench::kFps;
  int64_t total = 0;
  for (auto _ : state) {
    const double seconds = media_bench::TimedChild(args);
    if (seconds < 0) {
      state.SkipWithError("ffmpeg did not run (install the ffmpeg package)");
      return;
    }
    state.SetIterationTime(seconds);
    total += frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void DecodeScaleAnchor(benchmark::State& state) { FfmpegAnchor(state, true); }
void DecodeAnchor(benchmark::State& state) { FfmpegAnchor(state, false); }

}  // namespace

BENCHMARK(DecodeScaleOurs)
    ->Name("DecodeScale/1024x576/threads:1/ours")
    ->Args({1024, 576})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DecodeScaleAnchor)
    ->Name("DecodeScale/1024x576/threads:1/anchor:ffmpeg")
    ->Args({1024, 576})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(DecodeScaleOurs)
    ->Name("DecodeScale/832x468/threads:1/ours")
    ->Args({832, 468})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DecodeScaleAnchor)
    ->Name("DecodeScale/832x468/threads:1/anchor:ffmpeg")
    ->Args({832, 468})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(DecodeAnchor)->Name("Decode/anchor:ffmpeg")->Args({0, 0})->Unit(benchmark::kMillisecond)->UseManualTime();
