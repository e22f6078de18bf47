// The online manager against the real peer-to-peer library (its default
// context, with its receive thread and connection workers) on this process's
// own loopback addresses; the peers that connect to it are further contexts
// in the same process.
#include "online/manager/online_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/err_log.h"
#include "online/manager/match_parts.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/net_peer.h"
#include "tests/online/support/net_heap.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/scoped_env.h"

namespace orvex::test {
namespace {

const uint8_t kMac[8] = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
const uint8_t kSession[16] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr int32_t kAllModules = COnlineManager::kModuleLibrary | COnlineManager::kModuleDevice |
                                COnlineManager::kModuleNet | COnlineManager::kModuleReady;

uint16_t SharedPort() { return hvolNetPortToNetwork(kHvolP2PPort); }

// How many of a peer's connections have ended: closed, lost, or failed to
// open (the other side refused it while this side's handshake was still
// under way).
size_t EndedConnections(NetPeer& peer) {
  size_t n = 0;
  for (const RecordedEvent& e : peer.Events()) {
    n +=
        e.event == kHvolEventClosed || e.event == kHvolEventLost || (e.event == kHvolEventOpen && e.error != 0) ? 1 : 0;
  }
  return n;
}

// Whether a peer's connection opened (an open event without an error).
bool Opened(NetPeer& peer) {
  for (const RecordedEvent& e : peer.EventsOf(kHvolEventOpen)) {
    if (e.error == 0) return true;
  }
  return false;
}

// A peer's events so far, "event/error" each, for a failure's message.
std::string EventList(NetPeer& peer) {
  std::string out;
  char one[32];
  for (const RecordedEvent& e : peer.Events()) {
    std::snprintf(one, sizeof one, " %d/%08x", e.event, static_cast<unsigned>(e.error));
    out += one;
  }
  return out;
}

class OnlineManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOnlineManagerHeapForTesting(&heap_);
    SetErrLogTapForTesting([this](const char* text) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      log_.emplace_back(text ? text : "");
    });
  }
  void TearDown() override {
    StopOnlineManager();
    GET_ONLINE_MANAGER()->ClearExpectedPeer();
    SetErrLogTapForTesting({});
    SetOnlineManagerHeapForTesting(nullptr);
    EXPECT_EQ(heap_.Outstanding(), 0) << "every block the library took is given back";
    EXPECT_EQ(heap_.GetUsedSize(), 0);
  }

  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

  COnlineManager& manager() { return *GET_ONLINE_MANAGER(); }

  // Runs the manager's frame step (and the peers') until `done`, at most
  // `max_ms` of real time.
  bool PumpUntil(const std::function<bool()>& done, std::vector<NetPeer*> peers = {}, int max_ms = 20000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(max_ms)) return false;
      manager().Update();
      for (NetPeer* p : peers) p->Update();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }

  ScopedEnv bind_{"ORVEX_P2P_BIND", LoopbackHostText(0)};
  ScopedEnv upnp_{"ORVEX_UPNP", "off"};
  NetHeap heap_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(OnlineManagerTest, StartupTwiceStartsNothingTheSecondTime) {
  ASSERT_EQ(StartOnlineManager(), 1);
  EXPECT_EQ(manager().m_modules, kAllModules);
  HvolContext* context = hvolGetDefaultContext();
  ASSERT_NE(context, nullptr);
  const int64_t allocations = heap_.allocations();
  EXPECT_GT(allocations, 0);
  EXPECT_EQ(heap_.GetUsedSizeByTag(hvgl::kAllocCategoryGame), heap_.GetUsedSize()) << "every block has category 37";

  EXPECT_EQ(StartOnlineManager(), 1);
  EXPECT_EQ(hvolGetDefaultContext(), context);
  EXPECT_EQ(heap_.allocations(), allocations);
  EXPECT_EQ(manager().m_modules, kAllModules);
  EXPECT_TRUE(TakeLog().empty()) << "start-up writes nothing to the log";
}

