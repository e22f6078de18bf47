// The whole login chain against the local game service, with a scripted UI.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "online/client/online_client.h"
#include "online/settings/profile_store.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_instance.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace online {
namespace {

using orvex::test::LoginHarness;
using orvex::test::ServiceInstance;
using orvex::test::TempTree;
using Lines = std::vector<std::string>;

// Steps and the messages that answer them take turns: 151 is followed by 0xB001(0), 150 by 0xB002
// with the HTTP status in brackets. HappyPath compares the whole list, so an extra or repeated
// step fails it.
const Lines kHappyOrder = {"151", "0xB001(0)", "150", "0xB002(200)", "152", "0xB004", "153", "0xB004", "154", "0xB004"};

// The service starts with the fixture, but the client only at the first call of Harness(), so a
// test can turn service knobs or change the profile first. Setting harness_ back to null gives the
// next call a new client.
class LoginChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc_.ok());
    LoginHarness::WriteServiceSettings(svc_.host(), svc_.port());
    baseline_ = -1;
  }
  LoginHarness& Harness() {
    if (!harness_) {
      harness_ = std::make_unique<LoginHarness>();
      baseline_ = harness_->heap().GetUsedSizeByTag(hvgl::kAllocCategoryGame);
    }
    return *harness_;
  }
  void TearDown() override {
    // A test may end without having built a harness. Those that log out themselves pass through
    // here too, so LoginHarness::Logout has to bear a second call.
    if (harness_) {
      harness_->Logout();
      harness_.reset();
    }
  }
  // Requests the service saw, as its log's text.
  std::string Log() { return svc_.Control(R"({"op": "log"})"); }
  void Knob(const std::string& json) { ASSERT_NE(svc_.Control(json).find('{'), std::string::npos) << json; }

  TempTree tree_;
  ServiceInstance svc_{tree_.Path("svc")};
  std::unique_ptr<LoginHarness> harness_;
  int baseline_ = -1;
};

