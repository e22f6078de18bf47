/*
 * Provisional tuning constants: no table is linked, and -1 keeps this apart from a failure's 0.
 */
#include "app/not_yet_present.h"
#include "data/resources/game_config_services.h"

int LinkAdjustParamTable() {
  NOT_YET_PRESENT("tuning constants");
  return kNotYetPresent;
}
