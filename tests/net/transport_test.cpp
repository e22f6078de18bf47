// The shared-port transport on the in-memory fabric with the fake clock:
// handshake and timers, sizes, ports and references, the state table, the
// mended faults, and long lossy exchanges.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/net/support/message_stream.h"
#include "tests/net/support/transport_fixture.h"

namespace {

using namespace orvex::test;

// Connect completes the stream handshake, and the recorded packets are checked in the order SYN,
// SYN|ACK, ACK. The second half sends one datagram between the same nodes, whose header is 8 bytes
// instead of the stream's 16.
TEST_F(Transport, HandshakeAndGoldenHeaders) {
  ASSERT_TRUE(Connect(3));
  ASSERT_GE(fabric.sent.size(), 3u);
  // Byte 3 holds the control flags (02), bytes 4 and 5 the sending port 0xC000, bytes 6 and 7 the
  // target port 3594 (0x0E0A), both in network order.
  EXPECT_EQ(Hex(fabric.sent[0].bytes), "12100302c0000e0a0000000000000000");  // SYN
  EXPECT_EQ(static_cast<uint8_t>(fabric.sent[1].bytes[3]), 0x12);            // SYN|ACK
  EXPECT_EQ(static_cast<uint8_t>(fabric.sent[2].bytes[3]), 0x10);            // ACK
  EXPECT_EQ(ConnOf(*a, sender)->state, kP2PEstablished);
  EXPECT_EQ(ConnOf(*b, receiver)->state, kP2PEstablished);

  // Datagram header, flags 0, 3594 -> 3594.
  int da = OpenListener(a->context(), kHvolTypeP2PDatagram, kPort, 0);
  int db = OpenListener(b->context(), kHvolTypeP2PDatagram, kPort, 0);
  fabric.sent.clear();
  HvolNetAddress to = b->Address();
  ASSERT_EQ(SocketSendTo(a->context(), da, "hi", 2, &to, kPort), 2);
  ASSERT_EQ(fabric.sent.size(), 1u);
  EXPECT_EQ(Hex(fabric.sent[0].bytes), "020800000e0a0e0a" + Hex("hi"));
  Pass();
  char buf[8];
  HvolNetAddress from{};
  uint16_t port = 0;
  EXPECT_EQ(SocketRecvFrom(b->context(), db, buf, sizeof(buf), &from, &port), 2);
  EXPECT_EQ(from.public_ip, a->ip());
  EXPECT_EQ(port, kPort);
}

// The clock moves 1 ms per Pass, which catches the exact millisecond of each resend while nobody
// answers at 127.0.0.9.
TEST_F(Transport, SynResendsThenGivesUpAndTheCheckSays10038) {
  HvolNetAddress silent{Ipv4(127, 0, 0, 9), 0, kPort, 0};
  const uint32_t start = clock.NowMs();
  sender = OpenConnector(a->context(), silent, kPort, 0);
  std::vector<uint32_t> syn_times;
  for (uint32_t t = 0; t <= 20100; ++t) {
    size_t before = fabric.sent.size();
    if (t > 0) Pass(1);
    // The first round looks from index 0, because OpenConnector has sent its SYN before any Pass;
    // later rounds look only at what the last Pass added.
    for (size_t i = (t == 0 ? 0 : before); i < fabric.sent.size(); ++i) syn_times.push_back(clock.NowMs() - start);
    if (t == 0) syn_times.assign(1, 0);
  }
  // A resend needs more than 3000 ms to go by, so with 1 ms steps it comes at 3001, then at 2 *
  // 3001 = 6002, and so on to 6 * 3001 = 18006. An eighth SYN would be due at 21007, after the
  // loop has ended, so the giving up is shown by the two checks below and not by this list.
  EXPECT_EQ(syn_times, (std::vector<uint32_t>{0, 3001, 6002, 9003, 12004, 15005, 18006}));
  EXPECT_EQ(SocketSelect(a->context(), sender), 2);
  EXPECT_EQ(SocketGetPendingError(a->context(), sender), 10038);
  SocketClose(a->context(), sender);
}

TEST_F(Transport, TimersSurviveTheTickWrapping) {
  // This is 1001 ms before the 32-bit clock returns to 0, so the wait spans the wrap. After 3000
  // steps the clock reads 1999, and only an unsigned difference, 1999 - 0xFFFFFC17, still gives
  // 3000 elapsed.
  clock.Set(0xFFFFFFFFu - 1000);
  HvolNetAddress silent{Ipv4(127, 0, 0, 9), 0, kPort, 0};
  sender = OpenConnector(a->context(), silent, kPort, 0);
  size_t syns = fabric.sent.size();
  for (int t = 0; t < 3000; ++t) Pass(1);
  EXPECT_EQ(fabric.sent.size(), syns);
  Pass(1);
  EXPECT_EQ(fabric.sent.size(), syns + 1);
  SocketClose(a->context(), sender);
}

// The receiver holds its ACK back for 200 ms so that outgoing data can take it along. The first
// half lets the delay run out, the second sends data before that happens.
TEST_F(Transport, DelayedAckUnlessDataCarriesIt) {
  ASSERT_TRUE(Connect(0));
  ASSERT_EQ(SocketSend(a->context(), sender, "abc", 3), 3);
  Pass();
  EXPECT_EQ(Read(*b, receiver), "abc");
  fabric.sent.clear();
  for (int t = 0; t < 200; ++t) Pass(1);
  EXPECT_TRUE(SentBy(b->ip()).empty());
  Pass(1);
  ASSERT_EQ(SentBy(b->ip()).size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(SentBy(b->ip())[0].bytes[3]), 0x10);
  EXPECT_EQ(ConnOf(*a, sender)->pending, 0u);

  // Data going back first carries the acknowledgement: no separate ACK.
  ASSERT_EQ(SocketSend(a->context(), sender, "def", 3), 3);
  Pass();
  ASSERT_EQ(SocketSend(b->context(), receiver, "xyz", 3), 3);
  fabric.sent.clear();
  // 250 ms is past the delay, so a separate ACK that was still due would turn up here. Only the
  // exact value 0x10 counts as one; a data segment has other bits set beside ACK.
  for (int t = 0; t < 250; ++t) Pass(1);
  for (const auto& p : SentBy(b->ip())) EXPECT_NE(static_cast<uint8_t>(p.bytes[3]), 0x10);
}

TEST_F(Transport, DuplicateAckResendsPendingInPieces) {
  ASSERT_TRUE(Connect(0));
  // With full loss no data reaches b and no ACK comes back, so all 2500 bytes stay pending. Loss
  // must be off again before the inject, or the resent pieces would vanish too.
  fabric.knobs.loss = 1.0;
  std::string data(2500, 'q');
  ASSERT_EQ(SocketSend(a->context(), sender, data.data(), 2500), 2500);
  fabric.knobs.loss = 0;
  fabric.sent.clear();
  fabric.Inject(b->ip(), kPort, a->ip(), kPort, Segment(0, 0x10, kPort, NetPort(0xC000), 0, 0));
  Pass();
  std::vector<size_t> sizes;
  for (const auto& p : SentBy(a->ip()))
    if (p.bytes.size() > 16) sizes.push_back(p.bytes.size() - 16);
  // A resent piece carries up to 1008 payload bytes behind its 16-byte header, so 2500 splits into
  // 1008 + 1008 + 484.
  EXPECT_EQ(sizes, (std::vector<size_t>{1008, 1008, 484}));
  EXPECT_EQ(Read(*b, receiver), data);
}

TEST_F(Transport, SendSizesAndAFullBuffer) {
  ASSERT_TRUE(Connect(0));
  fabric.knobs.loss = 1.0;
  std::string big(70000, 'z');
  // Only part of the 70000 bytes is taken and the short count reported, so a caller has to send
  // the rest itself. Full loss keeps the bytes pending, so nothing drains the buffer between these
  // calls.
  EXPECT_EQ(SocketSend(a->context(), sender, big.data(), 70000), 65475);
  EXPECT_EQ(SocketSend(a->context(), sender, big.data(), 16), 16);
  EXPECT_EQ(ConnOf(*a, sender)->pending, 65491u);
  // With 65475 + 16 = 65491 bytes pending, 100 more do not fit. The answer is 0, neither a partial
  // count nor -1.
  EXPECT_EQ(SocketSend(a->context(), sender, big.data(), 100), 0);
}

// The side that closes first passes through FIN wait 2 into time wait, while the other waits in
// close wait until its own SocketClose sends the second FIN.
TEST_F(Transport, CloseSequenceEndsInTimeWaitThenNothing) {
  ASSERT_TRUE(Connect(3));
  SocketClose(a->context(), sender);  // FIN
  Pass();
  EXPECT_EQ(ConnOf(*b, receiver)->state, kP2PCloseWait);
  char buf[4];
  EXPECT_EQ(SocketRecv(b->context(), receiver, buf, 4), -1);  // closed by the peer
  // The sender entry is already closed, so its connection is reached through the node's list and
  // not through ConnOf.
  SocketP2PConnection* ac = State(*a)->connections;
  ASSERT_NE(ac, nullptr);
  EXPECT_EQ(ac->state, kP2PFinWait2);
  SocketClose(b->context(), receiver);
  Pass();
  EXPECT_EQ(ac->state, kP2PTimeWait);
  // Time wait outlasts 20 steps of 1000 ms, and two more passes of 1 ms take the connection off
  // the list. From then on ac must not be dereferenced; the last checks read only the node's
  // state.
  for (int i = 0; i < 20; ++i) Pass(1000);
  EXPECT_EQ(State(*a)->connections, ac);
  Pass(1);
  Pass(1);
  EXPECT_EQ(State(*a)->connections, nullptr);
  EXPECT_LT(State(*a)->shared.load(), 0);  // its last reference went with it
}

// A bind to port 0 searches upwards from 0xC000, and both bound entries and connections make a
// port count as used. With e1 on 0xC000 and a connection on 0xC002, e2 gets 0xC001 and e3 gets
// 0xC003.
TEST_F(Transport, EphemeralPortsSkipPortsInUseAndRunOut) {
  HvolContext* ctx = a->context();
  int e1 = SocketOpen(ctx, kHvolTypeP2PDatagram);
  ASSERT_EQ(SocketBind(ctx, e1, nullptr, 0, kHvolTypeP2PDatagram), 0);
  EXPECT_EQ(hvol::EntryAt(ctx, e1)->local_port, NetPort(0xC000));
  // A connection on 0xC002 is skipped.
  SocketP2PConnection* c = SocketP2PCreateConnection(ctx, 0);
  c->local_port = NetPort(0xC002);
  c->state = kP2PListen;
  int e2 = SocketOpen(ctx, kHvolTypeP2PDatagram);
  int e3 = SocketOpen(ctx, kHvolTypeP2PDatagram);
  SocketBind(ctx, e2, nullptr, 0, kHvolTypeP2PDatagram);
  SocketBind(ctx, e3, nullptr, 0, kHvolTypeP2PDatagram);
  EXPECT_EQ(hvol::EntryAt(ctx, e2)->local_port, NetPort(0xC001));
  EXPECT_EQ(hvol::EntryAt(ctx, e3)->local_port, NetPort(0xC003));
  EXPECT_NE(hvol::EntryAt(ctx, e2)->vsid, hvol::EntryAt(ctx, e3)->vsid);
  // Every candidate taken: the bind fails with 10055 instead of looping.
  std::vector<SocketP2PConnection*> taken;
  // The counter is 32 bits wide because a 16-bit one could never exceed 0xFFFF and the loop would
  // not end. It puts a connection on each of the 16384 ports from 0xC000 to 0xFFFF.
  for (uint32_t p = 0xC000; p <= 0xFFFF; ++p) {
    auto* t = static_cast<SocketP2PConnection*>(hvolAlloc(ctx, 16, sizeof(SocketP2PConnection), "test"));
    std::memset(t, 0, sizeof(*t));
    t->local_port = NetPort(static_cast<uint16_t>(p));
    t->state = kP2PListen;
    t->next = State(*a)->connections;
    State(*a)->connections = t;
  }
  int e4 = SocketOpen(ctx, kHvolTypeP2PDatagram);
  EXPECT_EQ(SocketBind(ctx, e4, nullptr, 0, kHvolTypeP2PDatagram), -1);
  EXPECT_EQ(SocketGetLastError(ctx), 10055);
}

// Datagram and stream entries of one node share a single socket on the fabric. It is opened for
// the first entry, stays open while a reference is left, and needs a second open after the last
// one is gone.
TEST_F(Transport, LastCloseReleasesTheSocketAndAReopenOpensAgain) {
  int e1 = OpenListener(a->context(), kHvolTypeP2PDatagram, kPort, 0);
  int e2 = OpenListener(a->context(), kHvolTypeP2PStream, kPort, 0);
  EXPECT_EQ(State(*a)->users, 2u);
  EXPECT_EQ(fabric.opens, 1u);
  SocketClose(a->context(), e1);
  EXPECT_GE(State(*a)->shared.load(), 0);
  SocketClose(a->context(), e2);
  Pass();  // the listening connection is destroyed and drops the last reference
  EXPECT_LT(State(*a)->shared.load(), 0);
  int e3 = OpenListener(a->context(), kHvolTypeP2PDatagram, kPort, 0);
  EXPECT_GE(e3, 0);
  EXPECT_EQ(fabric.opens, 2u);
}

TEST_F(Transport, SameNatPeersUseTheirPrivateEndpoints) {
  OpenListener(a->context(), kHvolTypeP2PDatagram, kPort, 0);  // opens the shared port
  State(*a)->upnp_ip = Ipv4(127, 0, 0, 10);
  HvolNetAddress peer{Ipv4(127, 0, 0, 10), Ipv4(127, 0, 0, 3), NetPort(0xC000), kPort};
  listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 0);
  fabric.sent.clear();
  sender = OpenConnector(a->context(), peer, kPort, 0);
  ASSERT_EQ(fabric.sent.size(), 1u);
  EXPECT_EQ(fabric.sent[0].to_ip, Ipv4(127, 0, 0, 3));
  EXPECT_EQ(fabric.sent[0].to_port, kPort);
  State(*a)->upnp_ip = 0;
  HvolNetAddress other{Ipv4(127, 0, 0, 11), Ipv4(127, 0, 0, 3), NetPort(0xC000), kPort};
  fabric.sent.clear();
  OpenConnector(a->context(), other, kPort, 0);
  ASSERT_EQ(fabric.sent.size(), 1u);
  EXPECT_EQ(fabric.sent[0].to_ip, Ipv4(127, 0, 0, 11));
  EXPECT_EQ(fabric.sent[0].to_port, NetPort(0xC000));
}

