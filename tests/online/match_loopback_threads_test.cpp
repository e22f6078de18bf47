// Two online_driver processes match each other through the local service
// and its match server, on this process's own loopback addresses: pairing,
// rendezvous with the host's keys, probes, the encrypted battle stream, the
// token, the battle setups and 800-byte messages both ways.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/online/support/service_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

// The text of a string member of a flat JSON line ("" when missing).
std::string JsonText(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":\"";
  const auto at = json.find(k);
  if (at == std::string::npos) return {};
  const auto end = json.find('"', at + k.size());
  return json.substr(at + k.size(), end - at - k.size());
}

// The raw text of a member up to the next top-level ',' or '}' (numbers,
// arrays of numbers or strings without commas inside).
std::string JsonRaw(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const auto at = json.find(k);
  if (at == std::string::npos) return {};
  std::size_t end = at + k.size();
  int depth = 0;
  bool quoted = false;
  for (; end < json.size(); ++end) {
    const char c = json[end];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && (c == ',' || c == '}')) break;
  }
  return json.substr(at + k.size(), end - at - k.size());
}

class MatchLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<ServiceInstance>(tree_.Path("state"), std::string(), true);
    ASSERT_TRUE(service_->ok());
    // Short phases and resends keep a failing attempt quick. Phase 1 also
    // holds the wait for the opponent at the service, which covers the
    // other driver's login, and phase 5 the guest's connect, which may have
    // to wait out a resend of its first handshake segment when it reached
    // the host before its listener: both keep room for a slow (sanitized)
    // run.
    ASSERT_FALSE(service_
                     ->Control(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
                               R"({"390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, "395": 15000, )"
                               R"("396": 100}})")
                     .empty());
  }

  // Both sides at once; their JSON lines.
  std::vector<std::string> RunPair(const std::vector<std::string>& extra) {
    const std::string service = service_->host() + ":" + std::to_string(service_->port());
    std::vector<std::unique_ptr<ChildProcess>> drivers;
    const char* users[2][2] = {{"test1", "pass1"}, {"test2", "pass2"}};
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args{"match",
                                    "--service",
                                    service,
                                    "--bind",
                                    LoopbackHostText(1 + i),
                                    "--user",
                                    users[i][0],
                                    "--password",
                                    users[i][1],
                                    "--config",
                                    tree_.Path("c" + std::to_string(i))};
      args.insert(args.end(), extra.begin(), extra.end());
      drivers.push_back(std::make_unique<ChildProcess>(ORVEX_ONLINE_DRIVER, args));
    }
    std::vector<std::string> lines;
    for (auto& d : drivers) {
      const auto line = d->Report(100000);
      lines.push_back(line ? *line : std::string());
      d->Wait(10000);
    }
    return lines;
  }

  TempTree tree_;
  std::unique_ptr<ServiceInstance> service_;
};

