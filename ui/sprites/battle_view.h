// What the widgets read of the battle: its allocator, whether effects are
// suppressed, the battle map's image size per view and its scroll origin.
// The battle sits above the widgets, so it answers through a provider it
// installs; without one there is no battle (null, false, {0, 0}, {0, 0}).
//
// Window's thread only.
#pragma once

#include "graphics/blit_interface/geometry.h"

namespace hvgl {
class IMemoryAllocator;
}

class BattleViewProvider {
 public:
  virtual ~BattleViewProvider() = default;
  virtual hvgl::IMemoryAllocator* Allocator() = 0;
  virtual bool EffectsSuppressed() { return false; }
  virtual IntSize MapImageSize(int /*view*/) { return {0, 0}; }
  virtual IntPoint MapScrollOrigin() { return {0, 0}; }
};

// Installs the provider (null removes it); returns the one it replaces.
BattleViewProvider* SetBattleViewProvider(BattleViewProvider* provider);

hvgl::IMemoryAllocator* BattleViewAllocator();
bool EffectsSuppressedByBattle();
IntSize GetBattleMapImageSize(int view);
IntPoint GetBattleMapScrollOrigin();
