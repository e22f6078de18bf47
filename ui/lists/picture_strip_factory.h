// The picture strips of the text lists: the lapped fans of officers, units,
// items, secret plans and forces and the two lapped card strips, made for
// the list types 0..6 through the text lists' picture-strip seam.
//
// Window's thread only.
#pragma once

#include "ui/lists/picture_strips.h"

// The factory; install it with SetListPictureStripFactory.
const ListPictureStripFactory* GetImageListStripFactory();
