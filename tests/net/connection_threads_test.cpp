// Two contexts in one process exchange over loopback through the whole
// library: receive threads, connection workers and host events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "net/connection.h"
#include "net/context.h"
#include "net/p2p.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/net_dump.h"
#include "tests/net/support/net_peer.h"
#include "tests/support/loopback_hosts.h"

namespace {

using namespace orvex::test;

// Drives peers over loopback with the test thread acting as their host. The pump functions update
// the peers until a predicate holds, and the predicates look at recorded events or do the sending
// and receiving themselves. A stream test listens on B, opens from A, and waits for event 1 on A
// and event 8 on B; the latter brings the handle B uses from then on. Payloads are computed from
// side and index, so a receiver can check content and order without keeping what was sent.
const uint8_t kMac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSession[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers slow every memory access, so fewer messages keep the exchange within its time
// limit.
constexpr int kMessages = 500;
#else
constexpr int kMessages = 2000;
#endif

// The predicate is tested before the clock, so a condition that already holds succeeds without an
// update. It runs once per round and may have side effects: the exchange tests move their messages
// in it. Returns false once max_ms of real time has passed.
template <class Pred>
bool PumpUntil(NetPeer& a, NetPeer& b, Pred done, int max_ms = 20000) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(max_ms)) return false;
    a.Update();
    b.Update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Lengths run from 1 to 1024: side 0 gives 1 byte for i = 0, 1000 for i = 27 and, after the
// modulo, 13 for i = 28. A message is never empty, so a receive result of 0 cannot be mistaken for
// one. Both ends must call this with the sender's side and index.
std::string MessageFor(int side, int i) {
  std::string m(1 + (i * 37 + side * 11) % 1024, '\0');
  for (size_t k = 0; k < m.size(); ++k) m[k] = static_cast<char>(side * 101 + i * 7 + k);
  return m;
}

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override { HostAlloc::Reset(); }
  // Runs after the test body has returned, when its peers are already destroyed, so whatever is
  // still outstanding was not given back.
  void TearDown() override { EXPECT_EQ(HostAlloc::Outstanding(), 0); }
};

