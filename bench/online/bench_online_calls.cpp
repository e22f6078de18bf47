// Whole service calls against a local service instance of the benchmark's
// own (started on loopback, stopped by its pid):
//
// - StatusCall/ours: RunGetUserDataStatus through COrvexNet and the
//   driver's frame pump (request, libcurl exchange, reply, record, dispatch),
//   wall time per call with p50 and p99 in the label, beside
//   StatusCall/anchor:python_xmlrpc (the same call from Python's
//   xmlrpc.client over one persistent connection, timed call by call by a
//   child script) and StatusCall/anchor:libcurl (a raw libcurl POST of the
//   identical body on one persistent handle). Both anchors use the client's
//   own session: its token from the service's request log, its X-PS-App
//   header from the settings the benchmark wrote;
// - InitDataCall/ours: a whole getInitData (request, 0.3 MB reply, record
//   and the eight imports) against InitDataCall/anchor:import_only, the
//   eight imports alone on the same blob.
//
// The pump adds at most one frame of latency by design.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "online/client/app_results.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/records/result_records.h"
#include "tests/online/support/capturing_document.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"

namespace {

using orvex::test::LoginHarness;
using orvex::test::ServiceInstance;

// The patch level the benchmark writes into the settings; the client sends
// it as the revision of its X-PS-App header, "orvex/1/<level>".
constexpr int kPatchLevel = 1;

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
    LoginHarness::WriteServiceSettings(service->host(), service->port(), kPatchLevel);
    harness = std::make_unique<LoginHarness>();
    harness->ui().QueueDialog("test1", "pass1");
    ok = harness->Login(online::kOptionFirstEntry | online::kOptionSkipUpdates | online::kOptionSkipNotices) == 1;
  }
  ~Session() {
    if (harness) harness->Logout();
    harness.reset();
    service.reset();
    // The service's state and the settings go with the run.
    if (!dir.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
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

// Each iteration is one call, timed by the wall clock; `call` answers 1
// when it succeeded.
template <class Call>
void TimedLoop(benchmark::State& state, Call call) {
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

template <class Call>
void TimedCalls(benchmark::State& state, Call call) {
  if (!TheSession().ok) {
    state.SkipWithError("no service session");
    return;
  }
  TimedLoop(state, call);
}

void StatusCallOurs(benchmark::State& state) {
  TimedCalls(state, [] { return online::RunGetUserDataStatus(); });
}
BENCHMARK(StatusCallOurs)->Name("StatusCall/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);

// What the anchors need to make the client's status call without the
// client: the address, the headers of the client's session and the body
// the client writes for it.
struct AnchorCall {
  std::string url;
  std::string app_header;
  std::string token;
  std::string body;
  bool ok = false;
};

const AnchorCall& TheAnchorCall() {
  static const AnchorCall call = [] {
    AnchorCall a;
    Session& s = TheSession();
    // One status call of the client's own: the last request of the
    // service's log that names a session then carries the client's token.
    if (!s.ok || online::RunGetUserDataStatus() != 1) return a;
    const std::string log = s.service->Control(R"({"op": "log"})");
    const std::string key = "\"session\": \"";
    const std::size_t at = log.rfind(key);
    if (at == std::string::npos) return a;
    const std::size_t begin = at + key.size();
    const std::size_t end = log.find('"', begin);
    if (end == std::string::npos || end == begin) return a;
    a.token = log.substr(begin, end - begin);
    a.app_header = "orvex/1/" + std::to_string(kPatchLevel);
    a.url = "http://" + s.service->host() + ":" + std::to_string(s.service->port()) + "/ps-rpc";
    orvex::test::CapturingDocument doc;
    if (doc.SendGetUserDataStatus() != online::kCallSent || doc.calls().size() != 1) return a;
    a.body = doc.calls().front().xml;
    a.ok = true;
    return a;
  }();
  return call;
}

std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The same POST as the client's transport, on one easy handle, so the
// connection stays open between calls.
void StatusCallLibcurl(benchmark::State& state) {
  const AnchorCall& a = TheAnchorCall();
  if (!a.ok) {
    state.SkipWithError("no service session for the anchor");
    return;
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    state.SkipWithError("curl_easy_init failed");
    return;
  }
  curl_slist* headers = nullptr;
  for (const std::string& h : {"X-PS-App: " + a.app_header, "X-PS-Session: " + a.token,
                               std::string("Content-Type: text/xml; charset=utf-8"), std::string("Expect:")}) {
    headers = curl_slist_append(headers, h.c_str());
  }
  std::string reply;
  curl_easy_setopt(easy, CURLOPT_URL, a.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, a.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(a.body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendReply);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  const auto post = [&] {
    reply.clear();
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK) return 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 && reply.find("<methodResponse>") != std::string::npos &&
                   reply.find("<fault>") == std::string::npos
               ? 1
               : 0;
  };
  if (post() != 1) {
    state.SkipWithError("the service refused the anchor's call");
  } else {
    TimedLoop(state, post);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}

// Calls the Python child makes, one iteration of its row each.
constexpr int kPythonCalls = 2000;

// Seconds of each of the child's calls, or empty when it failed.
const std::vector<double>& PythonCallSeconds() {
  static const std::vector<double> seconds = [] {
    std::vector<double> out;
    const AnchorCall& a = TheAnchorCall();
    if (!a.ok) return out;
    const std::string command = std::string("'" ORVEX_PYTHON3 "' '" ORVEX_STATUS_ANCHOR_SCRIPT "' '") + a.url + "' '" +
                                a.app_header + "' '" + a.token + "' " + std::to_string(kPythonCalls);
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    double value = 0;
    while (std::fscanf(p, "%lf", &value) == 1) out.push_back(value);
    if (pclose(p) != 0 || out.size() != static_cast<std::size_t>(kPythonCalls)) out.clear();
    return out;
  }();
  return seconds;
}

void StatusCallPython(benchmark::State& state) {
  const std::vector<double>& seconds = PythonCallSeconds();
  if (seconds.empty()) {
    state.SkipWithError("the xmlrpc.client child did not answer");
    return;
  }
  // The row runs exactly kPythonCalls iterations: one measured call each.
  std::vector<double> us;
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = seconds[i++ % seconds.size()];
    state.SetIterationTime(t);
    us.push_back(t * 1e6);
  }
  Percentiles(state, &us);
}
BENCHMARK(StatusCallPython)
    ->Name("StatusCall/anchor:python_xmlrpc")
    ->UseManualTime()
    ->Iterations(kPythonCalls)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StatusCallLibcurl)->Name("StatusCall/anchor:libcurl")->UseManualTime()->Unit(benchmark::kMicrosecond);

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
