// The client and the update runner against a scripted hostile server on
// this process's own loopback address: answers of the wrong shape to the
// session calls, and downloads whose sizes or contents are not what the
// script declared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/err_log.h"
#include "online/client/online_messages.h"
#include "online/rpc/value.h"
#include "online/rpc/xml_codec.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/scripted_http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::LoginHarness;
using orvex::test::ScopedEnv;
using orvex::test::ScriptedAnswer;
using orvex::test::ScriptedHttpServer;
using orvex::test::ScriptedRequest;
using orvex::test::TempTree;
using Lines = std::vector<std::string>;
using Events = std::vector<std::pair<int, intptr_t>>;

// Skips the 12 characters of the opening tag and takes the text up to the next '<', so a call of
// .login gives ".login".
std::string MethodOf(const std::string& body) {
  const std::size_t at = body.find("<methodName>");
  // Checked before the addition: npos + 12 would wrap round to 11 and yield text from the middle
  // of the body.
  if (at == std::string::npos) return {};
  const std::size_t from = at + 12;
  return body.substr(from, body.find('<', from) - from);
}

// The value goes in as raw XML instead of through rpc::WriteMethodResponse, so a row can send a
// shape the session calls do not expect.
std::string Response(const std::string& value_xml) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + value_xml +
         "</value></param></params></methodResponse>";
}

// The answers of a service that works.
std::string NormalAnswer(const std::string& method) {
  rpc::Value v = rpc::Value::Struct();
  if (method == ".negotiation") {
    v.AddInt("ok", 1);
    v.AddArray("pd");
    v.AddString("mg", "");
  } else if (method == ".authentication") {
    v.AddArray("pd");
    rpc::Value& wn = v.AddArray("wn");
    for (const int n : {7, 11, 13}) wn.AppendInt(n);
    v.AddString("mg", "");
    rpc::Value entry = rpc::Value::Struct();
    entry.AddInt("pc", 1028001);
    entry.AddInt("ax", 1);
    entry.AddString("ac", "srv-a");
    entry.AddInt("st", 1);
    entry.AddString("et", "19");
    v.AddArray("ac").Append(std::move(entry));
  } else if (method == ".login") {
    v = rpc::Value::String("welcome");
  } else {
    v.AddInt("st", 0);
  }
  return rpc::WriteMethodResponse(v);
}

// Wraps from the inside out, one struct with a single member a per pass: depth 0 is the bare int,
// depth 2 a struct in a struct around it.
std::string Nested(int depth) {
  std::string out = "<int>1</int>";
  for (int i = 0; i < depth; ++i) out = "<struct><member><name>a</name><value>" + out + "</value></member></struct>";
  return out;
}

// A flat struct with distinct member names, m0 to m199999 for 200,000 members, so it tests size
// where Nested tests depth.
std::string Wide(int members) {
  std::string out = "<struct>";
  for (int i = 0; i < members; ++i)
    out += "<member><name>m" + std::to_string(i) + "</name><value><int>1</int></value></member>";
  return out + "</struct>";
}

class HostileLogin : public ::testing::Test {
 protected:
  TempTree tree_;
};

