// A pair of contexts on the fabric (A 127.0.0.2, B 127.0.0.3) with helpers
// to connect them, run passes and forge segments.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/p2p_harness.h"
#include "tests/support/fake_clock.h"

namespace orvex::test {

inline const uint8_t kMac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
inline const uint8_t kSession[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
// Kept in network order: 3594 is 0x0E0A, the "0e0a" seen in tests that write packets as hex.
inline const uint16_t kPort = NetPort(3594);

class Transport : public ::testing::Test {
 protected:
  // The reset comes before the nodes are built, so the count checked in TearDown covers this test
  // alone.
  void SetUp() override {
    HostAlloc::Reset();
    a = std::make_unique<P2PNode>(fabric, Ipv4(127, 0, 0, 2));
    b = std::make_unique<P2PNode>(fabric, Ipv4(127, 0, 0, 3));
    a->SetKeys(kMac, kSession);
    b->SetKeys(kMac, kSession);
  }
  void TearDown() override {
    // The nodes must go before the count is read, or whatever they still hold would show up as
    // outstanding.
    a.reset();
    b.reset();
    EXPECT_EQ(HostAlloc::Outstanding(), 0);
  }

  // Listener on B:3594, connector on A; returns true once B accepted.
  bool Connect(uint8_t security = 3) {
    listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, security);
    sender = OpenConnector(a->context(), b->Address(), kPort, security);
    Pump(fabric, {a.get(), b.get()});
    HvolNetAddress peer{};
    uint16_t port = 0;
    receiver = SocketAccept(b->context(), listener, &peer, &port);
    return receiver >= 0;
  }
  // Time moves first, so timers that fall due within the step can run in this same pump.
  void Pass(uint32_t advance_ms = 0) {
    clock.Advance(advance_ms);
    Pump(fabric, {a.get(), b.get()}, 4);
  }
  SocketP2PConnection* ConnOf(P2PNode& n, int entry) { return hvol::ConnectionOfEntry(n.context(), entry); }
  SocketP2PState* State(P2PNode& n) { return hvol::P2P(n.context()); }
  // Drains until SocketRecv returns zero or less. An empty string therefore means either nothing
  // yet or a failure; call SocketRecv directly to tell them apart.
  std::string Read(P2PNode& n, int entry) {
    std::string out;
    char buf[70000];
    long r;
    while ((r = SocketRecv(n.context(), entry, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(r));
    return out;
  }
  // A forged stream segment from B's endpoint (or another) to A's connection.
  std::string Segment(uint8_t security, uint8_t control, uint16_t src, uint16_t dst, uint32_t seq, uint32_t ack,
                      const std::string& payload = "") {
    std::string s(16, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    p[0] = 0x12;
    p[1] = 16;
    p[2] = security;
    p[3] = control;
    // Ports are copied as they are and must arrive in network order, while seq and ack are host
    // numbers converted here: seq 10 becomes 00 00 00 0A. No tag is computed, so a payload has to
    // bring its own envelope bytes.
    std::memcpy(p + 4, &src, 2);
    std::memcpy(p + 6, &dst, 2);
    hvol::PutBe32(p + 8, seq);
    hvol::PutBe32(p + 12, ack);
    return s + payload;
  }
  std::vector<FabricPacket> SentBy(uint32_t ip) {
    std::vector<FabricPacket> out;
    for (const auto& p : fabric.sent)
      if (p.from_ip == ip) out.push_back(p);
    return out;
  }

  FakeClock clock{100000};
  Fabric fabric{7};
  // Declared after the fabric they refer to, so they are destroyed before it.
  std::unique_ptr<P2PNode> a, b;
  int listener = -1, sender = -1, receiver = -1;
};

}  // namespace orvex::test
