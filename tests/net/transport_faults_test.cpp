// The transport's mended faults, hostile packets and long lossy exchanges
// on the fabric with the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/net/support/message_stream.h"
#include "tests/net/support/faults_fixture.h"

namespace {

using namespace orvex::test;

constexpr uint16_t kC000 = 0x00C0;  // 0xC000 in network order

TEST_F(Faults, LateDuplicateNeverMovesReceiveNextBack) {
  ASSERT_TRUE(Connect(0));
  ASSERT_EQ(SocketSend(a->context(), sender, "AAAA", 4), 4);
  ASSERT_EQ(SocketSend(a->context(), sender, "BBBB", 4), 4);
  Pass();
  SocketP2PConnection* c = ConnOf(*b, receiver);
  EXPECT_EQ(c->recv_next, 8u);
  fabric.Inject(a->ip(), kPort, b->ip(), kPort, Segment(0, 0x18, kC000, kPort, 0, 0, "AAAA"));
  Pass();
  EXPECT_EQ(c->recv_next, 8u);
  ASSERT_EQ(SocketSend(a->context(), sender, "CCCC", 4), 4);
  Pass();
  EXPECT_EQ(c->recv_next, 12u);
  EXPECT_EQ(Read(*b, receiver), "AAAABBBBCCCC");
  // A replay that overlaps new data delivers only the new bytes.
  fabric.Inject(a->ip(), kPort, b->ip(), kPort, Segment(0, 0x18, kC000, kPort, 8, 0, "CCCCDD"));
  Pass();
  EXPECT_EQ(Read(*b, receiver), "DD");
}

TEST_F(Faults, CorruptPacketIsDroppedAndTheResendRecovers) {
  ASSERT_TRUE(Connect(3));
  fabric.knobs.corrupt = 1.0;
  ASSERT_EQ(SocketSend(a->context(), sender, "protected", 9), 9);
  fabric.knobs.corrupt = 0;
  Pass();
  SocketP2PConnection* c = ConnOf(*b, receiver);
  EXPECT_EQ(c->recv_next, 0u);
  EXPECT_EQ(State(*b)->stats.drop_tag.load(), 1u);
  char buf[16];
  EXPECT_EQ(SocketRecv(b->context(), receiver, buf, sizeof(buf)), 0);  // nothing yet, and no failure
  for (int i = 0; i < 31; ++i) Pass(100);
  EXPECT_EQ(Read(*b, receiver), "protected");
}

TEST_F(Faults, DatagramQueuesStayCappedAndLongOnesArePassedOver) {
  int bound = OpenListener(b->context(), kHvolTypeP2PDatagram, kPort, 0);
  std::string big(60000, 'x');
  std::string header = Unhex("020800000e0a0e0a");
  for (int i = 0; i < 1000; ++i) fabric.Inject(Ipv4(127, 0, 0, 9), kPort, b->ip(), kPort, header + big);
  // To a port nobody bound.
  fabric.Inject(Ipv4(127, 0, 0, 9), kPort, b->ip(), kPort, Unhex("020800000e0a1234") + "lost");
  Pump(fabric, {a.get(), b.get()}, 100);
  const SocketEntry* e = hvol::EntryAt(b->context(), bound);
  EXPECT_LE(e->queue_count, kP2PDatagramQueuePackets);
  EXPECT_LE(e->queue_bytes, kP2PDatagramQueueBytes);
  EXPECT_GE(State(*b)->stats.drop_overflow.load(), 1000u - 18u);
  EXPECT_EQ(State(*b)->stats.drop_unbound.load(), 1u);
  fabric.Inject(Ipv4(127, 0, 0, 9), kPort, b->ip(), kPort, header + "normal");
  Pass();
  char buf[2048];
  HvolNetAddress from{};
  uint16_t port = 0;
  EXPECT_EQ(SocketRecvFrom(b->context(), bound, buf, sizeof(buf), &from, &port), 6);
  EXPECT_EQ(std::string(buf, 6), "normal");
}

TEST_F(Faults, HalfOpenConnectionsAreCappedPerListener) {
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 0);
  for (int i = 0; i < 100; ++i) {
    fabric.Inject(Ipv4(127, 0, 1, static_cast<uint8_t>(i)), kPort, b->ip(), kPort,
                  Segment(0, 0x02, kC000, kPort, 0, 0));
  }
  SocketP2PReceivePass(b->context(), 0);
  int half_open = 0;
  for (SocketP2PConnection* c = State(*b)->connections; c; c = c->next) half_open += c->state == kP2PSynReceived;
  EXPECT_EQ(half_open, 8);
}

