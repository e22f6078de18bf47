// The battle's managers, which start-up constructs once and which live until
// the process ends.
#pragma once

class CBtlSceneManager {
 public:
  CBtlSceneManager();
};

class CBtlMap {
 public:
  CBtlMap();
  void SetViewSize(int width, int height);
};

class CBtlObjManager {
 public:
  CBtlObjManager();
};

class CBtlMissileManager {
 public:
  CBtlMissileManager();
};

class CBtlTerrainGrid {
 public:
  CBtlTerrainGrid();
};

class CUnitManager {
 public:
  CUnitManager();
};

class CBtlCamera {
 public:
  CBtlCamera();
};

// The header of the keyed-list node pool.
struct KeyedListPoolHeader {
  void* first;
};
void InitPoolHeader(KeyedListPoolHeader* header);

// The battle map's visibility overlay, constructed in the given memory.
struct FogOfWarSprite {
  void* surface;
};
void InitFogOfWarSprite(FogOfWarSprite* sprite);

// The queue of battle presentation steps.
struct BtlDirectionManager {
  static void Init(BtlDirectionManager* memory);
};
