// The online scenes' steps for unit tests: every call is recorded in order
// ("RunGetUserCard 1002"), a chosen step fails, and a step may run an
// action first (filling the user record or the game tables as the service's
// answer would).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "online/scenes/online_steps.h"

namespace orvex::test {

class ScriptedOnlineSteps : public online::OnlineSteps {
 public:
  // Installs itself for its lifetime.
  ScriptedOnlineSteps();
  ~ScriptedOnlineSteps() override;
  ScriptedOnlineSteps(const ScriptedOnlineSteps&) = delete;
  ScriptedOnlineSteps& operator=(const ScriptedOnlineSteps&) = delete;

  // The step of this name (the method name, e.g. "RunGetInitData") fails.
  void Fail(const std::string& step) { failing_.insert(step); }
  // Runs before the step of this name answers.
  void OnStep(const std::string& step, std::function<void()> action) { actions_[step] = std::move(action); }

  const std::vector<std::string>& calls() const { return calls_; }
  // A line of a scripted scene runner, in order with the steps.
  void Record(const std::string& line) { calls_.push_back(line); }
  // The bytes handed to the last step that sends a record (RunCreateUserData,
  // RunRemoveUserCard, RunEditUserDeck, RunChangeUserCustomize, RunComposeUserCard,
  // RunGetUserRanking).
  const std::vector<uint8_t>& last_request() const { return last_request_; }

  void ResetRpcTimeoutError() override;
  int Login(int options) override;
  void Logout() override;
  int RunGetInitData() override;
  int RunGetUserDataStatus() override;
  int RunCreateUserData(const void* request, int32_t length) override;
  int RunGetUserData() override;
  int RunGetUserData2(int32_t user_id) override;
  int RunGetMatchMenu() override;
  int RunDeleteActMatchFlag() override;
  int RunGetUserCard(int32_t user_id) override;
  int RunRemoveUserCard(const void* request, int32_t length) override;
  int RunGetUserSecretPlan() override;
  int RunGetUserHistory() override;
  int RunGetUserHistoryDetail(int32_t low, int32_t high) override;
  int RunGetUserDetailData(int32_t user_id) override;
  int RunComposeUserCard(const void* request, int32_t length) override;
  int RunGetUserRanking(const void* query, int32_t length) override;

  int RunGetUserDeckforEdit(int32_t deck) override;
  int RunEditUserDeck(const void* deck, int32_t length, int flag) override;
  int RunSpendItem(int32_t item) override;
  int RunGetUserParts() override;
  int RunGetUserCardGet() override;
  int RunChangeUserCustomize(const void* value, int32_t length) override;

 private:
  int Step(const std::string& name, const std::string& args = "");
  void Keep(const void* request, int32_t length);

  std::vector<std::string> calls_;
  std::set<std::string> failing_;
  std::map<std::string, std::function<void()>> actions_;
  std::vector<uint8_t> last_request_;
};

// Into the installed steps' calls; nothing when none is installed.
void RecordSceneCall(const std::string& line);

}  // namespace orvex::test