TEST_F(OnlineManagerTest, IsRunningExactlyBetweenStartupAndShutdown) {
  EXPECT_FALSE(manager().IsRunning());
  ASSERT_EQ(StartOnlineManager(), 1);
  EXPECT_TRUE(manager().IsRunning());
  // The open parameters of the battle connection.
  const HvolNetOpenParams& p = manager().m_open_params;
  EXPECT_EQ(p.type, 0x92u);
  EXPECT_EQ(p.send_size, 1024u);
  EXPECT_EQ(p.receive_size, 2048u);
  EXPECT_EQ(p.work_buffer_size, 0x6000u);
  EXPECT_EQ(p.wait_period | p.send_interval | p.idle_send_period | p.idle_period, 0u);
  EXPECT_EQ(p.options, 3u);
  StopOnlineManager();
  EXPECT_FALSE(manager().IsRunning());
  EXPECT_EQ(manager().m_modules, 0);
  EXPECT_EQ(hvolGetDefaultContext(), nullptr);
  EXPECT_EQ(heap_.Outstanding(), 0);
  StopOnlineManager();  // a second stop does nothing
  EXPECT_FALSE(manager().IsRunning());
}

// The library already runs under another owner: the manager's start fails
// and leaves that owner's library alone.
TEST_F(OnlineManagerTest, StartupFailsWithoutTouchingALibraryItDidNotStart) {
  const HvolStartupParams core{HostAlloc::Allocate, HostAlloc::Free, -1, 0, 0};
  ASSERT_EQ(hvolStartup(&core), 0u);
  HvolContext* other = hvolGetDefaultContext();
  EXPECT_EQ(StartOnlineManager(), 0);
  EXPECT_FALSE(manager().IsRunning());
  EXPECT_EQ(manager().m_modules, 0);
  EXPECT_EQ(hvolGetDefaultContext(), other);
  EXPECT_EQ(hvolCleanup(), 0u);
  EXPECT_EQ(StartOnlineManager(), 1) << "the library is free again";
}

// Every host allocation of the start-up fails once in turn: the start-up
// either copes (1) or fails with every completed step undone, so a clean
// start-up afterwards works and nothing leaks.
TEST_F(OnlineManagerTest, FailingEachAllocationOfTheStartupUndoesItCompletely) {
  heap_.FailAt(0);
  ASSERT_EQ(StartOnlineManager(), 1);
  const int64_t calls = heap_.calls();
  StopOnlineManager();
  ASSERT_GT(calls, 2);
  int failed = 0;
  for (int64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    heap_.FailAt(k);
    const int r = StartOnlineManager();
    ASSERT_TRUE(r == 0 || r == 1);
    if (r == 0) {
      ++failed;
      EXPECT_FALSE(manager().IsRunning());
      EXPECT_EQ(manager().m_modules, 0);
      EXPECT_EQ(hvolGetDefaultContext(), nullptr);
      EXPECT_EQ(heap_.Outstanding(), 0);
    }
    StopOnlineManager();
    EXPECT_EQ(heap_.Outstanding(), 0);
    heap_.FailAt(0);
    ASSERT_EQ(StartOnlineManager(), 1) << "a clean start-up after the failure";
    StopOnlineManager();
    EXPECT_EQ(heap_.allocations(), heap_.frees());
  }
  EXPECT_GT(failed, 0);
}

TEST_F(OnlineManagerTest, LogLinesOfTheDeviceAndTheConnection) {
  struct Case {
    const char* name;
    std::function<void(COnlineManager&)> run;
    std::vector<std::string> lines;
  };
  const std::vector<Case> not_started = {
      {"device without the library",
       [](COnlineManager& m) { EXPECT_EQ(m.StartDevice(), 0); },
       {"net device b\n", "net device e\n", "net device error\n"}},
      {"open without the library",
       [](COnlineManager& m) { m.OpenSocket(1); },
       {"net socket open b\n", "net socket open e\n", "net socket open error\n"}},
      {"close without a connection", [](COnlineManager& m) { m.CloseSocket(); }, {}},
  };
  const std::vector<Case> started = {
      {"device", [](COnlineManager& m) { EXPECT_EQ(m.StartDevice(), 1); }, {"net device b\n", "net device e\n"}},
      {"listen", [](COnlineManager& m) { m.OpenSocket(1); }, {"net socket open b\n", "net socket open e\n"}},
      {"close", [](COnlineManager& m) { m.CloseSocket(); }, {"net socket close b\n", "net socket close e\n"}},
      {"close again", [](COnlineManager& m) { m.CloseSocket(); }, {}},
      {"close of a handle the library does not know",
       [](COnlineManager& m) {
         m.m_socket_open = 1;
         m.m_connection = HvolNetHandle{0x7777, 2};
         m.CloseSocket();
         EXPECT_EQ(m.m_socket_open, 1) << "left set";
         m.m_socket_open = 0;
       },
       {"net socket close b\n", "net socket close e\n", "net socket close error\n"}},
      {"stop device", [](COnlineManager& m) { EXPECT_EQ(m.StopDevice(), 1); }, {}},
  };
  for (const Case& c : not_started) {
    SCOPED_TRACE(c.name);
    c.run(manager());
    EXPECT_EQ(TakeLog(), c.lines);
  }
  ASSERT_EQ(StartOnlineManager(), 1);
  for (const Case& c : started) {
    SCOPED_TRACE(c.name);
    c.run(manager());
    EXPECT_EQ(TakeLog(), c.lines);
  }
}

