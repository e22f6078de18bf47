// The program's lockstep transport over the online manager and the real
// peer-to-peer library (its default context, with its own threads), against
// a peer context on this process's own loopback addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/battle_online.h"
#include "battle/online_slot.h"
#include "data/gamedata/game_data.h"
#include "online/client/online_client.h"
#include "online/manager/online_manager.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"
#include "tests/net/support/net_peer.h"
#include "tests/online/support/net_heap.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

const uint8_t kMac[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
const uint8_t kSession[16] = {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
                              0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F};

class ShellBattleTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { SetOnlineManagerHeapForTesting(&heap_); }
  void TearDown() override {
    StopOnlineManager();
    SetOnlineManagerHeapForTesting(nullptr);
    EXPECT_EQ(heap_.Outstanding(), 0);
  }
  COnlineManager& manager() { return *GET_ONLINE_MANAGER(); }
  bool PumpUntil(const std::function<bool()>& done, NetPeer& peer, int max_ms = 20000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(max_ms)) return false;
      manager().Update();
      peer.Update();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }

  ScopedEnv bind_{"ORVEX_P2P_BIND", LoopbackHostText(0)};
  ScopedEnv upnp_{"ORVEX_UPNP", "off"};
  NetHeap heap_;
};

// Messages of several lengths (the 800-byte packet, the 4-byte start marker,
// the duel's 7-byte play, a message longer than a packet) arrive whole and
// in order both ways; without a connection there is no transport.
TEST_F(ShellBattleTransportTest, CarriesWholeMessagesInOrderOverTheManagersConnection) {
  ShellBattleOnline online;
  EXPECT_EQ(online.Transport(), nullptr) << "the manager is not running";
  ASSERT_EQ(StartOnlineManager(), 1);
  EXPECT_EQ(online.Transport(), nullptr) << "no connection is open";
  ASSERT_EQ(hvolNetSetKeys(kMac, kSession), 0u);
  manager().OpenSocket(1);
  ASSERT_EQ(manager().m_socket_open, 1);
  {
    NetPeer peer(LoopbackSettings(LoopbackHost(1)));
    ASSERT_EQ(peer.start_result(), 0u);
    hvolNetSetKeys(peer.context(), kMac, kSession);
    HvolNetHandle conn{};
    HvolNetOpenParams cp =
        NetPeer::StreamParams(3, HvolNetAddress{LoopbackHost(0), 0, hvolNetPortToNetwork(kHvolP2PPort), 0});
    ASSERT_EQ(hvolNetOpen(peer.context(), &cp, &conn), 0u);
    ASSERT_TRUE(PumpUntil([&] { return (manager().m_events & 8) != 0 && !peer.EventsOf(1).empty(); }, peer));
    battle::LockstepTransport* transport = online.Transport();
    ASSERT_NE(transport, nullptr);

    std::vector<std::string> messages;
    for (std::size_t size : {800u, 4u, 7u, 1000u, 800u}) {
      std::string m(size, '\0');
      for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<char>((i * 7 + size + messages.size()) & 0xFF);
      messages.push_back(m);
    }
    for (const std::string& m : messages)
      ASSERT_TRUE(transport->Send(reinterpret_cast<const uint8_t*>(m.data()), m.size())) << m.size();
    std::vector<std::string> at_peer;
    char buffer[2048];
    ASSERT_TRUE(PumpUntil(
        [&] {
          long got;
          while ((got = hvolNetRecv(peer.context(), conn, buffer, sizeof buffer, kHvolKindMessage)) > 0)
            at_peer.emplace_back(buffer, static_cast<std::size_t>(got));
          return at_peer.size() >= messages.size();
        },
        peer));
    EXPECT_EQ(at_peer, messages);

    for (const std::string& m : messages)
      ASSERT_EQ(hvolNetSend(peer.context(), conn, m.data(), static_cast<uint32_t>(m.size()), kHvolKindMessage),
                static_cast<long>(m.size()));
    std::vector<std::string> received;
    uint8_t in[2048];
    ASSERT_TRUE(PumpUntil(
        [&] {
          std::size_t n;
          while ((n = transport->Receive(in, sizeof in)) != 0) received.emplace_back(reinterpret_cast<char*>(in), n);
          return received.size() >= messages.size();
        },
        peer));
    EXPECT_EQ(received, messages);
    EXPECT_EQ(transport->Receive(in, sizeof in), 0u) << "nothing more waits";
    EXPECT_FALSE(online.transport().lost());

    manager().CloseSocket();
    EXPECT_EQ(online.Transport(), nullptr) << "the connection is closed";
    hvolNetClose(peer.context(), conn);
    PumpUntil([&] { return !peer.EventsOf(2).empty(); }, peer, 5000);
  }
  StopOnlineManager();
}

