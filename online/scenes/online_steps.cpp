#include "online/scenes/online_steps.h"

#include "online/client/online_client.h"
#include "online/client/service_calls.h"

namespace online {
namespace {

class ServiceSteps final : public OnlineSteps {
 public:
  void ResetRpcTimeoutError() override { GetOrvexNet().m_document.ResetRpcTimeoutError(); }
  int Login(int options) override { return OnlineLogin(options); }
  void Logout() override { OnlineLogout(); }
  int RunGetInitData() override { return online::RunGetInitData(); }
  int RunGetUserDataStatus() override { return online::RunGetUserDataStatus(); }
  int RunCreateUserData(const void* request, int32_t length) override {
    return online::RunCreateUserData(request, length);
  }
  int RunGetUserData() override { return online::RunGetUserData(); }
  int RunGetUserData2(int32_t user_id) override { return online::RunGetUserData2(user_id); }
  int RunGetMatchMenu() override { return online::RunGetMatchMenu(); }
  int RunDeleteActMatchFlag() override { return online::RunDeleteActMatchFlag(); }
  int RunGetUserCard(int32_t user_id) override { return online::RunGetUserCard(user_id); }
  int RunRemoveUserCard(const void* request, int32_t length) override {
    return online::RunRemoveUserCard(request, length);
  }
  int RunGetUserSecretPlan() override { return online::RunGetUserSecretPlan(); }
  int RunGetUserHistory() override { return online::RunGetUserHistory(); }
  int RunGetUserHistoryDetail(int32_t low, int32_t high) override { return online::RunGetUserHistoryDetail(low, high); }
  int RunGetUserDetailData(int32_t user_id) override { return online::RunGetUserDetailData(user_id); }
  int RunComposeUserCard(const void* request, int32_t length) override {
    return online::RunComposeUserCard(request, length);
  }
  int RunGetUserRanking(const void* query, int32_t length) override { return online::RunGetUserRanking(query, length); }

  int RunGetUserDeckforEdit(int32_t deck) override { return online::RunGetUserDeckforEdit(deck); }
  int RunEditUserDeck(const void* deck, int32_t length, int flag) override {
    return online::RunEditUserDeck(deck, length, flag);
  }
  int RunSpendItem(int32_t item) override { return online::RunSpendItem(item); }
  int RunGetUserParts() override { return online::RunGetUserParts(); }
  int RunGetUserCardGet() override { return online::RunGetUserCardGet(); }
  int RunChangeUserCustomize(const void* value, int32_t length) override {
    return online::RunChangeUserCustomize(value, length);
  }
};

ServiceSteps g_service_steps;
OnlineSteps* g_testing_steps = nullptr;

}  // namespace

OnlineSteps& GetOnlineSteps() { return g_testing_steps != nullptr ? *g_testing_steps : g_service_steps; }

void SetOnlineStepsForTesting(OnlineSteps* steps) { g_testing_steps = steps; }

}  // namespace online