TEST_F(OnlineManagerTest, DeviceStateChangesOnlyInALaterUpdate) {
  ASSERT_EQ(StartOnlineManager(), 1);
  manager().m_device_state = 2;
  ASSERT_EQ(StartOnlineDevice(), 1);
  EXPECT_EQ(manager().GetDeviceState(), 0) << "cleared when asked";
  EXPECT_EQ(manager().m_modules & COnlineManager::kModuleDeviceOpen, COnlineManager::kModuleDeviceOpen);
  EXPECT_EQ(manager().Update(), 0);
  EXPECT_EQ(manager().GetDeviceState(), 1);
  ASSERT_EQ(StopOnlineDevice(), 1);
  EXPECT_EQ(manager().m_modules & COnlineManager::kModuleDeviceOpen, 0);
  EXPECT_EQ(manager().GetDeviceState(), 1);
  manager().Update();
  EXPECT_EQ(manager().GetDeviceState(), 0);

  // The device events as the callback takes them.
  struct Case {
    int32_t event, detail, before, after;
  } cases[] = {{1, 0, 0, 1}, {1, 7, 0, 2}, {2, 0, 1, 0}, {3, 0, 2, 0}, {4, 0, 1, 1}};
  for (const Case& c : cases) {
    manager().m_device_state = c.before;
    EXPECT_EQ(COnlineManager::OnNetDeviceEvent(c.event, c.detail, 0), 0);
    EXPECT_EQ(manager().GetDeviceState(), c.after) << c.event << " " << c.detail;
  }
}

TEST_F(OnlineManagerTest, ConnectionEventsBecomeEventBits) {
  struct Case {
    int32_t event;
    HvolResult error;
    int32_t before, after;
  } cases[] = {
      {kHvolEventOpen, 0, 0, 4},         {kHvolEventOpen, 0x80280005u, 4, 4 | 16},
      {kHvolEventClosed, 0, 4 | 16, 16}, {kHvolEventLost, 0x80280010u, 4, 4},
      {kHvolEventSending, 0, 4, 4},      {kHvolEventReceived, 0, 0, 0},
      {kHvolEventIdle, 0, 8, 8},
  };
  HvolNetEventInfo info{};
  for (const Case& c : cases) {
    manager().m_events = c.before;
    EXPECT_EQ(COnlineManager::OnNetConnectionEvent(c.event, c.error, &info), 0);
    EXPECT_EQ(manager().m_events, c.after) << c.event;
  }
  // Without an expected peer every accepted connection is taken.
  manager().m_events = 4;
  info.accepted = HvolNetHandle{0x1234, 1};
  EXPECT_EQ(COnlineManager::OnNetConnectionEvent(kHvolEventAccepted, 0, &info), 0);
  EXPECT_EQ(manager().m_events, 4 | 8);
  EXPECT_EQ(manager().m_connection.serial, 0x1234);
  EXPECT_EQ(manager().m_connection.slot, 1);
}