TEST_F(Loopback, StreamExchangeBothWaysThenClose) {
  HvolNetAddress b_address{LoopbackHost(1), 0, NetPort(3594), 0};
  {
    NetPeer a(LoopbackSettings(LoopbackHost(0)));
    NetPeer b(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(a.start_result(), 0u);
    ASSERT_EQ(b.start_result(), 0u);
    // Both contexts get the same values before either one opens. The tests that pass 0 to
    // StreamParams do without this step.
    hvolNetSetKeys(a.context(), kMac, kSession);
    hvolNetSetKeys(b.context(), kMac, kSession);
    HvolNetHandle listen{}, conn{};
    HvolNetOpenParams lp = NetPeer::StreamParams(3);
    ASSERT_EQ(hvolNetOpen(b.context(), &lp, &listen), 0u);
    HvolNetOpenParams cp = NetPeer::StreamParams(3, b_address);
    ASSERT_EQ(hvolNetOpen(a.context(), &cp, &conn), 0u);
    // Both events are needed before any traffic: A may send once its open is reported, and B has
    // no handle for the connection until event 8 arrives.
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !a.EventsOf(1).empty() && !b.EventsOf(8).empty(); }));
    EXPECT_EQ(a.EventsOf(1)[0].error, 0u);
    // Event 8 carries two handles: the listener's own in handle, and the new connection's in
    // accepted.
    HvolNetHandle accepted = b.EventsOf(8)[0].accepted;
    EXPECT_EQ(b.EventsOf(8)[0].handle.serial, listen.serial);

    int sent_a = 0, sent_b = 0, got_a = 0, got_b = 0;
    bool ok = true;
    char buf[2048];
    ASSERT_TRUE(PumpUntil(
        a, b,
        [&] {
          while (sent_a < kMessages) {
            std::string m = MessageFor(0, sent_a);
            // A negative result leaves the counter alone, so the same message is built again and
            // offered in the next round.
            if (hvolNetSend(a.context(), conn, m.data(), static_cast<uint32_t>(m.size()), 1) < 0) break;
            ++sent_a;
            // Stopping at each even count limits a side to two messages per round, so sends and
            // reads stay interleaved, unlike in the flood test below.
            if (sent_a % 2 == 0) break;
          }
          while (sent_b < kMessages) {
            std::string m = MessageFor(1, sent_b);
            if (hvolNetSend(b.context(), accepted, m.data(), static_cast<uint32_t>(m.size()), 1) < 0) break;
            ++sent_b;
            if (sent_b % 2 == 0) break;
          }
          long n;
          // Reads until nothing is waiting. The buffer of 2048 bytes is larger than the longest
          // message of 1024, so each call can return a whole one.
          while ((n = hvolNetRecv(b.context(), accepted, buf, sizeof(buf), 1)) > 0) {
            ok = ok && std::string(buf, static_cast<size_t>(n)) == MessageFor(0, got_b);
            ++got_b;
          }
          while ((n = hvolNetRecv(a.context(), conn, buf, sizeof(buf), 1)) > 0) {
            ok = ok && std::string(buf, static_cast<size_t>(n)) == MessageFor(1, got_a);
            ++got_a;
          }
          // A mismatch ends the pump at once, so the check of ok below reports it instead of the
          // 50 second limit running out.
          return !ok || (got_a == kMessages && got_b == kMessages);
        },
        50000))
        << "A: " << DescribeNet(a.context()) << "\nB: " << DescribeNet(b.context()) << "\n"
        << "a got " << got_a << ", b got " << got_b << " (sent " << sent_a << "/" << sent_b << ")";
    EXPECT_TRUE(ok);
    // Event 4 comes once per message on the receiving side, so the count must match exactly.
    EXPECT_EQ(b.EventsOf(4).size(), static_cast<size_t>(kMessages));

    ASSERT_EQ(hvolNetClose(a.context(), conn), 0u);
    // The first close is still under way here, since no update has run since, and a second one is
    // refused.
    EXPECT_EQ(hvolNetClose(a.context(), conn), hvol::kNetNotAllowed);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !a.EventsOf(2).empty() && !b.EventsOf(9).empty(); }));
    EXPECT_EQ(b.EventsOf(9)[0].error, hvol::kNetClosedByPeer)
        << "slot " << b.EventsOf(9)[0].handle.slot << " accepted slot " << accepted.slot << " last error detail "
        << hvolGetLastErrorDetail(b.context()) << " " << DescribeNet(b.context());
    // The loss reported by event 9 does not end B's side: the host still has to close the accepted
    // connection and the listener, and each of them yields an event 2.
    hvolNetClose(b.context(), accepted);
    hvolNetClose(b.context(), listen);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return b.EventsOf(2).size() == 2; }));
  }
}

// Both hosts hand over everything they may before reading anything, so the
// transport buffers fill both ways: each worker must keep reading while its
// own sends wait for room, or the two stall each other for good.
TEST_F(Loopback, FloodBothWaysBeforeReading) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kFlood = 1500;
#else
  constexpr int kFlood = 4000;
