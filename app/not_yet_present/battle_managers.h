// The battle's projectile manager and visibility overlay, which start-up
// constructs once and which live until the process ends.
#pragma once

class CBtlMissileManager {
 public:
  CBtlMissileManager();
};

// The battle map's visibility overlay, constructed in the given memory.
struct FogOfWarSprite {
  void* surface;
};
void InitFogOfWarSprite(FogOfWarSprite* sprite);