TEST_F(MatchLoopback, TwoDriversMatchAndTalkOverTheEncryptedStream) {
  const auto lines = RunPair({"--messages", "200", "--show-keys", "1"});
  ASSERT_EQ(lines.size(), 2u);
  const std::string& a = lines[0];
  const std::string& b = lines[1];
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(JsonNumber(a, "result"), 1) << a;
  EXPECT_EQ(JsonNumber(b, "result"), 1) << b;
  EXPECT_EQ(JsonNumber(a, "ready"), 1);
  EXPECT_EQ(JsonNumber(b, "ready"), 1);
  EXPECT_EQ(JsonNumber(a, "host") + JsonNumber(b, "host"), 1) << "one host, one guest";
  EXPECT_EQ(JsonNumber(a, "side") + JsonNumber(b, "side"), 1);
  EXPECT_EQ(JsonNumber(a, "phase"), 5);
  EXPECT_EQ(JsonNumber(b, "phase"), 5);
  EXPECT_EQ(JsonNumber(a, "token"), 0x3039);
  EXPECT_EQ(JsonNumber(b, "token"), 0x3039);
  EXPECT_EQ(JsonRaw(a, "s"), JsonRaw(b, "s"));
  EXPECT_EQ(JsonRaw(a, "map"), JsonRaw(b, "map"));
  EXPECT_FALSE(JsonText(a, "keys_sha256").empty());
  EXPECT_EQ(JsonText(a, "keys_sha256"), JsonText(b, "keys_sha256"));
  EXPECT_EQ(JsonText(a, "keys"), JsonText(b, "keys"));
  EXPECT_EQ(JsonNumber(a, "messages"), 200);
  EXPECT_EQ(JsonNumber(b, "messages"), 200);
  EXPECT_EQ(JsonText(a, "messages_sha256"), JsonText(b, "messages_sha256"));
  EXPECT_EQ(JsonRaw(a, "shown"), "[6126]");
  EXPECT_EQ(JsonRaw(b, "shown"), "[6126]");
  EXPECT_EQ(JsonNumber(a, "pool_blocks_in_use"), 0);
  EXPECT_EQ(JsonNumber(b, "pool_blocks_in_use"), 0);
  // The same setup on both sides, with the sides swapped: the host writes
  // its own side (0) first, the guest its own (1).
  EXPECT_NE(JsonRaw(a, "writer").find("\"seed "), std::string::npos);

  // The keys travel in clear in the host's 0xB0 request (as the protocol
  // has it); the guest's carries none.
  const std::string keys = JsonText(a, "keys");  // mac (8 bytes), then session (16)
  ASSERT_EQ(keys.size(), 48u);
  const std::string mac = keys.substr(0, 16), session = keys.substr(16);
  const std::string log = service_->Control(R"({"op": "log"})");
  const std::string host_ip = JsonNumber(a, "host") == 1 ? LoopbackHostText(1) : LoopbackHostText(2);
  const std::string guest_ip = JsonNumber(a, "host") == 1 ? LoopbackHostText(2) : LoopbackHostText(1);
  bool host_sent_keys = false, guest_sent_keys = false;
  for (std::size_t at = log.find("\"hex\""); at != std::string::npos; at = log.find("\"hex\"", at + 1)) {
    const auto open = log.find('"', at + 5);
    const auto close = log.find('"', open + 1);
    const std::string hex = log.substr(open + 1, close - open - 1);
    const std::string tail = log.substr(close, 64);
    const bool has_keys = hex.find(session) != std::string::npos && hex.find(mac) != std::string::npos;
    if (tail.find(host_ip) != std::string::npos) host_sent_keys = host_sent_keys || has_keys;
    if (tail.find(guest_ip) != std::string::npos) guest_sent_keys = guest_sent_keys || has_keys;
  }
  EXPECT_TRUE(host_sent_keys);
  EXPECT_FALSE(guest_sent_keys);
  // Both sides uploaded their connect report.
  EXPECT_NE(service_->Control(R"({"op": "state"})").find("\"hex\""), std::string::npos);
}

// The match server never answers: each of the two attempts ends at its
// phase's time-out, and the matching fails with 6117.
TEST_F(MatchLoopback, SilentMatchServerFailsBothAttempts) {
  ASSERT_FALSE(service_->Control(R"({"op": "set", "knob": "rv_silent", "method": null, "value": 1})").empty());
  // No pairing is reached: phase 1 may be short too.
  ASSERT_FALSE(service_
                   ->Control(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
                             R"({"390": 3000, "391": 3000, "396": 100}})")
                   .empty());
  const auto lines = RunPair({});
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 0) << line;
    EXPECT_LE(JsonNumber(line, "phase"), 1);
    EXPECT_EQ(JsonRaw(line, "shown"), "[6117]");
    EXPECT_EQ(JsonNumber(line, "pool_blocks_in_use"), 0);
  }
}

// Both users give up half a second in: 6278, and no report for that
// attempt reaches the service.
TEST_F(MatchLoopback, GivingUpShowsItsOwnMessageAndUploadsNoReport) {
  const auto lines = RunPair({"--give-up-ms", "500"});
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 0) << line;
    EXPECT_EQ(JsonRaw(line, "shown"), "[6278]");
    EXPECT_EQ(JsonNumber(line, "pool_blocks_in_use"), 0);
  }
  const std::string state = service_->Control(R"({"op": "state"})");
  EXPECT_EQ(state.find("\"hex\""), std::string::npos) << "no stored connect report: " << state.substr(0, 400);
}

// Match-server answers the matching must see through: a wrong nonce or a
// longer answer before each right one.
TEST_F(MatchLoopback, DisturbedRendezvousStillMatches) {
  const char* knobs[] = {
      R"({"op": "set", "knob": "rv_bad_first", "method": null, "value": "nonce"})",
      R"({"op": "set", "knob": "rv_bad_first", "method": null, "value": "length"})",
  };
  for (const char* knob : knobs) {
    SCOPED_TRACE(knob);
    ASSERT_FALSE(service_->Control(R"({"op": "clear"})").empty());
    ASSERT_FALSE(service_
                     ->Control(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
                               R"({"390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, "395": 15000, )"
                               R"("396": 100}})")
                     .empty());
    ASSERT_FALSE(service_->Control(knob).empty());
    const auto lines = RunPair({"--messages", "2"});
    for (const std::string& line : lines) {
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(JsonNumber(line, "result"), 1) << line;
      EXPECT_EQ(JsonNumber(line, "messages"), 2);
      EXPECT_EQ(JsonNumber(line, "token"), 0x3039);
    }
    EXPECT_EQ(JsonText(lines[0], "messages_sha256"), JsonText(lines[1], "messages_sha256"));
  }
}

}  // namespace
}  // namespace orvex::test
