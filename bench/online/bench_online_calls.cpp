// Whole service calls against a local service instance of the benchmark's
// own (started on loopback, stopped by its pid):
//
// - StatusCall/ours: RunGetUserDataStatus through COrvexNet and the
//   driver's frame pump (request, libcurl exchange, reply, record, dispatch),
//   wall time per call with p50 and p99 in the label;
// - InitDataCall/ours: a whole getInitData (request, 0.3 MB reply, record
//   and the eight imports) against InitDataCall/anchor:import_only, the
//   eight imports alone on the same blob.
//
// The pump adds at most one frame of latency by design.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "online/client/app_results.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/records/result_records.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"

namespace {

using orvex::test::LoginHarness;
using orvex::test::ServiceInstance;

// One service and one logged-in client for the whole run.
struct Session {
  Session() {
    if (std::getenv("ORVEX_SAMPLE_DIR") == nullptr) setenv("ORVEX_SAMPLE_DIR", ORVEX_BENCH_SAMPLE_DIR, 1);
    char pattern[] = "/tmp/bench_online_calls.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    service = std::make_unique<ServiceInstance>(dir + "/svc");
    if (!service->ok()) return;
    LoginHarness::WriteServiceSettings(service->host(), service->port());
    harness = std::make_unique<LoginHarness>();
    harness->ui().QueueDialog("test1", "pass1");
    ok = harness->Login(online::kOptionFirstEntry | online::kOptionSkipUpdates | online::kOptionSkipNotices) == 1;
  }
  ~Session() {
    if (harness) harness->Logout();
    harness.reset();
    service.reset();
  }
  std::string dir;
  std::unique_ptr<ServiceInstance> service;
  std::unique_ptr<LoginHarness> harness;
  bool ok = false;
};

Session& TheSession() {
  static Session session;
  return session;
}

void Percentiles(benchmark::State& state, std::vector<double>* us) {
  if (us->empty()) return;
  std::sort(us->begin(), us->end());
  const double p50 = (*us)[us->size() / 2];
  const double p99 = (*us)[std::min(us->size() - 1, us->size() * 99 / 100)];
  double total = 0;
  for (const double v : *us) total += v;
  char label[128];
  std::snprintf(label, sizeof label, "p50 %.0f us, p99 %.0f us, %.0f calls/s", p50, p99,
                total > 0 ? 1e6 * static_cast<double>(us->size()) / total : 0.0);
  state.SetLabel(label);
}

template <class Call>
void TimedCalls(benchmark::State& state, Call call) {
  Session& s = TheSession();
  if (!s.ok) {
    state.SkipWithError("no service session");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int result = call();
    const auto t1 = std::chrono::steady_clock::now();
    if (result != 1) {
      state.SkipWithError("call failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
  }
  Percentiles(state, &us);
}

void StatusCallOurs(benchmark::State& state) {
  TimedCalls(state, [] { return online::RunGetUserDataStatus(); });
}
BENCHMARK(StatusCallOurs)->Name("StatusCall/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);

void InitDataCallOurs(benchmark::State& state) {
  TimedCalls(state, [] { return online::RunGetInitData(); });
}
BENCHMARK(InitDataCallOurs)->Name("InitDataCall/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> ReadSample(const std::string& name) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen((std::string(std::getenv("ORVEX_SAMPLE_DIR")) + "/service/" + name).c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out;
}

// The blob the service answers for getInitData, from the same sample files.
std::vector<uint8_t> SampleInitBlob() {
  static const char* const kFiles[online::kInitTableCount] = {
      "CAdjustParamElement.bin", "CNetCardElement.bin", "CNetItemElement.bin",  "CHisakuElement.bin",
      "CTacticsElement.bin",     "CHeikaElement.bin",   "CNetPartsElement.bin", "CNetComposeElement.bin"};
  std::vector<uint8_t> blob = ReadSample("CNetEvent.bin");
  blob.resize(online::kInitEventBytes);
  std::vector<uint8_t> config = ReadSample("CNetConfig.bin");
  config.resize(online::kInitConfigBytes);
  blob.insert(blob.end(), config.begin(), config.end());
  blob.resize(online::kInitTablesOffset);
  for (int i = 0; i < online::kInitTableCount; ++i) {
    const std::vector<uint8_t> table = ReadSample(kFiles[i]);
    const auto count = static_cast<int32_t>(table.size() / online::kInitTableRowBytes[i]);
    const auto offset = static_cast<int32_t>(blob.size());
    std::memcpy(blob.data() + online::kInitPairsOffset + 8 * i, &count, 4);
    std::memcpy(blob.data() + online::kInitPairsOffset + 8 * i + 4, &offset, 4);
    blob.insert(blob.end(), table.begin(), table.end());
  }
  return blob;
}

// The check and the eight imports alone, on the same blob.
void InitDataImportOnly(benchmark::State& state) {
  if (!TheSession().ok) {
    state.SkipWithError("no service session");
    return;
  }
  const std::vector<uint8_t> blob = SampleInitBlob();
  for (auto _ : state) {
    if (!online::ImportInitData(blob.data(), blob.size())) {
      state.SkipWithError("the sample blob was refused");
      return;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(InitDataImportOnly)->Name("InitDataCall/anchor:import_only")->Unit(benchmark::kMicrosecond);

}  // namespace
