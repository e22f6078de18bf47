// The RPC document over a fake transport: states, the queue, completions,
// notices, the keep-alive, redirects, areas and the close waits.
#include "online/document/rpc_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "online/client/online_messages.h"
#include "online/rpc/xml_codec.h"
#include "online/settings/profile_store.h"
#include "online/settings/proxy_settings.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/testing/fake_display.h"
#include "tests/online/support/fake_transport.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::FakeClock;
using orvex::test::FakeTransport;
using orvex::test::FakeTransportScope;
using orvex::test::TempTree;
using rpc::ExchangeKind;

// One posted message cut down to its id and wParam. The lParam is left out because it can hold a
// heap address, which no row could name in advance. Equality is member by member, so a whole
// drained queue compares against a literal list, order included.
struct Seen {
  uint32_t message;
  uintptr_t wParam;
  friend bool operator==(const Seen&, const Seen&) = default;
};

int g_dispatched = 0;
// Counts messages that reach the window through dispatch. Drain only peeks and does not dispatch,
// so it leaves this count alone; the close test relies on that to measure what the waiting loop
// pumps.
intptr_t CountingProc(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) {
  ++g_dispatched;
  return 0;
}

// The document with its protected paths opened for the edge-case rows.
class TestDocument : public COrvexRPCDocument {
 public:
  using COrvexRPCDocument::OnHttpStatus;
  using COrvexRPCDocument::OnTransportFailure;
  using CRPCDocumentBase::GetPort;
  using CRPCDocumentBase::OnRedirectNotice;
  using CRPCDocumentBase::OnResponse;
};

// A successful negotiation answer with an empty array and an empty text. The 1 in "ok" is the
// value the session test later reads back from the completion record.
std::string NegotiationReply() {
  rpc::Value v = rpc::Value::Struct();
  v.AddInt("ok", 1);
  v.AddArray("pd");
  v.AddString("mg", "");
  return rpc::WriteMethodResponse(v);
}

class RpcDocumentTest : public ::testing::Test {
 protected:
  // Patch level 1 is stored before any call because SendNegotiation and SendAuthentication refuse
  // with kCallNoPatchLevels while the level is 0, and no exchange would then start.
  void SetUp() override {
    ASSERT_TRUE(platform::RegisterWindowClass("ORVEX_RPC_DOC_TEST", CountingProc, 0));
    window_ = platform::CreateWindowEx(0, "ORVEX_RPC_DOC_TEST", "x", 0x92CA0000u, 0, 0, 640, 480);
    ASSERT_NE(window_, platform::WindowHandle::kNone);
    ProfileStore("OrvexVS", "Hollowick").WriteInt("PL", "0", 1);
    doc_.SetWindow(window_);
  }
  // Draining comes first: messages still queued may own a completion record or a text, and Drain
  // is what frees them.
  void TearDown() override {
    Drain();
    platform::DestroyWindow(window_);
  }

  // Transports are looked up by document, so a second document made inside a test has its own
  // request list.
  FakeTransport& fake() { return FakeTransportScope::Of(doc_); }

  // Every posted message so far; completion records are freed.
  std::vector<Seen> Drain() {
    std::vector<Seen> seen;
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {
      // Whoever takes a completion off the queue owns its record. Freeing needs both parameters,
      // as the wParam carries the kind and the lParam the pointer.
      if (m.message == WM_RPC_COMPLETED) FreeCompletionRecord(m.wParam, m.lParam);
      // The notice text travels as a char array in the wParam; wrapping it in a unique_ptr of an
      // array type releases it with delete[].
      if (m.message == WM_RPC_NOTIFY_TEXT) std::unique_ptr<char[]>(reinterpret_cast<char*>(m.wParam)).reset();
      // Only ids in the document's own range are reported. Other messages, such as those from
      // creating the window, are removed from the queue and dropped, so they cannot disturb the
      // expected lists.
      if (m.message >= WM_RPC_HOST_RESOLVED && m.message <= WM_RPC_PATCH_EVENT) seen.push_back({m.message, m.wParam});
    }
    return seen;
  }

