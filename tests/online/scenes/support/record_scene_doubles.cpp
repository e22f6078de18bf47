// Scripted runners of the card composition, detailed battle record,
// ranking and fame change scenes.
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_records.h"
#include "online/scenes/scene_views.h"
#include "tests/online/scenes/support/scene_doubles.h"

namespace online {
namespace {

void Pop(COnlineMainManager* manager) { manager->PopScene(); }

}  // namespace

void RunComposeView(COnlineMainManager* manager) { orvex::test::RunSceneDouble(manager, "RunComposeView", nullptr); }

void RunDetailRecordView(COnlineMainManager* manager) {
  orvex::test::RunSceneDouble(manager, "RunDetailRecordView", Pop);
}

void RunRankingView(COnlineMainManager* manager) { orvex::test::RunSceneDouble(manager, "RunRankingView", Pop); }

void RunChangeBraveView(COnlineMainManager* manager, const BraveChangeInfo& info) {
  orvex::test::RunSceneDouble(manager, "RunChangeBraveView " + std::to_string(info.value_a), nullptr);
}

}  // namespace online
