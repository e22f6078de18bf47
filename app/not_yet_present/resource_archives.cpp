/*
 * Provisional resource archives: no file is opened, and InitSystem ends start-up only on 0, so -1
 * passes.
 */
#include "app/not_yet_present/resource_archives.h"

#include "app/not_yet_present.h"

int OpenResourceArchives() {
  NOT_YET_PRESENT("resource archives");
  return kNotYetPresent;
}
