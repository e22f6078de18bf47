// The matching sequence on a fake clock in the scripted matching world:
// the match server, the peer and the online manager are scripted, the
// service answers through the transport fake. One table of cases, each
// checking what the sequence sent, installed and showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "foundation/file_wait.h"
#include "online/client/online_client.h"
#include "online/match/match_session.h"
#include "online/settings/profile_store.h"
#include "platform/message_pump.h"
#include "tests/online/support/headless_match_host.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/match_test_world.h"
#include "tests/online/support/match_world.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::Datagram;
using orvex::test::FakeClock;
using orvex::test::HeadlessMatchHost;
using orvex::test::MatchIpv4;
using orvex::test::MatchWorld;
using orvex::test::NetDouble;
using orvex::test::NetOrder;
using orvex::test::RecordingSetupWriter;
using orvex::test::ScriptedRandom;
using orvex::test::ScriptedSocket;
using orvex::test::TempTree;

using Bytes = std::vector<uint8_t>;

const uint32_t kServerIp = orvex::test::kWorldServerIp;
const uint32_t kOwnPrivateIp = orvex::test::kWorldOwnPrivateIp;
const uint32_t kOwnPublicIp = orvex::test::kWorldOwnPublicIp;
const uint32_t kPeerPublicIp = orvex::test::kWorldPeerPublicIp;
const uint32_t kPeerPrivateIp = orvex::test::kWorldPeerPrivateIp;
const uint16_t kVport = orvex::test::kWorldVport;
const uint16_t kOwnPublicPort = orvex::test::kWorldOwnPublicPort;
const uint16_t kPeerPublicPort = orvex::test::kWorldPeerPublicPort;
const uint16_t kPeerPrivatePort = orvex::test::kWorldPeerPrivatePort;
constexpr int32_t kOwnId = orvex::test::kWorldOwnId;
constexpr int32_t kOpponentId = orvex::test::kWorldOpponentId;

// Builds the bytes by shifting, so the result does not depend on the machine's byte order:
// 0x01020304 gives 04 03 02 01.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Does no bounds check, so the caller must make sure that four bytes exist from `at` on.
uint32_t ReadLe32(const Bytes& b, size_t at) { return byte_order::LoadLe32(b.data() + at); }

// Dispatches the client's posted messages; no sleep, the fake clock moves
// with the host's frames.
int QuickPump() {
  // Empties the whole message queue before the single RPC tick, so messages that handlers post
  // while it runs are dispatched in the same call.
  platform::PlatformMessage m{};
  while (platform::PeekMessage(&m)) {
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
  }
  TickRpcDocument();
  return 0;
}

// The world (support/match_world.h) with the headless host, over the login
// harness's client; the world's parts under the names the cases use.
class MatchSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The harness has to exist before the world starts, because the world works over its client.
    // TearDown reads the world's failures first and drops the harness last.
    harness_ = std::make_unique<orvex::test::LoginHarness>();
    SetFramePumpHook(&QuickPump);
    ASSERT_TRUE(w_.Start());
  }
  void TearDown() override {
    // Failures that the world collects while it plays the servers surface here, so a case can fail
    // although its own checks all held.
    EXPECT_TRUE(w_.failures().empty());
    harness_.reset();
  }

  // These wrappers and the fixture's members are public because the rows of kRows are plain
  // lambdas outside the class and reach everything through a MatchSessionTest reference.
  static void SetTuning(int id, int32_t value) { MatchWorld::SetTuning(id, value); }
  Bytes MatchResult(int32_t opponent) const { return w_.MatchResult(opponent); }
  bool Logged(const std::string& line) const { return w_.Logged(line); }
  int Count(const std::string& method) const { return w_.Count(method); }
  std::vector<Datagram> SentTo(uint8_t type) const { return w_.SentTo(type); }

  TempTree tree_;
  FakeClock clock_{5000};
  MatchWorld w_;
  std::unique_ptr<orvex::test::LoginHarness> harness_;
  // The references below name members of w_ itself, so writing through one in an arrange step
  // changes what the world does. w_ is declared before them and outlives them.
  orvex::test::MatchWorldKnobs& world_ = w_.knobs;
  std::vector<std::string>& methods_ = w_.methods;
  std::vector<Bytes>& b0_requests_ = w_.b0_requests;
  std::vector<Datagram>& probes_ = w_.probes;
  std::vector<Datagram>& echoes_ = w_.echoes;
  uint32_t& peer_public_ip_ = w_.peer_public_ip;
  int& connect_fails_left_ = w_.connect_fails_left;
  ScriptedSocket& socket_ = w_.socket;
  NetDouble& net_ = w_.net;
  ScriptedRandom& random_ = w_.random;
  HeadlessMatchHost host_;
};

