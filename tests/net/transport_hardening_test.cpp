// The stream against a peer that vanishes and against forged control
// segments, on the fabric with the fake clock: the give-up of an
// established connection, the offsets a RST or FIN must carry, and a
// listener whose half-open places are all taken by forged SYNs.
#include <gtest/gtest.h>

#include <string>

#include "tests/net/support/transport_fixture.h"

namespace {

using namespace orvex::test;

constexpr uint16_t kC000 = 0x00C0;  // 0xC000 in network order

class Hardening : public Transport {
 protected:
  // Sends a few bytes A to B and lets them arrive and be acknowledged.
  void Warm() {
    ASSERT_EQ(SocketSend(a->context(), sender, "0123456789", 10), 10);
    Pass();
    Pass(300);
    ASSERT_EQ(Read(*b, receiver), "0123456789");
    ASSERT_EQ(ConnOf(*a, sender)->pending, 0u);
  }
  // Runs 10 ms passes until A's connection leaves the established state or
  // `limit_ms` pass; returns the fake time it took.
  uint32_t RunUntilGivenUp(uint32_t limit_ms) {
    const uint32_t start = clock.NowMs();
    while (clock.NowMs() - start < limit_ms) {
      SocketP2PConnection* c = ConnOf(*a, sender);
      if (!c || c->state != kP2PEstablished) break;
      Pass(10);
    }
    return clock.NowMs() - start;
  }
};

// The peer goes silent with data outstanding: five resends 3 s apart, and
// at the sixth due the connection ends; the reader then sees the end
// (10057), as after any lost connection. Not a moment before.
TEST_F(Hardening, VanishedPeerIsGivenUpAtTheBoundAndNotBefore) {
  ASSERT_TRUE(Connect(3));
  Warm();
  fabric.knobs.loss = 1.0;  // B is gone
  ASSERT_EQ(SocketSend(a->context(), sender, "into the void", 13), 13);
  const uint32_t resent_before = State(*a)->stats.resent_segments.load();
  const uint32_t took = RunUntilGivenUp(60000);
  EXPECT_GT(took, 6u * 3000u) << "given up before the bound";
  EXPECT_LE(took, 6u * 3000u + 100u) << "not given up at the bound";
  EXPECT_EQ(State(*a)->stats.resent_segments.load() - resent_before, kP2PGiveUpResends);
  Pass(10);  // the timer frees the closed connection
  EXPECT_EQ(ConnOf(*a, sender), nullptr);
  char buf[16];
  EXPECT_EQ(SocketRecv(a->context(), sender, buf, sizeof(buf)), -1);
  EXPECT_EQ(SocketGetLastError(a->context()), 10057);
}

// The peer stalls (its process stopped, its socket buffer keeping what
// arrives) for 17.5 s, just under the bound, then answers: the connection
// stays, the data arrives, and the count starts again, so a second stall
// of the same length is survived too.
TEST_F(Hardening, PeerAnsweringLateButWithinTheBoundKeepsTheConnection) {
  ASSERT_TRUE(Connect(3));
  Warm();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string text = "late " + std::to_string(round);
    ASSERT_EQ(SocketSend(a->context(), sender, text.data(), static_cast<uint32_t>(text.size())),
              static_cast<long>(text.size()));
    for (int t = 0; t < 1750; ++t) {  // only A runs
      clock.Advance(10);
      Pump(fabric, {a.get()}, 1);
    }
    ASSERT_NE(ConnOf(*a, sender), nullptr);
    ASSERT_EQ(ConnOf(*a, sender)->state, kP2PEstablished);
    EXPECT_EQ(ConnOf(*a, sender)->unanswered, kP2PGiveUpResends);
    for (int t = 0; t < 40; ++t) Pass(10);  // B wakes, reads, acknowledges
    ASSERT_NE(ConnOf(*a, sender), nullptr) << "given up although the peer answered";
    EXPECT_EQ(ConnOf(*a, sender)->state, kP2PEstablished);
    EXPECT_EQ(ConnOf(*a, sender)->pending, 0u);
    EXPECT_EQ(ConnOf(*a, sender)->unanswered, 0u);
    EXPECT_EQ(Read(*b, receiver), text);
  }
}

// One control segment forged from A's own endpoint at B's connection, at
// offsets around B's receive next R. Only exactly R ends or closes the
// connection; anything else changes nothing and the stream goes on.
struct ForgedRow {
  const char* name;
  uint8_t control;
  int64_t offset;  // the sequence number is R + offset (0: the right one)
  uint8_t next;    // B's state after it
};

class ForgedControl : public Hardening, public ::testing::WithParamInterface<ForgedRow> {};

TEST_P(ForgedControl, OnlyTheExpectedOffsetCounts) {
  const ForgedRow& row = GetParam();
  ASSERT_TRUE(Connect(3));
  Warm();
  SocketP2PConnection* c = ConnOf(*b, receiver);
  const uint32_t rn = c->recv_next;
  ASSERT_EQ(rn, 10u);
  const uint32_t seq = static_cast<uint32_t>(rn + row.offset);
  fabric.Inject(a->ip(), kPort, b->ip(), kPort, Segment(3, row.control, kC000, kPort, seq, 0));
  if (row.next == kP2PClosed) {
    Pass();  // closed, and freed by the same pass's timer
    EXPECT_EQ(ConnOf(*b, receiver), nullptr);
    return;
  }
  Pass();
  EXPECT_EQ(c->state, row.next);
  if (row.next != kP2PEstablished) return;
  EXPECT_EQ(c->recv_next, rn);
  ASSERT_EQ(SocketSend(a->context(), sender, "still here", 10), 10);
  Pass();
  EXPECT_EQ(Read(*b, receiver), "still here");
  ASSERT_EQ(SocketSend(b->context(), receiver, "and here", 8), 8);
  Pass();
  EXPECT_EQ(Read(*a, sender), "and here");
}

