// Making message texts: the five benchmark messages of
// tools/msgc/sample/tour-bench.msg over the sample scenario's officers with
// the program's column tables (tests/data/messages/benchmark_messages.h).
//
//   Messages/<case>/ours             GetMessageText: lock, argument copy, run
//   Messages/<case>/anchor:GetText   COrvMessageManager::GetText on the
//                                    manager's own request, arguments stored
//                                    directly (no lock, no copy)
//   Messages/<case>/anchor:snprintf  (plain, fields) snprintf writing the same
//                                    bytes from the officers' names
//
// Items are messages, bytes the text's bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sj.h"
#include "tests/data/messages/benchmark_messages.h"
#include "ui/lists/columns/officer_columns.h"

namespace {

using orvex::bench::BenchmarkMessages;

// The function-local static is built on the first call, so the sample data is loaded once, by
// whichever benchmark runs first, and then shared by all cases. Nothing loads while benchmarks are
// only being registered.
BenchmarkMessages& World() {
  static BenchmarkMessages world;
  return world;
}

// Each benchmark body calls this before its loop, which also keeps the construction of the world
// out of the timing. On false the error is already in the report and the caller must return at
// once.
bool Ready(benchmark::State& state) {
  if (World().ok()) return true;
  state.SkipWithError(World().error().c_str());
  return false;
}

// Takes the length of one text, without its terminator, and scales it by the iterations: 1000
// iterations of a 60-byte text count as 1000 items and 60000 bytes.
void Count(benchmark::State& state, size_t bytes) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}

void BM_GetMessageText(benchmark::State& state, BenchmarkMessages::Case c) {
  if (!Ready(state)) return;
  MessageRequest request;
  // Prepared once outside the loop, so the same request serves every iteration and filling it is
  // not timed.
  World().Prepare(c, &request);
  size_t bytes = 0;
  for (auto _ : state) {
    const char* text = GetMessageText(&request);
    benchmark::DoNotOptimize(text);
    bytes = std::strlen(text);
  }
  Count(state, bytes);
}

void BM_GetText(benchmark::State& state, BenchmarkMessages::Case c) {
  if (!Ready(state)) return;
  COrvexMessageManager* m = g_message_manager;
  size_t bytes = 0;
  for (auto _ : state) {
    // Unlike the request above, the arguments are stored anew in each iteration, so that cost is
    // part of this anchor's time.
    World().PrepareOwn(c);
    const char* text = m->GetText(BenchmarkMessages::kIds[c]);
    benchmark::DoNotOptimize(text);
    bytes = std::strlen(text);
  }
  Count(state, bytes);
}

// The format and arguments that give the case's text with snprintf.
struct Formatted {
  std::string format;
  std::string names[3];
  int number = 0;
};

// Returns false for a case without an snprintf counterpart. For the plain case the names stay
// empty and the number 0: the format has no conversions, and snprintf ignores surplus arguments.
bool FormatFor(BenchmarkMessages::Case c, Formatted* f) {
  if (c == BenchmarkMessages::kPlain) {
    f->format = "城下の市は今日も多くの人々で賑わい、商人たちの威勢の良い声が遠くまで響いていた。"_sj;
    return true;
  }
  if (c != BenchmarkMessages::kFields) return false;
  MessageRequest request;
  World().Prepare(c, &request);
  for (int i = 0; i < 3; ++i) f->names[i] = PersonFullNameText(request.object[0][i]);
  f->number = request.number[0];
  const std::string field = "\x1B[1x%s\x1B[0x";
  // Three %s and then one %d, which must stay in the order in which BM_Snprintf passes the names
  // and the number.
  f->format = field + "と"_sj + field + "と"_sj + field + "が、兵"_sj + "%d" + "人を率いて出陣した。"_sj;
  return true;
}

void BM_Snprintf(benchmark::State& state, BenchmarkMessages::Case c) {
  if (!Ready(state)) return;
  Formatted f;
  if (!FormatFor(c, &f)) {
    state.SkipWithError("no format for this case");
    return;
  }
  static char out[kMessageOutputBufferSize];
  const char* format = f.format.c_str();
  const char* n0 = f.names[0].c_str();
  const char* n1 = f.names[1].c_str();
  const char* n2 = f.names[2].c_str();
  int written = std::snprintf(out, sizeof(out), format, n0, n1, n2, f.number);
  MessageRequest request;
  World().Prepare(c, &request);
  // Checked before timing starts, so the anchor is only measured when it writes exactly the text
  // GetMessageText gives.
  if (std::string(out) != GetMessageText(&request)) {
    state.SkipWithError("snprintf does not give the message's bytes");
    return;
  }
  for (auto _ : state) {
    // Hides the format from the optimiser, which could otherwise work out part of the call ahead
    // of time.
    benchmark::DoNotOptimize(format);
    written = std::snprintf(out, sizeof(out), format, n0, n1, n2, f.number);
    benchmark::DoNotOptimize(out);
  }
  Count(state, static_cast<size_t>(written));
}

// The constructor of the file-scope object registers the benchmarks before main runs. Each case
// gets two rows, and the plain and fields cases a third.
struct Register {
  Register() {
    for (int i = 0; i < BenchmarkMessages::kCaseCount; ++i) {
      const auto c = static_cast<BenchmarkMessages::Case>(i);
      const std::string base = std::string("Messages/") + BenchmarkMessages::kNames[i];
      benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_GetMessageText, c);
      benchmark::RegisterBenchmark((base + "/anchor:GetText").c_str(), BM_GetText, c);
      if (c == BenchmarkMessages::kPlain || c == BenchmarkMessages::kFields) {
        benchmark::RegisterBenchmark((base + "/anchor:snprintf").c_str(), BM_Snprintf, c);
      }
    }
  }
} g_register;

}  // namespace
