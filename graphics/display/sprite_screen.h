// A sprite screen: one z-ordered tree of sprites with its four screen
// effects, linked into the display manager's list of screens. A pushed
// screen starts with a frozen copy of the picture as its background
// sprite at z 0.
#pragma once

#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"

class COrvexSpriteScreen : public COrvexSpriteManager, public COrvexBaseLink {
 public:
  COrvexSpriteScreen() = default;
  ~COrvexSpriteScreen() override = default;

  COrvexSurface m_snapshot;
  COrvexSprite m_background;
  bool m_has_snapshot = false;
};
