/*
 * Provisional image-part atlas: InitSystem stops only on 0, so creation's -1 lets it go on, while
 * each group load answers 0, not loaded.
 */
#include "app/not_yet_present/image_part_atlas.h"

#include "app/not_yet_present.h"

int CreateImagePartAtlas() {
  NOT_YET_PRESENT("image-part atlas");
  return kNotYetPresent;
}

int LoadImageGroup(int) {
  NOT_YET_PRESENT("image-part atlas");
  return 0;
}