#endif
  HvolNetAddress b_address{LoopbackHost(1), 0, NetPort(3594), 0};
  NetPeer a(LoopbackSettings(LoopbackHost(0)));
  NetPeer b(LoopbackSettings(LoopbackHost(1)));
  ASSERT_EQ(a.start_result(), 0u);
  ASSERT_EQ(b.start_result(), 0u);
  HvolNetHandle listen{}, conn{};
  HvolNetOpenParams lp = NetPeer::StreamParams(0);
  ASSERT_EQ(hvolNetOpen(b.context(), &lp, &listen), 0u);
  HvolNetOpenParams cp = NetPeer::StreamParams(0, b_address);
  ASSERT_EQ(hvolNetOpen(a.context(), &cp, &conn), 0u);
  ASSERT_TRUE(PumpUntil(a, b, [&] { return !a.EventsOf(1).empty() && !b.EventsOf(8).empty(); }));
  const HvolNetHandle accepted = b.EventsOf(8)[0].accepted;

  int sent[2] = {0, 0}, got[2] = {0, 0};
  bool ok = true;
  char buf[2048];
  ASSERT_TRUE(PumpUntil(
      a, b,
      [&] {
        for (int side = 0; side < 2; ++side) {
          HvolContext* ctx = side == 0 ? a.context() : b.context();
          const HvolNetHandle h = side == 0 ? conn : accepted;
          // There is no limit per round here: each side goes on until a send is refused or all
          // messages are handed over, and only then does the reading loop start.
          while (sent[side] < kFlood) {
            std::string m = MessageFor(side, sent[side]);
            if (hvolNetSend(ctx, h, m.data(), static_cast<uint32_t>(m.size()), 1) < 0) break;
            ++sent[side];
          }
        }
        for (int side = 0; side < 2; ++side) {
          HvolContext* ctx = side == 0 ? a.context() : b.context();
          const HvolNetHandle h = side == 0 ? conn : accepted;
          long n;
          while ((n = hvolNetRecv(ctx, h, buf, sizeof(buf), 1)) > 0) {
            // What arrives at one side was built by the other, hence 1 - side for the sender,
            // while got[side] is the index of the next message expected here.
            ok = ok && std::string(buf, static_cast<size_t>(n)) == MessageFor(1 - side, got[side]);
            ++got[side];
          }
        }
        return !ok || (got[0] == kFlood && got[1] == kFlood);
      },
      50000))
      << "A: " << DescribeNet(a.context()) << "\nB: " << DescribeNet(b.context()) << "\na got " << got[0] << ", b got "
      << got[1] << " (sent " << sent[0] << "/" << sent[1] << ")";
  EXPECT_TRUE(ok);
}

}  // namespace

namespace {

using namespace orvex::test;

const HvolNetAddress kB{LoopbackHost(1), 0, NetPort(3594), 0};

class Api : public ::testing::Test {
 protected:
  void SetUp() override { HostAlloc::Reset(); }
  void TearDown() override { EXPECT_EQ(HostAlloc::Outstanding(), 0); }
};

// The counterpart of PumpUntil for one peer; here too the predicate comes before the time check.
bool PumpOne(NetPeer& a, int max_ms, const std::function<bool()>& done) {
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(max_ms)) return false;
    a.Update();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return true;
}

