// Provisional runner of the customisation scene: it shows nothing and
// leaves the ring as its view would, so the online mode goes on past it.
#include "app/not_yet_present.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_views.h"

namespace online {

void RunCustomizeView(COnlineMainManager* manager) {
  NOT_YET_PRESENT("online customisation");
  manager->PopScene();
}

}  // namespace online
