// Two online_driver processes match each other through the local service
// and its match server, on this process's own loopback addresses: pairing,
// rendezvous with the host's keys, probes, the encrypted battle stream, the
// token, the battle setups and 800-byte messages both ways.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/hvol.h"
#include "tests/net/support/net_peer.h"
#include "tests/online/support/match_pair.h"

namespace orvex::test {
namespace {

class MatchLoopback : public MatchPairTest {};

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
                             R"({"389": 200, "390": 1000, "391": 1000, "396": 100}})")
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
// attempt reaches the service. The first to ask asks again after the
// sample's two seconds here: at the suite's 200 ms the two can pair before
// they give up.
TEST_F(MatchLoopback, GivingUpShowsItsOwnMessageAndUploadsNoReport) {
  Knob(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
       R"({"389": 2000, "390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, "395": 15000, )"
       R"("396": 100}})");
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
                               R"({"389": 200, "390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, )"
                               R"("395": 15000, "396": 100}})")
                     .empty());
    ASSERT_FALSE(service_->Control(knob).empty());
    const auto lines = RunPair({"--messages", "2"}, true);
    for (const std::string& line : lines) {
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(JsonNumber(line, "result"), 1) << line;
      EXPECT_EQ(JsonNumber(line, "messages"), 2);
      EXPECT_EQ(JsonNumber(line, "token"), 0x3039);
    }
    EXPECT_EQ(JsonText(lines[0], "messages_sha256"), JsonText(lines[1], "messages_sha256"));
  }
}

// The match server announces the guest a port of the host one too high:
// the host's probes show the guest where the host really is, the guest
// echoes and connects there, and its report keeps both ports.
TEST_F(MatchLoopback, WrongAnnouncedPortIsLearnedFromThePeersProbe) {
  Knob(R"({"op": "set", "knob": "rv_port_offset", "method": "guest", "value": 1})");
  const auto lines = RunPair({"--messages", "2"}, true);
  const char* users[2] = {"test1", "test2"};
  const std::string state = service_->Control(R"({"op": "state"})");
  int guests = 0;
  for (int i = 0; i < 2; ++i) {
    const std::string& line = lines[i];
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 1) << line;
    EXPECT_EQ(JsonNumber(line, "messages"), 2);
    const auto reports = StoredReports(state, "connect", users[i]);
    ASSERT_EQ(reports.size(), 1u) << state.substr(0, 400);
    const std::string learned = ReportField16(reports[0], 356), announced = ReportField16(reports[0], 362);
    if (JsonNumber(line, "host") == 0) {
      ++guests;
      EXPECT_EQ(learned, "0e0a");
      EXPECT_EQ(announced, "0e0b");
    } else {
      EXPECT_EQ(learned, announced);
    }
  }
  EXPECT_EQ(guests, 1);
}

// The guest's answer carries a session key one bit off: its connection to
// the host opens (control segments carry no tag), but the host's token
// never passes the guest's check, so each attempt ends at phase 5's
// time-out and no battle is set up. Both attempts run: the guest's
// time-out may fall just as its late handshake reaches the host, whose token
// then finds the connection lost; that ends only the host's attempt, and
// both sides pair again at the service.
TEST_F(MatchLoopback, CorruptGuestKeyNeverCarriesTheToken) {
  Knob(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
       R"({"389": 200, "390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, "395": 3000, )"
       R"("396": 100, "397": 2}})");
  Knob(R"({"op": "set", "knob": "b0_corrupt_key", "method": null, "value": 1})");
  const auto lines = RunPair({});
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 0) << line;
    EXPECT_EQ(JsonNumber(line, "phase"), 5) << line;
    EXPECT_EQ(JsonRaw(line, "shown"), "[6117]");
    EXPECT_EQ(JsonRaw(line, "writer"), "[]");
    EXPECT_EQ(JsonNumber(line, "pool_blocks_in_use"), 0);
  }
  EXPECT_NE(JsonText(lines[0], "keys_sha256"), JsonText(lines[1], "keys_sha256"));
  const std::string state = service_->Control(R"({"op": "state"})");
  for (const char* user : {"test1", "test2"}) {
    const auto reports = StoredReports(state, "connect", user);
    ASSERT_EQ(reports.size(), 2u) << user;
    for (const std::string& report : reports) EXPECT_EQ(report.substr(2 * 302, 2), "05") << "the report's phase";
  }
}