TEST_F(Faults, StraySynTimesOutAndTheListenerLivesOn) {
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 0);
  fabric.Inject(Ipv4(127, 0, 0, 9), kPort, b->ip(), kPort, Segment(0, 0x02, kC000, kPort, 0, 0));
  Pass();
  EXPECT_EQ(State(*b)->users, 1u);
  for (int i = 0; i < 21; ++i) Pass(1000);
  Pass(1);
  EXPECT_GE(State(*b)->shared.load(), 0);
  EXPECT_EQ(State(*b)->users, 1u);
  sender = OpenConnector(a->context(), b->Address(), kPort, 0);
  Pass();
  receiver = SocketAccept(b->context(), listener, nullptr, nullptr);
  EXPECT_GE(receiver, 0);
}

TEST_F(Faults, SynWithOtherFlagsThanTheListenerIsDropped) {
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 3);
  sender = OpenConnector(a->context(), b->Address(), kPort, 0);
  Pass();
  EXPECT_EQ(State(*b)->stats.drop_flags.load(), 1u);
  EXPECT_LT(SocketAccept(b->context(), listener, nullptr, nullptr), 0);
  EXPECT_EQ(ConnOf(*a, sender)->state, kP2PSynSent);
}

TEST_F(Faults, RestartedPeerGetsThroughAStaleConnection) {
  ASSERT_TRUE(Connect(0));
  // A forgets its connection (a restart) and connects again from 0xC000.
  SocketP2PConnection* old = ConnOf(*a, sender);
  old->state = kP2PClosed;
  old->vsid = 0;
  Pass();
  State(*a)->ephemeral = 0xC000;
  sender = OpenConnector(a->context(), b->Address(), kPort, 0);
  Pass();  // B's stale connection answers ACK, A resets it
  for (int i = 0; i < 4; ++i) Pass(1000);
  int fresh = SocketAccept(b->context(), listener, nullptr, nullptr);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(ConnOf(*a, sender)->state, kP2PEstablished);
  ASSERT_EQ(SocketSend(a->context(), sender, "again", 5), 5);
  Pass();
  EXPECT_EQ(Read(*b, fresh), "again");
}

struct HostileCase {
  const char* name;
  std::string bytes;  // sent from the stranger 127.0.0.9 or, with from_peer, from A's endpoint
  bool from_peer;
};

