/*
 * Provisional portrait cache: allocates nothing and answers -1, which InitSystem does not read.
 */
#include "app/not_yet_present/portrait_cache.h"

#include "app/not_yet_present.h"

int CreatePortraitCache() {
  NOT_YET_PRESENT("portrait cache");
  return kNotYetPresent;
}