// Every state meets SYN, SYN|ACK, ACK, FIN, FIN|ACK, RST and PSH|ACK from
// its peer and from a stranger (the rows are kTransitions below).
struct Row {
  uint8_t state;
  uint8_t control;
  bool stranger;
  uint8_t next;
  int reply;  // control flags of the reply, -1 none
};

class StateTable : public Transport, public ::testing::WithParamInterface<Row> {};

// Builds one connection on b by hand in the row's state, feeds it a single segment and compares
// the new state and the reply with the row. Setting the fields directly saves leading a real
// exchange into each state.
TEST_P(StateTable, NextStateAndReply) {
  const Row row = GetParam();
  // B's connection to A's endpoint A:0xC000, put straight into the state.
  if (row.state != kP2PListen) listener = OpenListener(b->context(), kHvolTypeP2PStream, kPort, 0);
  int entry = SocketOpen(b->context(), kHvolTypeP2PStream);
  SocketBind(b->context(), entry, nullptr, kPort, kHvolTypeP2PStream);
  SocketP2PConnection* c = SocketP2PCreateConnection(b->context(), hvol::EntryAt(b->context(), entry)->vsid);
  c->peer = a->Address();
  c->remote_port = NetPort(0xC000);
  c->local_port = kPort;
  c->state = row.state;
  c->state_timer = clock.NowMs();
  // The injected segment has sequence number 100 and acknowledgement number 50, so it is exactly
  // the next one expected and acknowledges nothing beyond send_base.
  c->recv_next = 100;
  c->delivered = 100;
  c->send_base = 50;
  // The connection takes over the entry's reference to the shared port. The flag is cleared on the
  // entry so that one reference is not dropped twice.
  c->holds_ref = hvol::EntryAt(b->context(), entry)->holds_ref;
  hvol::EntryAt(b->context(), entry)->holds_ref = false;
  SocketP2PConnection* listen = nullptr;
  if (row.state == kP2PListen) {
    listen = c;
    c->peer = HvolNetAddress{};
    c->remote_port = 0;
  }
  // Only the sender's IP sets a stranger apart; the ports in the segment are the same as the
  // peer's.
  uint32_t from = row.stranger ? Ipv4(127, 0, 0, 9) : a->ip();
  // 0x08 is the PSH bit, so only the PSH|ACK rows (0x18) carry a payload.
  std::string payload = (row.control & 0x08) ? std::string("data") : std::string();
  fabric.sent.clear();
  fabric.Inject(from, kPort, b->ip(), kPort, Segment(0, row.control, NetPort(0xC000), kPort, 100, 50, payload));
  SocketP2PDispatch(b->context(), nullptr, 0, 0, 0);  // a short packet is dropped and changes nothing
  uint8_t buf[64];
  int err = 0;
  uint32_t ip;
  uint16_t port;
  // The packet is read from b's socket and dispatched directly instead of through Pass. That way a
  // gets no turn to answer, and no closed connection is cleared away before c->state is read.
  const HvolDatagramOps* ops = b->context()->settings.datagram_ops;
  long n = ops->recv_from(ops->user, hvol::P2P(b->context())->shared.load(), buf, sizeof(buf), &ip, &port, &err);
  ASSERT_GT(n, 0);
  SocketP2PDispatch(b->context(), buf, static_cast<size_t>(n), ip, port);
  EXPECT_EQ(c->state, row.next);
  // Only packets from b to the segment's sender count, and if there are several the last one
  // decides.
  int reply = -1;
  for (const auto& p : fabric.sent) {
    if (p.from_ip == b->ip() && p.to_ip == from) reply = static_cast<uint8_t>(p.bytes[3]);
  }
  EXPECT_EQ(reply, row.reply);
  if (listen) {
    size_t count = 0;
    for (SocketP2PConnection* o = State(*b)->connections; o; o = o->next) ++count;
    EXPECT_EQ(count, row.control == 0x02 ? 2u : 1u);  // a SYN made a half-open connection
  }
}