TEST_F(Faults, HostilePacketsAreDroppedWithoutHarm) {
  ASSERT_TRUE(Connect(3));
  int bound = OpenListener(b->context(), kHvolTypeP2PDatagram, kPort, 0);
  ASSERT_EQ(SocketSend(a->context(), sender, "before", 6), 6);
  Pass();
  EXPECT_EQ(Read(*b, receiver), "before");
  SocketP2PConnection* c = ConnOf(*b, receiver);
  const uint32_t rn = c->recv_next;
  const HostileCase cases[] = {
      {"wrong tag", Segment(3, 0x18, kC000, kPort, rn, 0, std::string(16, 'n') + "payload"), true},
      {"flags 0 data", Segment(0, 0x18, kC000, kPort, rn, 0, "clear"), true},
      {"flags 0 SYN to listener", Segment(0, 0x02, 0x0101, kPort, 0, 0), false},
      {"header length 0", Unhex("12000318c0000e0a0000000000000000aa"), true},
      {"header length 8", Unhex("12080318c0000e0a"), true},
      {"header length 255", Unhex("12ff0318c0000e0a0000000000000000aa"), true},
      {"type 0x07", Unhex("07100318c0000e0a0000000000000000aa"), true},
      {"type 0x1F", Unhex("1f100318c0000e0a0000000000000000aa"), true},
      {"shorter than the header", Unhex("12100318c000"), true},
      {"shorter than the envelope", Segment(3, 0x18, kC000, kPort, rn, 0, "1234567890"), true},
      {"huge prefix from a stranger", Segment(3, 0x18, kC000, kPort, rn, 0, std::string(16, 0) + "\xdf\xff\xff\xff"),
       false},
      {"datagram count beyond its bytes", Unhex("020800000e0a0e0aff"), false},
      {"RST from a stranger", Segment(3, 0x04, kC000, kPort, rn, 0), false},
      {"ACK far beyond the data sent", Segment(3, 0x10, kC000, kPort, rn, 0x40000000), true},
      {"replayed old data", Segment(3, 0x18, kC000, kPort, 0, 0, std::string(16, 0) + "before"), true},
  };
  for (const HostileCase& h : cases) {
    SCOPED_TRACE(h.name);
    fabric.Inject(h.from_peer ? a->ip() : Ipv4(127, 0, 0, 9), kPort, b->ip(), kPort, h.bytes);
    Pass();
    EXPECT_EQ(c->state, kP2PEstablished);
    EXPECT_EQ(c->recv_next, rn);
    EXPECT_EQ(Read(*b, receiver), "");
  }
  Pass(300);
  EXPECT_EQ(ConnOf(*a, sender)->pending, 0u);
  char buf[64];
  while (SocketRecvFrom(b->context(), bound, buf, sizeof(buf), nullptr, nullptr) > 0) {}
  // The stream goes on.
  ASSERT_EQ(SocketSend(a->context(), sender, "after", 5), 5);
  Pass();
  EXPECT_EQ(Read(*b, receiver), "after");
  ASSERT_EQ(SocketSend(b->context(), receiver, "reply", 5), 5);
  Pass();
  EXPECT_EQ(Read(*a, sender), "reply");
}

TEST_F(Faults, DuplicateSynWhileEstablishedOnlyGetsAnAck) {
  ASSERT_TRUE(Connect(0));
  fabric.sent.clear();
  fabric.Inject(a->ip(), kPort, b->ip(), kPort, Segment(0, 0x02, kC000, kPort, 0, 0));
  Pass();
  ASSERT_FALSE(SentBy(b->ip()).empty());
  EXPECT_EQ(static_cast<uint8_t>(SentBy(b->ip())[0].bytes[3]), 0x10);
  EXPECT_EQ(ConnOf(*b, receiver)->state, kP2PEstablished);
  ASSERT_EQ(SocketSend(a->context(), sender, "on", 2), 2);
  Pass();
  EXPECT_EQ(Read(*b, receiver), "on");
}

// A connection in time-wait holds its local port, and another peer's
// connection on the same port comes after it in the list: the other peer's
// segments must reach their own connection, and the time-wait one answers
// nobody but its own peer.
TEST_F(Faults, TimeWaitPassesOtherConnectionsSegmentsOn) {
  ASSERT_TRUE(Connect(0));
  P2PNode c(fabric, Ipv4(127, 0, 0, 11));
  const int third = OpenConnector(c.context(), b->Address(), kPort, 0);
  Pump(fabric, {a.get(), b.get(), &c});
  HvolNetAddress peer{};
  uint16_t port = 0;
  const int accepted_c = SocketAccept(b->context(), listener, &peer, &port);
  ASSERT_GE(accepted_c, 0);
  // B closes its connection to A first: FIN, FIN|ACK, FIN from A, time-wait.
  SocketClose(b->context(), receiver);
  Pass();
  SocketClose(a->context(), sender);
  Pass();
  SocketP2PConnection* waiting = nullptr;
  for (SocketP2PConnection* x = State(*b)->connections; x; x = x->next) {
    if (x->state == kP2PTimeWait) waiting = x;
  }
  ASSERT_NE(waiting, nullptr);
  fabric.sent.clear();
  ASSERT_EQ(SocketSend(c.context(), third, "to B", 4), 4);
  Pump(fabric, {a.get(), b.get(), &c});
  EXPECT_EQ(Read(*b, accepted_c), "to B");
  for (const FabricPacket& p : SentBy(b->ip())) {
    EXPECT_NE(p.to_ip, a->ip()) << "time-wait answered another connection's segment to its own peer";
    EXPECT_NE(static_cast<uint8_t>(p.bytes[3]), 0x04) << "an RST went out";
  }
  SocketClose(c.context(), third);
  SocketClose(b->context(), accepted_c);
  Pump(fabric, {a.get(), b.get(), &c});
}

