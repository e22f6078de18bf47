// Scripted runner of the customisation scene.
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_views.h"
#include "tests/online/scenes/support/scene_doubles.h"

namespace online {
namespace {

void Pop(COnlineMainManager* manager) { manager->PopScene(); }

}  // namespace

void RunCustomizeView(COnlineMainManager* manager) { orvex::test::RunSceneDouble(manager, "RunCustomizeView", Pop); }

}  // namespace online
