// Provisional runners of the card collection, customisation and card draw
// scenes: each shows nothing and leaves the ring as its view would, so the
// online mode goes on past it. The deck editor is real
// (online/scenes/deck_edit_scene.cpp).
#include "app/not_yet_present.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_views.h"

namespace online {

void RunCollectionView(COnlineMainManager* manager, int32_t) {
  NOT_YET_PRESENT("online card collection");
  manager->PopScene();
}

void RunCustomizeView(COnlineMainManager* manager) {
  NOT_YET_PRESENT("online customisation");
  manager->PopScene();
}

void RunGetCardView(COnlineMainManager*, int32_t) { NOT_YET_PRESENT("online card draw"); }

}  // namespace online