// The whole matching through RunOnlineMatching: connected, 6126, the setup
// filled, one report uploaded with what the attempt learned.
TEST_F(MatchSessionTest, HostMatchesAndFillsTheSetup) {
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  // Passing the parts explicitly keeps the run independent of the defaults that
  // SetDefaultMatchParts installs.
  const MatchParts parts{&socket_, &net_, &random_};
  ASSERT_EQ(RunOnlineMatching(host_, parts, writer, &own_side, &result), 1);
  // The variable started at -1, so 0 shows that the side was written and that this run took the
  // host's.
  EXPECT_EQ(own_side, 0);
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"show 6124", "show 6124", "wait 6126 0 2000"}));
  EXPECT_EQ(Count("makeUserMatch"), 1);
  EXPECT_EQ(Count("UploadConnectInfo"), 1);
  EXPECT_EQ(Count("cancelUserMatch"), 0);
  // The handle: a datagram handle on the shared port, closed again.
  EXPECT_EQ(socket_.opened_with.type, kHvolTypeP2PDatagram);
  EXPECT_EQ(socket_.opened_with.send_size, 1024u);
  EXPECT_EQ(socket_.opened_with.receive_size, 2048u);
  EXPECT_EQ(socket_.opened_with.work_buffer_size, 0x6000u);
  EXPECT_EQ(socket_.opened_with.options, 0u);
  EXPECT_EQ(socket_.opened_with.port, kVport);
  EXPECT_EQ(socket_.closes, 1);
  // The listener expected the learned peer, and only during the matching.
  EXPECT_EQ(net_.listens, 1);
  // The order matters here: the expected peer must be set before listening starts, so that no
  // connection can arrive before the listener knows whom to expect. Further down has_expected is
  // false, because the entry is withdrawn again.
  EXPECT_TRUE(net_.expected_before_listen);
  EXPECT_EQ(net_.expected.public_ip, kPeerPublicIp);
  EXPECT_EQ(net_.expected.private_ip, kPeerPrivateIp);
  EXPECT_FALSE(net_.has_expected);
  // The host sends the token exactly once, as four little-endian bytes.
  EXPECT_EQ(net_.sends, (std::vector<Bytes>{Le32(kMatchToken)}));
  EXPECT_EQ(net_.closes, 0);  // the battle keeps the connection
  // Every timer stopped.
  for (uint32_t id : {kMatchRetryTimer, kMatchPhaseTimer, kMatchCheckTimer}) EXPECT_FALSE(host_.TimerRunning(id)) << id;
  // The lines are matched as text with their line ends, so the spelling, "conbert" included, is
  // part of what this test holds fixed.
  for (const char* line :
       {"net open b\n", "net open e\n", "net conbert b\n", "net conbert e\n", "net local b\n", "net local e\n",
        "net key b\n", "net key e\n", "net regist b\n", "net regist e\n", "SetPunchingPhase 5\n",
        "GET_ONLINE_MANAGER()->NetSend\n", "GET_ONLINE_MANAGER()->NetReceive\n"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_FALSE(Logged("net send error\n"));
}

// The report of a finished attempt, field by field.
TEST_F(MatchSessionTest, ReportOffsetsFromAScriptedRun) {
  // Drives the session directly and not through RunOnlineMatching, because the report is read from
  // the session object after the run.
  MatchSession session(host_, socket_, net_, random_);
  ASSERT_EQ(session.RunMatchSequence(), 1);
  const MatchConnectReport& r = session.report();
  // The report is copied to raw bytes and checked by offset, so a reordered member or changed
  // padding shows up even when access by name would still work.
  uint8_t bytes[384];
  std::memcpy(bytes, &r, sizeof bytes);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0xC0 + i);
  for (int i = 16; i < 301; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[301], 1);
  EXPECT_EQ(bytes[302], 5);
  EXPECT_EQ(bytes[303], 0);
  const Bytes all(bytes, bytes + 384);
  EXPECT_EQ(ReadLe32(all, 304), uint32_t(kOwnId));
  EXPECT_EQ(ReadLe32(all, 308), uint32_t(kOpponentId));
  // Addresses and ports are compared in the form they have in memory, so they are copied without a
  // byte swap, unlike the ids above, which are read as little-endian. The memcpy also avoids a
  // misaligned read.
  auto raw32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  auto raw16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes + at, 2);
    return v;
  };
  EXPECT_EQ(raw32(324), kOwnPublicIp);
  EXPECT_EQ(raw32(328), kOwnPrivateIp);
  EXPECT_EQ(raw32(332), kPeerPublicIp);
  EXPECT_EQ(raw32(336), kPeerPrivateIp);
  EXPECT_EQ(raw16(352), kOwnPublicPort);
  EXPECT_EQ(raw16(354), NetOrder(3594));
  EXPECT_EQ(raw16(356), kPeerPublicPort);
  EXPECT_EQ(raw16(358), kPeerPrivatePort);
  EXPECT_EQ(raw16(360), NetOrder(3594));
  // Offsets 356 and 362 hold the same value in this run because the peer is found where it was
  // announced. The PeerProbeFromAnotherPort row makes the real and the announced port differ.
  EXPECT_EQ(raw16(362), kPeerPublicPort);
  // The gaps must stay zero: 312 to 323, 340 to 351, and 364 to 383, which is the end of the 384
  // bytes.
  for (size_t at : {312u, 340u, 364u}) {
    for (size_t i = at; i < at + (at == 364 ? 20u : 12u); ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

// A case: the world and the side, then what must hold after one
// RunMatchSequence.
struct Row {
  const char* name;
  // Runs before the session is constructed, so it can set world switches and tunings but cannot
  // touch the session.
  std::function<void(MatchSessionTest&)> arrange;
  // Gets the return value of RunMatchSequence and the finished session, read-only. The fixture
  // still holds everything that was sent.
  std::function<void(MatchSessionTest&, int matched, const MatchSession&)> check;
};

// Lets GoogleTest print a row by its name instead of dumping its bytes. It is found by
// argument-dependent lookup, so it must stay in Row's namespace.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class MatchSessionRows : public MatchSessionTest, public ::testing::WithParamInterface<Row> {};

TEST_P(MatchSessionRows, Case) {
  // The switches must be in place before the session exists, so nothing it reads while being built
  // or run can miss them.
  GetParam().arrange(*this);
  MatchSession session(host_, socket_, net_, random_);
  const int matched = session.RunMatchSequence();
  GetParam().check(*this, matched, session);
}

// For rows that use the world as it starts: our side is the host, the first makeUserMatch names
// the opponent, and the peer echoes probes.
void Nothing(MatchSessionTest&) {}

const Row kRows[] = {
    {"NoA0Answer", [](MatchSessionTest& t) { t.world_.a0_silent = true; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       // A time-out is kept apart from an error: timed_out is set and error stays 0. The rows
       // below rely on this difference, because an error also ends the remaining attempts.
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.timed_out(), 1);
       EXPECT_EQ(s.error(), 0);
       EXPECT_EQ(s.report().phase, 1);
       // Resent whenever more than 396 ms passed, until phase 1's 3000 ms.
       const auto a0 = t.SentTo(0xA0);
       ASSERT_GE(a0.size(), 9u);
       // With gaps of 301 to 303 ms, the tenth request leaves at most 9 * 303 = 2727 ms after the
       // first, and an eleventh would need at least 3010 ms, past the 3000 ms of the phase.
       ASSERT_LE(a0.size(), 10u);
       for (size_t i = 1; i < a0.size(); ++i) {
         EXPECT_GT(a0[i].at_ms - a0[i - 1].at_ms, 300u);
         EXPECT_LE(a0[i].at_ms - a0[i - 1].at_ms, 303u);
       }
       EXPECT_EQ(t.Count("makeUserMatch"), 0);
       // The attempt is cancelled and reported although it never got as far as asking for a match.
       EXPECT_EQ(t.Count("cancelUserMatch"), 1);
       EXPECT_EQ(t.Count("UploadConnectInfo"), 1);
     }},
    {"WrongNonceThenRight", [](MatchSessionTest& t) { t.world_.a0_wrong_nonce_first = 1; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(s.own_address().public_ip, kOwnPublicIp);
       EXPECT_EQ(t.SentTo(0xA0).size(), 2u);  // the wrong answer was ignored, the resend answered
       EXPECT_TRUE(t.Logged("SetPunchingPhase 2\n"));
     }},
    {"B0AnswersOf39And41BytesIgnored",
     [](MatchSessionTest& t) {
       t.world_.b0_bad_lengths = {39, 41};
     },
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       ASSERT_EQ(t.net_.installed.size(), 1u);
       EXPECT_EQ(t.net_.installed[0][0], 0x90);  // the 40-byte answer's keys, not the 0xEE filler
       // A single request shows that the two bad answers neither ended the phase nor caused a
       // resend before the good one came.
       EXPECT_EQ(t.b0_requests_.size(), 1u);
     }},
    {"HostMakesTheKeys", Nothing,
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(t.net_.creates, 1);
       ASSERT_FALSE(t.b0_requests_.empty());
       const Bytes match = t.MatchResult(0);
       for (const Bytes& b0 : t.b0_requests_) {
         // Byte 1 is the key flag. Bytes 20 to 35 hold the ticket, taken from bytes 160 to 175 of
         // the match result, then come the session key at 36 and the MAC key at 52.
         EXPECT_EQ(b0[1], 1);
         EXPECT_EQ(Bytes(b0.begin() + 36, b0.begin() + 52), Bytes(t.net_.made_session, t.net_.made_session + 16));
         EXPECT_EQ(Bytes(b0.begin() + 52, b0.end()), Bytes(t.net_.made_mac, t.net_.made_mac + 8));
         EXPECT_EQ(Bytes(b0.begin() + 20, b0.begin() + 36), Bytes(match.begin() + 160, match.begin() + 176));
         // The own address as the 0xA0 answer completed it.
         EXPECT_EQ(ReadLe32(b0, 8), ReadLe32(Le32(kOwnPublicIp), 0));
       }
       ASSERT_EQ(t.net_.installed.size(), 1u);
       // The installed block is 24 bytes long, the 8-byte part before the 16-byte part. These are
       // the values of the B0 answer, which the guest row also finds installed.
       Bytes want;
       for (int i = 0; i < 8; ++i) want.push_back(uint8_t(0x90 + i));
       for (int i = 0; i < 16; ++i) want.push_back(uint8_t(0x70 + i));
       EXPECT_EQ(t.net_.installed[0], want);
     }},
    {"GuestSendsZeroKeys", [](MatchSessionTest& t) { t.world_.host_side = false; },
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(t.net_.creates, 0);
       ASSERT_FALSE(t.b0_requests_.empty());
       EXPECT_EQ(t.b0_requests_[0][1], 0);
       // Zero flag and zero keys: the guest does not make keys of its own, it takes those of the
       // answer.
       EXPECT_EQ(Bytes(t.b0_requests_[0].begin() + 36, t.b0_requests_[0].end()), Bytes(24, 0));
       ASSERT_EQ(t.net_.installed.size(), 1u);
       EXPECT_EQ(t.net_.installed[0][0], 0x90);
       // The guest connected to the peer and stored the token as the seed.
       EXPECT_EQ(t.net_.listens, 0);
       // Only the guest's side connects, the host listens. Both ends send the token once the
       // connection stands.
       ASSERT_EQ(t.net_.connects.size(), 1u);
       EXPECT_EQ(t.net_.connects[0].public_ip, kPeerPublicIp);
       EXPECT_EQ(t.net_.connects[0].public_port, kPeerPublicPort);
       EXPECT_EQ(t.net_.connect_ports[0], kVport);
       EXPECT_EQ(GetMatchSeed(), kMatchToken);
       EXPECT_EQ(t.net_.sends, (std::vector<Bytes>{Le32(kMatchToken)}));
     }},
    {"CreateKeysFails", [](MatchSessionTest& t) { t.net_.create_ok = false; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.error(), 1);
       EXPECT_TRUE(t.Logged("net key error\n"));
       // Keys are made before the first B0 request is sent, so a failure there must leave none on
       // the wire.
       EXPECT_TRUE(t.SentTo(0xB0).empty());
     }},
    {"SetKeysFails", [](MatchSessionTest& t) { t.net_.set_ok = false; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.error(), 1);
       EXPECT_TRUE(t.Logged("net regist error\n"));
       // No probe may leave before the keys are installed. The failed attempt is still reported.
       EXPECT_TRUE(t.SentTo(0xC0).empty());
       EXPECT_EQ(t.Count("UploadConnectInfo"), 1);
     }},
    {"PeerProbeFromAnotherPort",
     [](MatchSessionTest& t) {
       t.world_.peer_probes = true;
       t.world_.host_side = false;
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       ASSERT_EQ(t.echoes_.size(), 1u);
       EXPECT_EQ(t.echoes_[0].address.public_ip, kPeerPublicIp);
       // The echo goes back to the port the probe came from, 50999, and not to the announced one.
       // The report keeps both values.
       EXPECT_EQ(t.echoes_[0].address.public_port, NetOrder(50999));
       EXPECT_EQ(s.report().peer_public_port, NetOrder(50999));
       EXPECT_EQ(s.report().peer_announced_port, kPeerPublicPort);
       // The guest connects to where the probe came from.
       ASSERT_EQ(t.net_.connects.size(), 1u);
       EXPECT_EQ(t.net_.connects[0].public_port, NetOrder(50999));
     }},
    {"AnnouncedPortOffByOne",
     [](MatchSessionTest& t) {
       // The match server announces the peer's port + 1; only the peer's
       // own probe shows where it really is.
       t.world_.announce_offset = 1;
       // With the peer reachable at its real port alone, the first probes, sent to the announced
       // port, stay unanswered. The match can succeed only by learning the port from the peer's
       // own probe.
       t.world_.peer_only_at_its_port = true;
       t.world_.peer_probes = true;
       t.world_.peer_probe_port = kPeerPublicPort;
       t.world_.host_side = false;
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       ASSERT_FALSE(t.probes_.empty());
       // 50002 is the peer's port 50001 plus the offset of 1. Probes go there until the peer's
       // probe corrects the target.
       EXPECT_EQ(t.probes_.front().address.public_port, NetOrder(50002));
       EXPECT_EQ(t.probes_.back().address.public_port, kPeerPublicPort) << "later probes go where the peer is";
       ASSERT_EQ(t.echoes_.size(), 1u);
       EXPECT_EQ(t.echoes_[0].address.public_port, kPeerPublicPort);
       EXPECT_EQ(s.report().peer_public_port, kPeerPublicPort);
       EXPECT_EQ(s.report().peer_announced_port, NetOrder(50002));
       ASSERT_EQ(t.net_.connects.size(), 1u);
       EXPECT_EQ(t.net_.connects[0].public_port, kPeerPublicPort);
     }},
    {"FirstRequestWaitsForTheHandle", [](MatchSessionTest& t) { t.socket_.not_ready_polls = 3; },
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       // The sequence waits for the handle before it sends, so the three polls that report it as
       // not ready must not cost a refused send.
       EXPECT_EQ(t.socket_.refused_sends, 0);
       EXPECT_FALSE(t.Logged("net send error\n"));
       // Answered at once: no resend was needed.
       EXPECT_EQ(t.SentTo(0xA0).size(), 1u);
     }},
    {"HandleNeverReady", [](MatchSessionTest& t) { t.socket_.never_ready = true; },
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 0);
       EXPECT_TRUE(t.Logged("net open error\n"));
       EXPECT_EQ(t.socket_.refused_sends, 0);
       EXPECT_EQ(t.Count("makeUserMatch"), 0);
       // A handle that was opened is closed even though it never became ready.
       EXPECT_EQ(t.socket_.closes, 1);
     }},
    {"ProbeFromAStrangerIgnored",
     [](MatchSessionTest& t) {
       t.world_.peer_probes = true;
       // The address differs from the peer's, so the probe must be neither echoed nor used to move
       // the target. The address has to match, while a different port alone is accepted, as in
       // PeerProbeFromAnotherPort.
       t.world_.peer_probe_ip = MatchIpv4(192, 0, 2, 66);
       t.world_.host_side = false;
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       EXPECT_TRUE(t.echoes_.empty());
       EXPECT_EQ(s.report().peer_public_port, kPeerPublicPort);
       ASSERT_EQ(t.net_.connects.size(), 1u);
       EXPECT_EQ(t.net_.connects[0].public_port, kPeerPublicPort);
     }},
    {"OwnProbeEchoedThenListen", Nothing,
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(s.report().phase, 5);
       EXPECT_TRUE(t.Logged("SetPunchingPhase 4\n"));
       EXPECT_EQ(t.net_.listens, 1);
       EXPECT_TRUE(t.net_.connects.empty());
       ASSERT_FALSE(t.probes_.empty());
       EXPECT_EQ(t.probes_[0].address.public_ip, kPeerPublicIp);
       EXPECT_EQ(t.probes_[0].port, kVport);
     }},
    {"NoEchoEndsAtThePhaseTimeOut", [](MatchSessionTest& t) { t.world_.peer_echoes = false; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.timed_out(), 1);
       // Without an echo the sequence stays in phase 3, so the host never starts to listen.
       EXPECT_EQ(s.report().phase, 3);
       EXPECT_EQ(t.net_.listens, 0);
       EXPECT_GE(t.probes_.size(), 7u);
     }},
    {"FailedAttemptsCloseTheirConnection",
     [](MatchSessionTest& t) {
       MatchSessionTest::SetTuning(397, 2);
       // Called by the network double when the host listens. The lambda keeps a reference to the
       // fixture, which lives until the case is over.
       t.net_.on_listen = [&t] {
         // A peer connects but never proves itself with the token.
         t.net_.events |= kMatchEventAccepted;
       };
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.error(), 0);  // each attempt timed out; no send on a stale connection
       EXPECT_EQ(t.net_.listens, 2);
       EXPECT_EQ(t.net_.closes, 2);
       EXPECT_EQ(t.net_.sends.size(), 2u);  // one token per attempt
       // The accepted flag must be gone after the attempt. Left set, it would make the next
       // attempt take the old connection for a new one and send its token there.
       EXPECT_EQ(t.net_.events, 0);
       EXPECT_EQ(t.Count("cancelUserMatch"), 2);
     }},
    {"HostFindsThePeerGoneAsItsConnectionComes",
     [](MatchSessionTest& t) {
       // The peer's phase 5 ends just as its connection reaches the host:
       // the accepted connection is already lost when the token goes out.
       // The peer pairs again at once; the host must meet it there.
       MatchSessionTest::SetTuning(397, 2);
       t.net_.on_listen = [&t] {
         // The call that is being made is already counted, so 1 means the first attempt.
         const bool first = t.net_.listens == 1;
         t.net_.events |= kMatchEventAccepted;
         t.net_.connection_up = !first;
         // The send fails while connection_up is false, which the sequence treats as a lost peer
         // and not as an error. On the second attempt 4 is the size of the token in bytes.
         t.net_.send_result = first ? -1 : 4;
         if (!first) t.net_.incoming.push_back(Le32(kMatchToken));
       };
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(s.error(), 0);
       EXPECT_TRUE(t.Logged("GET_ONLINE_MANAGER()->NetSend error\n"));
       EXPECT_EQ(t.net_.listens, 2);
       EXPECT_EQ(t.net_.closes, 1);  // the lost connection of the first attempt
       // Only the failed attempt is cancelled, but both are reported, which is why
       // UploadConnectInfo counts 2.
       EXPECT_EQ(t.Count("cancelUserMatch"), 1);
       EXPECT_EQ(t.Count("makeUserMatch"), 2);
       EXPECT_EQ(t.Count("UploadConnectInfo"), 2);
     }},
    {"GuestFindsTheHostGoneAfterItsToken",
     [](MatchSessionTest& t) {
       MatchSessionTest::SetTuning(397, 2);
       t.world_.host_side = false;
       t.net_.on_connect = [&t] {
         // As with the listener, the current connect is already in the list when the hook runs.
         const bool first = t.net_.connects.size() == 1;
         t.net_.connection_up = !first;
         t.net_.send_result = first ? -1 : 4;
         // The host's token arrives in both attempts. In the first one the guest has it, yet its
         // own send finds the connection gone, so receiving the token alone does not complete the
         // match.
         t.net_.incoming.push_back(Le32(kMatchToken));
       };
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(s.error(), 0);
       EXPECT_EQ(t.net_.connects.size(), 2u);
       EXPECT_EQ(t.Count("cancelUserMatch"), 1);
       EXPECT_EQ(t.Count("makeUserMatch"), 2);
     }},
    {"TokenSendRefusedOnALiveConnectionEndsTheMatching",
     [](MatchSessionTest& t) {
       MatchSessionTest::SetTuning(397, 2);
       // The send fails while the connection is still up, so there is no lost peer to explain it.
       // That counts as an error and ends the matching although 397 allows a second attempt.
       t.net_.send_result = -1;
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.error(), 1);
       EXPECT_TRUE(t.Logged("GET_ONLINE_MANAGER()->NetSend error\n"));
       EXPECT_EQ(t.Count("makeUserMatch"), 1) << "no second attempt after the library's failure";
       EXPECT_EQ(t.Count("cancelUserMatch"), 1);
     }},
    {"GuestConnectFailsThenConnectsAgain",
     [](MatchSessionTest& t) {
       t.world_.host_side = false;
       t.connect_fails_left_ = 1;
     },
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(t.net_.connects.size(), 2u);
       // The failure flag has to be cleared before the next connect, or it would be read as that
       // connect's result.
       EXPECT_EQ(t.net_.events & kMatchEventConnectFailed, 0);
     }},
    {"FirstMakeMatchNamesTheOpponent", Nothing,
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       // With the opponent known at once there is nothing to wait for, so the retry timer must not
       // appear in the log at all.
       for (const auto& [id, ms] : t.host_.timer_log()) EXPECT_NE(id, kMatchRetryTimer);
       EXPECT_EQ(t.Count("makeUserMatchConfirm"), 0);
     }},
    {"OpponentAfterTwoConfirmations",
     [](MatchSessionTest& t) {
       t.world_.make_opponent = 0;
       t.world_.confirms_until_opponent = 2;
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       // Two confirmations come back without an opponent and the third names it. Each follows one
       // run of the retry timer, hence the three intervals below.
       EXPECT_EQ(t.Count("makeUserMatchConfirm"), 3);
       EXPECT_EQ(s.attempt(), 2);
       // First interval 389, then half of it.
       std::vector<uint32_t> retry;
       for (const auto& [id, ms] : t.host_.timer_log()) {
         if (id == kMatchRetryTimer) retry.push_back(ms);
       }
       EXPECT_EQ(retry, (std::vector<uint32_t>{2000, 1000, 1000}));
     }},
    {"WaitOver388TimesOut",
     [](MatchSessionTest& t) {
       t.world_.make_opponent = 0;
       // Tuning 388 limits the whole wait for an opponent, not one confirmation.
       MatchSessionTest::SetTuning(388, 5000);
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.timed_out(), 1);
       EXPECT_EQ(s.error(), 0);
       // Confirmations at 2000, 3000, 4000 and 5000 ms; the one after 5000 ends it.
       EXPECT_EQ(t.Count("makeUserMatchConfirm"), 4);
       // The exchange of addresses with an opponent has not begun, so no B0 request may have been
       // sent.
       EXPECT_TRUE(t.b0_requests_.empty());
     }},
    {"CheckTimerFindsTheMatchGone",
     [](MatchSessionTest& t) {
       t.world_.peer_echoes = false;
       t.world_.exists = 0;
       // 393 is the time-out of phase 3. At 60000 ms it lies far beyond the check timer's 5000 ms,
       // so the check is what ends this attempt.
       MatchSessionTest::SetTuning(393, 60000);
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.match_gone(), 1);
       EXPECT_EQ(s.timed_out(), 0);
       EXPECT_EQ(t.Count("getIsExistUserMatch"), 1);
       EXPECT_EQ(t.Count("cancelUserMatch"), 1);
     }},
    {"CheckTimerRestartsWhileTheMatchExists",
     [](MatchSessionTest& t) {
       t.world_.peer_echoes = false;
       // The 5000 ms check fits twice into 12000 ms, near 5000 and 10000. A third would come near
       // 15000, after the phase has timed out.
       MatchSessionTest::SetTuning(393, 12000);
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.match_gone(), 0);
       EXPECT_EQ(s.timed_out(), 1);
       EXPECT_EQ(t.Count("getIsExistUserMatch"), 2);
     }},
    {"TwoAttemptsEachCancelled",
     [](MatchSessionTest& t) {
       t.world_.a0_silent = true;
       // Tuning 397 is the number of attempts. Each one opens and closes its own handle, and is
       // cancelled and reported separately.
       MatchSessionTest::SetTuning(397, 2);
     },
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(t.Count("cancelUserMatch"), 2);
       EXPECT_EQ(t.Count("UploadConnectInfo"), 2);
       EXPECT_EQ(t.socket_.opens, 2);
       EXPECT_EQ(t.socket_.closes, 2);
     }},
    {"SameNatUsesThePrivateEndpoint", [](MatchSessionTest& t) { t.peer_public_ip_ = kOwnPublicIp; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       ASSERT_FALSE(t.probes_.empty());
       // The private address and port are put into the public fields of the target, because those
       // are the ones the probes are sent to.
       EXPECT_EQ(t.probes_[0].address.public_ip, kPeerPrivateIp);
       EXPECT_EQ(t.probes_[0].address.public_port, kPeerPrivatePort);
       // The report keeps the announced values.
       EXPECT_EQ(s.report().peer_public_ip, kOwnPublicIp);
       EXPECT_EQ(s.report().peer_announced_port, kPeerPublicPort);
     }},
};

