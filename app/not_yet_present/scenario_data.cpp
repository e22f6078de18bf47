/*
 * Provisional scenario data: each load answers 0 whatever its argument, and linking changes
 * nothing.
 */
#include "app/not_yet_present.h"
#include "data/resources/game_config_services.h"

int LoadScenario(int) {
  NOT_YET_PRESENT("scenario data");
  return 0;
}

void LinkAllGameData() { NOT_YET_PRESENT("scenario data"); }