TEST_F(LoginChain, HappyPath) {
  LoginHarness& h = Harness();
  // Measured once the harness exists, so its own blocks cancel out and the difference is what the
  // login keeps.
  const int before = h.heap().GetUsedSizeByTag(hvgl::kAllocCategoryGame);
  h.ui().QueueDialog("test1", "pass1");
  EXPECT_EQ(h.Login(1), 1);
  EXPECT_EQ(h.order(), kHappyOrder);
  EXPECT_EQ(h.ui().calls(), (Lines{"dialog | focus 0"}));
  const std::string log = Log();
  EXPECT_NE(log.find(R"("pd": [{"pc": 1028001, "sc": 0, "pl": 1}])"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("ac": "srv-b")"), std::string::npos) << log;  // label 28 beats 19
  EXPECT_NE(log.find(R"("wn": [7, 11, 13])"), std::string::npos) << log;
  // The client keeps the server entries and the wn list, on the online heap,
  // until the logout; every record of the chain went back to it.
  EXPECT_GT(h.heap().GetUsedSizeByTag(hvgl::kAllocCategoryGame), before);
  h.Logout();
  EXPECT_EQ(h.heap().GetUsedSizeByTag(hvgl::kAllocCategoryGame), before);
  EXPECT_FALSE(GetOrvexNet().m_document.IsRegistered());
  EXPECT_NE(Log().find("ps-unregister"), std::string::npos);
}

TEST_F(LoginChain, CredentialsAndTheDialog) {
  const struct {
    const char* what;
    // 0x41 is 0x40 and 0x01 together. With it a stored id and password go through without a
    // dialog; a missing password still brings one up, with the id filled in and the focus on 1.
    int options;
    const char* id;
    const char* password;
    bool answer;  // a dialog answer is queued
    int result;
    Lines calls;
  } rows[] = {
      {"stored credentials", 0x41, "test1", "pass1", false, 1, {}},
      {"stored id, no password", 0x41, "test1", "", true, 1, {"dialog test1| focus 1"}},
      {"cancelled", 0x01, "", "", false, 0, {"dialog | focus 0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    harness_.reset();
    LoginHarness& h = Harness();
    SetLoginId(GetOrvexNet().m_user, row.id);
    SetLoginPassword(GetOrvexNet().m_user, row.password);
    // With no answer queued the dialog counts as cancelled, and the login returns 0.
    if (row.answer) h.ui().QueueDialog("test1", "pass1");
    EXPECT_EQ(h.Login(row.options), row.result);
    EXPECT_EQ(h.ui().calls(), row.calls);
    h.Logout();
  }
  EXPECT_EQ(Log().find(".authentication\", \"members\": {\"id\": \"\""), std::string::npos);
}

TEST_F(LoginChain, WrongPasswordAsksAgain) {
  // The option word chooses the notice: 6141 for 0, 6142 for 1. Either way the second dialog
  // starts empty, without the rejected id and password.
  for (const int options : {0, 1}) {
    harness_.reset();
    LoginHarness& h = Harness();
    h.ui().QueueDialog("test1", "bad");
    h.ui().QueueDialog("test1", "pass1");
    EXPECT_EQ(h.Login(options), 1);
    EXPECT_EQ(h.ui().calls(), (Lines{"dialog | focus 0", options ? "notice 6142" : "notice 6141", "dialog | focus 0"}));
    h.Logout();
  }
}

TEST_F(LoginChain, FailuresShowTheirCodes) {
  // The second number of a notice is derived from the failure: HTTP statuses are shown with 20000
  // added, 503 as 20503 and 401 as 20401, and the fault -1056 as 30000 + 1056 = 31056. Every knob
  // has count 1, so rows that ask again succeed on the second try and return 1.
  const struct {
    const char* what;
    std::string knob;
    Lines calls;
    int result;
  } rows[] = {
      {"register 503",
       R"({"op": "set", "knob": "status", "method": "ps-register", "value": 503, "count": 1})",
       {"notice 6163 20503"},
       0},
      {"negotiation ok 0 without texts",
       R"({"op": "set", "knob": "negotiation", "method": null, "value": {"ok": 0, "mg": null}, "count": 1})",
       {"texts "},
       0},
      {"negotiation notices",
       R"({"op": "set", "knob": "negotiation", "method": null, "value": {"mg": "a\n^p\nb"}, "count": 1})",
       {"texts a|b", "dialog | focus 0"},
       1},
      {"authentication fault",
       R"({"op": "set", "knob": "fault", "method": ".authentication", "value": -1056, "count": 1})",
       {"dialog | focus 0", "notice 6158 31056", "dialog | focus 0"},
       1},
      {"authentication 401",
       R"({"op": "set", "knob": "status", "method": ".authentication", "value": 401, "count": 1})",
       {"dialog | focus 0", "notice 6159 20401", "dialog | focus 0"},
       1},
      {"no entry of the area",
       R"({"op": "set", "knob": "authentication", "method": null, "value": {"ac": [{"pc": 99, "ax": 1, "ac": "x", "st": 1, "et": "1"}]}, "count": 1})",
       {"dialog | focus 0", "notice 6141", "dialog | focus 0"},
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    harness_.reset();
    // Drops what an earlier row may have left set, so that only this row's knob is at work.
    Knob(R"({"op": "clear"})");
    Knob(row.knob);
    LoginHarness& h = Harness();
    h.ui().QueueDialog("test1", "pass1");
    h.ui().QueueDialog("test1", "pass1");
    EXPECT_EQ(h.Login(0), row.result);
    EXPECT_EQ(h.ui().calls(), row.calls);
    h.Logout();
  }
}

TEST_F(LoginChain, UpdateQuestion) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    harness_.reset();
    Knob(
        R"({"op": "set", "knob": "update", "method": null, "value": {"level": 2, "script": "VERSION 2", "forced": 0, "mode": "negotiation"}})");
    LoginHarness& h = Harness();
    h.ui().QueueAnswer(yes);
    // Even an accepted update ends this login with 0; the difference shows in the UI calls and in
    // whether step 155 ran.
    EXPECT_EQ(h.Login(0), 0);
    const bool downloaded = std::find(h.order().begin(), h.order().end(), "155") != h.order().end();
    EXPECT_EQ(downloaded, yes);
    if (yes) {
      // The script ran to its end with version 2 while level 1 is installed.
      EXPECT_EQ(h.ui().calls(), (Lines{"notice 6280", "ask 6282", "notice 6134"}));
      EXPECT_NE(std::find(h.order().begin(), h.order().end(), "0xB007(0,2)"), h.order().end());
      EXPECT_EQ(GetOrvexNet().m_pending_script, "");
    } else {
      EXPECT_EQ(h.ui().calls(), (Lines{"notice 6280", "ask 6282"}));
    }
    h.Logout();
  }
}

TEST_F(LoginChain, PatchLevels) {
  // Missing: written as 1 and the login goes on.
  ProfileStore("OrvexVS", "Hollowick").WriteString("PL", "0", nullptr);
  {
    LoginHarness& h = Harness();
    h.ui().QueueDialog("test1", "pass1");
    EXPECT_EQ(h.Login(0), 1);
    EXPECT_EQ(GetOrvexNet().m_document.GetInstalledPatchLevel(0), 1);
    h.Logout();
  }
  harness_.reset();
  // A stored 0 is not treated like a missing level: it is left to fail the login with a notice
  // before any dialog.
  ProfileStore("OrvexVS", "Hollowick").WriteInt("PL", "0", 0);
  LoginHarness& h = Harness();
  EXPECT_EQ(h.Login(0), 0);
  EXPECT_EQ(h.ui().calls(), (Lines{"notice 6162 20501"}));
}

TEST_F(LoginChain, ServiceStopped) {
  // Stopped after SetUp wrote its address, so the client calls a port where the service no longer
  // answers.
  svc_.Stop();
  LoginHarness& h = Harness();
  EXPECT_EQ(h.Login(0), 0);
  EXPECT_EQ(h.ui().calls(), (Lines{"notice 6171 12029"}));
}

TEST_F(LoginChain, RedirectRestartsWithOptionWordZero) {
  ServiceInstance second(tree_.Path("svc2"));
  ASSERT_TRUE(second.ok());
  Knob(R"({"op": "set", "knob": "redirect", "method": null, "value": "http://)" + second.host() + ":" +
       std::to_string(second.port()) + R"(/", "count": 1})");
  LoginHarness& h = Harness();
  SetLoginId(GetOrvexNet().m_user, "test1");
  SetLoginPassword(GetOrvexNet().m_user, "pass1");
  h.ui().QueueDialog("test1", "pass1");
  EXPECT_EQ(h.Login(0x41), 1);
  // The dialog is asked although 0x40 was set: the restart runs with 0.
  EXPECT_EQ(h.ui().calls(), (Lines{"dialog test1|pass1 focus 0"}));
  const std::string log = second.Control(R"({"op": "log"})");
  EXPECT_NE(log.find(R"("ac": "srv-c")"), std::string::npos) << log;
  // The min keeps the range inside a list shorter than five entries, so a login that stopped early
  // fails the comparison instead of reading past the end.
  const Lines start(h.order().begin(), h.order().begin() + std::min<std::size_t>(5, h.order().size()));
  EXPECT_EQ(start, (Lines{"151", "0xB001(0)", "150", "0xB002(302)", "151"}));
  h.Logout();
}

// 19 and 28 each come before the other, so this is no strict ordering and cannot serve std::sort.
// The first case is decided by the second characters, the next by the first ones.
TEST(IsLabelBefore, NotLexicographic) {
  EXPECT_EQ(IsLabelBefore("19", "28"), 1);  // 8 < 9
  EXPECT_EQ(IsLabelBefore("28", "19"), 1);  // 1 < 2
  EXPECT_EQ(IsLabelBefore("10", "19"), 0);
  EXPECT_EQ(IsLabelBefore("", "1"), 0);
  EXPECT_EQ(IsLabelBefore(nullptr, "1"), 0);
  EXPECT_EQ(IsLabelBefore("1", nullptr), 0);
  // Only positions both labels have are compared: the 1s are equal and the 2 has no partner.
  EXPECT_EQ(IsLabelBefore("12", "1"), 0);
}

}  // namespace
}  // namespace online