TEST_F(OnlineManagerTest, MemoryCallbacksUseTheHeapWithCategory37) {
  ASSERT_EQ(StartOnlineManager(), 1);
  const int before = heap_.GetUsedSize();
  void* empty = COnlineManager::NetAlloc(16, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(heap_.GetBlockSize(empty), 16) << "a zero-byte request takes 4 bytes, rounded to the heap's 16";
  void* block = COnlineManager::NetAlloc(64, 100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  EXPECT_EQ(heap_.GetBlockTag(block)->category, hvgl::kAllocCategoryGame);
  EXPECT_EQ(COnlineManager::NetAlloc(16, 0x80000000u), nullptr);
  COnlineManager::NetFree(block);
  COnlineManager::NetFree(empty);
  COnlineManager::NetFree(nullptr);
  EXPECT_EQ(heap_.GetUsedSize(), before);
  StopOnlineManager();
  EXPECT_EQ(COnlineManager::NetAlloc(16, 16), nullptr) << "no heap once stopped";
}

// The listener hands the battle connection over; sends and receives go
// through it, one whole message each.
TEST_F(OnlineManagerTest, AcceptedPeerTakesTheConnectionAndCarriesTheMessages) {
  HostAlloc::Reset();
  ASSERT_EQ(StartOnlineManager(), 1);
  ASSERT_EQ(hvolNetSetKeys(kMac, kSession), 0u);
  manager().OpenSocket(1);
  ASSERT_EQ(manager().m_socket_open, 1);
  const HvolNetHandle listener = manager().m_connection;
  {
    NetPeer peer(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(peer.start_result(), 0u);
    hvolNetSetKeys(peer.context(), kMac, kSession);
    HvolNetHandle conn{};
    HvolNetOpenParams cp = NetPeer::StreamParams(3, HvolNetAddress{LoopbackHost(0), 0, SharedPort(), 0});
    ASSERT_EQ(hvolNetOpen(peer.context(), &cp, &conn), 0u);
    ASSERT_TRUE(PumpUntil([&] { return (manager().m_events & 8) != 0 && !peer.EventsOf(1).empty(); }, {&peer}));
    EXPECT_EQ(peer.EventsOf(1)[0].error, 0u);
    EXPECT_FALSE(manager().m_connection.serial == listener.serial && manager().m_connection.slot == listener.slot)
        << "the accepted connection replaced the listener's handle";

    const std::string out(800, 'm');
    EXPECT_EQ(manager().NetSend(static_cast<uint32_t>(out.size()), out.data(), manager().m_connection), 800);
    char buffer[1024];
    long got = 0;
    ASSERT_TRUE(
        PumpUntil([&] { return (got = hvolNetRecv(peer.context(), conn, buffer, sizeof(buffer), 1)) != 0; }, {&peer}));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), out);

    const uint8_t token[4] = {0x39, 0x30, 0, 0};
    ASSERT_EQ(hvolNetSend(peer.context(), conn, token, 4, 1), 4);
    uint8_t in[4] = {};
    ASSERT_TRUE(PumpUntil([&] { return (got = manager().NetReceive(4, in, manager().m_connection)) != 0; }, {&peer}));
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::memcmp(in, token, 4), 0);
    EXPECT_EQ(manager().NetReceive(4, in, manager().m_connection), 0) << "nothing more waits";

    TakeLog();
    manager().CloseSocket();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"net socket close b\n", "net socket close e\n"}));
    EXPECT_EQ(manager().m_socket_open, 0);
    // The listener the accepted connection replaced goes too: it would hold
    // its slot and the shared port, and the next matching attempt could
    // open no handle.
    EXPECT_FALSE(manager().m_listener_open);
    EXPECT_TRUE(PumpUntil([&] { return hvolNetGetState(listener) == 0; }, {&peer}, 5000));
    hvolNetClose(peer.context(), conn);
    PumpUntil([&] { return !peer.EventsOf(2).empty(); }, {&peer}, 5000);
  }
  StopOnlineManager();
  EXPECT_EQ(HostAlloc::Outstanding(), 0);
}

