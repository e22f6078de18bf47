// The error notices: message id and five-digit code for every row of the
// tables, the step error with the document's state, and the fatal exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_ui.h"
#include "online/rpc/xml_codec.h"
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
using Lines = std::vector<std::string>;

// Checks which notice the online client shows for each kind of failure, by comparing the text
// lines that a scripted UI records: a message id, followed by a five-digit code where the notice
// has one. Some tests call the Show functions directly; others first drive the client's shared RPC
// document with faked transport answers, so that its state or its last error shapes the notice.
// The fatal exit runs in a child process and is judged by its exit code and its log text. The
// client and the UI pointer outlive a single test, so the fixture resets both before and after.
class Notices : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOnlineClientForTesting();
    SetOnlineUi(&ui_);
  }
  void TearDown() override {
    SetOnlineUi(nullptr);
    ResetOnlineClientForTesting();
  }
  TempTree tree_;
  FakeTransportScope transports_;
  ScriptedOnlineUi ui_;
};

TEST_F(Notices, EveryRowOfTheTables) {
  // The code is derived from the error: an HTTP status gets 20000 added (404 gives 20404), a
  // network library error is shown as it is (12002), a server result is subtracted from 30000
  // (-1050 gives 31050), and an unknown RPC code is padded with zeros (7 gives 00007).
  // ShowRpcFailure takes the HTTP row for 404 but the unknown notice for 99 and 506.
  const struct {
    std::function<void()> show;
    Lines calls;
  } rows[] = {
      {[] { ShowHttpStatusError(400); }, {"notice 6164 20400"}},
      {[] { ShowHttpStatusError(401); }, {"notice 6159 20401"}},
      {[] { ShowHttpStatusError(402); }, {"notice 6167 20402"}},
      {[] { ShowHttpStatusError(403); }, {"notice 6160 20403"}},
      {[] { ShowHttpStatusError(404); }, {"notice 6165 20404"}},
      {[] { ShowHttpStatusError(407); }, {"notice 6161 20407"}},
      {[] { ShowHttpStatusError(412); }, {"notice 6166 20412"}},
      {[] { ShowHttpStatusError(501); }, {"notice 6162 20501"}},
      {[] { ShowHttpStatusError(503); }, {"notice 6163 20503"}},
      {[] { ShowWinInetError(12002); }, {"notice 6169 12002"}},
      {[] { ShowWinInetError(12007); }, {"notice 6170 12007"}},
      {[] { ShowWinInetError(12029); }, {"notice 6171 12029"}},
      {[] { ShowWinInetError(12030); }, {"notice 6172 12030"}},
      {[] { ShowServerResultError(-1015); }, {"notice 5230"}},
      {[] { ShowServerResultError(-1022); }, {"notice 6269"}},
      {[] { ShowServerResultError(-1050); }, {"notice 6177 31050"}},
      {[] { ShowServerResultError(-1051); }, {"notice 6176 31051"}},
      {[] { ShowServerResultError(-1055); }, {"notice 6176 31055"}},
      {[] { ShowServerResultError(-1056); }, {"notice 6158 31056"}},
      {[] { ShowServerResultError(-1060); }, {"notice 6137", "notice 6138"}},
      {[] { ShowServerResultError(-1002); }, {"notice 6158 31002"}},
      {[] { ShowConnectError(11001); }, {"notice 6168 11001"}},
      {[] { ShowUnknownRpcError(7); }, {"notice 6157 00007"}},
      {[] { ShowRpcFailure(99); }, {"notice 6157 00099"}},
      {[] { ShowRpcFailure(506); }, {"notice 6157 00506"}},
      {[] { ShowRpcFailure(404); }, {"notice 6165 20404"}},
      {[] { ShowStepError(3); }, {"notice 6156 00300"}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ScriptedOnlineUi ui;
    SetOnlineUi(&ui);
    rows[i].show();
    EXPECT_EQ(ui.calls(), rows[i].calls) << "row " << i;
  }
  // The last row's UI is already destroyed here, so the pointer must go back to the fixture's UI.
  SetOnlineUi(&ui_);
}

TEST_F(Notices, StepErrorCarriesTheDocumentState) {
  FakeClock clock(5000);
  COrvexRPCDocument& doc = GetOrvexNet().m_document;
  doc.SetWindow(platform::WindowHandle::kNone);
  ASSERT_EQ(doc.Register(), 1);
  ASSERT_TRUE(FakeTransportScope::Of(doc).Answer(FakeTransport::Registered()));
  // One full keep-alive period has to pass before Tick leaves the registered state and enters
  // keep-alive.
  clock.Advance(CRPCDocumentBase::kKeepAlivePeriodMs);
  doc.Tick();
  ASSERT_EQ(doc.state(), kStateKeepAlive);
  // The code is the step times 100 plus the document's state: 14 * 100 + 4 gives 01404.
  ShowStepError(14);
  EXPECT_EQ(ui_.calls(), (Lines{"notice 6156 01404"}));
}

TEST_F(Notices, RpcFailureWithALibraryErrorShowsTheNetworkError) {
  COrvexRPCDocument& doc = GetOrvexNet().m_document;
  doc.SetWindow(platform::WindowHandle::kNone);
  ASSERT_EQ(doc.Register(), 1);
  // The stored library error wins over the argument: 404 alone would show 6165 20404, as in the
  // table above.
  ASSERT_TRUE(FakeTransportScope::Of(doc).Answer(FakeTransport::Error(12002)));
  ShowRpcFailure(404);
  EXPECT_EQ(ui_.calls(), (Lines{"notice 6169 12002"}));
  doc.ResetRpcTimeoutError();
  EXPECT_EQ(doc.LastError(), 0);
}

TEST_F(Notices, FatalExitEndsTheProcessAndClosesTheLog) {
  // The child copies every log text into a file of the test.
  const std::string copy = tree_.Path("log-copy.txt");
  EXPECT_EXIT(
      {
        SetErrLogTapForTesting([copy](const char* text) {
          // Opening and closing the file for each text puts it on disk before the process ends,
          // and binary mode keeps the newline a single byte.
          if (FILE* f = std::fopen(copy.c_str(), "ab")) {
            std::fputs(text, f);
            std::fclose(f);
          }
        });
        OnlineFatalExit();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string log = tree_.ReadFile("log-copy.txt");
  // A shorter log would make the unsigned size() - 6 wrap around, so the test stops here first.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log.substr(log.size() - 6), "Close\n") << log;
}

}  // namespace
}  // namespace online
