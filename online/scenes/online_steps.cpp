/*
 * Passes the online scenes' service steps on to the blocking calls of the service client and
 * writes a trace line with the result of nearly all of them. Scenes reach the steps through
 * GetOnlineSteps, which picks either the one shared forwarding object or a set installed for
 * tests. The forwarding object has no state of its own, so the order of calls is up to the scenes.
 * Results come back unchanged, and a scene must test them itself.
 */
#include "online/scenes/online_steps.h"

#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "ui/widgets/ui_trace.h"

namespace online {
namespace {

// A step's answer, after its trace line.
int Traced(const char* step, int ok) {
  // The step has already run by the time this is entered, because its call is an argument of
  // Traced. The line therefore appears after the step ends and carries its result.
  TraceCall(step, ok);
  return ok;
}

class ServiceSteps final : public OnlineSteps {
 public:
  // This and Logout return nothing, so they leave no trace line.
  void ResetRpcTimeoutError() override { GetOrvexNet().m_document.ResetRpcTimeoutError(); }
  int Login(int options) override { return Traced("Login", OnlineLogin(options)); }
  void Logout() override { OnlineLogout(); }
  // The `online::` qualifier is needed here and in the steps below: without it the name would find
  // this member first, and the step would call itself instead of the client's function.
  int RunGetInitData() override { return Traced("RunGetInitData", online::RunGetInitData()); }
  int RunGetUserDataStatus() override { return Traced("RunGetUserDataStatus", online::RunGetUserDataStatus()); }
  int RunCreateUserData(const void* request, int32_t length) override {
    return Traced("RunCreateUserData", online::RunCreateUserData(request, length));
  }
  int RunGetUserData() override { return Traced("RunGetUserData", online::RunGetUserData()); }
  int RunGetUserData2(int32_t user_id) override { return Traced("RunGetUserData2", online::RunGetUserData2(user_id)); }
  int RunGetMatchMenu() override { return Traced("RunGetMatchMenu", online::RunGetMatchMenu()); }
  int RunDeleteActMatchFlag() override { return Traced("RunDeleteActMatchFlag", online::RunDeleteActMatchFlag()); }
  int RunGetUserCard(int32_t user_id) override { return Traced("RunGetUserCard", online::RunGetUserCard(user_id)); }
  int RunRemoveUserCard(const void* request, int32_t length) override {
    return Traced("RunRemoveUserCard", online::RunRemoveUserCard(request, length));
  }
  int RunGetUserSecretPlan() override { return Traced("RunGetUserSecretPlan", online::RunGetUserSecretPlan()); }
  int RunGetUserHistory() override { return Traced("RunGetUserHistory", online::RunGetUserHistory()); }
  int RunGetUserHistoryDetail(int32_t low, int32_t high) override {
    return Traced("RunGetUserHistoryDetail", online::RunGetUserHistoryDetail(low, high));
  }
  int RunGetUserDetailData(int32_t user_id) override {
    return Traced("RunGetUserDetailData", online::RunGetUserDetailData(user_id));
  }
  int RunComposeUserCard(const void* request, int32_t length) override {
    return Traced("RunComposeUserCard", online::RunComposeUserCard(request, length));
  }
  int RunGetUserRanking(const void* query, int32_t length) override {
    return Traced("RunGetUserRanking", online::RunGetUserRanking(query, length));
  }

  int RunGetUserDeckforEdit(int32_t deck) override {
    return Traced("RunGetUserDeckforEdit", online::RunGetUserDeckforEdit(deck));
  }
  int RunEditUserDeck(const void* deck, int32_t length, int flag) override {
    return Traced("RunEditUserDeck", online::RunEditUserDeck(deck, length, flag));
  }
  int RunSpendItem(int32_t item) override { return Traced("RunSpendItem", online::RunSpendItem(item)); }
  int RunGetUserParts() override { return Traced("RunGetUserParts", online::RunGetUserParts()); }
  int RunGetUserCardGet() override { return Traced("RunGetUserCardGet", online::RunGetUserCardGet()); }
  int RunChangeUserCustomize(const void* value, int32_t length) override {
    return Traced("RunChangeUserCustomize", online::RunChangeUserCustomize(value, length));
  }
};

ServiceSteps g_service_steps;
// Not owned: whoever installs a set must keep it alive until another set or null replaces it.
OnlineSteps* g_testing_steps = nullptr;

}  // namespace

// The choice is made on each call. A reference taken earlier keeps pointing to the set that was
// current then, so install a testing set before the scene under test starts.
OnlineSteps& GetOnlineSteps() { return g_testing_steps != nullptr ? *g_testing_steps : g_service_steps; }

void SetOnlineStepsForTesting(OnlineSteps* steps) { g_testing_steps = steps; }

}  // namespace online