// With an expected peer, a stranger that completes the handshake first is
// refused and the battle connection stays as it was; the expected peer is
// then taken.
TEST_F(OnlineManagerTest, ExpectedPeerKeepsAStrangerOffTheListener) {
  HostAlloc::Reset();
  ASSERT_EQ(StartOnlineManager(), 1);
  ASSERT_EQ(hvolNetSetKeys(kMac, kSession), 0u);
  // The peer as the rendezvous announces it: its public and private endpoints.
  manager().SetExpectedPeer(HvolNetAddress{LoopbackHost(7), LoopbackHost(2), SharedPort(), SharedPort()});
  manager().OpenSocket(1);
  ASSERT_EQ(manager().m_socket_open, 1);
  const HvolNetHandle listener = manager().m_connection;
  const HvolNetAddress me{LoopbackHost(0), 0, SharedPort(), 0};
  {
    NetPeer stranger(LoopbackSettings(LoopbackHost(1)));
    NetPeer expected(LoopbackSettings(LoopbackHost(2)));
    ASSERT_EQ(stranger.start_result(), 0u);
    ASSERT_EQ(expected.start_result(), 0u);
    hvolNetSetKeys(stranger.context(), kMac, kSession);
    hvolNetSetKeys(expected.context(), kMac, kSession);

    HvolNetHandle intruder{};
    HvolNetOpenParams sp = NetPeer::StreamParams(3, me);
    ASSERT_EQ(hvolNetOpen(stranger.context(), &sp, &intruder), 0u);
    // The stranger's handshake completes at the transport, the host refuses
    // it, and the library tears it down: the stranger loses its connection,
    // or, when the refusal comes while the stranger's own side of the
    // handshake is still under way, its open fails.
    ASSERT_TRUE(PumpUntil([&] { return EndedConnections(stranger) > 0; }, {&stranger, &expected}))
        << "the stranger's connection is ended; its events:" << EventList(stranger);
    EXPECT_EQ(manager().m_events & 8, 0);
    EXPECT_EQ(manager().m_connection.serial, listener.serial);
    EXPECT_EQ(manager().m_connection.slot, listener.slot);

    HvolNetHandle conn{};
    HvolNetOpenParams ep = NetPeer::StreamParams(3, me);
    ASSERT_EQ(hvolNetOpen(expected.context(), &ep, &conn), 0u);
    ASSERT_TRUE(PumpUntil([&] { return (manager().m_events & 8) != 0; }, {&stranger, &expected}));
    HvolNetAddress peer{};
    uint16_t port = 0;
    ASSERT_EQ(hvolNetGetPeerAddress(manager().m_connection, &peer, &port), 0u);
    EXPECT_EQ(peer.public_ip, LoopbackHost(2));
    const uint8_t token[4] = {1, 2, 3, 4};
    EXPECT_EQ(manager().NetSend(4, token, manager().m_connection), 4);
    // The listener's side may take the connection before the caller's side
    // has its open event: until then the caller's handle is not connected
    // and a receive on it fails. What was sent meanwhile waits for it.
    ASSERT_TRUE(PumpUntil([&] { return !expected.EventsOf(1).empty(); }, {&stranger, &expected}));
    EXPECT_EQ(expected.EventsOf(1)[0].error, 0u);
    uint8_t in[4] = {};
    long got = 0;
    ASSERT_TRUE(PumpUntil([&] { return (got = hvolNetRecv(expected.context(), conn, in, 4, 1)) != 0; },
                          {&stranger, &expected}));
    EXPECT_EQ(got, 4);

    // With the expected peer cleared (the matching is over) the listener is
    // still open, but while the accepted connection is up a later caller
    // cannot take its place.
    manager().ClearExpectedPeer();
    EXPECT_FALSE(manager().m_expect_peer);
    const HvolNetHandle battle = manager().m_connection;
    // A stranger's handle that opened and was lost is closed, and gone
    // before the next call: its closed event must not pass for the late
    // caller's end.
    if (Opened(stranger) && stranger.EventsOf(2).empty()) {
      hvolNetClose(stranger.context(), intruder);
      ASSERT_TRUE(PumpUntil([&] { return !stranger.EventsOf(2).empty(); }, {&stranger, &expected}))
          << "its events:" << EventList(stranger);
    }
    const size_t ended = EndedConnections(stranger);
    HvolNetHandle late{};
    HvolNetOpenParams lp = NetPeer::StreamParams(3, me);
    ASSERT_EQ(hvolNetOpen(stranger.context(), &lp, &late), 0u);
    ASSERT_TRUE(PumpUntil([&] { return EndedConnections(stranger) > ended; }, {&stranger, &expected}))
        << "the late caller's connection is ended; the stranger's events:" << EventList(stranger);
    EXPECT_EQ(manager().m_connection.serial, battle.serial);
    EXPECT_EQ(manager().m_connection.slot, battle.slot);
    EXPECT_EQ(manager().NetSend(4, token, manager().m_connection), 4) << "the battle connection still carries";
    ASSERT_TRUE(PumpUntil([&] { return (got = hvolNetRecv(expected.context(), conn, in, 4, 1)) != 0; },
                          {&stranger, &expected}));
    EXPECT_EQ(got, 4);
    manager().CloseSocket();
    hvolNetClose(expected.context(), conn);
    PumpUntil([&] { return !expected.EventsOf(2).empty(); }, {&stranger, &expected}, 5000);
  }
  StopOnlineManager();
  EXPECT_EQ(HostAlloc::Outstanding(), 0);
}

