// The online matching on loopback, and the battle stream through the online
// manager.
//
// MatchPhase/<n>/ours and MatchTotal/ours: ten whole matches of two
// online_driver processes through a local service of their own (with the
// test tuning: resends every 100 ms), each phase's time of the last attempt
// and the whole matching from the first phase 0 to the token. Each row's
// time is the median; the counters give the median, the maximum and the
// floor the resend interval sets.
//
// RoundTrip800/online_manager_loop/ours and .../online_manager_60hz/ours: an
// 800-byte message and its echo through COnlineManager (NetSend, Update,
// NetReceive), pumped unthrottled and at 60 Hz, beside the same exchange on
// the peer-to-peer library's own calls (hvolNetSend, hvolUpdate, hvolNetRecv)
// from a context of its own, "anchor:hvolnet". The echo runs on a third
// context in a thread of this process; every side binds a loopback address
// of this process's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/hvol.h"
#include "online/manager/online_manager.h"
#include "tests/net/support/net_peer.h"
#include "tests/online/support/net_heap.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::ChildProcess;
using orvex::test::LoopbackHost;
using orvex::test::LoopbackHostText;
using orvex::test::NetPeer;
using Clock = std::chrono::steady_clock;

// Two independent groups of rows share this code. The match rows read one cached set of results,
// gathered by whichever row runs first, in which pairs of driver processes meet through a fresh
// service and report their phase times as JSON. The round-trip rows start an echo thread, connect
// one implementation of a small send, step and receive interface to it, and time a single loop
// that is the same for both implementations. The echo must be listening before a side connects,
// and it must outlive that side. Registration happens during static initialisation, and the rows
// pass their times to the benchmark library by hand.
constexpr int kMatches = 10;
// Reported as floor_ms only. Nothing reads it back from the service, so it has to be kept equal to
// the resend interval in the tuning that Matches() sends.
constexpr double kResendMs = 100;
constexpr size_t kFrame = 800;
// The echo and both sides set this same pair of keys on their contexts before opening anything.
const uint8_t kMac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSession[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// Picks the sample at index floor(q * n) of the sorted copy, without interpolating. With 10
// samples and q = 0.5 that is index 5, the sixth smallest. The index is capped at n - 1 so that q
// = 1 stays in range, and an empty input gives 0. The vector is taken by value, so the caller's
// order is kept.
double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// ---------------------------------------------------------------------------
// Whole matches

struct MatchTimes {
  // One inner vector per phase, six in all. Each driver with a complete report adds one sample to
  // every phase and one to total, so ten matches give at most 20 samples per vector.
  std::vector<std::vector<double>> phases = std::vector<std::vector<double>>(6);
  std::vector<double> total;
  // Goes up by one for a match whose service does not come up or refuses the tuning, and by one
  // for each driver without a complete report.
  int failed = 0;
};

// The numbers of a JSON member: an array of numbers or one number (none
// for null).
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
  std::vector<double> out;
  const auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return out;
  // The 3 covers the two quotes and the colon around the key.
  std::size_t i = at + key.size() + 3;
  const bool array = i < json.size() && json[i] == '[';
  if (array) ++i;
  for (;;) {
    const char* p = json.c_str() + i;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod leaves end at p when no number starts there, which is how null, an empty array and a
    // malformed value end the loop.
    if (end == p) break;
    out.push_back(v);
    i += static_cast<std::size_t>(end - p);
    if (!array || i >= json.size() || json[i] != ',') break;
    ++i;
  }
  return out;
}

