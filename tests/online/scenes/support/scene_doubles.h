// The scripted runners of the scenes whose views live elsewhere: each
// records its call ("RunDeckEditView 1") in the order of the scripted
// steps' calls, runs the action a test gave it (as the view would act), or
// else leaves the ring as the view would.
#pragma once

#include <functional>
#include <string>

namespace online {
class COnlineMainManager;
}

namespace orvex::test {

using SceneDoubleAction = std::function<void(online::COnlineMainManager*)>;

// The action replaces the runner's default for that runner's name.
void SetSceneDoubleAction(const std::string& runner, SceneDoubleAction action);
// Forgets every action.
void ResetSceneDoubles();
// The call line (runner name and arguments) goes to the shared log; runs
// the action when one is set, else `fallback`.
void RunSceneDouble(online::COnlineMainManager* manager, const std::string& call, const SceneDoubleAction& fallback);

}  // namespace orvex::test
