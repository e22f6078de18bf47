// The matching sequence on a fake clock: the match server, the peer and the
// online manager are scripted, the service answers through the transport
// fake. One table of cases, each checking what the sequence sent, installed
// and showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "online/client/online_client.h"
#include "online/match/match_session.h"
#include "online/rpc/value.h"
#include "online/rpc/xml_codec.h"
#include "online/settings/profile_store.h"
#include "platform/message_pump.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/headless_match_host.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/match_test_world.h"
#include "tests/online/support/scripted_online_ui.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::Datagram;
using orvex::test::FakeClock;
using orvex::test::FakeTransport;
using orvex::test::FakeTransportScope;
using orvex::test::HeadlessMatchHost;
using orvex::test::MatchIpv4;
using orvex::test::NetDouble;
using orvex::test::NetOrder;
using orvex::test::RecordingSetupWriter;
using orvex::test::ScriptedRandom;
using orvex::test::ScriptedSocket;
using orvex::test::TempTree;

using Bytes = std::vector<uint8_t>;

const uint32_t kServerIp = MatchIpv4(192, 0, 2, 10);
const uint32_t kOwnPrivateIp = MatchIpv4(10, 0, 0, 2);
const uint32_t kOwnPublicIp = MatchIpv4(198, 51, 100, 7);
const uint32_t kPeerPublicIp = MatchIpv4(203, 0, 113, 9);
const uint32_t kPeerPrivateIp = MatchIpv4(10, 1, 0, 5);
const uint16_t kVport = NetOrder(3594);
const uint16_t kOwnPublicPort = NetOrder(40001);
const uint16_t kPeerPublicPort = NetOrder(50001);
const uint16_t kPeerPrivatePort = NetOrder(3594);
constexpr int32_t kOwnId = 1001;
constexpr int32_t kOpponentId = 1002;
constexpr uint32_t kPeerNonce = 0x0BADBEEF;

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
uint32_t ReadLe32(const Bytes& b, size_t at) { return byte_order::LoadLe32(b.data() + at); }
void Put(Bytes* b, size_t at, const void* p, size_t n) { std::memcpy(b->data() + at, p, n); }

// Dispatches the client's posted messages; no sleep, the fake clock moves
// with the host's frames.
int QuickPump() {
  platform::PlatformMessage m{};
  while (platform::PeekMessage(&m)) {
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
  }
  TickRpcDocument();
  return 0;
}

// A scripted UI whose loading pump answers the running service exchange.
class AnsweringUi : public orvex::test::ScriptedOnlineUi {
 public:
  std::function<void()> answer;
  void PumpLoadingIndicator() override {
    if (answer) answer();
    ScriptedOnlineUi::PumpLoadingIndicator();
  }
};

// What the match server, the peer and the service do.
struct World {
  // Match server.
  bool a0_silent = false;
  int a0_wrong_nonce_first = 0;
  std::vector<size_t> b0_bad_lengths;  // sent once each before the first right answer
  bool b0_silent = false;
  uint16_t announce_offset = 0;  // added to the peer's public port in the 0xB0 answer
  // Peer.
  bool peer_echoes = true;
  bool peer_probes = false;
  uint16_t peer_probe_port = NetOrder(50999);
  uint32_t peer_probe_ip = 0;          // 0: the peer's public address
  bool peer_only_at_its_port = false;  // probes to another port than its public one are lost
  bool host_side = true;
  // Service.
  int32_t make_opponent = kOpponentId;  // makeUserMatch's opponent
  int confirms_until_opponent = -1;     // -1: the confirmations never name one
  int32_t exists = 1;
  uint8_t map_offset = 1;
};

class MatchSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    harness_ = std::make_unique<orvex::test::LoginHarness>();
    SetFramePumpHook(&QuickPump);
    SetOnlineUi(&ui_);
    ASSERT_EQ(GetOrvexNet().m_document.Register(), 1);
    ASSERT_TRUE(Fake().Answer(FakeTransport::Registered()));
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {
      if (m.message == WM_RPC_COMPLETED) FreeCompletionRecord(m.wParam, m.lParam);
    }
    ASSERT_NE(GetOrvexNet().m_user, nullptr);
    std::memset(GetOrvexNet().m_user, 0, sizeof(OnlineUserRecord));
    std::memset(g_game_data.m_net_user.data(), 0, CNetUser::kRecordBytes);
    std::memcpy(g_game_data.m_net_user.data() + 160, &kOwnId, 4);
    std::memcpy(g_game_data.m_net_user.data(), "test1", 5);
    ProfileStore("OrvexVS", "Hollowick").WriteString("Configs", "MatchServerHost", "192.0.2.10");
    for (int id : {388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 461}) saved_.push_back(GetAdjustParamValue(id));
    SetTuning(388, 30000);
    SetTuning(389, 2000);
    for (int id = 390; id <= 395; ++id) SetTuning(id, 3000);
    SetTuning(396, 300);
    SetTuning(397, 1);
    SetTuning(461, 3000);
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
    ui_.answer = [this] { AnswerService(); };
    socket_.local = HvolNetAddress{kOwnPrivateIp, kOwnPrivateIp, NetOrder(3594), NetOrder(3594)};
    socket_.local_port = kVport;
    socket_.on_send = [this](const Datagram& d) { OnSend(d); };
    random_.values = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
    net_.on_listen = [this] {
      // The peer connects and sends its token at once.
      net_.events |= kMatchEventAccepted;
      net_.incoming.push_back(Le32(kMatchToken));
    };
    net_.on_connect = [this] {
      if (connect_fails_left_ > 0) {
        --connect_fails_left_;
        net_.events |= kMatchEventConnectFailed;
        return;
      }
      net_.incoming.push_back(Le32(kMatchToken));
    };
  }
  void TearDown() override {
    SetErrLogTapForTesting({});
    static const int ids[] = {388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 461};
    for (size_t i = 0; i < saved_.size(); ++i) SetTuning(ids[i], saved_[i]);
    ui_.answer = nullptr;
    harness_.reset();
  }

  static void SetTuning(int id, int32_t value) { std::memcpy(g_adjust_param.Record(id) + 4, &value, 4); }
  FakeTransport& Fake() { return FakeTransportScope::Of(GetOrvexNet().m_document); }

  Bytes MatchResult(int32_t opponent) const {
    Bytes m(488);
    for (int i = 0; i < 16; ++i) m[160 + i] = uint8_t(0xC0 + i);
    m[369] = world_.host_side ? 1 : 0;
    m[370] = world_.map_offset;
    Put(&m, 388, &opponent, 4);
    return m;
  }

  void AnswerService() {
    if (!Fake().pending()) return;
    const std::string body = Fake().requests().back().body;
    const size_t at = body.find("<methodName>orvex.");
    if (at == std::string::npos) return;
    const size_t from = at + 18;
    const std::string method = body.substr(from, body.find('<', from) - from);
    methods_.push_back(method);
    Bytes dt;
    if (method == "makeUserMatch") {
      dt = MatchResult(world_.make_opponent);
    } else if (method == "makeUserMatchConfirm") {
      const bool named = world_.confirms_until_opponent >= 0 && confirms_++ >= world_.confirms_until_opponent;
      dt = MatchResult(named ? kOpponentId : 0);
    } else if (method == "getIsExistUserMatch") {
      dt = Le32(uint32_t(world_.exists));
    } else if (method == "UploadConnectInfo") {
      uploads_.push_back(body);
    }
    rpc::Value st = rpc::Value::Struct();
    st.AddInt("rt", 0);
    st.AddInt("sz", 0);
    st.AddInt("po", 0);
    st.AddInt("cd", 0);
    st.AddBase64("dt", dt.data(), dt.size());
    st.AddBase64("ls", nullptr, 0);
    ASSERT_TRUE(Fake().Answer(FakeTransport::Ok(rpc::WriteMethodResponse(st))));
  }

  Datagram From(uint32_t ip, uint16_t port, Bytes bytes) const {
    Datagram d;
    d.bytes = std::move(bytes);
    d.address = HvolNetAddress{ip, 0, port, 0};
    d.port = kVport;
    return d;
  }

  void OnSend(const Datagram& d) {
    if (d.bytes.empty()) return;
    if (d.address.public_ip == kServerIp) {
      if (d.bytes[0] == 0xA0 && d.bytes.size() == 16) {
        if (world_.a0_silent) return;
        const uint32_t nonce = ReadLe32(d.bytes, 8);
        Bytes answer(16);
        Put(&answer, 4, &kOwnPublicIp, 4);
        Put(&answer, 8, &kOwnPublicPort, 2);
        if (world_.a0_wrong_nonce_first > 0) {
          --world_.a0_wrong_nonce_first;
          Bytes wrong = answer;
          Put(&wrong, 0, Le32(nonce ^ 0x40000000).data(), 4);
          socket_.inbox.push_back(From(kServerIp, kVport, wrong));
          return;
        }
        Put(&answer, 0, Le32(nonce).data(), 4);
        socket_.inbox.push_back(From(kServerIp, kVport, answer));
      } else if (d.bytes[0] == 0xB0 && d.bytes.size() == 60) {
        b0_requests_.push_back(d.bytes);
        if (world_.b0_silent) return;
        const uint32_t nonce = ReadLe32(d.bytes, 4);
        for (size_t n : world_.b0_bad_lengths) {
          Bytes bad(n, 0xEE);
          Put(&bad, 0, Le32(nonce).data(), 4);
          socket_.inbox.push_back(From(kServerIp, kVport, bad));
        }
        world_.b0_bad_lengths.clear();
        Bytes answer(40);
        Put(&answer, 0, Le32(nonce).data(), 4);
        const HvolNetAddress peer = PeerAnnounced();
        Put(&answer, 4, &peer.public_ip, 4);
        Put(&answer, 8, &peer.private_ip, 4);
        Put(&answer, 12, &peer.public_port, 2);
        Put(&answer, 14, &peer.private_port, 2);
        for (int i = 0; i < 16; ++i) answer[16 + i] = uint8_t(0x70 + i);  // session key
        for (int i = 0; i < 8; ++i) answer[32 + i] = uint8_t(0x90 + i);   // mac key
        socket_.inbox.push_back(From(kServerIp, kVport, answer));
      }
      return;
    }
    if (d.bytes[0] == 0xC0 && d.bytes.size() == 8) {
      if (ReadLe32(d.bytes, 4) == kPeerNonce) {
        echoes_.push_back(d);
        return;
      }
      probes_.push_back(d);
      if (world_.peer_probes && !peer_probed_) {
        peer_probed_ = true;
        Bytes probe = {0xC0, 0, 0, 0};
        const Bytes n = Le32(kPeerNonce);
        probe.insert(probe.end(), n.begin(), n.end());
        socket_.inbox.push_back(
            From(world_.peer_probe_ip != 0 ? world_.peer_probe_ip : peer_public_ip_, world_.peer_probe_port, probe));
      }
      if (world_.peer_only_at_its_port && d.address.public_port != kPeerPublicPort) return;
      if (world_.peer_echoes) socket_.inbox.push_back(From(d.address.public_ip, d.address.public_port, d.bytes));
    }
  }

  HvolNetAddress PeerAnnounced() const {
    const uint16_t announced = NetOrder(static_cast<uint16_t>(NetOrder(kPeerPublicPort) + world_.announce_offset));
    return HvolNetAddress{peer_public_ip_, kPeerPrivateIp, announced, kPeerPrivatePort};
  }

  bool Logged(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
  int Count(const std::string& method) const {
    return static_cast<int>(std::count(methods_.begin(), methods_.end(), method));
  }
  std::vector<Datagram> SentTo(uint8_t type) const {
    std::vector<Datagram> out;
    for (const Datagram& d : socket_.sent) {
      if (!d.bytes.empty() && d.bytes[0] == type) out.push_back(d);
    }
    return out;
  }

  TempTree tree_;
  FakeClock clock_{5000};
  FakeTransportScope transports_;
  std::unique_ptr<orvex::test::LoginHarness> harness_;
  AnsweringUi ui_;
  std::vector<int32_t> saved_;
  std::vector<std::string> log_;
  std::vector<std::string> methods_;
  std::vector<std::string> uploads_;
  std::vector<Bytes> b0_requests_;
  std::vector<Datagram> probes_;
  std::vector<Datagram> echoes_;
  World world_;
  uint32_t peer_public_ip_ = kPeerPublicIp;
  bool peer_probed_ = false;
  int confirms_ = 0;
  int connect_fails_left_ = 0;
  ScriptedSocket socket_;
  NetDouble net_;
  ScriptedRandom random_;
  HeadlessMatchHost host_;
};

