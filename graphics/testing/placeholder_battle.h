// A stand-in for the frozen battle picture under the battle's overlay
// windows in tools and tests: a field of green squares with a darker grid
// and a brown block in the middle, one sprite at z 0 on the topmost screen.
// Never linked into the program.
#pragma once

#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

class COrvexDisplayManager;

namespace graphics_bringup {

class PlaceholderBattle {
 public:
  // False when there is no sprite screen or the surface cannot be had.
  bool Show(COrvexDisplayManager* display, int w, int h);

 private:
  COrvexSurface surface_;
  COrvexSprite sprite_;
};

}  // namespace graphics_bringup
