// Provisional runners of the card collection and customisation scenes: each
// shows nothing and leaves the ring as its view would, so the online mode
// goes on past it. The deck editor and the card draw are real
// (online/scenes/deck_edit_scene.cpp, online/scenes/get_card_view.cpp).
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

}  // namespace online
