// The step seam: the scripted set replaces the service client's steps while
// it lives, records the calls in order and fails the chosen step.
#include <gtest/gtest.h>

#include <cstring>

#include "online/scenes/online_steps.h"
#include "tests/online/scenes/support/scripted_online_steps.h"

namespace orvex::test {
namespace {

TEST(OnlineStepSeam, ScriptedStepsRecordAndFail) {
  online::OnlineSteps* production = &online::GetOnlineSteps();
  {
    ScriptedOnlineSteps steps;
    EXPECT_EQ(&online::GetOnlineSteps(), &steps);
    int filled = 0;
    steps.OnStep("RunGetUserCard", [&] { ++filled; });
    steps.Fail("RunGetInitData");
    online::OnlineSteps& s = online::GetOnlineSteps();
    s.ResetRpcTimeoutError();
    EXPECT_EQ(s.Login(1), 1);
    EXPECT_EQ(s.RunGetInitData(), 0);
    EXPECT_EQ(s.RunGetUserCard(1002), 1);
    uint8_t request[272] = {};
    std::memcpy(request, "cpu", 3);
    EXPECT_EQ(s.RunCreateUserData(request, sizeof(request)), 1);
    EXPECT_EQ(s.RunGetUserHistoryDetail(3, 4), 1);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(steps.calls(),
              (std::vector<std::string>{"ResetRpcTimeoutError", "Login 1", "RunGetInitData", "RunGetUserCard 1002",
                                        "RunCreateUserData 272", "RunGetUserHistoryDetail 3 4"}));
    ASSERT_EQ(steps.last_request().size(), 272u);
    EXPECT_EQ(steps.last_request()[0], 'c');
  }
  EXPECT_EQ(&online::GetOnlineSteps(), production) << "the scripted set uninstalls itself";
}

}  // namespace
}  // namespace orvex::test
