// The field-object manager: reads a map's part file, creates and places
// the headquarters, forts and gates, gives the headquarters their sides and
// deployment, and runs every object's update.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class IBtlFocusableObj;
class CBtlObjHeadQuarters;
class CBtlObjFort;
class CBtlObjDoor;
class StateWriter;

// One record of a part file (little-endian i32 fields).
struct PartRecord {
  int32_t mask_image;
  int32_t kind;
  int32_t cell_x;
  int32_t cell_y;
  int32_t image_pos[2][2];  // [zoom][x, y] in map-picture pixels
  int32_t width[2];
  int32_t height[2];
  int32_t colour_image;
  int32_t unused[3];
};
static_assert(sizeof(PartRecord) == 64);

inline constexpr int kMaxParts = 480;
inline constexpr int kFortSlots = 6;
inline constexpr int kGateSlots = 4;
inline constexpr uint32_t kPartRecordSize = 64;

// The facing vectors of facing indexes 0..8.
inline constexpr FieldPos kFacings[9] = {{32768, 0},      {32768, 32768},  {0, 32768},
                                         {-32768, 32768}, {-32768, 0},     {-32768, -32768},
                                         {0, -32768},     {32768, -32768}, {-163840, 65536}};

// Part kinds: what object a part belongs to and its look.
struct PartKindInfo {
  int32_t object_kind;  // 1 headquarters, 2 fort, 3 gate, 0 decoration
  int32_t look;
  int32_t orientation;  // gates
};
PartKindInfo ClassifyPartKind(int32_t kind);

class CBtlObjManager {
 public:
  CBtlObjManager();
  ~CBtlObjManager();
  CBtlObjManager(const CBtlObjManager&) = delete;
  CBtlObjManager& operator=(const CBtlObjManager&) = delete;

  // Reads the part file and creates the objects (maps below 48). 1 on
  // success; 0 for maps 48 and above and for a map without exactly two
  // headquarters.
  int LoadBattleObjects(int32_t map, hvgl::IMemoryAllocator* allocator, int build_flag);
  void ReleaseBattleObjects();
  void UpdateObjects();
  void WriteState(StateWriter& w) const;

  int32_t m_isLargeMap = 0;
  int32_t m_zoom = 0;
  int32_t m_mapNumber = -1;
  int32_t m_partCount = 0;
  int32_t m_gateCount = 0;
  int32_t m_partDepth = 0;
  PartRecord parts[kMaxParts];
  IBtlFocusableObj* objects[kMaxParts];
  int32_t object_count = 0;
  IBtlFocusableObj* part_owners[kMaxParts];
  CBtlObjHeadQuarters* hq_created[2];
  CBtlObjFort* forts[kFortSlots];
  CBtlObjDoor* gates[kGateSlots];
  CBtlObjHeadQuarters* hq_by_side[2];
  hvgl::IMemoryAllocator* allocator = nullptr;

 private:
  void ReadPartFile(int id);
  template <class T>
  T* NewObject();
};

// The current world's manager.
CBtlObjManager* ObjManager();

}  // namespace battle