INSTANTIATE_TEST_SUITE_P(Stream, ForgedControl,
                         ::testing::Values(ForgedRow{"RstAtZero", 0x04, -10, kP2PEstablished},
                                           ForgedRow{"RstOneBefore", 0x04, -1, kP2PEstablished},
                                           ForgedRow{"RstOneAfter", 0x04, 1, kP2PEstablished},
                                           ForgedRow{"RstFarAway", 0x04, 0x40000000, kP2PEstablished},
                                           ForgedRow{"FinAtZero", 0x01, -10, kP2PEstablished},
                                           ForgedRow{"FinOneBefore", 0x01, -1, kP2PEstablished},
                                           ForgedRow{"FinOneAfter", 0x01, 1, kP2PEstablished},
                                           ForgedRow{"RstExpected", 0x04, 0, kP2PClosed},
                                           ForgedRow{"FinExpected", 0x01, 0, kP2PCloseWait}),
                         [](const auto& info) { return std::string(info.param.name); });

// A close while data is still unacknowledged, with the last data segment
// lost: the FIN stands after that data, so the reader gets every byte
// before it sees the end; both sides finish their teardown.
TEST_F(Hardening, CloseWithDataInFlightLosesNothing) {
  ASSERT_TRUE(Connect(3));
  Warm();
  ASSERT_EQ(SocketSend(a->context(), sender, "first ", 6), 6);
  Pass();
  fabric.knobs.loss = 1.0;
  ASSERT_EQ(SocketSend(a->context(), sender, "last words", 10), 10);
  fabric.knobs.loss = 0;
  ASSERT_GT(ConnOf(*a, sender)->pending, 0u);
  ASSERT_EQ(SocketClose(a->context(), sender), 0);
  std::string got;
  for (int t = 0; t < 800 && ConnOf(*b, receiver) && ConnOf(*b, receiver)->state == kP2PEstablished; ++t) {
    Pass(10);
    got += Read(*b, receiver);
  }
  got += Read(*b, receiver);
  EXPECT_EQ(got, "first last words");
  ASSERT_NE(ConnOf(*b, receiver), nullptr);
  EXPECT_EQ(ConnOf(*b, receiver)->state, kP2PCloseWait);
  SocketClose(b->context(), receiver);
  for (int t = 0; t < 50; ++t) Pass(100);
  for (SocketP2PConnection* x = State(*b)->connections; x; x = x->next) EXPECT_NE(x->state, kP2PLastAck);
}

// Eight forged SYNs fill the listener's half-open places (from one source,
// or from eight); a real peer's SYN then takes a place at once.
struct FloodRow {
  const char* name;
  int sources;
};

class SynFlood : public Hardening, public ::testing::WithParamInterface<FloodRow> {};

TEST_P(SynFlood, ARealPeerStillGetsIn) {
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 3);
  for (int i = 0; i < static_cast<int>(kP2PHalfOpenLimit); ++i) {
    const uint8_t host = static_cast<uint8_t>(20 + i % GetParam().sources);
    const uint16_t port = NetPort(static_cast<uint16_t>(0xC000 + i));
    fabric.Inject(Ipv4(127, 0, 9, host), kPort, b->ip(), kPort, Segment(3, 0x02, port, kPort, 0, 0));
  }
  Pass();
  int half_open = 0;
  for (SocketP2PConnection* c = State(*b)->connections; c; c = c->next) half_open += c->state == kP2PSynReceived;
  ASSERT_EQ(half_open, static_cast<int>(kP2PHalfOpenLimit));
  sender = OpenConnector(a->context(), b->Address(), kPort, 3);
  Pass();
  Pass();
  receiver = SocketAccept(b->context(), listener, nullptr, nullptr);
  ASSERT_GE(receiver, 0) << "the real peer was kept out";
  EXPECT_EQ(SocketSelect(a->context(), sender), 1);
  half_open = 0;
  for (SocketP2PConnection* c = State(*b)->connections; c; c = c->next) half_open += c->state == kP2PSynReceived;
  EXPECT_LE(half_open, static_cast<int>(kP2PHalfOpenLimit));
  ASSERT_EQ(SocketSend(a->context(), sender, "in", 2), 2);
  Pass();
  EXPECT_EQ(Read(*b, receiver), "in");
}

INSTANTIATE_TEST_SUITE_P(Listener, SynFlood, ::testing::Values(FloodRow{"OneSource", 1}, FloodRow{"EightSources", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that keeps flooding from one address evicts only its own
// half-open places: a slow real handshake from elsewhere survives.
TEST_F(Hardening, FloodFromOneSourceReplacesItsOwnPlaces) {
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 3);
  fabric.Inject(Ipv4(127, 0, 9, 50), kPort, b->ip(), kPort, Segment(3, 0x02, kC000, kPort, 0, 0));
  Pass();
  for (int i = 0; i < 40; ++i) {
    const uint16_t port = NetPort(static_cast<uint16_t>(0xD000 + i));
    fabric.Inject(Ipv4(127, 0, 9, 60), kPort, b->ip(), kPort, Segment(3, 0x02, port, kPort, 0, 0));
  }
  Pass();
  bool kept = false;
  for (SocketP2PConnection* c = State(*b)->connections; c; c = c->next)
    kept = kept || (c->state == kP2PSynReceived && c->peer.public_ip == Ipv4(127, 0, 9, 50));
  EXPECT_TRUE(kept);
}

}  // namespace
