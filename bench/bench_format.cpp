// The program's formatter against the C library's snprintf on the same
// formats; the Japanese conversions have no counterpart there.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/text_format.h"

namespace {

// Times FormatTextN and snprintf on the same format strings and arguments, one call per iteration.
// A running index cycles through two small tables of numbers and strings, so both sides of a pair
// see the same inputs in the same order. The results are passed to the benchmark library's
// barriers, which keep the compiler from dropping the calls or the writes to the buffer. The %k,
// %m and %w conversions are timed through FormatTextN alone.
constexpr int kValues[] = {0, 7, -42, 1234, -98765, 2147483647, 31337, -1, 65535, 100000};
constexpr int kValueCount = sizeof(kValues) / sizeof(kValues[0]);
// Includes an empty string and one of 26 characters, which the %-8s field of the mixed format pads
// or lets through uncut.
constexpr const char* kNames[] = {"hp", "officer name", "", "a longer text of some size", "x"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);

void Format_d_ours(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    // FormatTextN takes the size before the buffer, the reverse of snprintf.
    benchmark::DoNotOptimize(FormatTextN(sizeof(buf), buf, "%d", kValues[i++ % kValueCount]));
    benchmark::ClobberMemory();
  }
}
void Format_d_snprintf(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%d", kValues[i++ % kValueCount]));
    benchmark::ClobberMemory();
  }
}

void Format_s_ours(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatTextN(sizeof(buf), buf, "%s", kNames[i++ % kNameCount]));
    benchmark::ClobberMemory();
  }
}
void Format_s_snprintf(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%s", kNames[i++ % kNameCount]));
    benchmark::ClobberMemory();
  }
}

// The index moves once per iteration, after both lookups. The table lengths are 10 and 5, so each
// number always meets the same string.
void Format_mixed_ours(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    int v = kValues[i % kValueCount];
    benchmark::DoNotOptimize(FormatTextN(sizeof(buf), buf, "%5d|%-8s|%#x", v, kNames[i % kNameCount], v));
    ++i;
    benchmark::ClobberMemory();
  }
}
void Format_mixed_snprintf(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    int v = kValues[i % kValueCount];
    // 1234 gives " 1234|a longer text of some size|0x4d2", and 0 gives "    0|hp      |0", since #
    // adds no prefix to zero.
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%5d|%-8s|%#x", v, kNames[i % kNameCount], v));
    ++i;
    benchmark::ClobberMemory();
  }
}

void Format_k_ours(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatTextN(sizeof(buf), buf, "%k", kValues[i++ % kValueCount]));
    benchmark::ClobberMemory();
  }
}

// In glibc's own printf family %m prints the text for errno and takes no argument, so an snprintf
// twin would do different work.
void Format_m_ours(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatTextN(sizeof(buf), buf, "%m", kValues[i++ % kValueCount]));
    benchmark::ClobberMemory();
  }
}

void Format_w_ours(benchmark::State& state) {
  char buf[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatTextN(sizeof(buf), buf, "%w", kValues[i++ % kValueCount]));
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(Format_d_ours)->Name("Format_d/ours");
BENCHMARK(Format_d_snprintf)->Name("Format_d/anchor:snprintf");
BENCHMARK(Format_s_ours)->Name("Format_s/ours");
BENCHMARK(Format_s_snprintf)->Name("Format_s/anchor:snprintf");
BENCHMARK(Format_mixed_ours)->Name("Format_mixed/ours");
BENCHMARK(Format_mixed_snprintf)->Name("Format_mixed/anchor:snprintf");
BENCHMARK(Format_k_ours)->Name("Format_k/ours");
BENCHMARK(Format_m_ours)->Name("Format_m/ours");
BENCHMARK(Format_w_ours)->Name("Format_w/ours");
