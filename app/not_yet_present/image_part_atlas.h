// The image-part atlas: every interface picture as a part of a texture sheet.
#pragma once

// Allocates and publishes the atlas; 1 or 0.
int CreateImagePartAtlas();
// Loads image-part group 0..154; 1 when it is loaded afterwards.
int LoadImageGroup(int group);