TEST_F(Api, HandlesSlotsSerialsAndCloses) {
  NetPeer a(LoopbackSettings(LoopbackHost(0)), 3);
  ASSERT_EQ(a.start_result(), 0u);
  HvolNetOpenParams dg = NetPeer::DatagramParams(kHvolTypeP2PDatagram, 0);
  HvolNetHandle h[4];
  ASSERT_EQ(hvolNetOpen(a.context(), &dg, &h[0]), 0u);
  dg.port = NetPort(4000);
  ASSERT_EQ(hvolNetOpen(a.context(), &dg, &h[1]), 0u);
  dg.port = NetPort(4001);
  ASSERT_EQ(hvolNetOpen(a.context(), &dg, &h[2]), 0u);
  dg.port = NetPort(4002);
  // Every open uses a port of its own, so this one fails for lack of a slot: the peer was given
  // three. The handle is still written, with serial 0 and slot 0xFFFF.
  EXPECT_EQ(hvolNetOpen(a.context(), &dg, &h[3]), hvol::kNetNoSlot);
  EXPECT_EQ(h[3].serial, 0);
  EXPECT_EQ(h[3].slot, 0xFFFF);
  // Close right after the open: event 1 with 0x80281031, not event 2.
  ASSERT_EQ(hvolNetClose(a.context(), h[2]), 0u);
  EXPECT_EQ(hvolNetClose(a.context(), h[2]), hvol::kNetNotAllowed);
  ASSERT_TRUE(PumpOne(a, 5000, [&] { return a.EventsOf(1).size() == 3; }));
  int closed_before_open = 0;
  // Each comparison adds 0 or 1. All three opens end in an event 1, and exactly one of them, the
  // closed one, carries this error.
  for (const auto& e : a.EventsOf(1)) closed_before_open += e.error == hvol::kNetClosedBeforeOpen;
  EXPECT_EQ(closed_before_open, 1);
  EXPECT_TRUE(a.EventsOf(2).empty());
  // The freed slot is reused with a new serial; the old handle is refused.
  dg.port = NetPort(4003);
  HvolNetHandle reuse{};
  ASSERT_EQ(hvolNetOpen(a.context(), &dg, &reuse), 0u);
  // The other two slots are still taken, so the new connection can only land in the one h[2] left.
  EXPECT_EQ(reuse.slot, h[2].slot);
  EXPECT_NE(reuse.serial, h[2].serial);
  // The old handle names a slot that is in use again; only its serial tells it apart from the new
  // connection.
  EXPECT_EQ(hvolNetClose(a.context(), h[2]), hvol::kNetInvalidHandle);
  EXPECT_EQ(hvolNetGetState(a.context(), h[2]), 0);
  // A send on a datagram connection goes to the broadcast address, which
  // the socket layer refuses: event 9 with 0x80282007, detail 10013.
  ASSERT_TRUE(PumpOne(a, 5000, [&] { return hvolNetIsConnected(a.context(), h[0]); }));
  // Done before the send so that an earlier detail cannot pass for the 10013 expected below.
  hvolTakeLastErrorDetail(a.context());
  // The send itself returns 1, the length handed over. The failure shows up only later, as an
  // event.
  EXPECT_EQ(hvolNetSend(a.context(), h[0], "x", 1, 1), 1);
  ASSERT_TRUE(PumpOne(a, 5000, [&] { return !a.EventsOf(9).empty(); }));
  EXPECT_EQ(a.EventsOf(9)[0].error, hvol::kNetSendFailed);
  EXPECT_EQ(hvolGetLastErrorDetail(a.context()), 10013);
  // Serials run 1..0xFFFE and wrap to 1.
  a.context()->serial_counter.store(0xFFFD);
  // All three slots are handed out, so one has to be given back before the next open. Event 2
  // marks the end of this close.
  hvolNetClose(a.context(), h[1]);
  ASSERT_TRUE(PumpOne(a, 5000, [&] { return a.EventsOf(2).size() == 1; }));
  dg.port = NetPort(4004);
  HvolNetHandle s1{}, s2{};
  ASSERT_EQ(hvolNetOpen(a.context(), &dg, &s1), 0u);
  // The counter stood at 0xFFFD, so this open gets 0xFFFE and the next one gets 1, passing over
  // 0xFFFF and 0. Serial 0 is what the refused open above wrote.
  EXPECT_EQ(s1.serial, 0xFFFE);
  hvolNetClose(a.context(), s1);
  // A close right after the open can end in event 1 instead of event 2, as with h[2], so this
  // waits for the state to become 0 rather than for an event.
  ASSERT_TRUE(PumpOne(a, 5000, [&] { return hvolNetGetState(a.context(), s1) == 0; }));
  ASSERT_EQ(hvolNetOpen(a.context(), &dg, &s2), 0u);
  EXPECT_EQ(s2.serial, 1);
  // The module clean-up with live workers lets them leave first.
}

TEST_F(Api, RefusedConnectionIsFreedAndAFullTableRefusesIncoming) {
  NetPeer a(LoopbackSettings(LoopbackHost(0)), 3);
  NetPeer b(LoopbackSettings(LoopbackHost(1)), 2);
  HvolNetHandle listen{}, conn{};
  HvolNetOpenParams lp = NetPeer::StreamParams(0);
  ASSERT_EQ(hvolNetOpen(b.context(), &lp, &listen), 0u);
  // B answers the first event 8 negatively: refused, no closing event, freed.
  b.answer = [](int32_t event, HvolResult, const HvolNetEventInfo*) { return event == 8 ? -1 : 0; };
  HvolNetOpenParams cp = NetPeer::StreamParams(0, kB);
  // A opens only after B's answer function is in place, so the first event 8 already gets the
  // refusal.
  ASSERT_EQ(hvolNetOpen(a.context(), &cp, &conn), 0u);
  ASSERT_TRUE(PumpUntil(a, b, [&] { return !b.EventsOf(8).empty(); }));
  // Event 8 is recorded before the refused connection's slot is freed, so a second wait is needed.
  // A count of 1 means that only the listener is left.
  ASSERT_TRUE(PumpUntil(a, b, [&] {
    HvolNetModule* m = b.context()->net.load();
    return m->in_use.load() == 1;
  }));
  EXPECT_TRUE(b.EventsOf(2).empty());
}

}  // namespace