// The static local runs the matches once, on the first call from any row, and later calls return
// the stored result. The first match row therefore takes the whole wall time, which does not show
// in its reported time.
const MatchTimes& Matches() {
  static const MatchTimes times = [] {
    MatchTimes t;
    // A sample directory already set by the caller is kept, while the two settings below are
    // always overwritten. All of them are set before the first service or driver is created.
    if (std::getenv("ORVEX_SAMPLE_DIR") == nullptr) setenv("ORVEX_SAMPLE_DIR", ORVEX_BENCH_SAMPLE_DIR, 1);
    setenv("ORVEX_NET_LOOPBACK_ONLY", "1", 1);
    setenv("ORVEX_UPNP", "off", 1);
    orvex::test::TempTree tree;
    for (int m = 0; m < kMatches; ++m) {
      // Each match gets a service with its own directory, so nothing carries over from the match
      // before. The drivers are declared later in the same scope and are therefore destroyed
      // before the service.
      orvex::test::ServiceInstance service(tree.Path("svc" + std::to_string(m)), std::string(), true);
      if (!service.ok() ||
          service
              .Control(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
                       R"({"390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, "395": 15000, )"
                       R"("396": 100}})")
              .empty()) {
        ++t.failed;
        continue;
      }
      const std::string address = service.host() + ":" + std::to_string(service.port());
      std::vector<std::unique_ptr<ChildProcess>> drivers;
      // Both drivers are started before either is waited for, since each needs the other as its
      // opponent. They bind loopback hosts 3 and 4, apart from hosts 0 to 2 of the round-trip
      // rows, and each has its own config path, such as c0_0 and c0_1 in the first match.
      for (int i = 0; i < 2; ++i) {
        const std::string user = "test" + std::to_string(i + 1), password = "pass" + std::to_string(i + 1);
        drivers.push_back(std::make_unique<ChildProcess>(
            ORVEX_ONLINE_DRIVER,
            std::vector<std::string>{"match", "--service", address, "--bind", LoopbackHostText(3 + i), "--user", user,
                                     "--password", password, "--config",
                                     tree.Path("c" + std::to_string(m) + "_" + std::to_string(i))}));
      }
      for (auto& d : drivers) {
        const auto line = d->Report(100000);
        d->Wait(10000);
        const std::vector<double> phases = line ? JsonNumbers(*line, "phase_ms") : std::vector<double>{};
        const std::vector<double> total = line ? JsonNumbers(*line, "match_ms") : std::vector<double>{};
        // A report counts only when it has all six phases and one total. A missing line gives two
        // empty vectors and fails here too, so the phase vectors and total keep equal lengths.
        if (phases.size() != 6 || total.size() != 1) {
          ++t.failed;
          continue;
        }
        for (size_t p = 0; p < 6; ++p) t.phases[p].push_back(phases[p]);
        t.total.push_back(total[0]);
      }
    }
    return t;
  }();
  return times;
}

void ReportMs(benchmark::State& state, const std::vector<double>& ms, int failed) {
  // The time is set in seconds, so a median of 250 ms becomes 0.25. With no samples Percentile
  // gives 0, and the check after the loop then marks the row as failed before max_element could be
  // dereferenced on an empty range.
  for (auto _ : state) state.SetIterationTime(Percentile(ms, 0.5) / 1000.0);
  if (ms.empty()) {
    state.SkipWithError("no match went through");
    return;
  }
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
  state.counters["floor_ms"] = kResendMs;
  state.counters["samples"] = static_cast<double>(ms.size());
  state.counters["failed_sides"] = failed;
}

// The phase is used as an index without a check, so registration must pass 0 to 5.
void MatchPhase(benchmark::State& state, int phase) {
  const MatchTimes& t = Matches();
  ReportMs(state, t.phases[static_cast<size_t>(phase)], t.failed);
}

void MatchTotal(benchmark::State& state) {
  const MatchTimes& t = Matches();
  ReportMs(state, t.total, t.failed);
}

// ---------------------------------------------------------------------------
// Round trips

uint16_t SharedPort() { return hvolNetPortToNetwork(kHvolP2PPort); }

