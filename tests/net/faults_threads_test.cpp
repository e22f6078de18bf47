// Mended faults that need real threads: the receive thread's stop and the
// shared socket's reuse, the last-error slot under concurrent writers, the
// module clean-up with busy workers, and refused or unplaceable connections.
#include <dirent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/net_peer.h"
#include "tests/support/loopback_hosts.h"

namespace {

using namespace orvex::test;

#if defined(__SANITIZE_THREAD__)
constexpr int kScale = 1;
#else
constexpr int kScale = 4;
#endif

int OpenFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

template <class Pred>
bool Eventually(Pred done, int max_ms = 20000, const std::function<void()>& step = {}) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(max_ms)) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return true;
}

class ThreadedFaults : public ::testing::Test {
 protected:
  void SetUp() override { HostAlloc::Reset(); }
  void TearDown() override { EXPECT_EQ(HostAlloc::Outstanding(), 0); }
};

// The last reference on the shared socket can go on the receive thread
// itself (a closed connection destroyed by its timer step). The thread then
// closes the socket only as it leaves, and the next open joins it first: the
// port binds again at once, the number is never closed twice, and nothing
// stays open at the end.
TEST_F(ThreadedFaults, SharedSocketReleasedOnTheReceiveThreadReopensCleanly) {
  const int fds_before = OpenFds();
  {
    HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0};
    HvolContextSettings settings = LoopbackSettings(LoopbackHost(0));
    HvolContext* ctx = nullptr;
    ASSERT_EQ(hvolContextStartup(&params, &settings, &ctx), 0u);
    ASSERT_EQ(SocketStartup(ctx), 0);
    const HvolNetAddress silent{LoopbackHost(4), 0, NetPort(3594), 0};
    for (int round = 0; round < 10 * kScale; ++round) {
      SCOPED_TRACE(round);
      const int entry = SocketOpen(ctx, kHvolTypeP2PStream);
      ASSERT_GE(entry, 0) << "the shared port did not bind again: " << SocketGetLastError(ctx);
      SocketConnect(ctx, entry, &silent, NetPort(3594));
      // Closing a connecting stream leaves its connection closed; the receive
      // thread destroys it and so drops the last reference itself.
      ASSERT_EQ(SocketClose(ctx, entry), 0);
      ASSERT_TRUE(Eventually([&] { return hvol::P2P(ctx)->shared.load() < 0; }));
    }
    SocketCleanup(ctx);
    hvolContextCleanup(ctx);
  }
  EXPECT_EQ(OpenFds(), fds_before);
}

// Writers set (code, detail) pairs while others take them: the slot is one
// word, so a reader never sees one writer's code with another's detail.
TEST_F(ThreadedFaults, LastErrorSlotKeepsCodeAndDetailTogether) {
  HvolStartupParams params{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0};
  HvolContext* ctx = nullptr;
  ASSERT_EQ(hvolContextStartup(&params, nullptr, &ctx), 0u);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int w = 1; w <= 4; ++w) {
    threads.emplace_back([&, w] {
      for (uint32_t i = 0; !stop.load(); ++i) {
        const uint32_t tag = (static_cast<uint32_t>(w) << 12) | (i & 0xFFF) | 1;
        hvolSetLastError(ctx, 0x80280000u | tag, static_cast<int32_t>(tag));
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop.load()) {
      hvolTakeLastErrorDetail(ctx);  // lets the next writer in
      hvolTakeLastError(ctx);
    }
  });
  for (int i = 0; i < 20000 * kScale; ++i) {
    const uint64_t word = ctx->last_error.load();
    const uint32_t code = static_cast<uint32_t>(word);
    const uint32_t detail = static_cast<uint32_t>(word >> 32);
    if (code != 0 && detail != 0 && (code & 0xFFFF) != detail) torn.fetch_add(1);
  }
  stop.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  hvolContextCleanup(ctx);
}