// The guest side: connecting to the stored peer address sets bit 4 once the
// connection is up.
TEST_F(OnlineManagerTest, ConnectingToThePeerAddressSetsTheConnectedBit) {
  HostAlloc::Reset();
  ASSERT_EQ(StartOnlineManager(), 1);
  ASSERT_EQ(hvolNetSetKeys(kMac, kSession), 0u);
  {
    NetPeer host(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(host.start_result(), 0u);
    hvolNetSetKeys(host.context(), kMac, kSession);
    HvolNetHandle listen{};
    HvolNetOpenParams lp = NetPeer::StreamParams(3);
    ASSERT_EQ(hvolNetOpen(host.context(), &lp, &listen), 0u);

    manager().m_peer_address = OnlinePeerAddress{HvolNetAddress{LoopbackHost(1), 0, SharedPort(), 0}, SharedPort()};
    manager().OpenSocket(0);
    ASSERT_EQ(manager().m_socket_open, 1);
    EXPECT_EQ(manager().m_open_params.peer.public_ip, LoopbackHost(1));
    ASSERT_TRUE(PumpUntil([&] { return (manager().m_events & 4) != 0 && !host.EventsOf(8).empty(); }, {&host}));
    EXPECT_EQ(manager().m_events & 16, 0);
    const HvolNetHandle accepted = host.EventsOf(8)[0].accepted;
    const char hello[] = "guest";
    EXPECT_EQ(manager().NetSend(5, hello, manager().m_connection), 5);
    char in[8] = {};
    long got = 0;
    ASSERT_TRUE(PumpUntil([&] { return (got = hvolNetRecv(host.context(), accepted, in, 8, 1)) != 0; }, {&host}));
    EXPECT_EQ(std::string(in, static_cast<size_t>(got)), "guest");
    manager().CloseSocket();
    hvolNetClose(host.context(), accepted);
    hvolNetClose(host.context(), listen);
    PumpUntil([&] { return (manager().m_events & 4) == 0; }, {&host}, 5000);
  }
  StopOnlineManager();
  EXPECT_EQ(HostAlloc::Outstanding(), 0);
}

// ---------------------------------------------------------------------------
// The matching's production parts.

// The session's temporary handle: a peer-to-peer datagram handle on the
// shared port, as the rendezvous opens it.
HvolNetOpenParams RendezvousParams() {
  HvolNetOpenParams p{};
  HvolSocketAddress any{};
  hvolNetMakeSocketAddress(0, SharedPort(), &any);
  hvolNetConvertAddress(&any, &p.peer, &p.port);
  p.type = kHvolTypeP2PDatagram;
  p.send_size = 1024;
  p.receive_size = 2048;
  p.work_buffer_size = 0x6000;
  return p;
}

TEST_F(OnlineManagerTest, RendezvousSocketCarriesDatagramsBothWays) {
  HostAlloc::Reset();
  online::LibraryRendezvousSocket socket;
  HvolNetAddress own{};
  uint16_t own_port = 0;
  EXPECT_NE(socket.Open(RendezvousParams()), 0u) << "no library yet";
  EXPECT_NE(socket.GetP2PAddress(&own, &own_port), 0u);
  EXPECT_EQ(socket.SendTo("x", 1, HvolNetAddress{LoopbackHost(1), 0, SharedPort(), 0}, SharedPort()), -1);
  EXPECT_LT(socket.Ready(), 0);
  ASSERT_EQ(StartOnlineManager(), 1);
  ASSERT_EQ(socket.Open(RendezvousParams()), 0u);
  // A new handle is ready only after the manager's next updates, and
  // refuses sends until then: the matching waits for Ready().
  EXPECT_EQ(socket.Ready(), 0);
  EXPECT_LT(socket.SendTo("x", 1, HvolNetAddress{LoopbackHost(1), 0, SharedPort(), 0}, SharedPort()), 0);
  ASSERT_TRUE(PumpUntil([&] { return socket.Ready() != 0; }));
  EXPECT_EQ(socket.Ready(), 1);
  EXPECT_EQ(socket.GetP2PAddress(&own, &own_port), 0u);
  EXPECT_EQ(own.private_port, SharedPort());
  {
    NetPeer server(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(server.start_result(), 0u);
    HvolNetHandle handle{};
    HvolNetOpenParams sp = RendezvousParams();
    ASSERT_EQ(hvolNetOpen(server.context(), &sp, &handle), 0u);
    // Both handles are ready once their open events came (the manager's
    // callback takes any open as bit 4).
    ASSERT_TRUE(PumpUntil([&] { return (manager().m_events & 4) != 0 && !server.EventsOf(1).empty(); }, {&server}));

    const uint8_t request[16] = {0xA0, 0, 0, 0, 1, 2, 3, 4};
    const HvolNetAddress server_address{LoopbackHost(1), 0, SharedPort(), 0};
    EXPECT_EQ(socket.SendTo(request, 16, server_address, SharedPort()), 16);
    uint8_t got[64];
    HvolNetAddress from{};
    uint16_t from_port = 0;
    long n = 0;
    ASSERT_TRUE(PumpUntil(
        [&] { return (n = hvolNetRecvFrom(server.context(), handle, got, sizeof got, 1, &from, &from_port)) != 0; },
        {&server}));
    ASSERT_EQ(n, 16);
    EXPECT_EQ(std::memcmp(got, request, 16), 0);
    EXPECT_EQ(from.public_ip, LoopbackHost(0));

    // The answer is one byte longer than the reader expects: it comes as
    // the reader's size, so a reader that asks for one byte more sees it.
    uint8_t answer[17];
    for (int i = 0; i < 17; ++i) answer[i] = static_cast<uint8_t>(0xB0 + i);
    ASSERT_EQ(hvolNetSendTo(server.context(), handle, answer, 17, 1, &from, from_port), 17);
    ASSERT_TRUE(PumpUntil([&] { return (n = socket.RecvFrom(got, 18, &from, &from_port)) != 0; }, {&server}));
    EXPECT_EQ(n, 17);
    EXPECT_EQ(std::memcmp(got, answer, 17), 0);
    EXPECT_EQ(from.public_ip, LoopbackHost(1));
    EXPECT_EQ(socket.RecvFrom(got, 18, &from, &from_port), 0) << "nothing more waits";

    socket.Close();
    EXPECT_FALSE(socket.is_open());
    EXPECT_LT(socket.Ready(), 0);
    EXPECT_EQ(socket.SendTo(request, 16, server_address, SharedPort()), -1);
    EXPECT_EQ(socket.RecvFrom(got, 18, &from, &from_port), -1);
    socket.Close();  // twice is harmless
    hvolNetClose(server.context(), handle);
    PumpUntil([&] { return !server.EventsOf(2).empty(); }, {&server}, 5000);
  }
  StopOnlineManager();
}

// The guest's road through the production MatchNet: keys made and
// installed on the default context, the connection opened to the stored
// peer, the token both ways.
TEST_F(OnlineManagerTest, MatchNetGoesToTheManagerAndTheLibraryKeys) {
  HostAlloc::Reset();
  online::OnlineManagerMatchNet net;
  uint8_t mac[8] = {}, session[16] = {};
  EXPECT_FALSE(net.CreateKeys(mac, session)) << "no library yet";
  EXPECT_FALSE(net.SetKeys(kMac, kSession));
  EXPECT_FALSE(net.ConnectionUp()) << "no library yet";
  ASSERT_EQ(StartOnlineManager(), 1);
  ASSERT_TRUE(net.CreateKeys(mac, session));
  EXPECT_NE(std::memcmp(session, std::vector<uint8_t>(16, 0).data(), 16), 0) << "made at run time";
  ASSERT_TRUE(net.SetKeys(kMac, kSession));
  uint8_t installed[16] = {};
  ASSERT_EQ(hvolNetGetSessionKey(hvolGetDefaultContext(), installed, 16), 0u);
  EXPECT_EQ(std::memcmp(installed, kSession, 16), 0);
  ASSERT_EQ(hvolNetGetMacKey(hvolGetDefaultContext(), installed, 8), 0u);
  EXPECT_EQ(std::memcmp(installed, kMac, 8), 0);

  net.SetEvents(8 | 16);
  EXPECT_EQ(manager().m_events, 8 | 16);
  net.ClearEvents(16);
  EXPECT_EQ(net.GetEvents(), 8);
  net.ClearEvents(8);
  const HvolNetAddress stranger{LoopbackHost(5), 0, SharedPort(), 0};
  net.SetExpectedPeer(stranger);
  EXPECT_TRUE(manager().m_expect_peer);
  net.ClearExpectedPeer();
  EXPECT_FALSE(manager().m_expect_peer);
  {
    NetPeer host(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(host.start_result(), 0u);
    hvolNetSetKeys(host.context(), kMac, kSession);
    HvolNetHandle listen{};
    HvolNetOpenParams lp = NetPeer::StreamParams(3);
    ASSERT_EQ(hvolNetOpen(host.context(), &lp, &listen), 0u);

    net.OpenToPeer(HvolNetAddress{LoopbackHost(1), 0, SharedPort(), 0}, SharedPort());
    EXPECT_EQ(manager().m_peer_address.address.public_ip, LoopbackHost(1));
    EXPECT_EQ(manager().m_peer_address.port, SharedPort());
    ASSERT_TRUE(PumpUntil([&] { return (net.GetEvents() & 4) != 0 && !host.EventsOf(8).empty(); }, {&host}));
    const HvolNetHandle accepted = host.EventsOf(8)[0].accepted;
    const int32_t token = 0x3039;
    ASSERT_EQ(hvolNetSend(host.context(), accepted, &token, 4, 1), 4);
    int32_t value = 0;
    long n = 0;
    ASSERT_TRUE(PumpUntil([&] { return (n = net.NetReceive(&value, 4)) != 0; }, {&host}));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(value, token);
    EXPECT_EQ(net.NetSend(&value, 4), 4);
    int32_t echoed = 0;
    ASSERT_TRUE(PumpUntil([&] { return (n = hvolNetRecv(host.context(), accepted, &echoed, 4, 1)) != 0; }, {&host}));
    EXPECT_EQ(echoed, token);
    EXPECT_TRUE(net.ConnectionUp());
    // The other side closes: the connection is no longer up, and a send on
    // it fails (the matching takes that for a lost peer).
    hvolNetClose(host.context(), accepted);
    EXPECT_TRUE(PumpUntil([&] { return !net.ConnectionUp(); }, {&host}, 5000));
    EXPECT_LT(net.NetSend(&value, 4), 0);
    net.CloseConnection();
    EXPECT_EQ(manager().m_socket_open, 0);
    hvolNetClose(host.context(), listen);
    PumpUntil([&] { return (manager().m_events & 4) == 0; }, {&host}, 5000);
  }
  StopOnlineManager();
}

TEST(MatchPartsTest, NoncesAre31BitsAndVary) {
  online::KernelMatchRandom random;
  std::vector<uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    const uint32_t n = random.NextNonce();
    EXPECT_LE(n, 0x7FFFFFFFu);
    seen.push_back(n);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 60);
}

TEST(MatchPartsTest, TheFourArgumentMatchingUsesTheManagersParts) {
  const online::MatchParts before = online::GetDefaultMatchParts();
  online::UseOnlineManagerMatchParts();
  const online::MatchParts parts = online::GetDefaultMatchParts();
  EXPECT_EQ(parts.net, online::OnlineManagerMatchParts().net);
  EXPECT_EQ(parts.socket, online::OnlineManagerMatchParts().socket);
  EXPECT_EQ(parts.random, online::OnlineManagerMatchParts().random);
  EXPECT_NE(parts.net, nullptr);
  online::SetDefaultMatchParts(before);
}

}  // namespace
}  // namespace orvex::test
