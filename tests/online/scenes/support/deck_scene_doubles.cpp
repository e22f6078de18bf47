// Scripted runners of the card collection and customisation scenes.
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_views.h"
#include "tests/online/scenes/support/scene_doubles.h"

namespace online {
namespace {

void Pop(COnlineMainManager* manager) { manager->PopScene(); }

}  // namespace

void RunCollectionView(COnlineMainManager* manager, int32_t card_count) {
  orvex::test::RunSceneDouble(manager, "RunCollectionView " + std::to_string(card_count), Pop);
}

void RunCustomizeView(COnlineMainManager* manager) { orvex::test::RunSceneDouble(manager, "RunCustomizeView", Pop); }

}  // namespace online