// The row name becomes part of the test name, so it must be unique and made of letters and digits,
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, MatchSessionRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Each phase restarts the phase timer with its own time-out, 390 + phase.
TEST_F(MatchSessionTest, PhaseTimeOutsComeFrom390On) {
  // Each phase gets a different value, so the timer log shows which phase started its timer and in
  // what order: 3002 can only come from phase 2.
  for (int phase = 0; phase < 6; ++phase) SetTuning(390 + phase, 3000 + phase);
  MatchSession session(host_, socket_, net_, random_);
  ASSERT_EQ(session.RunMatchSequence(), 1);
  std::vector<uint32_t> phases;
  for (const auto& [id, ms] : host_.timer_log()) {
    if (id == kMatchPhaseTimer) phases.push_back(ms);
  }
  EXPECT_EQ(phases, (std::vector<uint32_t>{3000, 3001, 3002, 3003, 3004, 3005}));
  const std::vector<uint32_t> checks = [&] {
    std::vector<uint32_t> v;
    for (const auto& [id, ms] : host_.timer_log()) {
      if (id == kMatchCheckTimer) v.push_back(ms);
    }
    return v;
  }();
  // The single entry shows that the check timer is started once and not again with each new phase.
  EXPECT_EQ(checks, (std::vector<uint32_t>{5000}));
  // Phases beyond 5 change nothing.
  const MatchConnectReport before = session.report();
  const size_t timers = host_.timer_log().size();
  // The call is still logged, but an out-of-range phase must neither reach the report nor restart
  // the phase timer.
  session.SetPunchingPhase(6);
  EXPECT_EQ(session.report().phase, before.phase);
  EXPECT_EQ(host_.timer_log().size(), timers);
  EXPECT_TRUE(Logged("SetPunchingPhase 6\n"));
}