  // Registers, answers and consumes the resulting 200 notice. The register exchange stays in the
  // fake's list as entry 0, so tests that call this find their own first exchange at index 1. A
  // failed ASSERT here leaves only this helper, not the calling test.
  void OpenSession() {
    ASSERT_EQ(doc_.Register(), 1);
    ASSERT_TRUE(fake().Answer(FakeTransport::Registered()));
    ASSERT_EQ(Drain(), (std::vector<Seen>{{WM_RPC_NOTIFY, 200}}));
    ASSERT_TRUE(doc_.IsRegistered());
  }

  // Member order matters: the tree, clock, display and transport scope are built before the
  // document and destroyed after it, so they are in place for its whole life.
  TempTree tree_;
  FakeClock clock_{1000};
  platform::FakeDisplay display_;
  FakeTransportScope transports_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
  TestDocument doc_;
};

TEST_F(RpcDocumentTest, SessionCallCompletesWithItsRecord) {
  OpenSession();
  ASSERT_EQ(doc_.SendNegotiation(), kCallSent);
  EXPECT_EQ(doc_.state(), kStateNegotiation);
  // With a session call in flight a second one is turned away, not queued. The count of two
  // requests below, register and negotiation, shows that it started nothing.
  EXPECT_EQ(doc_.SendAuthentication("a", "b"), kCallBusy);
  const auto requests = fake().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, ExchangeKind::kSend);
  EXPECT_EQ(requests[1].info.path, "ps-rpc");
  EXPECT_EQ(requests[1].info.retry_count, 5);
  EXPECT_EQ(requests[1].info.timeout_ms, 5000);
  EXPECT_EQ(requests[1].info.option_values, (std::vector<int32_t>{30000}));
  EXPECT_EQ(requests[1].app_header, "orvex/1/1");
  EXPECT_FALSE(requests[1].session_token.empty());
  // The patch level stored in SetUp goes out in the call's body as "pl".
  EXPECT_NE(requests[1].body.find("<name>pl</name><value><int>1</int>"), std::string::npos);

  platform::PlatformMessage m{};
  ASSERT_TRUE(fake().Answer(FakeTransport::Ok(NegotiationReply())));
  // The message is taken by hand because Drain would free the record before its fields could be
  // read.
  ASSERT_TRUE(platform::PeekMessage(&m));
  EXPECT_EQ(m.message, WM_RPC_COMPLETED);
  // The low word is the kind of completion and the high word is 1 for this successful call, giving
  // 65537. The keep-alive fault further down arrives as a plain 4, with a high word of 0.
  EXPECT_EQ(m.wParam, 1u | (1u << 16));
  auto* record = reinterpret_cast<CNetNegotiationData*>(m.lParam);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ok, 1);
  FreeCompletionRecord(m.wParam, m.lParam);
  EXPECT_EQ(doc_.state(), kStateIdle);
}

