/*
 * Provisional resource cache: nothing is kept in memory, whatever id is asked for.
 */
#include "app/not_yet_present/resource_cache.h"

#include "app/not_yet_present.h"

int CreateResourceCache() {
  NOT_YET_PRESENT("resource cache");
  return kNotYetPresent;
}

int PreloadResource(int) {
  NOT_YET_PRESENT("resource cache");
  // This -1 means no slot; it only happens to equal kNotYetPresent.
  return -1;
}