// The module's clean-up while both workers are in the middle of a flood:
// each worker leaves before anything it uses is freed.
TEST_F(ThreadedFaults, ModuleCleanUpWhileWorkersAreBusy) {
  const HvolNetAddress b_address{LoopbackHost(1), 0, NetPort(3594), 0};
  for (int round = 0; round < 10 * kScale; ++round) {
    SCOPED_TRACE(round);
    NetPeer a(LoopbackSettings(LoopbackHost(0)));
    NetPeer b(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(a.start_result(), 0u);
    ASSERT_EQ(b.start_result(), 0u);
    HvolNetHandle listen{}, conn{};
    HvolNetOpenParams lp = NetPeer::StreamParams(3);
    ASSERT_EQ(hvolNetOpen(b.context(), &lp, &listen), 0u);
    HvolNetOpenParams cp = NetPeer::StreamParams(3, b_address);
    ASSERT_EQ(hvolNetOpen(a.context(), &cp, &conn), 0u);
    auto pump = [&] {
      a.Update();
      b.Update();
    };
    ASSERT_TRUE(Eventually([&] { return !a.EventsOf(1).empty() && !b.EventsOf(8).empty(); }, 20000, pump));
    const HvolNetHandle accepted = b.EventsOf(8)[0].accepted;
    const std::string m(900, 'f');
    for (int i = 0; i < 40; ++i) {
      while (hvolNetSend(a.context(), conn, m.data(), static_cast<uint32_t>(m.size()), 1) >= 0) {}
      while (hvolNetSend(b.context(), accepted, m.data(), static_cast<uint32_t>(m.size()), 1) >= 0) {}
      pump();
    }
    // The peers go out of scope here, cleaning up with traffic in flight.
  }
}

// A host that answers event 1 or 8 negatively refuses the connection: no
// closing event, and the slot is free again.
TEST_F(ThreadedFaults, RefusedConnectionsFreeTheirSlots) {
  const HvolNetAddress b_address{LoopbackHost(1), 0, NetPort(3594), 0};
  for (int32_t refused : {kHvolEventOpen, kHvolEventAccepted}) {
    SCOPED_TRACE(refused);
    NetPeer a(LoopbackSettings(LoopbackHost(0)), 3);
    NetPeer b(LoopbackSettings(LoopbackHost(1)), 3);
    NetPeer& refuser = refused == kHvolEventOpen ? a : b;
    refuser.answer = [refused](int32_t event, HvolResult error, const HvolNetEventInfo*) {
      return event == refused && error == 0 ? -1 : 0;
    };
    HvolNetHandle listen{}, conn{};
    HvolNetOpenParams lp = NetPeer::StreamParams(0);
    ASSERT_EQ(hvolNetOpen(b.context(), &lp, &listen), 0u);
    HvolNetOpenParams cp = NetPeer::StreamParams(0, b_address);
    ASSERT_EQ(hvolNetOpen(a.context(), &cp, &conn), 0u);
    auto pump = [&] {
      a.Update();
      b.Update();
    };
    ASSERT_TRUE(Eventually([&] { return !refuser.EventsOf(refused).empty(); }, 20000, pump));
    // Only the listener's slot is left in use on B, nothing on A.
    const int32_t expected = refused == kHvolEventOpen ? 0 : 1;
    ASSERT_TRUE(Eventually([&] { return refuser.context()->net.load()->in_use.load() == expected; }, 20000, pump))
        << "in use: " << refuser.context()->net.load()->in_use.load();
    EXPECT_TRUE(refuser.EventsOf(kHvolEventClosed).empty());
  }
}

// With every slot taken, an incoming connection is accepted and closed at
// once: the listening host hears nothing, the connecting one sees its
// connection open and then closed by the peer.
TEST_F(ThreadedFaults, IncomingConnectionWithEverySlotTakenIsClosedAtOnce) {
  const HvolNetAddress b_address{LoopbackHost(1), 0, NetPort(3594), 0};
  NetPeer a(LoopbackSettings(LoopbackHost(0)), 3);
  NetPeer b(LoopbackSettings(LoopbackHost(1)), 2);
  HvolNetHandle listen{}, datagram{}, conn{}, extra{};
  HvolNetOpenParams lp = NetPeer::StreamParams(0);
  ASSERT_EQ(hvolNetOpen(b.context(), &lp, &listen), 0u);
  HvolNetOpenParams dp = NetPeer::DatagramParams(kHvolTypeP2PDatagram, 0);
  dp.port = NetPort(4000);
  ASSERT_EQ(hvolNetOpen(b.context(), &dp, &datagram), 0u);
  EXPECT_EQ(hvolNetOpen(b.context(), &dp, &extra), hvol::kNetNoSlot);
  HvolNetOpenParams cp = NetPeer::StreamParams(0, b_address);
  ASSERT_EQ(hvolNetOpen(a.context(), &cp, &conn), 0u);
  auto pump = [&] {
    a.Update();
    b.Update();
  };
  auto ended = [&] {
    return !a.EventsOf(kHvolEventLost).empty() ||
           (!a.EventsOf(kHvolEventOpen).empty() && a.EventsOf(kHvolEventOpen)[0].error != 0);
  };
  ASSERT_TRUE(Eventually(ended, 20000, pump));
  // Closed after it opened (event 9), or before the connect check saw it
  // open (event 1 with the check's failure).
  if (a.EventsOf(kHvolEventOpen).at(0).error == 0) {
    EXPECT_EQ(a.EventsOf(kHvolEventLost).at(0).error, hvol::kNetClosedByPeer);
  } else {
    EXPECT_EQ(a.EventsOf(kHvolEventOpen).at(0).error, hvol::kNetSocketCall);
  }
  EXPECT_TRUE(b.EventsOf(kHvolEventAccepted).empty());
  EXPECT_EQ(b.context()->net.load()->in_use.load(), 2);
}

}  // namespace
