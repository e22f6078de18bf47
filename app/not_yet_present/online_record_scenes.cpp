// Provisional runners of the card composition and ranking scenes: each
// shows nothing and leaves the ring as its view would, so the online mode
// goes on past it.
#include "app/not_yet_present.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_views.h"

namespace online {

void RunComposeView(COnlineMainManager*) { NOT_YET_PRESENT("online card composition"); }

void RunRankingView(COnlineMainManager* manager) {
  NOT_YET_PRESENT("online ranking");
  manager->PopScene();
}

}  // namespace online