// An echo on its own context: every message an accepted connection brings
// goes back on it.
class Echo {
 public:
  // Returns only after Run() has set ready_. Run() writes ok_ for the last time before that, so
  // ok() is final once the constructor is done.
  Echo() : thread_([this] { Run(); }) {
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Run() closes its handles on its own thread after seeing stop_. The join makes sure this is
  // finished before the flags are destroyed.
  ~Echo() {
    stop_ = true;
    thread_.join();
  }
  bool ok() const { return ok_; }

 private:
  void Run() {
    NetPeer peer(orvex::test::LoopbackSettings(LoopbackHost(1)), 4);
    ok_ = peer.start_result() == 0 && hvolNetSetKeys(peer.context(), kMac, kSession) == 0;
    HvolNetHandle listener{};
    HvolNetOpenParams params = NetPeer::StreamParams(3);
    ok_ = ok_ && hvolNetOpen(peer.context(), &params, &listener) == 0;
    // Set on failure as well, otherwise the constructor would wait forever. The loop below then
    // runs until stop_ in either case.
    ready_ = true;
    std::vector<HvolNetHandle> connections;
    size_t seen = 0;
    uint8_t frame[2048];
    while (!stop_) {
      peer.Update();
      // The event list is read as one that keeps growing: seen counts the accepted events already
      // taken, so each connection is added once.
      const auto accepted = peer.EventsOf(kHvolEventAccepted);
      for (; seen < accepted.size(); ++seen) connections.push_back(accepted[seen].accepted);
      for (HvolNetHandle c : connections) {
        long n;
        // Empties the connection before moving on, and sends back exactly the n bytes received.
        // Zero or a negative result ends the inner loop.
        while ((n = hvolNetRecv(peer.context(), c, frame, sizeof frame, 1)) > 0) {
          hvolNetSend(peer.context(), c, frame, static_cast<uint32_t>(n), 1);
        }
      }
      // Yields rather than sleeps, because a sleep here would be added to every measured round
      // trip.
      std::this_thread::yield();
    }
    for (HvolNetHandle c : connections) hvolNetClose(peer.context(), c);
    hvolNetClose(peer.context(), listener);
  }

  // The flags stand before thread_ because members are initialised in declaration order and Run()
  // uses the flags at once.
  std::atomic<bool> stop_{false}, ready_{false}, ok_{false};
  std::thread thread_;
};

// One side of the exchange: send, then step and receive until the echo.
struct Side {
  virtual ~Side() = default;
  virtual bool Send(const uint8_t* frame) = 0;
  virtual void Step() = 0;
  virtual long Receive(uint8_t* frame, uint32_t size) = 0;
};

class ManagerSide final : public Side {
 public:
  ManagerSide() {
    setenv("ORVEX_P2P_BIND", LoopbackHostText(0).c_str(), 1);
    setenv("ORVEX_UPNP", "off", 1);
    // The library's blocks from a heap of this benchmark's (the program
    // gives it the online pool).
    SetOnlineManagerHeapForTesting(&heap_);
    if (StartOnlineManager() != 1 || StartOnlineDevice() != 1) return;
    COnlineManager* m = GET_ONLINE_MANAGER();
    // Both waits count from this one start. If the device takes 4 of its 5 seconds, the connection
    // has 6 of the 10 left.
    const auto start = Clock::now();
    while (m->GetDeviceState() != 1 && Clock::now() - start < std::chrono::seconds(5)) m->Update();
    hvolNetSetKeys(kMac, kSession);
    m->m_peer_address = OnlinePeerAddress{HvolNetAddress{LoopbackHost(1), 0, SharedPort(), 0}, SharedPort()};
    // Cleared before the open, so that bit 4 seen in the loop below comes from this OpenSocket
    // call.
    m->m_events = 0;
    m->OpenSocket(0);
    while ((m->m_events & 4) == 0 && Clock::now() - start < std::chrono::seconds(10)) {
      m->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ok_ = (m->m_events & 4) != 0;
  }
  // Takes things down in the reverse order of the constructor. The test heap is withdrawn last,
  // after the manager that was given it has stopped.
  ~ManagerSide() override {
    GET_ONLINE_MANAGER()->CloseSocket();
    StopOnlineDevice();
    StopOnlineManager();
    SetOnlineManagerHeapForTesting(nullptr);
  }
  bool ok() const { return ok_; }
  bool Send(const uint8_t* frame) override {
    COnlineManager* m = GET_ONLINE_MANAGER();
    return m->NetSend(kFrame, frame, m->m_connection) == static_cast<long>(kFrame);
  }
  void Step() override { GET_ONLINE_MANAGER()->Update(); }
  long Receive(uint8_t* frame, uint32_t size) override {
    COnlineManager* m = GET_ONLINE_MANAGER();
    return m->NetReceive(size, frame, m->m_connection);
  }

 private:
  orvex::test::NetHeap heap_;
  bool ok_ = false;
};

class LibrarySide final : public Side {
 public:
  // Host 2 is this side's own address, next to host 1 of the echo and host 0 of the manager side.
  // Any early return leaves ok_ false.
  LibrarySide() : peer_(orvex::test::LoopbackSettings(LoopbackHost(2))) {
    if (peer_.start_result() != 0 || hvolNetSetKeys(peer_.context(), kMac, kSession) != 0) return;
    HvolNetOpenParams params = NetPeer::StreamParams(3, HvolNetAddress{LoopbackHost(1), 0, SharedPort(), 0});
    if (hvolNetOpen(peer_.context(), &params, &connection_) != 0) return;
    const auto start = Clock::now();
    while (peer_.EventsOf(kHvolEventOpen).empty() && Clock::now() - start < std::chrono::seconds(10)) {
      peer_.Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto opened = peer_.EventsOf(kHvolEventOpen);
    // An open event can carry an error, so its arrival alone does not count as a connection.
    ok_ = !opened.empty() && opened[0].error == 0;
  }
  ~LibrarySide() override { hvolNetClose(peer_.context(), connection_); }
  bool ok() const { return ok_; }
  bool Send(const uint8_t* frame) override {
    return hvolNetSend(peer_.context(), connection_, frame, kFrame, 1) == static_cast<long>(kFrame);
  }
  void Step() override { peer_.Update(); }
  long Receive(uint8_t* frame, uint32_t size) override {
    return hvolNetRecv(peer_.context(), connection_, frame, size, 1);
  }

 private:
  NetPeer peer_;
  HvolNetHandle connection_{};
  bool ok_ = false;
};

// Times each exchange from just before Send to the echo's arrival. A failed send, a negative
// receive, a wrong length or 20 seconds without success ends the row with an error, and the
// counters then cover the exchanges completed so far.
void RoundTrips(benchmark::State& state, Side& side, bool paced) {
  std::vector<double> times;
  uint8_t frame[kFrame] = {};
  uint8_t back[2048];
  const auto frame_period = std::chrono::microseconds(16667);
  auto next_frame = Clock::now();
  for (auto _ : state) {
    // Numbers the messages modulo 256, so the 257th starts with 0 again. The echo is judged by its
    // length.
    frame[0] = static_cast<uint8_t>(times.size());
    const auto start = Clock::now();
    bool ok = side.Send(frame);
    long n = 0;
    while (ok && n == 0) {
      if (paced) {
        // The sleep comes before the step, so a paced exchange takes at least about one period of
        // 16.667 ms, and about 33 ms when the echo is only found on the second step. Adding to the
        // deadline instead of to the current time keeps a late step from shifting the following
        // ones.
        next_frame += frame_period;
        std::this_thread::sleep_until(next_frame);
      }
      side.Step();
      n = side.Receive(back, sizeof back);
      if (Clock::now() - start > std::chrono::seconds(20)) ok = false;
    }
    if (!ok || n != static_cast<long>(kFrame)) {
      state.SkipWithError("the echo did not come back");
      break;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(s);
    times.push_back(s);
    // Restarts the schedule at the end of each exchange, so time spent between iterations does not
    // leave the next one with a deadline already past.
    if (paced) next_frame = Clock::now();
  }
  state.counters["p50_us"] = Percentile(times, 0.50) * 1e6;
  // With the 20 samples of a paced row, 0.99 * 20 gives index 19, so this is the maximum there.
  state.counters["p99_us"] = Percentile(times, 0.99) * 1e6;
}

template <typename S>
void RoundTrip(benchmark::State& state, bool paced) {
  // Declared before the side, and so destroyed after it: the side closes its connection while the
  // echo is still running.
  Echo echo;
  if (!echo.ok()) {
    state.SkipWithError("no echo context");
    for (auto _ : state) {}
    return;
  }
  S side;
  if (!side.ok()) {
    state.SkipWithError("no connection to the echo");
    for (auto _ : state) {}
    return;
  }
  RoundTrips(state, side, paced);
}

int Register() {
  for (int phase = 0; phase < 6; ++phase) {
    benchmark::RegisterBenchmark(("MatchPhase/" + std::to_string(phase) + "/ours").c_str(), MatchPhase, phase)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("MatchTotal/ours", MatchTotal)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  const struct {
    const char* name;
    bool paced;
    // Fixed counts bound the run time. Twenty paced exchanges already take at least a third of a
    // second.
    int iterations;
  } loops[] = {{"online_manager_loop", false, 1000}, {"online_manager_60hz", true, 20}};
  for (const auto& l : loops) {
    const std::string base = std::string("RoundTrip800/") + l.name;
    benchmark::RegisterBenchmark((base + "/ours").c_str(), RoundTrip<ManagerSide>, l.paced)
        ->UseManualTime()
        ->Iterations(l.iterations)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "/anchor:hvolnet").c_str(), RoundTrip<LibrarySide>, l.paced)
        ->UseManualTime()
        ->Iterations(l.iterations)
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}

// Exists for its initialiser, which registers the rows before main runs.
const int g_registered = Register();

}  // namespace