// The whole matching through RunOnlineMatching: connected, 6126, the setup
// filled, one report uploaded with what the attempt learned.
TEST_F(MatchSessionTest, HostMatchesAndFillsTheSetup) {
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  const MatchParts parts{&socket_, &net_, &random_};
  ASSERT_EQ(RunOnlineMatching(host_, parts, writer, &own_side, &result), 1);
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
  EXPECT_TRUE(net_.expected_before_listen);
  EXPECT_EQ(net_.expected.public_ip, kPeerPublicIp);
  EXPECT_EQ(net_.expected.private_ip, kPeerPrivateIp);
  EXPECT_FALSE(net_.has_expected);
  EXPECT_EQ(net_.sends, (std::vector<Bytes>{Le32(kMatchToken)}));
  EXPECT_EQ(net_.closes, 0);  // the battle keeps the connection
  // Every timer stopped.
  for (uint32_t id : {kMatchRetryTimer, kMatchPhaseTimer, kMatchCheckTimer}) EXPECT_FALSE(host_.TimerRunning(id)) << id;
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
  MatchSession session(host_, socket_, net_, random_);
  ASSERT_EQ(session.RunMatchSequence(), 1);
  const MatchConnectReport& r = session.report();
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
  EXPECT_EQ(raw16(362), kPeerPublicPort);
  for (size_t at : {312u, 340u, 364u}) {
    for (size_t i = at; i < at + (at == 364 ? 20u : 12u); ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

// A case: the world and the side, then what must hold after one
// RunMatchSequence.
struct Row {
  const char* name;
  std::function<void(MatchSessionTest&)> arrange;
  std::function<void(MatchSessionTest&, int matched, const MatchSession&)> check;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class MatchSessionRows : public MatchSessionTest, public ::testing::WithParamInterface<Row> {};

TEST_P(MatchSessionRows, Case) {
  GetParam().arrange(*this);
  MatchSession session(host_, socket_, net_, random_);
  const int matched = session.RunMatchSequence();
  GetParam().check(*this, matched, session);
}

void Nothing(MatchSessionTest&) {}

const Row kRows[] = {
    {"NoA0Answer", [](MatchSessionTest& t) { t.world_.a0_silent = true; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.timed_out(), 1);
       EXPECT_EQ(s.error(), 0);
       EXPECT_EQ(s.report().phase, 1);
       // Resent whenever more than 396 ms passed, until phase 1's 3000 ms.
       const auto a0 = t.SentTo(0xA0);
       ASSERT_GE(a0.size(), 9u);
       ASSERT_LE(a0.size(), 10u);
       for (size_t i = 1; i < a0.size(); ++i) {
         EXPECT_GT(a0[i].at_ms - a0[i - 1].at_ms, 300u);
         EXPECT_LE(a0[i].at_ms - a0[i - 1].at_ms, 303u);
       }
       EXPECT_EQ(t.Count("makeUserMatch"), 0);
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
       EXPECT_EQ(t.b0_requests_.size(), 1u);
     }},
    {"HostMakesTheKeys", Nothing,
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
       EXPECT_EQ(t.net_.creates, 1);
       ASSERT_FALSE(t.b0_requests_.empty());
       const Bytes match = t.MatchResult(0);
       for (const Bytes& b0 : t.b0_requests_) {
         EXPECT_EQ(b0[1], 1);
         EXPECT_EQ(Bytes(b0.begin() + 36, b0.begin() + 52), Bytes(t.net_.made_session, t.net_.made_session + 16));
         EXPECT_EQ(Bytes(b0.begin() + 52, b0.end()), Bytes(t.net_.made_mac, t.net_.made_mac + 8));
         EXPECT_EQ(Bytes(b0.begin() + 20, b0.begin() + 36), Bytes(match.begin() + 160, match.begin() + 176));
         // The own address as the 0xA0 answer completed it.
         EXPECT_EQ(ReadLe32(b0, 8), ReadLe32(Le32(kOwnPublicIp), 0));
       }
       ASSERT_EQ(t.net_.installed.size(), 1u);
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
       EXPECT_EQ(Bytes(t.b0_requests_[0].begin() + 36, t.b0_requests_[0].end()), Bytes(24, 0));
       ASSERT_EQ(t.net_.installed.size(), 1u);
       EXPECT_EQ(t.net_.installed[0][0], 0x90);
       // The guest connected to the peer and stored the token as the seed.
       EXPECT_EQ(t.net_.listens, 0);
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
       EXPECT_TRUE(t.SentTo(0xB0).empty());
     }},
    {"SetKeysFails", [](MatchSessionTest& t) { t.net_.set_ok = false; },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.error(), 1);
       EXPECT_TRUE(t.Logged("net regist error\n"));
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
       t.world_.peer_only_at_its_port = true;
       t.world_.peer_probes = true;
       t.world_.peer_probe_port = kPeerPublicPort;
       t.world_.host_side = false;
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 1);
       ASSERT_FALSE(t.probes_.empty());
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
       EXPECT_EQ(t.socket_.closes, 1);
     }},
    {"ProbeFromAStrangerIgnored",
     [](MatchSessionTest& t) {
       t.world_.peer_probes = true;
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
       EXPECT_EQ(s.report().phase, 3);
       EXPECT_EQ(t.net_.listens, 0);
       EXPECT_GE(t.probes_.size(), 7u);
     }},
    {"FailedAttemptsCloseTheirConnection",
     [](MatchSessionTest& t) {
       MatchSessionTest::SetTuning(397, 2);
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
         const bool first = t.net_.listens == 1;
         t.net_.events |= kMatchEventAccepted;
         t.net_.connection_up = !first;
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
       EXPECT_EQ(t.Count("cancelUserMatch"), 1);
       EXPECT_EQ(t.Count("makeUserMatch"), 2);
       EXPECT_EQ(t.Count("UploadConnectInfo"), 2);
     }},
    {"GuestFindsTheHostGoneAfterItsToken",
     [](MatchSessionTest& t) {
       MatchSessionTest::SetTuning(397, 2);
       t.world_.host_side = false;
       t.net_.on_connect = [&t] {
         const bool first = t.net_.connects.size() == 1;
         t.net_.connection_up = !first;
         t.net_.send_result = first ? -1 : 4;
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
       EXPECT_EQ(t.net_.events & kMatchEventConnectFailed, 0);
     }},
    {"FirstMakeMatchNamesTheOpponent", Nothing,
     [](MatchSessionTest& t, int matched, const MatchSession&) {
       EXPECT_EQ(matched, 1);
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
       MatchSessionTest::SetTuning(388, 5000);
     },
     [](MatchSessionTest& t, int matched, const MatchSession& s) {
       EXPECT_EQ(matched, 0);
       EXPECT_EQ(s.timed_out(), 1);
       EXPECT_EQ(s.error(), 0);
       // Confirmations at 2000, 3000, 4000 and 5000 ms; the one after 5000 ends it.
       EXPECT_EQ(t.Count("makeUserMatchConfirm"), 4);
       EXPECT_TRUE(t.b0_requests_.empty());
     }},
    {"CheckTimerFindsTheMatchGone",
     [](MatchSessionTest& t) {
       t.world_.peer_echoes = false;
       t.world_.exists = 0;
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
       EXPECT_EQ(t.probes_[0].address.public_ip, kPeerPrivateIp);
       EXPECT_EQ(t.probes_[0].address.public_port, kPeerPrivatePort);
       // The report keeps the announced values.
       EXPECT_EQ(s.report().peer_public_ip, kOwnPublicIp);
       EXPECT_EQ(s.report().peer_announced_port, kPeerPublicPort);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, MatchSessionRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Each phase restarts the phase timer with its own time-out, 390 + phase.
TEST_F(MatchSessionTest, PhaseTimeOutsComeFrom390On) {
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
  EXPECT_EQ(checks, (std::vector<uint32_t>{5000}));
  // Phases beyond 5 change nothing.
  const MatchConnectReport before = session.report();
  const size_t timers = host_.timer_log().size();
  session.SetPunchingPhase(6);
  EXPECT_EQ(session.report().phase, before.phase);
  EXPECT_EQ(host_.timer_log().size(), timers);
  EXPECT_TRUE(Logged("SetPunchingPhase 6\n"));
}

// The test-only switch zeroes the peer's port instead, as a router without
// port mapping would need; the probes then go to our own public address.
TEST_F(MatchSessionTest, SameNatPortZeroSwitch) {
  orvex::test::ScopedEnv zero(kSameNatPortZeroEnv, "1");
  peer_public_ip_ = kOwnPublicIp;
  world_.peer_echoes = false;
  MatchSession session(host_, socket_, net_, random_);
  EXPECT_EQ(session.RunMatchSequence(), 0);
  ASSERT_FALSE(probes_.empty());
  EXPECT_EQ(probes_[0].address.public_ip, kOwnPublicIp);
  EXPECT_EQ(probes_[0].address.public_port, 0);
}

TEST_F(MatchSessionTest, NoAttemptsMeansFailureWith6117) {
  SetTuning(397, 0);
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  EXPECT_EQ(RunOnlineMatching(host_, MatchParts{&socket_, &net_, &random_}, writer, &own_side, &result), 0);
  EXPECT_EQ(socket_.opens, 0);
  EXPECT_TRUE(methods_.empty());
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"show 6124", "sound 17", "wait 6117 1 0"}));
  EXPECT_TRUE(writer.calls.empty());
}

