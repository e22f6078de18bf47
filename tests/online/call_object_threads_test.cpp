// The call class over libcurl against the local game service.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "online/document/session_calls.h"
#include "online/rpc/call_object.h"
#include "platform/sj.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace online::rpc {
namespace {

using online::CNetAuthData;
using online::CNetFaultData;
using online::CNetLoginData;
using online::CNetNegotiationData;
using online::MakeAuthenticationRequest;
using online::MakeLoginRequest;
using online::MakeNegotiationRequest;
using online::PatchLevel;
using orvex::test::ScopedEnv;
using orvex::test::ServiceInstance;
using orvex::test::TempTree;

// Records every handler call as one line.
class RecordingCall : public CallObject {
 public:
  RecordingCall() { SetAppIdentity("orvex", 1, 1); }
  // Shutdown has to run in this destructor. The handlers are overrides that use mutex_ and
  // events_, and both are gone by the time the base destructor runs.
  ~RecordingCall() override { Shutdown(); }

  // Waits until the exchange has ended; the events so far.
  std::vector<std::string> Wait() {
    // Polls for about 15 seconds at most (1500 times 10 ms). Running out of time is not reported;
    // the caller gets the events recorded so far, and its comparison fails.
    for (int i = 0; i < 1500 && IsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  // Written by the completion handler outside the mutex, so read it only after Wait has seen the
  // exchange end. It keeps the latest value, and Clear does not reset it.
  Value last_value;

 protected:
  // A fault is a completed exchange too: it arrives with status 200 like a result, and the last
  // word of the line tells the two apart.
  void OnCompleted(const Value& value, int status, bool is_result) override {
    Add("completed " + std::to_string(status) + (is_result ? " result" : " fault"));
    last_value = value;
  }
  void OnTransportError(int code) override { Add("error " + std::to_string(code)); }
  void OnNotice(int code, const std::string& text) override { Add("notice " + std::to_string(code) + " " + text); }
  void OnCancelNotice() override { Add("cancel"); }
  void OnStatusNotice(int status) override { Add("status " + std::to_string(status)); }

 private:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Settings for a direct exchange with the local service. option_ids and option_values are matched
// by position, so an id added to one needs its value at the same place in the other.
SessionInfo Info(const ServiceInstance& svc, const char* path) {
  SessionInfo info;
  info.host = svc.host();
  info.port = static_cast<uint16_t>(svc.port());
  info.path = path;
  info.use_proxy = 1;
  info.option_ids = {kOptionExchangeTimeout};
  info.option_values = {30000};
  info.retry_count = 1;
  info.timeout_ms = 5000;
  return info;
}

// A request written by hand, without the session code. entry refers into r.param, so the three
// integers land in the request itself; they are the same numbers as the patch level used in
// SessionCallsLogIn.
Request Negotiation() {
  Request r;
  r.method_name = ".negotiation";
  r.param = Value::Struct();
  Value& entry = r.param.AddArray("pd").AppendStruct();
  entry.AddInt("pc", 1028001);
  entry.AddInt("sc", 0);
  entry.AddInt("pl", 1);
  return r;
}

using Events = std::vector<std::string>;

class CallObjectService : public ::testing::Test {
 protected:
  // Declared before the service because its path feeds the service's initializer. Destruction runs
  // the other way round, so the service goes before its directory does.
  TempTree tree;
  ServiceInstance svc{tree.Path("svc")};
};

TEST_F(CallObjectService, EveryExchangeDirectAndThroughTheNamedProxy) {
  ASSERT_TRUE(svc.ok());
  // Mode 1 goes straight to the service and mode 3 through the proxy named in the settings. Both
  // must produce the same events.
  for (const int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    RecordingCall call;
    auto info = [&](const char* path) {
      SessionInfo i = Info(svc, path);
      i.use_proxy = mode;
      if (mode == 3) {
        // The service plays its own proxy: the proxy address is the same host and port as the
        // target, so just the service's log can show which route a request took.
        i.proxy_server = svc.host() + ":" + std::to_string(svc.port());
        i.proxy_user = "user";
        i.proxy_password = "pw";
      }
      return i;
    };
    // The expected credentials are the user and password that info() fills in for this mode.
    if (mode == 3) svc.Control(R"({"op": "set", "knob": "proxy_auth", "method": null, "value": "user:pw"})");
    EXPECT_FALSE(call.IsRegistered());
    ASSERT_TRUE(call.Register(info("ps-register")));
    // The line ends in a space because the notice text is empty. Events pile up in the recorder,
    // hence the Clear before each further step.
    EXPECT_EQ(call.Wait(), (Events{"notice 200 "}));
    EXPECT_TRUE(call.IsRegistered());
    call.Clear();
    ASSERT_TRUE(call.Send(Negotiation(), info("ps-rpc")));
    EXPECT_EQ(call.Wait(), (Events{"completed 200 result"}));
    int32_t ok = 0;
    ASSERT_NE(call.last_value.Member("ok"), nullptr);
    EXPECT_TRUE(call.last_value.Member("ok")->AsInt(&ok));
    EXPECT_EQ(ok, 1);
    call.Clear();
    ASSERT_TRUE(call.KeepAlive(info("ps-keepalive")));
    // A keep-alive reports twice, first the completed exchange and then its status, while
    // unregistering below reports a single cancel.
    EXPECT_EQ(call.Wait(), (Events{"completed 200 result", "status 200"}));
    call.Clear();
    ASSERT_TRUE(call.Unregister(info("ps-unregister")));
    EXPECT_EQ(call.Wait(), (Events{"cancel"}));
    EXPECT_FALSE(call.IsRegistered());
    EXPECT_EQ(call.LastError(), 0);
  }
  // Read once after both passes, so it has to hold a proxied entry and a direct one. The search is
  // on raw text and depends on the space after the colon.
  const std::string log = svc.Control(R"({"op": "log"})");
  EXPECT_NE(log.find("\"proxied\": true"), std::string::npos) << log;
  EXPECT_NE(log.find("\"proxied\": false"), std::string::npos) << log;
}

TEST_F(CallObjectService, RefusedWhileBusy) {
  ASSERT_TRUE(svc.ok());
  // Holds the first register for 300 ms so that the calls below meet a busy object. They return
  // false and leave no event, which is why one notice is all that Wait finds.
  svc.Control(R"({"op": "set", "knob": "delay", "method": "ps-register", "value": 300, "count": 1})");
  RecordingCall call;
  ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
  EXPECT_TRUE(call.IsBusy());
  EXPECT_FALSE(call.Register(Info(svc, "ps-register")));
  EXPECT_FALSE(call.KeepAlive(Info(svc, "ps-keepalive")));
  EXPECT_EQ(call.Wait(), (Events{"notice 200 "}));
}

TEST_F(CallObjectService, TimeOutSetsTheLastErrorAndClosesTheSession) {
  ASSERT_TRUE(svc.ok());
  // The cap is what ends this exchange: the service answers after 3000 ms, within the 5000 ms and
  // 30000 ms of Info, so without the 1000 ms cap the call would complete.
  ScopedEnv cap("ORVEX_RPC_TIMEOUT_MS", "1000");
  RecordingCall call;
  ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
  call.Wait();
  ASSERT_TRUE(call.IsRegistered());
  call.Clear();
  svc.Control(R"({"op": "set", "knob": "delay", "method": ".negotiation", "value": 3000, "count": 1})");
  ASSERT_TRUE(call.Send(Negotiation(), Info(svc, "ps-rpc")));
  EXPECT_EQ(call.Wait(), (Events{"error 12002"}));
  EXPECT_EQ(call.LastError(), 12002);
  // The time-out closes the session as well as setting the error. ResetLastError clears the error
  // number, so further calls would still need a new Register.
  EXPECT_FALSE(call.IsRegistered());
  call.ResetLastError();
  EXPECT_EQ(call.LastError(), 0);
}

TEST_F(CallObjectService, BadAnswersAreInvalidResponses) {
  ASSERT_TRUE(svc.ok());
  const std::string self = "http://" + svc.host() + ":" + std::to_string(svc.port()) + "/";
  struct Row {
    const char* what;
    std::string knob;
    // Tells which call meets the knob: true for Send, which is given a session first, false for
    // Register.
    bool rpc;
    Events events;
  } rows[] = {
      {"malformed body",
       R"({"op": "set", "knob": "malformed", "method": ".negotiation", "value": 1, "count": 1})",
       true,
       {"error 12152"}},
      {"bad Location",
       R"({"op": "set", "knob": "redirect", "method": null, "value": "ftp://x/", "count": 1})",
       false,
       {"error 12152"}},
      {"port 0",
       R"({"op": "set", "knob": "redirect", "method": null, "value": "http://h:0/", "count": 1})",
       false,
       {"error 12152"}},
      {"register 503",
       R"({"op": "set", "knob": "status", "method": "ps-register", "value": 503, "count": 1})",
       false,
       {"notice 503 "}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingCall call;
    if (row.rpc) {
      ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
      call.Wait();
      call.Clear();
    }
    // Set after the preparing Register, so that the disturbed answer is the one under test.
    svc.Control(row.knob);
    ASSERT_TRUE(row.rpc ? call.Send(Negotiation(), Info(svc, "ps-rpc")) : call.Register(Info(svc, "ps-register")));
    EXPECT_EQ(call.Wait(), row.events);
    // A 503 on register is not a transport error. It comes as a notice with its status, so the
    // last error and the session are checked for the 12152 rows alone.
    if (row.events[0] == "error 12152") {
      EXPECT_EQ(call.LastError(), 12152);
      EXPECT_FALSE(call.IsRegistered());
    }
    svc.Control(R"({"op": "clear"})");
  }
  // A redirect to itself is followed five times, the sixth is refused.
  svc.Control(R"({"op": "set", "knob": "redirect", "method": null, "value": ")" + self + R"("})");
  // One object for the whole loop, because the count of redirects has to survive from one Register
  // to the next. A new object per turn would never reach the limit.
  RecordingCall call;
  for (int i = 0; i < kMaxRedirects; ++i) {
    ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
    EXPECT_EQ(call.Wait(), (Events{"notice 302 " + self})) << i;
    call.Clear();
  }
  ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
  EXPECT_EQ(call.Wait(), (Events{"error 12152"}));
}

TEST_F(CallObjectService, UpdateScriptNoticeIsConvertedToCp932) {
  ASSERT_TRUE(svc.ok());
  // The script as the service holds it (UTF-8); the notice carries it in CP932.
  const std::string utf8(reinterpret_cast<const char*>(u8"VERSION 2\\n武力"));
  svc.Control(R"({"op": "set", "knob": "register_script", "method": null, "value": ")" + utf8 + R"(", "count": 1})");
  RecordingCall call;
  ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
  EXPECT_EQ(call.Wait(), (Events{"notice 303 " + std::string("VERSION 2\n武力"_sj)}));
}

TEST_F(CallObjectService, ClosedPortCannotConnect) {
  ASSERT_TRUE(svc.ok());
  // Filled in while the service still runs, so the port is one that was open until Stop.
  SessionInfo info = Info(svc, "ps-register");
  info.retry_count = 2;
  svc.Stop();
  RecordingCall call;
  ASSERT_TRUE(call.Register(info));
  // Register returns true, and the failure arrives later as an event. Two tries are allowed, yet
  // there is one error line, not one per try.
  EXPECT_EQ(call.Wait(), (Events{"error 12029"}));
  EXPECT_EQ(call.LastError(), 12029);
}

TEST(CallObjectResolve, NamesUnderTheLoopbackGuard) {
  ScopedEnv guard("ORVEX_NET_LOOPBACK_ONLY", "1");
  struct Row {
    const char* name;
    int code;
    int count;
  } rows[] = {{"no-such-host", 11001, 0}, {"127.3.4.5", 0, 1}, {"localhost", 0, 1}};
  for (const auto& row : rows) {
    RecordingCall call;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int code = -1, count = -1;
    platform::Ipv4Address first{};
    ASSERT_TRUE(call.Resolve(row.name, [&](int c, int n, const platform::Ipv4Address* list) {
      std::lock_guard<std::mutex> lock(m);
      code = c;
      count = n;
      // The list is read only when it has an entry, and the address is copied out so that the
      // checks can run after the callback has returned.
      if (n > 0) first = list[0];
      done = true;
      // Notified with the mutex held: the waiting test can't go on and destroy cv, a local of this
      // loop turn, before the notification is done.
      cv.notify_all();
    }));
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) << row.name;
    EXPECT_EQ(code, row.code) << row.name;
    // A lower bound, since a name such as localhost may have more than one address. With a count
    // of 0 expected, the address check below is skipped.
    EXPECT_GE(count, row.count) << row.name;
    if (count > 0) {
      EXPECT_EQ(first[0], 127) << row.name;
    }
  }
}

TEST(CallObjectRedirect, LocationRules) {
  // The port may be missing, but if a colon is there a number from 1 to 65535 must follow, digits
  // only. The scheme must be http, and the host may be neither empty nor contain a space.
  const std::pair<const char*, bool> rows[] = {
      {"http://h", true},
      {"http://h/", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://h:65535", true},
      {"http://h:65536", false},
      {"http://h:0", false},
      {"http://", false},
      {"http://:80/", false},
      {"https://h/", false},
      {"http://h:/", false},
      {"http://h:8x/", false},
      {"h:80", false},
      {"", false},
      {"http://a b/", false},
  };
  for (const auto& [location, valid] : rows) EXPECT_EQ(IsValidRedirect(location), valid) << location;
}

}  // namespace
}  // namespace online::rpc

namespace online::rpc {
namespace {

// The three session calls, written and decoded by the session code, as the
// service answers them for test1.
TEST_F(CallObjectService, SessionCallsLogIn) {
  ASSERT_TRUE(svc.ok());
  RecordingCall call;
  ASSERT_TRUE(call.Register(Info(svc, "ps-register")));
  call.Wait();
  const std::vector<PatchLevel> levels = {{1028001, 0, 1}};
  call.Clear();
  ASSERT_TRUE(call.Send({".negotiation", MakeNegotiationRequest(levels)}, Info(svc, "ps-rpc")));
  ASSERT_EQ(call.Wait(), (Events{"completed 200 result"}));
  CNetNegotiationData negotiation;
  ASSERT_TRUE(negotiation.Read(call.last_value));
  EXPECT_EQ(negotiation.ok, 1);

  call.Clear();
  ASSERT_TRUE(call.Send({".authentication", MakeAuthenticationRequest("test1", "bad", levels)}, Info(svc, "ps-rpc")));
  // A wrong password is a fault inside a normal 200 answer. The session stays open, and the same
  // object authenticates again below without a new Register.
  ASSERT_EQ(call.Wait(), (Events{"completed 200 fault"}));
  CNetFaultData fault;
  ASSERT_TRUE(fault.Read(call.last_value));
  EXPECT_EQ(fault.code, -1002);

  call.Clear();
  ASSERT_TRUE(call.Send({".authentication", MakeAuthenticationRequest("test1", "pass1", levels)}, Info(svc, "ps-rpc")));
  ASSERT_EQ(call.Wait(), (Events{"completed 200 result"}));
  CNetAuthData auth;
  ASSERT_TRUE(auth.Read(call.last_value));
  // Stops the test on a wrong size, because servers[1] is indexed next.
  ASSERT_EQ(auth.servers.size(), 3u);
  EXPECT_EQ(auth.servers[1].ac, "srv-b");
  EXPECT_EQ(auth.servers[1].et, "28");
  EXPECT_EQ(auth.wn, (OnlineVector<int32_t>{7, 11, 13}));

  call.Clear();
  // The login takes its input from the step before: the name is the ac of the second server
  // listed, and the numbers are the wn values just received, copied into the vector type the
  // request wants.
  ASSERT_TRUE(call.Send({".login", MakeLoginRequest("srv-b", std::vector<int32_t>(auth.wn.begin(), auth.wn.end()))},
                        Info(svc, "ps-rpc")));
  ASSERT_EQ(call.Wait(), (Events{"completed 200 result"}));
  CNetLoginData login;
  ASSERT_TRUE(login.Read(call.last_value));
  EXPECT_EQ(login.text, "welcome");
}

}  // namespace
}  // namespace online::rpc
