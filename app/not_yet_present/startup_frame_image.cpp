/*
 * Provisional frame images: loads nothing; PreloadResources calls it only after both image groups
 * have loaded.
 */
#include "app/not_yet_present/startup_frame_image.h"

#include "app/not_yet_present.h"

void LoadStartupFrameImage() { NOT_YET_PRESENT("start-up frame image"); }
