// Message framing: length prefixes per message, and the whole chain of one
// process's two contexts on loopback (put, hand-over, the worker's staging
// and send, the peer's receive and take), in messages per second at 32, 800
// and 1024 bytes.
#include <arpa/inet.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/hvol.h"
#include "net/wire.h"
#include "tests/support/loopback_hosts.h"

namespace {

// This process's own loopback addresses.
const std::string kClientHost = orvex::test::LoopbackHostText(0);
// Both ends use the same port number, kHvolP2PPort, so they need different addresses.
const std::string kServerHost = orvex::test::LoopbackHostText(1);

void PrefixEncode(benchmark::State& state, uint32_t n) {
  std::vector<uint8_t> data(n, 7), out(n + 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        hvolNetPrefixEncode(nullptr, out.data(), static_cast<uint32_t>(out.size()), data.data(), n));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The prefixed message is encoded once before the loop, so only the decoding is timed.
void PrefixDecode(benchmark::State& state, uint32_t n) {
  std::vector<uint8_t> data(n, 7), out(n + 8);
  hvolNetPrefixEncode(nullptr, out.data(), static_cast<uint32_t>(out.size()), data.data(), n);
  for (auto _ : state) {
    uint32_t size = 0, length = 0;
    benchmark::DoNotOptimize(hvolNetPrefixDecode(out.data(), static_cast<uint32_t>(out.size()), &size, &length));
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void* HostAllocate(uint32_t alignment, uint32_t size) {
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// The result is in network byte order, as inet_pton writes it, and goes into the address fields
// unconverted.
uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// Counts successful opens from both contexts: Chain waits for 1, the listener, and then for 2, the
// client's connection as well.
std::atomic<int> g_opened{0};
std::atomic<bool> g_accepted{false};
// Not atomic itself: it is written before g_accepted is set and read only after g_accepted has
// been seen true, and that order makes the handle visible to the reader.
HvolNetHandle g_accepted_handle{};

// Both contexts report here. An open that carries an error is not counted, so the wait for it in
// Chain runs to its deadline.
int32_t OnEvent(int32_t event, HvolResult error, const HvolNetEventInfo* info) {
  if (event == kHvolEventOpen && error == 0) g_opened.fetch_add(1);
  if (event == kHvolEventAccepted) {
    g_accepted_handle = info->accepted;
    g_accepted.store(true);
  }
  return 0;
}

HvolContext* Start(const char* ip) {
  HvolStartupParams params{HostAllocate, std::free, 0, 0, 0};
  HvolContextSettings settings{};
  settings.bind_address = Ip(ip);
  settings.loopback_only = true;
  settings.upnp_mode = kHvolUpnpOff;
  HvolContext* ctx = nullptr;
  hvolContextStartup(&params, &settings, &ctx);
  HvolNetParams net{OnEvent, 3, -1};
  hvolNetModuleStartup(ctx, &net);
  const uint8_t mac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t session[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  hvolNetSetKeys(ctx, mac, session);
  return ctx;
}

// Batches of 64 messages each way: put, handed over, taken on the other side.
void Chain(benchmark::State& state, uint32_t n) {
  constexpr int kBatch = 64;
  // The counters are globals that outlive a run, and Chain is entered again for each size, so they
  // must be cleared before any context starts.
  g_opened = 0;
  g_accepted = false;
  HvolContext* a = Start(kClientHost.c_str());
  HvolContext* b = Start(kServerHost.c_str());
  HvolNetOpenParams p{};
  p.port = hvol::HostToNet16(kHvolP2PPort);
  p.type = kHvolTypeP2PStream | kHvolTypePrefixed;
  p.send_size = 1024;
  p.receive_size = 2048;
  p.options = 3;  // default work buffers: room for a batch
  HvolNetHandle listener{}, conn{};
  hvolNetOpen(b, &p, &listener);
  // The peer is filled in only now: the listener was opened with it zeroed, and the same
  // parameters then serve the client.
  p.peer = HvolNetAddress{Ip(kServerHost.c_str()), 0, hvol::HostToNet16(kHvolP2PPort), 0};
  // One thread drives both ends, so each wait has to update both contexts.
  auto pump = [&] {
    hvolUpdate(a);
    hvolUpdate(b);
  };
  // One ten-second limit covers both waits below, and the stall check counts from it too.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_opened.load() < 1 && std::chrono::steady_clock::now() < end) pump();
  // The client connects only after the wait for the listener's open.
  hvolNetOpen(a, &p, &conn);
  while ((g_opened.load() < 2 || !g_accepted.load()) && std::chrono::steady_clock::now() < end) pump();
  if (!g_accepted.load()) {
    state.SkipWithError("no connection");
  } else {
    const HvolNetHandle accepted = g_accepted_handle;
    std::vector<uint8_t> message(n, 0x42), in(n + 16);
    // Both ways at once, so acknowledgements ride on data: one way alone
    // would measure the 200 ms delayed ACK instead.
    HvolContext* ctx[2] = {a, b};
    const HvolNetHandle handle[2] = {conn, accepted};
    for (auto _ : state) {
      int put[2] = {0, 0}, taken[2] = {0, 0};
      while (taken[0] < kBatch || taken[1] < kBatch) {
        for (int side = 0; side < 2; ++side) {
          // Puts until the batch is complete or a put is refused. If 40 of the 64 went in, the
          // other 24 are tried on the next pass, after the flush, the pump and the receives have
          // had a chance to make room.
          while (put[side] < kBatch && hvolNetPut(ctx[side], handle[side], message.data(), n, kHvolKindMessage) >= 0)
            ++put[side];
          // Flushed once after the run of puts, not once per message.
          hvolNetFlush(ctx[side], handle[side]);
        }
        pump();
        for (int side = 0; side < 2; ++side) {
          // Takes whatever has arrived; a result of zero or less ends the draining for this pass.
          while (hvolNetRecv(ctx[side], handle[side], in.data(), static_cast<uint32_t>(in.size()), kHvolKindMessage) >
                 0)
            ++taken[side];
        }
        // The limit is 10 + 60 = 70 seconds from the start of the connection, for all iterations
        // together.
        if (std::chrono::steady_clock::now() > end + std::chrono::seconds(60)) {
          state.SkipWithError("stalled");
          break;
        }
      }
    }
    // Both directions count, so an iteration is 2 * 64 = 128 messages.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBatch);
  }
  // Reached after a failed connection too. Each net module is shut down before the context it runs
  // on.
  hvolNetModuleCleanup(a);
  hvolNetModuleCleanup(b);
  hvolContextCleanup(a);
  hvolContextCleanup(b);
}

// Registers three benchmarks for each of three sizes, nine in all. The minimum time and the
// microsecond unit apply to the chain alone.
int Register() {
  for (uint32_t n : {32u, 800u, 1024u}) {
    const std::string size = std::to_string(n);
    benchmark::RegisterBenchmark(("Framing/prefix_encode/" + size + "/ours").c_str(), PrefixEncode, n);
    benchmark::RegisterBenchmark(("Framing/prefix_decode/" + size + "/ours").c_str(), PrefixDecode, n);
    benchmark::RegisterBenchmark(("Framing/put_handover_take/" + size + "/ours").c_str(), Chain, n)
        ->MinTime(1.0)
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}

// The constant exists so that its initialiser calls Register before main.
const int g_registered = Register();

}  // namespace
