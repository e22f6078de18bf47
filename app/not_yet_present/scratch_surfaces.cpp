/*
 * Provisional scratch surfaces: none is allocated, and InitSystem goes on without reading the -1.
 */
#include "app/not_yet_present/scratch_surfaces.h"

#include "app/not_yet_present.h"

int CreateScratchSurfaces() {
  NOT_YET_PRESENT("scratch surfaces");
  return kNotYetPresent;
}