// The test-only switch zeroes the peer's port instead, as a router without
// port mapping would need; the probes then go to our own public address.
TEST_F(MatchSessionTest, SameNatPortZeroSwitch) {
  // Set before the session is built, and put back when the test ends so that later tests see the
  // usual behaviour.
  orvex::test::ScopedEnv zero(kSameNatPortZeroEnv, "1");
  peer_public_ip_ = kOwnPublicIp;
  world_.peer_echoes = false;
  MatchSession session(host_, socket_, net_, random_);
  EXPECT_EQ(session.RunMatchSequence(), 0);
  ASSERT_FALSE(probes_.empty());
  // The peer shares our public address in this test, so keeping the address and clearing the port
  // sends the probe to ourselves at port 0.
  EXPECT_EQ(probes_[0].address.public_ip, kOwnPublicIp);
  EXPECT_EQ(probes_[0].address.public_port, 0);
}

TEST_F(MatchSessionTest, NoAttemptsMeansFailureWith6117) {
  SetTuning(397, 0);
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  EXPECT_EQ(RunOnlineMatching(host_, MatchParts{&socket_, &net_, &random_}, writer, &own_side, &result), 0);
  // With zero attempts not even the handle is opened and no service method is called. The player
  // sees only the opening message and the failure.
  EXPECT_EQ(socket_.opens, 0);
  EXPECT_TRUE(methods_.empty());
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"show 6124", "sound 17", "wait 6117 1 0"}));
  EXPECT_TRUE(writer.calls.empty());
}

