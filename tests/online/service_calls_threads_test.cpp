// The blocking calls against the local game service: the whole sweep, the
// preparations of the match calls, the user-data answer of a fresh account
// and ConfirmMatchReady's disconnect report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/document/app_requests.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"
#include "tests/online/support/service_sweep.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::LoginHarness;
using orvex::test::ServiceInstance;
using orvex::test::TempTree;

constexpr int kLoginOptions = kOptionFirstEntry | kOptionSkipUpdates | kOptionSkipNotices;

// Each test gets its own service and state directory, so faults set and calls logged in one test
// do not reach another.
class ServiceCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc_.ok());
    // The host and port come from the running service, so the settings are written here, before a
    // test logs in.
    LoginHarness::WriteServiceSettings(svc_.host(), svc_.port());
  }
  // Logs out while the service is still alive. This also runs when SetUp failed or the test never
  // logged in, hence the null check.
  void TearDown() override {
    if (harness_) {
      harness_->Logout();
      harness_.reset();
    }
  }
  LoginHarness& Login(const char* id, const char* password) {
    harness_ = std::make_unique<LoginHarness>();
    // Queued before the login starts, since the login below runs to its end before this method
    // could supply an answer.
    harness_->ui().QueueDialog(id, password);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_EQ(harness_->Login(kLoginOptions), 1);
    return *harness_;
  }
  OnlineUserRecord& User() { return *GetOrvexNet().m_user; }
  std::string Log() { return svc_.Control(R"({"op": "log"})"); }
  // A failed ASSERT leaves only this helper; the test itself carries on.
  void Knob(const std::string& json) { ASSERT_NE(svc_.Control(json).find("true"), std::string::npos) << json; }

  TempTree tree_;
  // Declared after tree_, whose path it needs, and before harness_. Destruction runs the other way
  // round: harness, service, then directory.
  ServiceInstance svc_{tree_.Path("svc")};
  std::unique_ptr<LoginHarness> harness_;
};

TEST_F(ServiceCalls, SweepOfAllBlockingCalls) {
  Login("fresh", "fresh");
  const auto lines = orvex::test::RunServiceSweep();
  // Fatal, since the per-method checks below mean little if the sweep is not complete.
  ASSERT_EQ(lines.size(), 34u);
  const std::vector<std::string> no_data = {"createUserData",  "changeUserCustomize", "deleteActMatchFlag",
                                            "editUserDeck",    "removeUserCard",      "startCpuMatch",
                                            "cancelUserMatch", "UploadConnectInfo",   "ReportDisconnect"};
  for (const auto& line : lines) {
    EXPECT_EQ(line.result, 1) << line.method;
    const bool without = std::find(no_data.begin(), no_data.end(), line.method) != no_data.end();
    // Checks both directions: methods in no_data must have no destination, and the others must
    // have one.
    EXPECT_EQ(line.destination.empty(), without) << line.method;
    if (!without) {
      bool any = false;
      for (const uint8_t b : line.destination) any = any || b != 0;
      // All zero for a fresh account alone in the match queue: the status
      // before createUserData, the match result without an opponent, the
      // open-match flag and the match key.
      const std::vector<std::string> zero = {"getUserDataStatus",   "makeUserMatch",  "makeUserMatchConfirm",
                                             "getIsExistUserMatch", "startUserMatch", "startUserMatchConfirm"};
      if (std::find(zero.begin(), zero.end(), line.method) == zero.end()) {
        EXPECT_TRUE(any) << line.method << ": nothing landed";
      }
    }
  }
  // The service saw each method once with the request sizes of the table.
  const std::string log = Log();
  // The log gives a blob as its byte count. The closing brace in the searched text pins the whole
  // number: without it, 8 would also match 808.
  const struct {
    const char* method;
    int dt;
  } sizes[] = {{"createUserData", 272}, {"changeUserCustomize", 8},   {"removeUserCard", 808},
               {"editUserDeck", 48},    {"composeUserCard", 24},      {"getUserRanking", 152},
               {"makeUserMatch", 72},   {"makeUserMatchConfirm", 72}, {"startUserMatch", 8},
               {"endUserMatch", 296},   {"UploadConnectInfo", 384},   {"ReportDisconnect", 8}};
  for (const auto& s : sizes) {
    const std::string want = std::string("\"method\": \"orvex.") + s.method +
                             "\", \"members\": {\"dt\": {\"base64\": " + std::to_string(s.dt) + "}";
    EXPECT_NE(log.find(want), std::string::npos) << want;
  }
  for (const auto& line : lines) {
    // The closing quote keeps makeUserMatch from being found inside makeUserMatchConfirm.
    EXPECT_NE(log.find("\"orvex." + line.method + "\""), std::string::npos) << line.method;
  }
  // The card list of the last composition is the user-card table.
  EXPECT_GT(GetNetUserCardElement()->count(), 0);
}