// Timers run after every pass that has one due, not only after an idle
// wait: with packets arriving at every pass, a lost segment is still resent
// after 3 s and a delayed ACK still goes out after 200 ms.
TEST_F(Faults, TimersRunUnderSteadyTraffic) {
  ASSERT_TRUE(Connect(0));
  const std::string junk = Unhex("020800000e0a4321") + "junk";  // a datagram for no bound port
  // Runs passes 1 ms apart with something readable at A at every pass.
  auto busy = [&](int passes) {
    for (int t = 0; t < passes; ++t) {
      fabric.Inject(Ipv4(127, 0, 0, 9), kPort, a->ip(), kPort, junk);
      clock.Advance(1);
      SocketP2PReceivePass(a->context(), 0);
      SocketP2PReceivePass(b->context(), 0);
      fabric.Tick();
    }
  };
  // The delayed ACK for B's data.
  ASSERT_EQ(SocketSend(b->context(), receiver, "ack me", 6), 6);
  fabric.sent.clear();
  busy(250);
  bool acked = false;
  for (const FabricPacket& p : SentBy(a->ip())) acked = acked || static_cast<uint8_t>(p.bytes[3]) == 0x10;
  EXPECT_TRUE(acked) << "no delayed ACK within 250 ms under steady traffic";
  EXPECT_EQ(Read(*a, sender), "ack me");
  // The resend of a lost segment.
  fabric.knobs.loss = 1.0;
  ASSERT_EQ(SocketSend(a->context(), sender, "lost once", 9), 9);
  fabric.knobs.loss = 0;
  busy(3100);
  EXPECT_GE(State(*a)->stats.resent_segments.load(), 1u);
  EXPECT_EQ(Read(*b, receiver), "lost once");
}

// The relay's rows with the fake clock. Corruption on options 3: every
// corrupted packet fails its tag and is dropped, and the resends deliver
// everything.
TEST_F(Faults, RelayRowCorruptionIsDroppedByTagAndNothingIsLost) {
  fabric.record = false;
  ASSERT_TRUE(Connect(3));
  fabric.knobs.corrupt = 0.02;
  ASSERT_TRUE(Exchange(41, 1000, 3600 * 1000));
  const uint32_t tag_drops = State(*a)->stats.drop_tag.load() + State(*b)->stats.drop_tag.load();
  EXPECT_GT(fabric.corrupted_count, 0u);
  EXPECT_EQ(tag_drops, fabric.corrupted_count);  // control segments carry nothing to corrupt
}

