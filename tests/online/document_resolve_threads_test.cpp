// The document's host lookup over a resolver the test answers for: which
// address becomes the host, the codes it reports, the redirect host, and
// one lookup at a time in the process.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/client/online_messages.h"
#include "online/document/rpc_document.h"
#include "online/rpc/call_object.h"
#include "online/settings/profile_store.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "tests/online/support/fake_transport.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::FakeTransport;
using orvex::test::FakeTransportScope;
using orvex::test::TempTree;
using Addresses = std::vector<platform::Ipv4Address>;

// The window is there just to have messages posted to it, so its procedure ignores them all.
intptr_t NullProc(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// The using-declaration makes the redirect handler public, so a test can hand over a redirect
// without running an exchange.
class TestDocument : public COrvexRPCDocument {
 public:
  using COrvexRPCDocument::OnRedirectNotice;
};

// Answers every lookup with (code, list), records the names asked, and
// holds the lookup thread while told to.
class ScriptedResolver {
 public:
  ScriptedResolver() {
    rpc::SetResolverForTesting([this](const std::string& name, Addresses* out) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Recorded before the wait, so a test can see that a lookup has begun while it is still
      // held. The wait releases the mutex, which keeps Answer, Hold and names usable meanwhile.
      names_.push_back(name);
      cv_.wait(lock, [this] { return !hold_; });
      *out = list_;
      return code_;
    });
  }
  ~ScriptedResolver() {
    // A held lookup has to be let go before the resolver is taken out, since its thread waits on
    // this object's condition variable.
    Hold(false);
    rpc::SetResolverForTesting(nullptr);
  }
  void Answer(int code, Addresses list) {
    std::lock_guard<std::mutex> lock(mutex_);
    code_ = code;
    list_ = std::move(list);
  }
  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
    cv_.notify_all();
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int code_ = 0;
  Addresses list_;
  bool hold_ = false;
  std::vector<std::string> names_;
};

class DocumentResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::RegisterWindowClass("ORVEX_DOC_RESOLVE", NullProc, 0));
    window_ = platform::CreateWindowEx(0, "ORVEX_DOC_RESOLVE", "x", 0x92CA0000u, 0, 0, 640, 480);
    ASSERT_NE(window_, platform::WindowHandle::kNone);
    // The document looks up this host and registers on this port unless a redirect gives it
    // others.
    ProfileStore store("OrvexVS", "Hollowick");
    store.WriteString("Configs", "ServiceHost", "svc.example");
    store.WriteInt("Configs", "HTTPServer", 48000);
    store.WriteInt("PL", "0", 1);
  }
  void TearDown() override {
    // Releases a lookup that a failed test may have left waiting. The queue is then emptied so
    // that a late message can't pass for the next test's answer.
    resolver_.Hold(false);
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {}
    platform::DestroyWindow(window_);
  }

  // The code of the next WM_RPC_HOST_RESOLVED (the lookup runs on its own
  // thread); -1 when none comes within five seconds.
  static int AwaitResolved() {
    // Takes messages off the queue until the wanted one comes and drops the others on the way, so
    // call it once per expected lookup.
    for (int i = 0; i < 5000; ++i) {
      platform::PlatformMessage m{};
      while (platform::PeekMessage(&m)) {
        if (m.message == WM_RPC_HOST_RESOLVED) return static_cast<int>(m.wParam);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }

  TempTree tree_;
  platform::FakeDisplay display_;
  FakeTransportScope transports_;
  ScriptedResolver resolver_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
};

TEST_F(DocumentResolve, AnswersBecomeTheHostOrACode) {
  const struct {
    const char* what;
    int code;
    Addresses list;
    // The code in the posted message, which can differ from the resolver's: an answer of 0 without
    // a usable address is posted as 11001, and 11004 is posted as 0 with the name itself as the
    // host.
    int posted;
    const char* host;
  } rows[] = {
      {"the first address not in 0.x.x.x", 0, {{0, 1, 2, 3}, {10, 1, 2, 3}, {10, 9, 9, 9}}, 0, "10.1.2.3"},
      {"only 0.x.x.x addresses", 0, {{0, 1, 2, 3}, {0, 0, 0, 0}}, 11001, ""},
      {"no address at all", 0, {}, 11001, ""},
      {"a name without an address record keeps the name", 11004, {}, 0, "svc.example"},
      {"no such host", 11001, {}, 11001, ""},
      {"try again", 11002, {}, 11002, ""},
      {"other failure", 11003, {}, 11003, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A new document per row, so the empty host expected after a failure can't be left over from
    // an earlier success.
    TestDocument doc;
    doc.SetWindow(window_);
    resolver_.Answer(row.code, row.list);
    doc.StartHostResolution();
    EXPECT_EQ(AwaitResolved(), row.posted);
    EXPECT_EQ(doc.host(), row.host);
    EXPECT_EQ(resolver_.names().back(), "svc.example");
    // The register that follows goes to the host found, on the stored port.
    if (row.posted == 0) {
      ASSERT_EQ(doc.Register(), 1);
      EXPECT_EQ(FakeTransportScope::Of(doc).requests().back().info.host, row.host);
      EXPECT_EQ(FakeTransportScope::Of(doc).requests().back().info.port, 48000);
    }
  }
}

TEST_F(DocumentResolve, ARedirectHostIsLookedUpUntilNextHostForgetsIt) {
  TestDocument doc;
  doc.SetWindow(window_);
  resolver_.Answer(0, {{192, 0, 2, 9}});
  // Sets both the host to look up and the port: the next lookup asks for other.example, and the
  // register after it goes to 8081 instead of the stored 48000.
  doc.OnRedirectNotice(302, "http://other.example:8081/ps-register");
  doc.StartHostResolution();
  ASSERT_EQ(AwaitResolved(), 0);
  ASSERT_TRUE(doc.Register());
  EXPECT_EQ(FakeTransportScope::Of(doc).requests().back().info.port, 8081);
  // Ends the register before the document moves on to the next host.
  ASSERT_TRUE(FakeTransportScope::Of(doc).Answer(FakeTransport::Registered()));
  EXPECT_EQ(doc.NextHost(), 0);  // one host in the list: back to it
  doc.StartHostResolution();
  ASSERT_EQ(AwaitResolved(), 0);
  EXPECT_EQ(resolver_.names(), (std::vector<std::string>{"other.example", "svc.example"}));
}

TEST_F(DocumentResolve, OneLookupRunsAtATimeInTheProcess) {
  TestDocument first;
  TestDocument second;
  first.SetWindow(window_);
  second.SetWindow(window_);
  resolver_.Answer(0, {{192, 0, 2, 9}});
  resolver_.Hold(true);
  first.StartHostResolution();
  // Waits until the first lookup is inside the resolver, where it is held, so that the two starts
  // below meet a running one.
  for (int i = 0; i < 5000 && resolver_.names().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  second.StartHostResolution();  // refused while the first runs
  first.StartHostResolution();
  resolver_.Hold(false);
  EXPECT_EQ(AwaitResolved(), 0);
  // One name asked means the refused starts were dropped, not queued for later. The refusal holds
  // for the document that owns the running lookup as well as for the other one.
  EXPECT_EQ(resolver_.names().size(), 1u);
  EXPECT_EQ(second.host(), "");
  // Once it has ended, the other document may look up.
  second.StartHostResolution();
  EXPECT_EQ(AwaitResolved(), 0);
  EXPECT_EQ(second.host(), "192.0.2.9");
  EXPECT_EQ(resolver_.names().size(), 2u);
}

}  // namespace
}  // namespace online
