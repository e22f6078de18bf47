// The socket layer's own last error under concurrent callers: each thread
// reads the reason of its own failed call.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/socket_layer.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/p2p_harness.h"

namespace {

using namespace orvex::test;

#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 20000;
#else
constexpr int kRounds = 200000;
#endif

// A listener's worker asks for a connection while another connection's
// worker reads a stream whose peer has gone. The listener must see its own
// would-block (10035), never the other's "not connected" (10057), which
// would end the listener.
TEST(SocketLayerThreads, EachThreadReadsItsOwnLastSocketError) {
  HostAlloc::Reset();
  {
    Fabric fabric(3);
    P2PNode node(fabric, Ipv4(127, 0, 0, 2));
    HvolContext* ctx = node.context();
    const int listener = OpenListener(ctx, kHvolTypeP2PStream, NetPort(3594), 0);
    ASSERT_GE(listener, 0);
    const int orphan = SocketOpen(ctx, kHvolTypeP2PStream);  // no connection behind it
    ASSERT_GE(orphan, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> foreign{0};
    std::thread reader([&] {
      char buffer[16];
      while (!stop.load()) {
        if (SocketRecv(ctx, orphan, buffer, sizeof(buffer)) < 0 && SocketGetLastError(ctx) != 10057)
          foreign.fetch_add(1);
      }
    });
    int wrong = 0;
    for (int i = 0; i < kRounds; ++i) {
      HvolNetAddress peer{};
      uint16_t port = 0;
      if (SocketAccept(ctx, listener, &peer, &port) < 0 && SocketGetLastError(ctx) != 10035) ++wrong;
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(foreign.load(), 0);
    SocketClose(ctx, orphan);
    SocketClose(ctx, listener);
  }
  EXPECT_EQ(HostAlloc::Outstanding(), 0);
}

}  // namespace