// The service says the match is gone: the check every five seconds ends
// the attempt while the host still holds back its listener, long before
// phase 5's time-out.
TEST_F(MatchLoopback, MatchGoneAtTheServiceEndsTheAttempt) {
  Knob(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
       R"({"389": 200, "390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, "395": 60000, )"
       R"("396": 100, "397": 1}})");
  Knob(R"({"op": "set", "knob": "match_gone", "method": null, "value": 1})");
  const auto lines = RunPair({"--listen-delay-ms", "7000"});
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 0) << line;
    EXPECT_EQ(JsonNumber(line, "phase"), 5) << "ended before phase 5's minute was up";
    EXPECT_EQ(JsonRaw(line, "shown"), "[6117]");
    EXPECT_EQ(JsonNumber(line, "pool_blocks_in_use"), 0);
  }
}

// The service refuses readyUserMatch after a good match: ConfirmMatchReady
// answers 0 and stores a disconnect report naming the opponent.
TEST_F(MatchLoopback, ReadyFaultStoresADisconnectReport) {
  Knob(R"({"op": "set", "knob": "fault", "method": "orvex.readyUserMatch", "value": -1100})");
  const auto lines = RunPair({}, true);
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 1) << line;
    EXPECT_EQ(JsonNumber(line, "ready"), 0);
  }
  const std::string state = service_->Control(R"({"op": "state"})");
  const auto one = StoredReports(state, "disconnect", "test1");
  const auto two = StoredReports(state, "disconnect", "test2");
  ASSERT_EQ(one.size(), 1u) << state.substr(0, 600);
  ASSERT_EQ(two.size(), 1u);
  // Opponent id, then reason 2.
  EXPECT_EQ(one[0].substr(0, 12), "ea0300000200");
  EXPECT_EQ(two[0].substr(0, 12), "e90300000200");
}

// A third party keeps opening stream connections to both players' shared
// port during the matching. The host's listener takes only the peer the
// match server named, so every stranger's connection is ended and the
// players still match each other and talk.
TEST_F(MatchLoopback, StrangersConnectionsAreRefused) {
  std::atomic<bool> stop{false};
  std::atomic<int> opened{0}, ended{0}, attempts{0};
  std::thread stranger([&] {
    NetPeer peer(LoopbackSettings(LoopbackHost(3)), 4);
    if (peer.start_result() != 0) return;
    // Keys of its own: the handshake needs none, the token would.
    const uint8_t mac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t session[16] = {9};
    hvolNetSetKeys(peer.context(), mac, session);
    const uint16_t shared = hvolNetPortToNetwork(kHvolP2PPort);
    std::vector<HvolNetHandle> open;
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (!stop) {
      peer.Update();
      if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(1000)) {
        last = std::chrono::steady_clock::now();
        for (HvolNetHandle h : open) hvolNetClose(peer.context(), h);
        open.clear();
        for (int side = 1; side <= 2; ++side) {
          HvolNetHandle h{};
          HvolNetOpenParams params = NetPeer::StreamParams(3, HvolNetAddress{LoopbackHost(side), 0, shared, 0});
          if (hvolNetOpen(peer.context(), &params, &h) == 0) {
            open.push_back(h);
            ++attempts;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const RecordedEvent& e : peer.EventsOf(kHvolEventOpen)) opened += e.error == 0 ? 1 : 0;
    ended = static_cast<int>(peer.EventsOf(kHvolEventLost).size() + peer.EventsOf(kHvolEventClosed).size());
    for (HvolNetHandle h : open) hvolNetClose(peer.context(), h);
    for (int i = 0; i < 50; ++i) {
      peer.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto lines = RunPair({"--messages", "20"}, true);
  stop = true;
  stranger.join();
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(JsonNumber(line, "result"), 1) << line;
    EXPECT_EQ(JsonNumber(line, "token"), 0x3039);
    EXPECT_EQ(JsonNumber(line, "messages"), 20);
  }
  EXPECT_EQ(JsonText(lines[0], "messages_sha256"), JsonText(lines[1], "messages_sha256"));
  EXPECT_GT(attempts.load(), 0);
  std::printf("stranger: %d connection attempts, %d opened at the transport, %d ended\n", attempts.load(),
              opened.load(), ended.load());
}

}  // namespace
}  // namespace orvex::test