TEST_F(RpcDocumentTest, KeepAliveQueuesOneCallAndTheTickSendsIt) {
  OpenSession();
  doc_.Tick();
  EXPECT_EQ(fake().requests().size(), 1u);  // too early for a keep-alive
  // The clock has not moved since the registration, so the elapsed time is now exactly the period.
  // That is already enough: the limit itself counts as due.
  clock_.Advance(CRPCDocumentBase::kKeepAlivePeriodMs);
  doc_.Tick();
  ASSERT_EQ(fake().requests().size(), 2u);
  EXPECT_EQ(fake().requests()[1].kind, ExchangeKind::kKeepAlive);
  EXPECT_EQ(doc_.state(), kStateKeepAlive);
  // A keep-alive in flight differs from a session call: one call is accepted into the queue. The
  // slot holds a single call, so the login after it gets kCallBusy.
  EXPECT_EQ(doc_.SendNegotiation(), kCallQueued);
  EXPECT_EQ(doc_.SendLogin("x", {}), kCallBusy);
  rpc::Value st = rpc::Value::Struct();
  st.AddInt("st", 0);
  ASSERT_TRUE(fake().Answer(FakeTransport::Ok(rpc::WriteMethodResponse(st))));
  // Completing the keep-alive only returns the state to idle. The queued negotiation is not sent
  // from the completion; it waits for the next Tick.
  EXPECT_EQ(doc_.state(), kStateIdle);
  EXPECT_EQ(Drain(), std::vector<Seen>{});  // a keep-alive result posts nothing
  // A queued call refused on send stays queued and is tried on each tick.
  fake().RefuseStarts(true);
  doc_.Tick();
  EXPECT_EQ(doc_.queued_state(), kStateNegotiation);
  EXPECT_EQ(doc_.state(), kStateIdle);
  fake().RefuseStarts(false);
  doc_.Tick();
  // The queue slot is cleared once the send is accepted, and the call's state moves from
  // queued_state to state.
  EXPECT_EQ(doc_.queued_state(), 0);
  EXPECT_EQ(doc_.state(), kStateNegotiation);
  // The body proves that the tick sent the queued negotiation and not another keep-alive.
  EXPECT_NE(fake().requests().back().body.find(".negotiation"), std::string::npos);
}

TEST_F(RpcDocumentTest, KeepAliveFaultCompletesWithKindFour) {
  OpenSession();
  clock_.Advance(CRPCDocumentBase::kKeepAlivePeriodMs);
  doc_.Tick();
  ASSERT_EQ(doc_.state(), kStateKeepAlive);
  // The HTTP exchange itself succeeds and the fault is in the body. Unlike an ordinary keep-alive
  // result, which posts nothing, it is reported to the window, and the state still returns to
  // idle.
  ASSERT_TRUE(fake().Answer(FakeTransport::Ok(rpc::WriteFaultResponse(-1102, "gone"))));
  EXPECT_EQ(Drain(), (std::vector<Seen>{{WM_RPC_COMPLETED, 4}}));
  EXPECT_EQ(doc_.state(), kStateIdle);
}

TEST_F(RpcDocumentTest, EdgeCases) {
  // A late completion in state 0 is ignored.
  doc_.OnResponse(rpc::Value::Int(1), 200, true);
  EXPECT_EQ(Drain(), std::vector<Seen>{});
  // Status notices and transport failures.
  const struct {
    int code;
    bool transport;
    std::vector<Seen> posted;
  } rows[] = {
      {200, false, {}},
      {206, false, {}},
      {404, false, {{WM_RPC_HTTP_STATUS, 404}}},
      {99, false, {{WM_RPC_HTTP_ERROR, 99}}},
      {12029, true, {{WM_RPC_HTTP_ERROR, 12029}}},
      {503, true, {{WM_RPC_HTTP_STATUS, 503}}},
  };
  // The flag picks the entry point, but the code decides the message: 503 reported as a transport
  // failure is posted as an HTTP status, while 99 reported as a status is posted as an error. 200
  // and 206 post nothing.
  for (const auto& row : rows) {
    if (row.transport) {
      doc_.OnTransportFailure(row.code);
    } else {
      doc_.OnHttpStatus(row.code);
    }
    EXPECT_EQ(Drain(), row.posted) << row.code;
    EXPECT_EQ(doc_.state(), kStateIdle);
  }
}