// The handshake's SYN arrives again 5 s later: the listener answers with an
// ACK and the stream goes on.
TEST_F(Faults, RelayRowReplayedSynLeavesTheStreamAlone) {
  fabric.knobs.replay_packet = 1;  // the first packet on the wire is the SYN
  fabric.knobs.replay_delay_ms = 5000;
  ASSERT_TRUE(Connect(3));
  ASSERT_EQ(fabric.sent.size(), 3u);
  fabric.sent.clear();
  for (int i = 0; i < 51; ++i) Pass(100);
  std::vector<FabricPacket> answers = SentBy(b->ip());
  ASSERT_FALSE(answers.empty()) << "the replayed SYN never came back";
  EXPECT_EQ(static_cast<uint8_t>(answers[0].bytes[3]), 0x10);  // an ACK, no new SYN|ACK
  EXPECT_EQ(ConnOf(*b, receiver)->state, kP2PEstablished);
  int connections = 0;
  for (SocketP2PConnection* c = State(*b)->connections; c; c = c->next) ++connections;
  EXPECT_EQ(connections, 2);  // the listener and the one accepted
  ASSERT_TRUE(Exchange(42, 300, 600 * 1000));
}

// 10 s without any packet through, mid-stream: during the outage the reader
// has a prefix of the stream and nothing after a gap; after healing the rest
// arrives.
TEST_F(Faults, RelayRowBlackHoleMidStreamDeliversAPrefixThenTheRest) {
  fabric.record = false;
  ASSERT_TRUE(Connect(3));
  const uint32_t count = 400;
  MessageWriter w(43, count, 1, 1024);
  MessageReader r(43);
  const uint32_t start = clock.NowMs();
  fabric.knobs.black_hole = true;
  fabric.knobs.black_hole_start = start + 300;
  fabric.knobs.black_hole_end = start + 10300;
  uint32_t at_outage = 0;
  char buf[70000];
  while (clock.NowMs() - start < 60000 && r.received() < count) {
    const std::string& p = w.Pending();
    if (!p.empty()) {
      long n = SocketSend(a->context(), sender, p.data(), static_cast<uint32_t>(std::min<size_t>(p.size(), 1024)));
      if (n > 0) w.Accepted(static_cast<size_t>(n));
    }
    Pump(fabric, {a.get(), b.get()}, 2);
    long got;
    while ((got = SocketRecv(b->context(), receiver, buf, sizeof(buf))) > 0)
      ASSERT_TRUE(r.Feed(buf, static_cast<size_t>(got))) << "a gap or a corrupt message at " << r.received();
    const uint32_t now = clock.NowMs();
    if (now == fabric.knobs.black_hole_start + 10) at_outage = r.received();
    if (now > fabric.knobs.black_hole_start + 10 && now < fabric.knobs.black_hole_end) {
      ASSERT_EQ(r.received(), at_outage) << "a message arrived through the outage at " << now - start << " ms";
    }
    clock.Advance(10);
  }
  EXPECT_GT(at_outage, 0u);
  EXPECT_LT(at_outage, count);
  EXPECT_EQ(r.received(), count);
  EXPECT_TRUE(r.ok());
}

// Nothing gets through from the start: the SYN goes out at 0, 3001, 6002
// ... ms and the connection gives up after 20 s.
TEST_F(Faults, RelayRowBlackHoleFromTheStartGivesUpAfterTwentySeconds) {
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 3);
  fabric.knobs.black_hole = true;
  fabric.knobs.black_hole_start = clock.NowMs();
  fabric.knobs.black_hole_end = clock.NowMs() - 1;  // the window never closes
  const uint32_t start = clock.NowMs();
  sender = OpenConnector(a->context(), b->Address(), kPort, 3);
  for (int t = 0; t < 20100; t += 10) Pass(10);
  EXPECT_EQ(fabric.lost_count, 7u);  // SYNs only, none answered
  EXPECT_EQ(SocketSelect(a->context(), sender), 2);
  EXPECT_EQ(SocketGetPendingError(a->context(), sender), 10038);
  EXPECT_GE(clock.NowMs() - start, 20000u);
  SocketClose(a->context(), sender);
}

// Messages both ways through loss, duplicates and reordering: exactly once,
// in order. Three seeds here; transport_soak_slow_test.cpp runs twenty with
// more messages.
TEST_F(Faults, SoakWithLossDuplicatesAndReordering) {
  fabric.record = false;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(Soak(seed, 500));
  }
}

}  // namespace