TEST_F(MatchSessionTest, GivingUpShows6278AndUploadsNothing) {
  world_.peer_echoes = false;
  // The peer never echoes, so the sequence is still busy when the player gives up at 1500 ms.
  host_.SetGiveUpAfterMs(1500);
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  EXPECT_EQ(RunOnlineMatching(host_, MatchParts{&socket_, &net_, &random_}, writer, &own_side, &result), 0);
  EXPECT_EQ(host_.calls().back(), "wait 6278 1 0");
  // Giving up is not reported, unlike a time-out or an error, but the match is still cancelled and
  // the handle closed.
  EXPECT_EQ(Count("UploadConnectInfo"), 0);
  EXPECT_EQ(Count("cancelUserMatch"), 1);
  EXPECT_EQ(socket_.closes, 1);
}

TEST_F(MatchSessionTest, GivingUpDuringThePairingWaitEndsIt) {
  world_.make_opponent = 0;
  // The first confirmation comes at 2000 ms and the next would come at 3000, so giving up at 2500
  // leaves exactly one.
  host_.SetGiveUpAfterMs(2500);
  MatchSession session(host_, socket_, net_, random_);
  EXPECT_EQ(session.RunMatchSequence(), 0);
  EXPECT_EQ(Count("makeUserMatchConfirm"), 1);
  EXPECT_EQ(Count("UploadConnectInfo"), 0);
}