constexpr uint8_t SYN = 0x02, SYNACK = 0x12, ACK = 0x10, FIN = 0x01, FINACK = 0x11, RST = 0x04, PSHACK = 0x18;
// Equals the initial value of reply in the test, so it matches when nothing was sent.
constexpr int kNone = -1;

// What a connection in each state does with each segment, from its own peer
// and from a stranger: the next state and the control flags of the answer.
// Written out row by row; the test holds the implementation to it.
//   - A listener answers every SYN with SYN|ACK (a new half-open connection)
//     and nothing else.
//   - A stranger moves no connection and gets no answer, except that its SYN
//     reaches the listener, which opens a half-open connection for it.
//   - A repeated SYN from the peer reaches the listener first: SYN received
//     gets SYN|ACK again, the later states an ACK, nothing moves.
//   - In SYN sent, any ACK other than SYN|ACK is answered with RST.
//   - Time wait answers every segment of its own peer but RST with RST.
struct Transition {
  uint8_t state;
  uint8_t control;
  uint8_t peer_next;
  int peer_reply;
  uint8_t stranger_next;
  int stranger_reply;
};

// clang-format off
constexpr Transition kTransitions[] = {
    {kP2PListen, SYN, kP2PListen, SYNACK, kP2PListen, SYNACK},
    {kP2PListen, SYNACK, kP2PListen, kNone, kP2PListen, kNone},
    {kP2PListen, ACK, kP2PListen, kNone, kP2PListen, kNone},
    {kP2PListen, FIN, kP2PListen, kNone, kP2PListen, kNone},
    {kP2PListen, FINACK, kP2PListen, kNone, kP2PListen, kNone},
    {kP2PListen, RST, kP2PListen, kNone, kP2PListen, kNone},
    {kP2PListen, PSHACK, kP2PListen, kNone, kP2PListen, kNone},
    {kP2PSynReceived, SYN, kP2PSynReceived, SYNACK, kP2PSynReceived, SYNACK},
    {kP2PSynReceived, SYNACK, kP2PEstablished, kNone, kP2PSynReceived, kNone},
    {kP2PSynReceived, ACK, kP2PEstablished, kNone, kP2PSynReceived, kNone},
    {kP2PSynReceived, FIN, kP2PSynReceived, kNone, kP2PSynReceived, kNone},
    {kP2PSynReceived, FINACK, kP2PEstablished, kNone, kP2PSynReceived, kNone},
    {kP2PSynReceived, RST, kP2PClosed, kNone, kP2PSynReceived, kNone},
    {kP2PSynReceived, PSHACK, kP2PEstablished, kNone, kP2PSynReceived, kNone},
    {kP2PSynSent, SYN, kP2PSynSent, ACK, kP2PSynSent, SYNACK},
    {kP2PSynSent, SYNACK, kP2PEstablished, ACK, kP2PSynSent, kNone},
    {kP2PSynSent, ACK, kP2PSynSent, RST, kP2PSynSent, kNone},
    {kP2PSynSent, FIN, kP2PSynSent, kNone, kP2PSynSent, kNone},
    {kP2PSynSent, FINACK, kP2PSynSent, RST, kP2PSynSent, kNone},
    {kP2PSynSent, RST, kP2PClosed, kNone, kP2PSynSent, kNone},
    {kP2PSynSent, PSHACK, kP2PSynSent, RST, kP2PSynSent, kNone},
    {kP2PEstablished, SYN, kP2PEstablished, ACK, kP2PEstablished, SYNACK},
    {kP2PEstablished, SYNACK, kP2PEstablished, ACK, kP2PEstablished, kNone},
    {kP2PEstablished, ACK, kP2PEstablished, kNone, kP2PEstablished, kNone},
    {kP2PEstablished, FIN, kP2PCloseWait, FINACK, kP2PEstablished, kNone},
    {kP2PEstablished, FINACK, kP2PEstablished, kNone, kP2PEstablished, kNone},
    {kP2PEstablished, RST, kP2PClosed, kNone, kP2PEstablished, kNone},
    {kP2PEstablished, PSHACK, kP2PEstablished, kNone, kP2PEstablished, kNone},
    {kP2PFinWait1, SYN, kP2PFinWait1, ACK, kP2PFinWait1, SYNACK},
    {kP2PFinWait1, SYNACK, kP2PFinWait1, kNone, kP2PFinWait1, kNone},
    {kP2PFinWait1, ACK, kP2PFinWait1, kNone, kP2PFinWait1, kNone},
    {kP2PFinWait1, FIN, kP2PClosing, FINACK, kP2PFinWait1, kNone},
    {kP2PFinWait1, FINACK, kP2PFinWait2, kNone, kP2PFinWait1, kNone},
    {kP2PFinWait1, RST, kP2PClosed, kNone, kP2PFinWait1, kNone},
    {kP2PFinWait1, PSHACK, kP2PFinWait1, kNone, kP2PFinWait1, kNone},
    {kP2PFinWait2, SYN, kP2PFinWait2, ACK, kP2PFinWait2, SYNACK},
    {kP2PFinWait2, SYNACK, kP2PFinWait2, kNone, kP2PFinWait2, kNone},
    {kP2PFinWait2, ACK, kP2PFinWait2, kNone, kP2PFinWait2, kNone},
    {kP2PFinWait2, FIN, kP2PTimeWait, FINACK, kP2PFinWait2, kNone},
    {kP2PFinWait2, FINACK, kP2PFinWait2, kNone, kP2PFinWait2, kNone},
    {kP2PFinWait2, RST, kP2PClosed, kNone, kP2PFinWait2, kNone},
    {kP2PFinWait2, PSHACK, kP2PFinWait2, kNone, kP2PFinWait2, kNone},
    {kP2PClosing, SYN, kP2PClosing, ACK, kP2PClosing, SYNACK},
    {kP2PClosing, SYNACK, kP2PClosing, kNone, kP2PClosing, kNone},
    {kP2PClosing, ACK, kP2PClosing, kNone, kP2PClosing, kNone},
    {kP2PClosing, FIN, kP2PClosing, FINACK, kP2PClosing, kNone},
    {kP2PClosing, FINACK, kP2PTimeWait, kNone, kP2PClosing, kNone},
    {kP2PClosing, RST, kP2PClosed, kNone, kP2PClosing, kNone},
    {kP2PClosing, PSHACK, kP2PClosing, kNone, kP2PClosing, kNone},
    {kP2PTimeWait, SYN, kP2PTimeWait, ACK, kP2PTimeWait, SYNACK},
    {kP2PTimeWait, SYNACK, kP2PTimeWait, RST, kP2PTimeWait, kNone},
    {kP2PTimeWait, ACK, kP2PTimeWait, RST, kP2PTimeWait, kNone},
    {kP2PTimeWait, FIN, kP2PTimeWait, RST, kP2PTimeWait, kNone},
    {kP2PTimeWait, FINACK, kP2PTimeWait, RST, kP2PTimeWait, kNone},
    {kP2PTimeWait, RST, kP2PClosed, kNone, kP2PTimeWait, kNone},
    {kP2PTimeWait, PSHACK, kP2PTimeWait, RST, kP2PTimeWait, kNone},
    {kP2PCloseWait, SYN, kP2PCloseWait, ACK, kP2PCloseWait, SYNACK},
    {kP2PCloseWait, SYNACK, kP2PCloseWait, kNone, kP2PCloseWait, kNone},
    {kP2PCloseWait, ACK, kP2PCloseWait, kNone, kP2PCloseWait, kNone},
    {kP2PCloseWait, FIN, kP2PCloseWait, FINACK, kP2PCloseWait, kNone},
    {kP2PCloseWait, FINACK, kP2PCloseWait, kNone, kP2PCloseWait, kNone},
    {kP2PCloseWait, RST, kP2PClosed, kNone, kP2PCloseWait, kNone},
    {kP2PCloseWait, PSHACK, kP2PCloseWait, kNone, kP2PCloseWait, kNone},
    {kP2PLastAck, SYN, kP2PLastAck, ACK, kP2PLastAck, SYNACK},
    {kP2PLastAck, SYNACK, kP2PLastAck, kNone, kP2PLastAck, kNone},
    {kP2PLastAck, ACK, kP2PLastAck, kNone, kP2PLastAck, kNone},
    {kP2PLastAck, FIN, kP2PLastAck, FINACK, kP2PLastAck, kNone},
    {kP2PLastAck, FINACK, kP2PClosed, kNone, kP2PLastAck, kNone},
    {kP2PLastAck, RST, kP2PClosed, kNone, kP2PLastAck, kNone},
    {kP2PLastAck, PSHACK, kP2PLastAck, kNone, kP2PLastAck, kNone},
};
// clang-format on

