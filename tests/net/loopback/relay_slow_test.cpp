// The lossy relay between two p2p_peer processes, in real time (label
// net_slow, outside make test). Each row, and each seed, is its own test.
// A lost resend, or a loss at the end of a burst, waits for the 3000 ms
// resend timer (see lossy_relay.cpp): the lossy rows take tens of seconds,
// within their 120 s cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/net/loopback/peer_run.h"

namespace {

using namespace orvex::test;

enum class Expect { kClean, kTagDrops, kReplayed, kOutage, kGivesUp };

struct RelayRow {
  const char* name;
  std::vector<std::string> knobs;
  int messages;
  int interval_ms;  // pacing, so the run spans the relay's timed events
  Expect expect;
};

void PrintTo(const RelayRow& row, std::ostream* os) { *os << row.name; }

std::vector<std::string> PeerArgs(bool listen, const RelayRow& row) {
  std::vector<std::string> a = {"--bind", Host(listen ? kListenerHost : kConnectorHost)};
  if (listen) {
    a.push_back("--listen");
  } else {
    a.insert(a.end(), {"--connect", Host(kRelayFaceA), "--close-first"});
  }
  a.insert(a.end(), {"--options", "3", "--keys", kPeerKeys, "--messages", std::to_string(row.messages), "--seed",
                     listen ? "31" : "32", "--peer-seed", listen ? "32" : "31", "--deadline", "120"});
  if (row.interval_ms > 0) a.insert(a.end(), {"--interval", std::to_string(row.interval_ms)});
  return a;
}

class RelayRuns : public ::testing::TestWithParam<RelayRow> {};

TEST_P(RelayRuns, Row) {
  const RelayRow& row = GetParam();
  std::vector<std::string> knobs = row.knobs;
  knobs.insert(knobs.end(), {"--max-packets", "200000", "--max-seconds", "120"});
  auto relay = StartRelay(knobs);
  auto b = StartListener(PeerArgs(true, row));
  auto a = StartPeer(PeerArgs(false, row));
  if (row.expect == Expect::kGivesUp) {
    // Nothing gets through: the connector's open fails after the 20 s give-up.
    PeerResult ra = Finish(*a, 60000);
    b->Signal(SIGUSR1);
    PeerResult rb = Finish(*b, 10000);
    relay->Signal(SIGTERM);
    auto counts = relay->Report(5000);
    std::printf("[%s] connector %s\n[%s] relay %s\n", row.name, ra.report.c_str(), row.name,
                counts ? counts->c_str() : "(none)");
    ASSERT_FALSE(ra.report.empty());
    EXPECT_EQ(Events(ra.report), (std::vector<std::string>{"1:0x80282401:1"}));
    EXPECT_GE(JsonNumber(ra.report, "duration_ms"), 20000);
    EXPECT_EQ(JsonNumber(ra.report, "alloc_balance"), 0);
    EXPECT_EQ(JsonNumber(rb.report, "alloc_balance"), 0);
    return;
  }
  PeerResult ra = Finish(*a, 130000);
  PeerResult rb = Finish(*b, 10000);
  relay->Signal(SIGTERM);
  auto counts = relay->Report(5000);
  relay->Wait(5000);
  PrintSummary(row.name, ra, rb);
  std::printf("[%s] relay %s\n", row.name, counts ? counts->c_str() : "(none)");
  ExpectCleanExchange(ra, rb, row.messages);
  ASSERT_TRUE(counts.has_value());
  switch (row.expect) {
    case Expect::kTagDrops: {
      // Each corrupted packet failed its tag; none was taken for data.
      const long long tag = JsonNumber(ra.report, "drops.tag") + JsonNumber(rb.report, "drops.tag");
      EXPECT_GT(JsonNumber(*counts, "corrupted"), 0);
      EXPECT_GE(tag, JsonNumber(*counts, "corrupted"));
      break;
    }
    case Expect::kReplayed:
      EXPECT_EQ(JsonNumber(*counts, "replayed"), 1);
      break;
    case Expect::kOutage:
      // The stream stood still through the outage and went on after it.
      EXPECT_GE(std::max(JsonNumber(ra.report, "max_stall_ms"), JsonNumber(rb.report, "max_stall_ms")), 9000);
      EXPECT_GT(JsonNumber(*counts, "black_holed"), 0);
      break;
    default:
      EXPECT_GT(JsonNumber(*counts, "lost"), 0);
      break;
  }
}

const std::vector<std::string> kLossy = {"--loss",    "0.05", "--duplicate",     "0.05",
                                         "--reorder", "0.05", "--reorder-depth", "3"};

std::vector<std::string> With(std::vector<std::string> knobs, const std::vector<std::string>& more) {
  knobs.insert(knobs.end(), more.begin(), more.end());
  return knobs;
}

INSTANTIATE_TEST_SUITE_P(
    Relay, RelayRuns,
    ::testing::Values(
        RelayRow{"LossDuplicatesReorderSeed1", With(kLossy, {"--seed", "1"}), 1000, 0, Expect::kClean},
        RelayRow{"LossDuplicatesReorderSeed2", With(kLossy, {"--seed", "2"}), 1000, 0, Expect::kClean},
        RelayRow{"LossDuplicatesReorderSeed3", With(kLossy, {"--seed", "3"}), 1000, 0, Expect::kClean},
        RelayRow{"CorruptOptions3", {"--seed", "4", "--corrupt", "0.02"}, 1000, 0, Expect::kTagDrops},
        RelayRow{
            "SynReplayedAfterFiveSeconds", {"--replay", "1", "--replay-delay", "5000"}, 400, 20, Expect::kReplayed},
        RelayRow{"BlackHoleTenSecondsMidStream", {"--black-hole", "3000:10000"}, 600, 20, Expect::kOutage},
        RelayRow{"BlackHoleFromTheStart", {"--black-hole", "0:0"}, 10, 0, Expect::kGivesUp}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
