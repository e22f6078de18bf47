/*
 * Keeps one process-wide table of actions by runner name, which stays filled between tests until
 * it is reset.
 */
#include "tests/online/scenes/support/scene_doubles.h"

#include <map>

#include "tests/online/scenes/support/scripted_online_steps.h"

namespace orvex::test {
namespace {

std::map<std::string, SceneDoubleAction>& Actions() {
  static std::map<std::string, SceneDoubleAction> actions;
  return actions;
}

}  // namespace

void SetSceneDoubleAction(const std::string& runner, SceneDoubleAction action) {
  Actions()[runner] = std::move(action);
}

void ResetSceneDoubles() { Actions().clear(); }

void RunSceneDouble(online::COnlineMainManager* manager, const std::string& call, const SceneDoubleAction& fallback) {
  // Logged before the action runs, so calls the action itself records come after this one.
  RecordSceneCall(call);
  // "RunDeckEditView 1" looks up "RunDeckEditView"; without a space, find gives npos and the whole
  // call is the key.
  const std::string runner = call.substr(0, call.find(' '));
  const auto it = Actions().find(runner);
  if (it != Actions().end()) {
    it->second(manager);
  } else if (fallback) {
    fallback(manager);
  }
}

}  // namespace orvex::test