TEST_F(RpcDocumentTest, RedirectTargets) {
  const struct {
    const char* location;
    const char* host;
    uint16_t port;
  } rows[] = {
      {"http://h2:8080/ps", "h2", 8080},
      {"http://h3", "h3", 80},
      {"http://:8080/", ":8080", 80},
      {"http://h4:0x50/", "h4", 80},
  };
  // Each redirect replaces the one before. Without a port in the location 80 is used, and a colon
  // with no host before it is kept as part of the host, so ":8080" also ends with port 80.
  for (const auto& row : rows) {
    doc_.OnRedirectNotice(302, row.location);
    EXPECT_EQ(doc_.redirect_host(), row.host) << row.location;
    EXPECT_EQ(doc_.redirect_port(), row.port) << row.location;
    EXPECT_EQ(Drain(), (std::vector<Seen>{{WM_RPC_NOTIFY, 302}}));
    EXPECT_FALSE(doc_.cancel_seen());
  }
  EXPECT_EQ(doc_.GetPort(), 80);
  doc_.OnRedirectNotice(302, "http://h:81/");
  EXPECT_EQ(doc_.GetPort(), 81);
  // NextHost forgets the redirect and wraps to the one host.
  EXPECT_EQ(doc_.NextHost(), 0);
  EXPECT_EQ(doc_.redirect_host(), "");
  // Stored only after NextHost has dropped the redirect, since a redirect's port takes precedence
  // over this setting. The next GetPort already sees the new value.
  ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "HTTPServer", 48580);
  EXPECT_EQ(doc_.GetPort(), 48580);
  Drain();
}

TEST_F(RpcDocumentTest, AreasAndPatchLevels) {
  // Area 0 stays 0; the other values tried, including -1, become 1.
  const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}};
  for (const auto& [area, now] : rows) {
    doc_.SetArea(area);
    EXPECT_EQ(doc_.area(), now) << area;
  }
  ProfileStore("OrvexVS", "Hollowick").WriteInt("PL", "0", 0);
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  EXPECT_EQ(doc_.SendNegotiation(), kCallNoPatchLevels);
  EXPECT_EQ(doc_.SendAuthentication("a", "b"), kCallNoPatchLevels);
  // The tap captures the local log by reference, so it must be removed before the log goes out of
  // scope.
  SetErrLogTapForTesting(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"CheckProductInfo PL=0\n", "CheckProductInfo PL=0\n"}));
  EXPECT_TRUE(fake().requests().empty());
  doc_.EnsurePatchLevel();
  EXPECT_EQ(doc_.GetInstalledPatchLevel(0), 0);  // 0 is stored: nothing written over it
  // A null text clears the entry. EnsurePatchLevel then finds nothing stored and writes 1, whereas
  // the stored 0 above counted as present.
  ProfileStore("OrvexVS", "Hollowick").WriteString("PL", "0", nullptr);
  doc_.EnsurePatchLevel();
  EXPECT_EQ(doc_.GetInstalledPatchLevel(0), 1);
}

TEST_F(RpcDocumentTest, CloseWaitsThirtySecondsPumpingOneMessageAStep) {
  OpenSession();
  for (int i = 0; i < 3; ++i) platform::PostMessage(window_, 0x8123, 0, 0);
  // Reset after the three posts, so messages dispatched while the window was created are not
  // counted.
  g_dispatched = 0;
  const uint32_t start = clock_.NowMs();
  // Nothing in the test advances the clock during this call; the waiting loop must do so itself,
  // or it would not reach its time-out.
  doc_.CloseSession();  // the unregister is never answered
  EXPECT_EQ(fake().requests().back().kind, ExchangeKind::kUnregister);
  EXPECT_EQ(fake().requests().back().info.retry_count, 1);
  EXPECT_GE(clock_.NowMs() - start, CRPCDocumentBase::kSyncTimeoutMs);
  EXPECT_LE(clock_.NowMs() - start, CRPCDocumentBase::kSyncTimeoutMs + 200);
  EXPECT_EQ(g_dispatched, 3);
  // This -1 cannot come from SetArea, which turns -1 into 1; closing sets it even though no answer
  // came.
  EXPECT_EQ(doc_.area(), -1);
  // Answered: it ends at once.
  ASSERT_TRUE(fake().Answer(FakeTransport::Status(200)));
  EXPECT_FALSE(doc_.IsRegistered());
  EXPECT_TRUE(doc_.cancel_seen());
}