// The service calls of the battle against the local game service.
class ShellBattleServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc_.ok());
    LoginHarness::WriteServiceSettings(svc_.host(), svc_.port());
    harness_ = std::make_unique<LoginHarness>();
    harness_->ui().QueueDialog("test1", "pass1");
    ASSERT_EQ(harness_->Login(online::kOptionFirstEntry | online::kOptionSkipUpdates | online::kOptionSkipNotices), 1);
  }
  void TearDown() override {
    if (harness_) harness_->Logout();
    harness_.reset();
  }
  online::OnlineUserRecord& User() { return *online::GetOrvexNet().m_user; }
  std::string State() { return svc_.Control(R"({"op": "state"})"); }

  TempTree tree_;
  ServiceInstance svc_{tree_.Path("svc")};
  std::unique_ptr<LoginHarness> harness_;
};

TEST_F(ShellBattleServiceTest, ReportsEndsAndTheComputerMatchReachTheService) {
  ShellBattleOnline online;
  const int32_t opponent = 1002;
  std::memcpy(User().match_result + 388, &opponent, 4);

  // Disconnection reports: {opponent's user id, the code, 0}.
  for (int32_t code : {1, 2, 4}) EXPECT_TRUE(online.RunReportDisconnect(code)) << code;
  const std::string state = State();
  for (const char* hex : {"ea03000001000000", "ea03000002000000", "ea03000004000000"})
    EXPECT_NE(state.find(std::string("\"hex\": \"") + hex + "\""), std::string::npos) << hex << " in " << state;

  // The match's end: the service answers with the result, so it is confirmed.
  EXPECT_FALSE(online.IsEndConfirmed());
  uint8_t request[battle::kEndMatchRequestBytes] = {};
  ASSERT_TRUE(online.RunEndUserMatch(request, sizeof request));
  EXPECT_TRUE(online.IsEndConfirmed());
  ASSERT_TRUE(online.RunEndUserMatchConfirm());
  EXPECT_TRUE(online.IsEndConfirmed());

  // The computer match is held from its start to its end.
  EXPECT_FALSE(online.HasCpuMatchId());
  ASSERT_TRUE(online.RunStartCpuMatch());
  EXPECT_TRUE(online.HasCpuMatchId());
  EXPECT_TRUE(online.RunEndCpuMatch());
  EXPECT_FALSE(online.HasCpuMatchId());

  // The deck and the plans of the practice battle.
  ASSERT_TRUE(online.RunGetUserDeckforEdit());
  ASSERT_TRUE(online.RunGetUserSecretPlan());
  for (int slot = 0; slot < 6; ++slot) {
    int64_t id = 0;
    std::memcpy(&id, User().deck_for_edit + 8 * slot, 8);
    EXPECT_EQ(online.GetDeckCardId(slot), static_cast<int32_t>(id & 0xFFFFFFFF)) << slot;
  }
  EXPECT_EQ(online.GetOwnedSecretPlanCount(), GetNetUserHisakuElement()->count());
}

// The war council's confirmation and its poll are taken by the service;
// without a standing match the service's match key stays empty, so the
// council would poll on; a key in the user record is seen.
TEST_F(ShellBattleServiceTest, TheCouncilsConfirmationAndPollReachTheService) {
  ShellBattleOnline online;
  EXPECT_EQ(online.GetOpponentUserId(), 0);
  const int32_t opponent = 1002;
  std::memcpy(User().match_result + 388, &opponent, 4);
  EXPECT_EQ(online.GetOpponentUserId(), opponent);
  battle::CouncilConfirmation confirmation;
  confirmation.opponent_user_id = opponent;
  confirmation.plan = 12;
  ASSERT_TRUE(online.RunStartUserMatch(confirmation));
  EXPECT_FALSE(online.HasMatchKey());
  ASSERT_TRUE(online.RunStartUserMatchConfirm());
  EXPECT_FALSE(online.HasMatchKey());
  User().match_key[0] = 7;
  EXPECT_TRUE(online.HasMatchKey());
}

}  // namespace
}  // namespace orvex::test