// Each row spoils the answer to one method and leaves the others as a working service gives them,
// so the login gets as far as that method. It must then fail, show the notice and log one refusal.
TEST_F(HostileLogin, WrongShapesShowTheFailedCallNoticeAndLogTheMethod) {
  const struct {
    const char* method;
    const char* what;
    std::string value_xml;
  } rows[] = {
      {".negotiation", "an int", "<int>5</int>"},
      {".negotiation", "a string", "<string>x</string>"},
      {".negotiation", "nil", "<nil/>"},
      {".negotiation", "a 30-deep struct", Nested(30)},
      {".negotiation", "a 200,000-member struct", Wide(200000)},
      {".authentication", "an int", "<int>5</int>"},
      {".authentication", "a string", "<string>x</string>"},
      {".authentication", "an array", "<array><data><value><int>1</int></value></data></array>"},
      {".login", "an int", "<int>5</int>"},
      {".login", "a struct", "<struct><member><name>a</name><value><int>1</int></value></member></struct>"},
      {".negotiation", "a fault without its members", "<struct></struct>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " answered with " + row.what);
    // The label picks the fault envelope, so the text here and in the row have to stay the same.
    const bool fault = std::string(row.what) == "a fault without its members";
    ScriptedHttpServer server([&](const ScriptedRequest& request) -> ScriptedAnswer {
      if (request.path == "/ps-register") {
        return ScriptedHttpServer::Answer(200, "", "X-PS-Session: 0123456789abcdef0123456789abcdef\r\n");
      }
      if (request.path != "/ps-rpc") return ScriptedHttpServer::Answer(200, "");
      const std::string method = MethodOf(request.body);
      if (method != row.method) return ScriptedHttpServer::Answer(200, NormalAnswer(method));
      const std::string body = fault ? "<?xml version=\"1.0\"?><methodResponse><fault><value>" + row.value_xml +
                                           "</value></fault></methodResponse>"
                                     : Response(row.value_xml);
      return ScriptedHttpServer::Answer(200, body, "Content-Type: text/xml\r\n");
    });
    ASSERT_TRUE(server.ok());
    // Written anew for each row, before the harness is built, because each row has a server of its
    // own.
    LoginHarness::WriteServiceSettings(server.host(), server.port());
    Lines log;
    // The tap holds a reference to this row's log and is taken off again before the log goes out
    // of scope.
    SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
    {
      LoginHarness h;
      h.ui().QueueDialog("test1", "pass1");
      EXPECT_NE(h.Login(1), 1);
      const Lines& calls = h.ui().calls();
      // Searched for, not compared as a whole list, because the rows fail at different steps and a
      // dialog may come before the notice.
      EXPECT_NE(std::find(calls.begin(), calls.end(), "notice 6172 12152"), calls.end())
          << ::testing::PrintToString(calls);
      h.Logout();
    }
    SetErrLogTapForTesting(nullptr);
    int refused = 0;
    // rfind with position 0 matches only at the start of the line, and each match adds 1. A count
    // of 0 means the refusal went unlogged, 2 that it was logged twice.
    for (const auto& line : log) refused += line.rfind(std::string(row.method) + ": answer refused: ", 0) == 0;
    EXPECT_EQ(refused, 1) << ::testing::PrintToString(log);
  }
}

// ---------------------------------------------------------------------------
// The update runner.

class HostileDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterWindowClass("ORVEX_HOSTILE_UPDATE", &platform::DefWindowProc, 0);
    window_ = platform::CreateWindowEx(0, "ORVEX_HOSTILE_UPDATE", "t", 0x92CA0000u, 0, 0, 64, 64);
    ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "UseProxy", 1);
  }
  void TearDown() override { platform::DestroyWindow(window_); }

  // The script's final event (code, value).
  std::pair<int, intptr_t> Run(const std::string& script) {
    CPatchScriptRequest request(window_, WM_RPC_PATCH_EVENT, script);
    EXPECT_TRUE(request.Start({}, {}));
    // Codes 0 to 8 are final and -1 stands for none yet; higher codes are skipped. After a minute
    // without a final event the pair stays {-1, 0}, which no test expects.
    std::pair<int, intptr_t> last{-1, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (last.first < 0 || last.first > 8) {
      if (std::chrono::steady_clock::now() > end) break;
      platform::PlatformMessage m{};
      while (platform::PeekMessage(&m)) {
        if (m.message == WM_RPC_PATCH_EVENT && m.wParam <= 8) last = {static_cast<int>(m.wParam), m.lParam};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Waits for the request to finish, so the caller can look at the folder without racing it.
    request.Join();
    return last;
  }
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }

  TempTree tree_;
  // Declared after tree_, whose path it needs, and so destroyed before it.
  ScopedEnv tmpdir_{"TMPDIR", tree_.Path("")};
  platform::FakeDisplay display_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
};

TEST_F(HostileDownload, EveryTransferStopsAtItsDeclaredSizeAndFailuresLeaveNothing) {
  constexpr uint64_t kFlood = 64u << 20;
  // The server's count of sent bytes runs ahead of what the client has read, so the bound is far
  // above the 1000 declared bytes but only a quarter of the flood.
  constexpr uint64_t kStoppedWithin = 16u << 20;  // socket buffers on both sides
  const std::string thousand(1000, 'x');
  const struct {
    const char* what;
    const char* size;
    const char* crc;
    ScriptedAnswer answer;
    // {8, 2} is expected for a body of the wrong length, too long or too short, and {8, 3} for one
    // of the right length whose CRC differs.
    std::pair<int, intptr_t> final_event;
    // False for the two sizes refused from the script alone: they end with {7, 3} before the
    // server gets a request.
    bool requested;
  } rows[] = {
      {"size 2^32-1", "4294967295", "00000000", {"HTTP/1.1 200 X\r\nConnection: close\r\n\r\n", kFlood}, {7, 3}, false},
      {"size 2^31", "2147483648", "00000000", {"HTTP/1.1 200 X\r\nConnection: close\r\n\r\n", kFlood}, {7, 3}, false},
      {"a declared length past the size",
       "1000",
       "00000000",
       ScriptedAnswer{ScriptedHttpServer::Answer(200, "", "", static_cast<int64_t>(kFlood)).bytes, kFlood},
       {8, 2},
       true},
      {"an undeclared length past the size",
       "1000",
       "00000000",
       {"HTTP/1.1 200 X\r\nConnection: close\r\n\r\n", kFlood},
       {8, 2},
       true},
      {"a short body", "1000", "00000000", ScriptedHttpServer::Answer(200, thousand.substr(0, 500)), {8, 2}, true},
      {"a wrong CRC", "1000", "12345678", ScriptedHttpServer::Answer(200, thousand), {8, 3}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedHttpServer server([&](const ScriptedRequest&) { return row.answer; });
    ASSERT_TRUE(server.ok());
    const std::string script = "HTTPGET /" + server.host() + ":" + std::to_string(server.port()) + "/files/f.bin " +
                               row.size + " " + row.crc + "\n";
    EXPECT_EQ(Run(script), row.final_event);
    EXPECT_EQ(!server.requests().empty(), row.requested);
    EXPECT_LT(server.sent(), kStoppedWithin);
    EXPECT_FALSE(Exists(UpdateFolder() + "/f.bin"));
  }
}

TEST_F(HostileDownload, TheFolderIsTheUsersOwnAndEachRunStartsItEmpty) {
  const std::string folder = UpdateFolder();
  EXPECT_EQ(folder, tree_.Path("orvex-update-" + std::to_string(geteuid())));
  EXPECT_EQ(UpdateFolder(), folder);
  tree_.WriteFile("orvex-update-" + std::to_string(geteuid()) + "/left.bin", "earlier");
  // A script without downloads still empties the folder, and ends with code 0 and the version, 2,
  // as the value.
  EXPECT_EQ(Run("VERSION 2\n"), std::make_pair(0, intptr_t{2}));
  EXPECT_FALSE(Exists(folder + "/left.bin"));
  // A name taken by something else (open to others) is not used.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  // At mode 0755 the folder no longer qualifies, so another name comes back, still with the same
  // prefix under the temporary tree.
  const std::string other = UpdateFolder();
  EXPECT_NE(other, folder);
  EXPECT_EQ(other.rfind(tree_.Path("orvex-update-"), 0), 0u) << other;
  chmod(folder.c_str(), 0700);
}

}  // namespace
}  // namespace online
