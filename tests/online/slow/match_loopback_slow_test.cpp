// The two-process match that waits out a real connect time-out: apart from
// the other loopback matches so that only the slow runs (label net_slow)
// take it, never the always-on or the TSan ones.
#include <gtest/gtest.h>

#include <string>

#include "tests/online/support/match_pair.h"

namespace orvex::test {
namespace {

// The host holds its listener back for 25 s: the guest's first connect
// finds nobody listening and fails after the library's 20 s, the guest
// connects again and the match goes through. The deterministic session
// table has the short form (GuestConnectFailsThenConnectsAgain).
class MatchLoopbackSlow : public MatchPairTest {};

TEST_F(MatchLoopbackSlow, GuestConnectsAgainAfterItsFirstConnectFails) {
  // The host holds its listener back while still in phase 4 (it opens it
  // on leaving that phase), so phase 4's time-out must outlast the delay.
  Knob(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
       R"({"390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 40000, "395": 40000, "396": 100}})");
  const auto lines = RunPair({"--listen-delay-ms", "25000", "--messages", "2"});
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 1) << line;
    EXPECT_EQ(JsonNumber(line, "messages"), 2);
    EXPECT_EQ(JsonRaw(line, "shown"), "[6126]");
  }
}

}  // namespace
}  // namespace orvex::test
