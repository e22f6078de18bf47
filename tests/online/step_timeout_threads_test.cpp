// The login step's time-out on a fake clock: whatever phase stops moving
// (the host lookup, an exchange, or an answer posted to a pump that never
// dispatches it) ends the step failed after 120 s, and the time a modal
// dialog takes does not count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "online/client/online_client.h"
#include "online/rpc/call_object.h"
#include "online/rpc/xml_codec.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/login_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::FakeClock;
using orvex::test::FakeTransport;
using orvex::test::FakeTransportScope;
using orvex::test::LoginHarness;
using orvex::test::ScriptedOnlineUi;
using orvex::test::TempTree;
using Lines = std::vector<std::string>;

constexpr uint32_t kFrameMs = 1000;

// A host lookup that answers 127.0.0.1 at once, or holds its thread until
// released.
class TestResolver {
 public:
  explicit TestResolver(bool hang) : hang_(hang) {
    rpc::SetResolverForTesting([this](const std::string&, std::vector<platform::Ipv4Address>* out) {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return !hang_; });
      out->push_back({127, 0, 0, 1});
      return 0;
    });
  }
  ~TestResolver() {
    Release();
    rpc::SetResolverForTesting(nullptr);
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    hang_ = false;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool hang_;
};

// A dialog the user takes five minutes over.
class SlowDialogUi : public ScriptedOnlineUi {
 public:
  explicit SlowDialogUi(FakeClock* clock) : clock_(clock) {}
  CertifyResult RunCertifyDialog(const CertifyRequest& request) override {
    clock_->Advance(300000);
    return ScriptedOnlineUi::RunCertifyDialog(request);
  }

 private:
  FakeClock* clock_;
};

// The frame of these tests: answers the running exchange from the script
// (until it runs out), dispatches the posted messages unless told not to,
// ticks the document and lets a second of fake time pass. A lookup that
// answers runs on its own thread in real time: the first frame waits for
// its message, so fake time never outruns it.
struct Frame {
  FakeClock* clock = nullptr;
  bool dispatch = true;
  bool await_lookup = false;
  std::deque<rpc::HttpResult> answers;
};
Frame* g_frame = nullptr;

int PumpOneFrame() {
  if (g_frame->await_lookup) {
    for (int i = 0; i < 5000 && platform::PostedMessageCount() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_frame->await_lookup = false;
  }
  FakeTransport& fake = FakeTransportScope::Of(GetOrvexNet().m_document);
  if (fake.pending() && !g_frame->answers.empty()) {
    rpc::HttpResult answer = std::move(g_frame->answers.front());
    g_frame->answers.pop_front();
    fake.Answer(std::move(answer));
  }
  if (g_frame->dispatch) {
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {
      platform::TranslateMessage(m);
      platform::DispatchMessage(m);
    }
  }
  TickRpcDocument();
  g_frame->clock->Advance(kFrameMs);
  return 0;
}

std::string NegotiationOk() {
  rpc::Value v = rpc::Value::Struct();
  v.AddInt("ok", 1);
  return rpc::WriteMethodResponse(v);
}

struct Stall {
  const char* phase;
  bool lookup_hangs;
  bool dispatch;
  int answered;        // exchanges answered before the service falls silent
  bool slow_dialog;    // the credentials dialog takes five minutes
  Lines order;         // what the login got through
  uint32_t silent_ms;  // fake time from the start to the time-out's frame
};

TEST(StepTimeout, EveryPhaseEndsAfterTwoMinutesOfSilence) {
  const Stall rows[] = {
      {"host lookup", true, true, 0, false, {"151"}, 120000},
      {"answer never dispatched", false, false, 0, false, {"151"}, 120000},
      {"register", false, true, 0, false, {"151", "0xB001(0)", "150"}, 120000},
      {"negotiation", false, true, 1, false, {"151", "0xB001(0)", "150", "0xB002(200)", "152"}, 120000},
      {"authentication after a slow dialog",
       false,
       true,
       2,
       true,
       {"151", "0xB001(0)", "150", "0xB002(200)", "152", "0xB004", "153"},
       420000},
  };
  for (const Stall& row : rows) {
    SCOPED_TRACE(row.phase);
    TempTree tree;
    FakeClock clock(5000);
    FakeTransportScope transports;
    TestResolver resolver(row.lookup_hangs);
    std::mutex log_mutex;
    Lines log;
    SetErrLogTapForTesting([&](const char* text) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.emplace_back(text);
    });
    LoginHarness::WriteServiceSettings("127.0.0.1", 48000);
    int result = -1;
    uint32_t elapsed = 0;
    Lines order;
    Lines calls;
    {
      LoginHarness harness;
      SlowDialogUi slow(&clock);
      slow.QueueDialog("test1", "pass1");
      harness.ui().QueueDialog("test1", "pass1");
      if (row.slow_dialog) SetOnlineUi(&slow);
      Frame frame;
      frame.clock = &clock;
      frame.dispatch = row.dispatch;
      frame.await_lookup = !row.lookup_hangs;
      const rpc::HttpResult script[] = {FakeTransport::Registered(), FakeTransport::Ok(NegotiationOk())};
      for (int i = 0; i < row.answered; ++i) frame.answers.push_back(script[i]);
      g_frame = &frame;
      SetFramePumpHook(&PumpOneFrame);
      const uint32_t start = clock.NowMs();
      result = harness.Login(0);
      elapsed = clock.NowMs() - start;
      order = harness.order();
      calls = row.slow_dialog ? slow.calls() : harness.ui().calls();
      resolver.Release();  // the lookup thread ends before its document goes
      SetOnlineUi(&harness.ui());
      g_frame = nullptr;
    }
    SetErrLogTapForTesting(nullptr);
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {}
    EXPECT_EQ(result, 0);
    EXPECT_EQ(order, row.order);
    EXPECT_EQ(std::count(log.begin(), log.end(), "online step timed out\n"), 1);
    EXPECT_GE(elapsed, row.silent_ms);
    EXPECT_LE(elapsed, row.silent_ms + 8 * kFrameMs);
    EXPECT_EQ(calls, row.slow_dialog ? Lines{"dialog | focus 0"} : Lines{});
  }
}

}  // namespace
}  // namespace online