std::vector<Row> StateRows() {
  // The 70 table entries (ten states, seven segments) give two rows each, 140 tests in all. For
  // example, SYN in SYN sent becomes a peer row answered with ACK (0x10) and a stranger row
  // answered with SYN|ACK (0x12).
  std::vector<Row> rows;
  for (const Transition& t : kTransitions) {
    rows.push_back(Row{t.state, t.control, false, t.peer_next, t.peer_reply});
    rows.push_back(Row{t.state, t.control, true, t.stranger_next, t.stranger_reply});
  }
  return rows;
}

// Indexed by the numeric state, so the order has to follow the kP2P constants. Closed is no
// starting state in the table but must keep its place at index 0.
const char* const kStateNames[] = {"Closed",   "Listen",  "SynReceived", "SynSent",   "Established", "FinWait1",
                                   "FinWait2", "Closing", "TimeWait",    "CloseWait", "LastAck"};

// GoogleTest needs unique names; state, segment and sender together identify a row, as in
// SynSent_Ack_Peer.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  const char* control = "x";
  switch (info.param.control) {
    case SYN:
      control = "Syn";
      break;
    case SYNACK:
      control = "SynAck";
      break;
    case ACK:
      control = "Ack";
      break;
    case FIN:
      control = "Fin";
      break;
    case FINACK:
      control = "FinAck";
      break;
    case RST:
      control = "Rst";
      break;
    case PSHACK:
      control = "PshAck";
      break;
  }
  return std::string(kStateNames[info.param.state]) + "_" + control + (info.param.stranger ? "_Stranger" : "_Peer");
}

INSTANTIATE_TEST_SUITE_P(AllStates, StateTable, ::testing::ValuesIn(StateRows()), RowName);

}  // namespace