TEST_F(ServiceCalls, UserDataOfAFreshAccountCountsAsSuccess) {
  Login("fresh", "fresh");
  // A pattern other than zero shows which bytes the call touches.
  std::memset(g_game_data.m_net_user.data(), 0x5A, CNetUser::kRecordBytes);
  EXPECT_EQ(RunGetUserData(), 1);  // the service answers -1003
  for (int i = 0; i < CNetUser::kRecordBytes; ++i) {
    // Only the four bytes at 160 to 163 are cleared; the rest of the record must keep the pattern.
    EXPECT_EQ(g_game_data.m_net_user.data()[i], i >= 160 && i < 164 ? 0 : 0x5A) << i;
  }
  EXPECT_TRUE(harness_->ui().Notices().empty());
}

TEST_F(ServiceCalls, AFailedMatchCallLeavesItsBlockEmpty) {
  Login("test1", "pass1");
  // Both blocks get the pattern, so the test can tell the block that is cleared from one that is
  // left alone.
  std::memset(User().match_result, 0xAB, sizeof User().match_result);
  std::memset(User().match_key, 0xAB, sizeof User().match_key);
  // With a count of 1 the fault is used up by the first call, which lets the second one below
  // succeed.
  Knob(R"({"op": "set", "knob": "fault", "method": "orvex.makeUserMatch", "value": -1100, "count": 1})");
  const std::vector<uint8_t> request(kMatchRequestBytes);
  EXPECT_EQ(RunMakeUserMatch(request.data(), kMatchRequestBytes), 0);
  for (const uint8_t b : User().match_result) ASSERT_EQ(b, 0);
  EXPECT_EQ(User().match_key[0], 0xAB);  // other blocks stay
  // The injected -1100 appears in the notice as 31100.
  EXPECT_EQ(harness_->ui().Notices(), (std::vector<std::string>{"notice 6158 31100"}));
  // The next call goes through.
  EXPECT_EQ(RunMakeUserMatch(request.data(), kMatchRequestBytes), 1);
  // Still the one notice from the failed call, so the successful call added none.
  EXPECT_EQ(harness_->ui().Notices().size(), 1u);
}

TEST_F(ServiceCalls, ConfirmMatchReadyReportsTheOpponentOnFailure) {
  Login("test1", "pass1");
  const int32_t opponent = 1002;
  // ConfirmMatchReady takes the opponent's id from offset 388 of the match result; it is planted
  // here because no match was made.
  std::memcpy(User().match_result + 388, &opponent, 4);
  Knob(R"({"op": "set", "knob": "fault", "method": "orvex.readyUserMatch", "value": -1100, "count": 1})");
  // The login has already made UI calls, so only those added after this point are compared.
  const std::size_t before = harness_->ui().calls().size();
  EXPECT_EQ(ConfirmMatchReady(), 0);
  const std::vector<std::string> calls(harness_->ui().calls().begin() + static_cast<std::ptrdiff_t>(before),
                                       harness_->ui().calls().end());
  // The notice comes before the loading display ends, and the order is part of the check.
  EXPECT_EQ(calls, (std::vector<std::string>{"loading begin", "notice 6158 31100", "loading end"}));
  const std::string state = svc_.Control(R"({"op": "state"})");
  // Two little-endian 32-bit integers: ea030000 is 0x3EA, the planted 1002, and 02000000 is 2.
  EXPECT_NE(state.find("\"hex\": \"ea03000002000000\""), std::string::npos) << state;
  // Without the fault the same call is ready and reports nothing more.
  EXPECT_EQ(ConfirmMatchReady(), 1);
  const std::string again = svc_.Control(R"({"op": "state"})");
  // The first and last match are at the same place, so the report from the failed call is still
  // the only one.
  EXPECT_EQ(again.find("ea03000002000000"), again.rfind("ea03000002000000"));
}

}  // namespace
}  // namespace online
