/*
 * Stands in for the online steps so that a test can drive scene code and read back what it asked
 * for. Constructing the object makes it the active set of steps, and destroying it takes it out
 * again. The overrides turn their arguments into text and go through Step, which logs the call,
 * runs the scripted action and picks the result; those that receive a record pass it to Keep
 * first. RecordSceneCall adds lines to the same log, so steps and scene lines share one sequence.
 */
#include "tests/online/scenes/support/scripted_online_steps.h"

namespace orvex::test {

namespace {
// Not owned. One pointer is kept, so a second instance replaces the first, and destroying either
// one clears it.
ScriptedOnlineSteps* g_installed = nullptr;
}  // namespace

ScriptedOnlineSteps::ScriptedOnlineSteps() {
  online::SetOnlineStepsForTesting(this);
  g_installed = this;
}

ScriptedOnlineSteps::~ScriptedOnlineSteps() {
  online::SetOnlineStepsForTesting(nullptr);
  g_installed = nullptr;
}

void RecordSceneCall(const std::string& line) {
  if (g_installed != nullptr) g_installed->Record(line);
}

// Logs first, then acts, then answers, so a line that the action records lands after its step's
// own line. The action also runs for a step set to fail. A failure stays in force for later calls,
// as nothing removes the name from failing_.
int ScriptedOnlineSteps::Step(const std::string& name, const std::string& args) {
  calls_.push_back(args.empty() ? name : name + " " + args);
  // Calling an empty std::function throws, so a step registered with an empty action is treated as
  // having none.
  if (auto it = actions_.find(name); it != actions_.end() && it->second) it->second();
  return failing_.count(name) ? 0 : 1;
}

// Replaces the previous bytes instead of appending. A null request or a length of zero or less
// leaves last_request_ empty.
void ScriptedOnlineSteps::Keep(const void* request, int32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(request);
  last_request_.assign(bytes, bytes + (request != nullptr && length > 0 ? length : 0));
}

// Nothing is returned here, so Fail on this name has no visible effect, while an action still
// runs.
void ScriptedOnlineSteps::ResetRpcTimeoutError() { Step("ResetRpcTimeoutError"); }
int ScriptedOnlineSteps::Login(int options) { return Step("Login", std::to_string(options)); }
void ScriptedOnlineSteps::Logout() { Step("Logout"); }
int ScriptedOnlineSteps::RunGetInitData() { return Step("RunGetInitData"); }
int ScriptedOnlineSteps::RunGetUserDataStatus() { return Step("RunGetUserDataStatus"); }
int ScriptedOnlineSteps::RunCreateUserData(const void* request, int32_t length) {
  // Kept before Step, so an action on this step can already read the new bytes through
  // last_request(). The log shows the length as passed, even when nothing was kept.
  Keep(request, length);
  return Step("RunCreateUserData", std::to_string(length));
}
int ScriptedOnlineSteps::RunGetUserData() { return Step("RunGetUserData"); }
int ScriptedOnlineSteps::RunGetUserData2(int32_t user_id) { return Step("RunGetUserData2", std::to_string(user_id)); }
int ScriptedOnlineSteps::RunGetMatchMenu() { return Step("RunGetMatchMenu"); }
int ScriptedOnlineSteps::RunDeleteActMatchFlag() { return Step("RunDeleteActMatchFlag"); }
int ScriptedOnlineSteps::RunGetUserCard(int32_t user_id) { return Step("RunGetUserCard", std::to_string(user_id)); }
int ScriptedOnlineSteps::RunRemoveUserCard(const void* request, int32_t length) {
  Keep(request, length);
  return Step("RunRemoveUserCard", std::to_string(length));
}
int ScriptedOnlineSteps::RunGetUserSecretPlan() { return Step("RunGetUserSecretPlan"); }
int ScriptedOnlineSteps::RunGetUserHistory() { return Step("RunGetUserHistory"); }
int ScriptedOnlineSteps::RunGetUserHistoryDetail(int32_t low, int32_t high) {
  // Low half first: (5, 1) is logged as "RunGetUserHistoryDetail 5 1".
  return Step("RunGetUserHistoryDetail", std::to_string(low) + " " + std::to_string(high));
}

int ScriptedOnlineSteps::RunGetUserDeckforEdit(int32_t deck) {
  return Step("RunGetUserDeckforEdit", std::to_string(deck));
}
int ScriptedOnlineSteps::RunEditUserDeck(const void* deck, int32_t length, int flag) {
  Keep(deck, length);
  return Step("RunEditUserDeck", std::to_string(length) + " " + std::to_string(flag));
}
int ScriptedOnlineSteps::RunSpendItem(int32_t item) { return Step("RunSpendItem", std::to_string(item)); }
int ScriptedOnlineSteps::RunGetUserParts() { return Step("RunGetUserParts"); }
int ScriptedOnlineSteps::RunGetUserDetailData(int32_t user_id) {
  return Step("RunGetUserDetailData", std::to_string(user_id));
}

int ScriptedOnlineSteps::RunComposeUserCard(const void* request, int32_t length) {
  Keep(request, length);
  return Step("RunComposeUserCard", std::to_string(length));
}

int ScriptedOnlineSteps::RunGetUserRanking(const void* query, int32_t length) {
  Keep(query, length);
  return Step("RunGetUserRanking", std::to_string(length));
}
int ScriptedOnlineSteps::RunGetUserCardGet() { return Step("RunGetUserCardGet"); }
int ScriptedOnlineSteps::RunChangeUserCustomize(const void* value, int32_t length) {
  Keep(value, length);
  return Step("RunChangeUserCustomize", std::to_string(length));
}
}  // namespace orvex::test