// The endpoint, proxy, retry and time-out operations as the exchanges
// carry them: one row per exchange, each made with the named proxy stored,
// a patch level of 7 and the port "HTTPServer" (a redirect port for the last
// two).
TEST_F(RpcDocumentTest, EveryExchangeCarriesItsOperationsAnswers) {
  CRPCProxySettings proxy;
  proxy.Set(3, "proxy.example:3128", "puser", "ppass-secret");
  ASSERT_EQ(proxy.Save(), 1);
  ProfileStore store("OrvexVS", "Hollowick");
  store.WriteInt("Configs", "HTTPServer", 48581);
  store.WriteInt("PL", "0", 7);

  // The rows depend on their order: each exchange starts from the state the previous one left, and
  // the request list grows by one per row.
  const struct {
    const char* exchange;
    std::function<void()> run;
    ExchangeKind kind;
    const char* path;
    uint16_t port;
    std::vector<int32_t> option_ids;
    std::vector<int32_t> option_values;
    int retry;
    int timeout;
  } rows[] = {
      {"register",
       [&] { ASSERT_EQ(doc_.Register(), 1); },
       ExchangeKind::kRegister,
       "ps-register",
       48581,
       {rpc::kOptionExchangeTimeout},
       {30000},
       5,
       5000},
      {"send",
       [&] { ASSERT_EQ(doc_.SendNegotiation(), kCallSent); },
       ExchangeKind::kSend,
       "ps-rpc",
       48581,
       {rpc::kOptionExchangeTimeout},
       {30000},
       5,
       5000},
      {"keep-alive",
       [&] {
         // From here on the redirect's 8081 replaces the stored 48581. Nothing drops the redirect,
         // so the unregister row expects 8081 too.
         doc_.OnRedirectNotice(302, "http://h:8081/");
         clock_.Advance(CRPCDocumentBase::kKeepAlivePeriodMs);
         doc_.Tick();
         ASSERT_EQ(doc_.state(), kStateKeepAlive);
       },
       ExchangeKind::kKeepAlive,
       "ps-keepalive",
       8081,
       {rpc::kOptionExchangeTimeout},
       {30000},
       1,
       0},
      {"unregister",
       [&] { ASSERT_EQ(doc_.Unregister(), 1); },
       ExchangeKind::kUnregister,
       "ps-unregister",
       8081,
       {},
       {},
       1,
       0},
  };
  // Only the two middle entries are used: the register exchange is answered with Registered(), and
  // the last exchange is not answered.
  const std::string answers[] = {"", NegotiationReply(), rpc::WriteMethodResponse(rpc::Value::Struct()), ""};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.exchange);
    // An ASSERT inside a row's function returns from that function only; the request count below
    // then stops the test if no exchange was made.
    row.run();
    // A copy of the list, so the reference taken from it stays valid while the fake goes on
    // working.
    const auto requests = fake().requests();
    ASSERT_EQ(requests.size(), i + 1);
    const rpc::HttpRequest& r = requests.back();
    EXPECT_EQ(r.kind, row.kind);
    EXPECT_EQ(r.info.host, doc_.host());
    EXPECT_EQ(r.info.port, row.port);
    EXPECT_EQ(r.info.path, row.path);
    EXPECT_EQ(r.info.use_proxy, 3);
    EXPECT_EQ(r.info.proxy_server, "proxy.example:3128");
    EXPECT_EQ(r.info.proxy_user, "puser");
    EXPECT_EQ(r.info.proxy_password, "ppass-secret");
    EXPECT_EQ(r.info.option_ids, row.option_ids);
    EXPECT_EQ(r.info.option_values, row.option_values);
    EXPECT_EQ(r.info.retry_count, row.retry);
    EXPECT_EQ(r.info.timeout_ms, row.timeout);
    EXPECT_EQ(r.app_header, "orvex/1/7");  // name, version, the installed patch level
    // The unregister is deliberately left open, because the queue check at the end of the test
    // needs an exchange in flight.
    if (i == 0) {
      ASSERT_TRUE(fake().Answer(FakeTransport::Registered()));
    } else if (i + 1 < std::size(rows)) {
      ASSERT_TRUE(fake().Answer(FakeTransport::Ok(answers[i])));
    }
    Drain();
  }

  // The document's own answers that no exchange carries.
  EXPECT_EQ(doc_.GetHostList(), (std::vector<std::string>{"127.0.0.1"}));
  // Until this entry is stored the list holds the loopback host; afterwards the stored host
  // replaces it and the count stays 1.
  store.WriteString("Configs", "ServiceHost", "svc.example");
  EXPECT_EQ(doc_.GetHostList(), (std::vector<std::string>{"svc.example"}));
  EXPECT_EQ(doc_.GetHostCount(), 1);
  EXPECT_EQ(doc_.GetProductCode(), 1028001);
  EXPECT_EQ(doc_.GetServerCodeArea0(), 1028000);
  EXPECT_EQ(doc_.GetServerCodeArea1(), 1028001);
  EXPECT_EQ(doc_.GetSubCode(), 0);
  EXPECT_STREQ(doc_.GetSubCodeText(), "0");
  EXPECT_STREQ(doc_.GetPatchLevelSection(), "PL");
  EXPECT_EQ(doc_.GetInstalledPatchLevel(0), 7);
  EXPECT_EQ(doc_.GetProxySettings()->GetSectionName(), std::string("Configs"));
  // An application call's state belongs to its method: response kind at or
  // below the state, never for method 0 (the session calls).
  EXPECT_TRUE(doc_.IsResponseKindOf(6, 10));
  EXPECT_FALSE(doc_.IsResponseKindOf(1, 0));
  EXPECT_FALSE(doc_.IsResponseKindOf(5, 10));
  // The unregister still runs: the authentication is queued, its id kept.
  ASSERT_EQ(doc_.SendAuthentication("someone", "pw"), kCallQueued);
  EXPECT_EQ(doc_.login_id(), "someone");
}

