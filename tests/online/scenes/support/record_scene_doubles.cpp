// Scripted runner of the ranking scene.
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_records.h"
#include "online/scenes/scene_views.h"
#include "tests/online/scenes/support/scene_doubles.h"

namespace online {
namespace {

void Pop(COnlineMainManager* manager) { manager->PopScene(); }

}  // namespace

void RunRankingView(COnlineMainManager* manager) { orvex::test::RunSceneDouble(manager, "RunRankingView", Pop); }

}  // namespace online
