// The starters over a fake transport: a call refused while another waits,
// a request of the wrong size, a send the library refuses, and the
// preparations that run before the send.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_ui.h"
#include "online/client/service_calls.h"
#include "online/document/online_alloc.h"
#include "online/settings/profile_store.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/testing/fake_display.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/scripted_online_ui.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::FakeClock;
using orvex::test::FakeTransport;
using orvex::test::FakeTransportScope;
using orvex::test::ScriptedOnlineUi;
using orvex::test::TempTree;

intptr_t IgnoringProc(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// Shows every notice on stderr too, so that a child process's notices can
// be matched after it ended.
class EchoingUi : public ScriptedOnlineUi {
 public:
  void ShowNotice(int message_id, const std::string& text, const std::string& code) override {
    std::fprintf(stderr, "notice %d %s\n", message_id, code.c_str());
    ScriptedOnlineUi::ShowNotice(message_id, text, code);
  }
};

class ServiceWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::RegisterWindowClass("ORVEX_WRAPPER_TEST", IgnoringProc, 0));
    window_ = platform::CreateWindowEx(0, "ORVEX_WRAPPER_TEST", "x", 0x92CA0000u, 0, 0, 640, 480);
    ResetOnlineClientForTesting();
    SetOnlineUi(&ui_);
    user_ = std::make_unique<OnlineUserRecord>();
    std::memset(user_.get(), 0xAB, sizeof *user_);
    GetOrvexNet().m_user = user_.get();
    GetOrvexNet().m_document.SetWindow(window_);
  }
  void TearDown() override {
    Drain();
    GetOrvexNet().m_user = nullptr;
    ResetOnlineClientForTesting();
    SetOnlineUi(nullptr);
    platform::DestroyWindow(window_);
  }
  void Drain() {
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {
      if (m.message == WM_RPC_COMPLETED) FreeCompletionRecord(m.wParam, m.lParam);
    }
  }
  FakeTransport& Fake() { return FakeTransportScope::Of(GetOrvexNet().m_document); }
  void OpenSession() {
    ASSERT_EQ(GetOrvexNet().m_document.Register(), 1);
    ASSERT_TRUE(Fake().Answer(FakeTransport::Registered()));
    Drain();
    ASSERT_TRUE(GetOrvexNet().m_document.IsRegistered());
  }

  TempTree tree_;
  FakeClock clock_{1000};
  platform::FakeDisplay display_;
  FakeTransportScope transports_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
  ScriptedOnlineUi ui_;
  std::unique_ptr<OnlineUserRecord> user_;
};

TEST_F(ServiceWrappers, AStarterWhileACallIsQueuedDuringKeepAlive) {
  OpenSession();
  clock_.Advance(CRPCDocumentBase::kKeepAlivePeriodMs);
  GetOrvexNet().m_document.Tick();
  ASSERT_EQ(GetOrvexNet().m_document.state(), kStateKeepAlive);
  StartGetUserDataStatus();
  EXPECT_EQ(GetOrvexNet().m_step_flags, 0);  // queued: waits for its answer
  EXPECT_EQ(GetOrvexNet().m_document.queued_state(), 15);
  StartGetUserCard(1001);
  EXPECT_EQ(GetOrvexNet().m_step_flags, 1);  // finished failed
  EXPECT_EQ(ui_.Notices(), (std::vector<std::string>{"notice 6156 01404"}));
  // getUserCardGet shares the step code.
  StartGetUserCardGet();
  EXPECT_EQ(ui_.Notices().back(), "notice 6156 01404");
  EXPECT_EQ(GetOrvexNet().m_document.queued_state(), 15);
}

TEST_F(ServiceWrappers, PreparationsRunBeforeTheSend) {
  OpenSession();
  const std::vector<uint8_t> request(72);
  const uint8_t key[8] = {};
  StartMakeUserMatch(request.data(), 72);
  for (const uint8_t b : user_->match_result) ASSERT_EQ(b, 0);
  EXPECT_EQ(user_->match_key[0], 0xAB);
  // Busy now: the preparation still ran and the step failed with its code.
  std::memset(user_->match_key, 0xAB, 8);
  StartStartUserMatch(key, 8);
  for (const uint8_t b : user_->match_key) ASSERT_EQ(b, 0);
  EXPECT_EQ(GetOrvexNet().m_step_flags, 1);
  EXPECT_EQ(ui_.Notices(), (std::vector<std::string>{"notice 6156 03055"}));
  StartEndUserMatchConfirm();
  for (const uint8_t b : user_->battle_result) ASSERT_EQ(b, 0);
  EXPECT_EQ(user_->match_menu[0], 0xAB);
}

TEST_F(ServiceWrappers, ARequestOfTheWrongSizeFailsItsStep) {
  OpenSession();
  const std::vector<uint8_t> blob(808);
  StartRemoveUserCard(blob.data(), 807);
  EXPECT_EQ(GetOrvexNet().m_step_flags, 1);
  EXPECT_EQ(ui_.Notices(), (std::vector<std::string>{"notice 6156 01500"}));
  EXPECT_EQ(Fake().requests().size(), 1u);  // only the register went out
}

TEST_F(ServiceWrappers, ARefusedSendEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EchoingUi ui;
        SetOnlineUi(&ui);
        GetOrvexNet().m_user = nullptr;  // the record is the fixture's
        Fake().RefuseStarts(true);
        StartGetUserCard(1001);
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "notice 6173");
}

// The service went away under a running call: the next call is refused by
// the library's pending error, and the program ends with that connection's
// notice, not the bare library-error notice 6173 (which exits with 3 here).
TEST_F(ServiceWrappers, ASendRefusedAfterTheServiceWentAwayEndsWithTheConnectionsNotice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  class NoLibraryErrorUi : public EchoingUi {
   public:
    void ShowNotice(int message_id, const std::string& text, const std::string& code) override {
      if (message_id == 6173) std::_Exit(3);
      EchoingUi::ShowNotice(message_id, text, code);
    }
  };
  EXPECT_EXIT(
      {
        NoLibraryErrorUi ui;
        SetOnlineUi(&ui);
        SetErrLogTapForTesting([](const char* text) { std::fputs(text, stderr); });
        OpenSession();
        StartGetUserCard(1001);
        Fake().Answer(FakeTransport::Error(12029));  // the connection failed
        Drain();
        GetOrvexNet().m_user = nullptr;  // the record is the fixture's
        StartGetUserCard(1001);
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "online: the game service cannot be reached \\(code 12029\\); the program ends.*notice 6171 12029");
}

}  // namespace
}  // namespace online