namespace online {
namespace {

TEST(OnlineDriver, LogsInAndStopsAfterARejectedPassword) {
  TempTree tree;
  ServiceInstance svc(tree.Path("svc"));
  ASSERT_TRUE(svc.ok());
  const std::string service = svc.host() + ":" + std::to_string(svc.port());
  {
    orvex::test::ChildProcess driver(ORVEX_ONLINE_DRIVER, {"login", "--service", service, "--config", tree.Path("cfg1"),
                                                           "--user", "test1", "--password", "pass1"});
    const auto line = driver.Report(60000);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"result\":1"), std::string::npos) << *line;
    // The x delimiter is needed: the text has a bracket followed by a quote after 0xB001(0, which
    // would end a plain raw string.
    EXPECT_NE(
        line->find(R"x("order":["151","0xB001(0)","150","0xB002(200)","152","0xB004","153","0xB004","154","0xB004"])x"),
        std::string::npos)
        << *line;
    EXPECT_EQ(driver.Wait(10000), 0);
  }
  {
    // A config directory of its own, so nothing the first run stored can help this one.
    orvex::test::ChildProcess driver(ORVEX_ONLINE_DRIVER, {"login", "--service", service, "--config", tree.Path("cfg2"),
                                                           "--user", "test1", "--password", "bad"});
    const auto line = driver.Report(60000);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"result\":0"), std::string::npos) << *line;
    // The list closes after one notice, so the driver does not ask again as the scripted UI does.
    // Its exit code is 0 even so: the failed login shows only in the report.
    EXPECT_NE(line->find(R"("notices":[{"id":6141,"code":""}])"), std::string::npos) << *line;
    EXPECT_EQ(driver.Wait(10000), 0);
  }
}

}  // namespace
}  // namespace online
