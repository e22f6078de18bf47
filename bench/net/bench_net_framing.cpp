// Length prefixes: encode and decode per message at 32, 800 and 1024 bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "net/connection.h"

namespace {

void PrefixEncode(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> data(n, 7), out(n + 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(hvolNetPrefixEncode(nullptr, out.data(), static_cast<uint32_t>(out.size()), data.data(), n));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void PrefixDecode(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> data(n, 7), out(n + 8);
  hvolNetPrefixEncode(nullptr, out.data(), static_cast<uint32_t>(out.size()), data.data(), n);
  for (auto _ : state) {
    uint32_t size = 0, length = 0;
    benchmark::DoNotOptimize(hvolNetPrefixDecode(out.data(), static_cast<uint32_t>(out.size()), &size, &length));
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(PrefixEncode)->Name("FramingPrefixEncode/ours")->Arg(32)->Arg(800)->Arg(1024);
BENCHMARK(PrefixDecode)->Name("FramingPrefixDecode/ours")->Arg(32)->Arg(800)->Arg(1024);