TEST_F(MatchSessionTest, GivingUpShows6278AndUploadsNothing) {
  world_.peer_echoes = false;
  host_.SetGiveUpAfterMs(1500);
  RecordingSetupWriter writer;
  battle::BtlResult result{};
  int own_side = -1;
  EXPECT_EQ(RunOnlineMatching(host_, MatchParts{&socket_, &net_, &random_}, writer, &own_side, &result), 0);
  EXPECT_EQ(host_.calls().back(), "wait 6278 1 0");
  EXPECT_EQ(Count("UploadConnectInfo"), 0);
  EXPECT_EQ(Count("cancelUserMatch"), 1);
  EXPECT_EQ(socket_.closes, 1);
}

TEST_F(MatchSessionTest, GivingUpDuringThePairingWaitEndsIt) {
  world_.make_opponent = 0;
  host_.SetGiveUpAfterMs(2500);
  MatchSession session(host_, socket_, net_, random_);
  EXPECT_EQ(session.RunMatchSequence(), 0);
  EXPECT_EQ(Count("makeUserMatchConfirm"), 1);
  EXPECT_EQ(Count("UploadConnectInfo"), 0);
}

TEST_F(MatchSessionTest, UnknownMapFailsWith6117) {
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
  SetDefaultMatchParts({});
  EXPECT_EQ(RunOnlineMatching(host_, writer, &own_side, &result), 0);
  EXPECT_TRUE(Logged("match parts not yet present\n"));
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
  for (const Row& row : {Row{"no value", -1, 3594}, Row{"another port", 40001, 40001}, Row{"zero", 0, 3594},
                         Row{"above 65535", 70000, 3594}}) {
    SCOPED_TRACE(row.what);
    ProfileStore store("OrvexVS", "Hollowick");
    if (row.stored >= 0) {
      store.WriteInt("Configs", "MatchServerPort", static_cast<int>(row.stored));
      ASSERT_EQ(store.ReadInt("Configs", "MatchServerPort", -1), row.stored);
    }
    socket_.sent.clear();
    MatchSession session(host_, socket_, net_, random_);
    ASSERT_EQ(session.RunMatchSequence(), 1);
    const std::vector<Datagram> a0 = SentTo(0xA0);
    ASSERT_FALSE(a0.empty());
    for (const Datagram& d : a0) {
      EXPECT_EQ(d.address.public_ip, kServerIp);
      EXPECT_EQ(d.address.public_port, NetOrder(row.port));
      EXPECT_EQ(d.port, kVport);
    }
  }
}

}  // namespace
}  // namespace online
