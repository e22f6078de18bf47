// The document's calls answered on another thread while the window thread
// ticks: a keep-alive with a call queued behind it, round after round, and
// no completion is ever lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/client/online_messages.h"
#include "online/document/rpc_document.h"
#include "online/rpc/xml_codec.h"
#include "online/settings/profile_store.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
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

#if defined(__SANITIZE_THREAD__)
// Thread-sanitized code runs many times slower, so this build does a tenth of the rounds to keep
// the running time in bounds.
constexpr int kRounds = 200;
#else
constexpr int kRounds = 2000;
#endif

intptr_t NullProc(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

TEST(DocumentThreads, KeepAliveWithAQueuedCallNeverLosesACompletion) {
  TempTree tree;
  FakeClock clock(1000);
  platform::FakeDisplay display;
  FakeTransportScope transports;
  ProfileStore("OrvexVS", "Hollowick").WriteInt("PL", "0", 1);
  ASSERT_TRUE(platform::RegisterWindowClass("ORVEX_DOC_THREADS", NullProc, 0));
  const platform::WindowHandle window =
      platform::CreateWindowEx(0, "ORVEX_DOC_THREADS", "x", 0x92CA0000u, 0, 0, 640, 480);
  COrvexRPCDocument doc;
  doc.SetWindow(window);
  FakeTransport& fake = FakeTransportScope::Of(doc);

  // The library's thread: answers whatever runs.
  std::atomic<bool> stop{false};
  rpc::Value st = rpc::Value::Struct();
  st.AddInt("st", 0);
  const std::string keep_alive_reply = rpc::WriteMethodResponse(st);
  rpc::Value ok = rpc::Value::Struct();
  ok.AddInt("ok", 1);
  const std::string negotiation_reply = rpc::WriteMethodResponse(ok);
  // Polls for a pending exchange and answers it by kind; a kind other than register or keep-alive
  // is taken for the negotiation. The thread uses stop, fake and both reply texts by reference, so
  // it has to be joined before they go out of scope.
  std::thread responder([&] {
    while (!stop.load()) {
      rpc::ExchangeKind kind;
      if (fake.PendingKind(&kind)) {
        if (kind == rpc::ExchangeKind::kRegister) {
          fake.Answer(FakeTransport::Registered());
        } else if (kind == rpc::ExchangeKind::kKeepAlive) {
          fake.Answer(FakeTransport::Ok(keep_alive_reply));
        } else {
          fake.Answer(FakeTransport::Ok(negotiation_reply));
        }
      } else {
        std::this_thread::yield();
      }
    }
  });

  ASSERT_EQ(doc.Register(), 1);
  while (!doc.IsRegistered() || doc.IsBusy()) std::this_thread::yield();
  int completions = 0;
  for (int round = 0; round < kRounds; ++round) {
    // One full period makes the keep-alive due at the next Tick, so the negotiation below is sent
    // while that keep-alive may still be running.
    clock.Advance(CRPCDocumentBase::kKeepAlivePeriodMs);
    doc.Tick();
    const int answer = doc.SendNegotiation();
    // Both answers are right: the call is queued if the keep-alive is still out, and sent at once
    // if the responder has already answered it.
    ASSERT_TRUE(answer == kCallQueued || answer == kCallSent) << "round " << round << ": " << answer;
    bool done = false;
    // Real time, since the fake clock stands still for the rest of the round and could not end the
    // wait.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "round " << round << " lost its completion";
      doc.Tick();
      platform::PlatformMessage m{};
      while (platform::PeekMessage(&m)) {
        if (m.message == WM_RPC_COMPLETED) {
          // Freed before the assertion, which leaves the test when it fails.
          FreeCompletionRecord(m.wParam, m.lParam);
          ASSERT_EQ(m.wParam, 1u | (1u << 16)) << "round " << round;
          ++completions;
          done = true;
        }
      }
      std::this_thread::yield();
    }
  }
  // The inner loop drains the whole queue, so a call completed twice in a round counts twice and
  // this equality catches it as well.
  EXPECT_EQ(completions, kRounds);
  stop.store(true);
  responder.join();
  platform::DestroyWindow(window);
}

}  // namespace
}  // namespace online
