// The battle's presentation managers, which start-up constructs once and
// which live until the process ends, and the battle map's view size.
#pragma once

class CBtlMissileManager {
 public:
  CBtlMissileManager();
};

class CBtlCamera {
 public:
  CBtlCamera();
};

// The battle map's visibility overlay, constructed in the given memory.
struct FogOfWarSprite {
  void* surface;
};
void InitFogOfWarSprite(FogOfWarSprite* sprite);

// The size of the battle map's view (the screen's client size).
void SetBattleMapViewSize(int width, int height);