// Unregister and keep-alive count as done, without an exchange, when the
// library is not ready (no application announced).
TEST_F(RpcDocumentTest, ExchangesOfADocumentNotReadyCountAsDone) {
  // A fresh document that was never registered. Unregister returns the same 1 as when an exchange
  // is started, so only the empty request list tells the two apart.
  TestDocument idle;
  EXPECT_EQ(idle.Unregister(), 1);
  EXPECT_TRUE(FakeTransportScope::Of(idle).requests().empty());
}

// The keep-alive's period across the tick counter's wrap: due when
// (2^32 - 1 - then) + now reaches 600000, one millisecond later than the
// plain modular difference would say.
TEST_F(RpcDocumentTest, KeepAliveIsDueAcrossTheWrappedTick) {
  // Set before the session opens, so the registration is the last send, at 0xFFFFF000.
  clock_.Set(0xFFFFF000u);
  OpenSession();  // the last send: 4095 ms before the wrap
  // 600000 - 4095 = 595905. One tick earlier the rule gives 4095 + 595904 = 599999, not yet due,
  // although the plain modular difference would already be 600000.
  const uint32_t due = CRPCDocumentBase::kKeepAlivePeriodMs - 0xFFFu;
  clock_.Set(due - 1);
  doc_.Tick();
  EXPECT_EQ(fake().requests().size(), 1u);
  EXPECT_EQ(doc_.state(), kStateIdle);
  clock_.Set(due);
  doc_.Tick();
  ASSERT_EQ(fake().requests().size(), 2u);
  EXPECT_EQ(fake().requests()[1].kind, ExchangeKind::kKeepAlive);
  EXPECT_EQ(doc_.state(), kStateKeepAlive);
}

TEST(ElapsedTicks, WrapRule) {
  EXPECT_EQ(ElapsedTicks(10, 4), 6u);
  // The counter has wrapped: (2^32 - 1 - 0xFFFFFFFE) + 5 = 1 + 5 = 6, where modular subtraction
  // gives 7.
  EXPECT_EQ(ElapsedTicks(5, 0xFFFFFFFEu), 6u);  // one less than the modular difference
  // The step from the highest tick to 0 counts as no time at all: 0 + 0 = 0.
  EXPECT_EQ(ElapsedTicks(0, 0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace online
