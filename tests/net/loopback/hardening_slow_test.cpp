// Real time: one of two p2p_peer processes (per-run loopback addresses) is
// killed with SIGKILL mid-stream; the survivor, resending into the void,
// reports the loss (event 9) within the give-up bound and ends with a
// failure. The fake-clock twin is Hardening.VanishedPeerIsGivenUpAtTheBound
// in net_tests.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/p2p.h"
#include "tests/support/loopback_hosts.h"
#include "tests/net/loopback/peer_run.h"

namespace {

using namespace orvex::test;

class KillNine : public ::testing::TestWithParam<bool> {};  // true: the listener is killed

TEST_P(KillNine, SurvivorReportsTheLossWithinTheBound) {
  const bool kill_listener = GetParam();
  const auto addresses = LoopbackHostTexts(2);
  auto args = [&](bool listen) {
    std::vector<std::string> v = {"--bind", listen ? addresses[0] : addresses[1]};
    if (listen) {
      v.push_back("--listen");
    } else {
      v.insert(v.end(), {"--connect", addresses[0]});
    }
    v.insert(v.end(), {"--options", "3", "--keys", kPeerKeys, "--messages", "3000", "--interval", "5", "--seed",
                       listen ? "41" : "42", "--peer-seed", listen ? "42" : "41", "--deadline", "150"});
    return v;
  };
  auto listener = StartListener(args(true));
  auto connector = StartPeer(args(false));
  ASSERT_TRUE(WaitForLine(*connector, "connected"));
  ASSERT_TRUE(WaitForLine(*listener, "connected"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ChildProcess& victim = kill_listener ? *listener : *connector;
  ChildProcess& survivor = kill_listener ? *connector : *listener;
  victim.Signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_EQ(victim.Wait(5000), -1);
  PeerResult r = Finish(survivor, 60000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  SCOPED_TRACE(r.report);
  std::printf("[kill -9 %s] survivor reported after %.1f s: %s\n", kill_listener ? "listener" : "connector", seconds,
              JsonField(r.report, "failure").c_str());
  ASSERT_FALSE(r.report.empty());
  // Resends 3 s apart from the last one answered; given up at the sixth.
  const double bound = (kP2PGiveUpResends + 1) * 3.0;
  EXPECT_LT(seconds, bound + 6.0);
  EXPECT_GT(seconds, bound - 6.0);
  EXPECT_EQ(JsonField(r.report, "timed_out"), "false");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(JsonField(r.report, "failure").find("connection ended after"), std::string::npos);
  // Event 9 as for any lost connection: with the code of the worker's step
  // that met the end first (receive: 0x80281032, send: 0x80282007).
  const auto events = Events(r.report);
  bool lost = false;
  for (const std::string& e : events) lost = lost || e == "9:0x80281032:1" || e == "9:0x80282007:1";
  EXPECT_TRUE(lost) << "no event 9";
  EXPECT_EQ(JsonNumber(r.report, "alloc_balance"), 0);
}

INSTANTIATE_TEST_SUITE_P(TwoProcesses, KillNine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ListenerKilled" : "ConnectorKilled"; });

}  // namespace