TEST_F(MatchSessionTest, UnknownMapFailsWith6117) {
  // The match result then names a map that cannot be resolved. The failure must come before the
  // setup writer is called, so no half-filled setup is left behind.
  world_.map_offset = 3;
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  EXPECT_EQ(RunOnlineMatching(host_, MatchParts{&socket_, &net_, &random_}, writer, &own_side, &result), 0);
  EXPECT_EQ(host_.calls().back(), "wait 6117 1 0");
  EXPECT_TRUE(writer.calls.empty());
}

TEST_F(MatchSessionTest, WithoutPartsNothingRuns) {
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  // The overload without a parts argument uses the defaults set here. With all of them empty it
  // has to log the reason and fail without touching a part.
  SetDefaultMatchParts({});
  EXPECT_EQ(RunOnlineMatching(host_, writer, &own_side, &result), 0);
  EXPECT_TRUE(
      Logged("online matching: a match part (socket, connection or random source) is missing; the match fails\n"));
  EXPECT_EQ(host_.calls().back(), "wait 6117 1 0");
}

// The match server's UDP port comes from "MatchServerPort" (a local service
// beside another program holding the shared port); without a usable value
// it is the shared port. The virtual port inside the datagrams stays 3594.
TEST_F(MatchSessionTest, MatchServerPortComesFromTheSettings) {
  struct Row {
    const char* what;
    int64_t stored;  // -1: no value
    uint16_t port;
  };
  // The row without a value has to run first, because a later row's stored port is not removed
  // again. 70000 does not fit into 16 bits and must fall back to 3594 instead of being cut to
  // 4464.
  for (const Row& row : {Row{"no value", -1, 3594}, Row{"another port", 40001, 40001}, Row{"zero", 0, 3594},
                         Row{"above 65535", 70000, 3594}}) {
    SCOPED_TRACE(row.what);
    ProfileStore store("OrvexVS", "Hollowick");
    if (row.stored >= 0) {
      store.WriteInt("Configs", "MatchServerPort", static_cast<int>(row.stored));
      // Reads the value back, so that a failure further down points at the session and not at a
      // write that did not arrive.
      ASSERT_EQ(store.ReadInt("Configs", "MatchServerPort", -1), row.stored);
    }
    // The socket double keeps its datagrams across the loop, and those of the previous row went to
    // another port.
    socket_.sent.clear();
    MatchSession session(host_, socket_, net_, random_);
    ASSERT_EQ(session.RunMatchSequence(), 1);
    const std::vector<Datagram> a0 = SentTo(0xA0);
    ASSERT_FALSE(a0.empty());
    for (const Datagram& d : a0) {
      EXPECT_EQ(d.address.public_ip, kServerIp);
      // The configured number changes the UDP port of the server's address. The port passed beside
      // the address is the virtual one and stays as it was.
      EXPECT_EQ(d.address.public_port, NetOrder(row.port));
      EXPECT_EQ(d.port, kVport);
    }
  }
}

}  // namespace
}  // namespace online
