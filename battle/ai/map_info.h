// The battle AI's knowledge of the map: ten key points per battlefield
// with their lines and route memberships (resource 46), the map flags
// (resource 47), up to 2 x 8 routes through the key points with a planned
// path each, approach points in front of gates, and the values every tenth
// tick recomputes from the battle: point owners, fronts, approach
// distances, spotted counts, the weakest gate's hold and each unit's
// nearest key point.
//
// Everything here is 32-bit integer arithmetic in a fixed order, and every
// list is a keyed list from the AI's own node pool, so both machines of an
// online battle compute the same values.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"
#include "battle/field/path_search.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class CKeyedList;
class CBtlObjPoint;
class CUnitFormation;
class IBtlFocusableObj;
class StateWriter;
struct KeyedListNodePool;
}  // namespace battle

namespace battle::ai {

inline constexpr int kKeyPointCount = 10;
inline constexpr int kMapLines = 8;
inline constexpr int kMapRoutes = 8;
inline constexpr int32_t kNoKeyPoint = 255;
inline constexpr uint32_t kKeyPointRecordBytes = 60;
inline constexpr uint32_t kKeyPointBlockBytes = kKeyPointRecordBytes * kKeyPointCount;  // 600 per battlefield
inline constexpr uint32_t kMapFlagsRecordBytes = 60;
inline constexpr int32_t kKeyPointResource = 46;
inline constexpr int32_t kMapFlagsResource = 47;
inline constexpr int32_t kNoRecordIndex = -1;

// Key-point flag bits. Stored bits come from the resource; the run-time
// bits 0x100000..0x800000 are the AI's.
inline constexpr uint32_t kPointNotHeldInSide1Scan = 0x10;
inline constexpr uint32_t kPointApproachFirst = 0x40;
inline constexpr uint32_t kPointApproachSecond = 0x80;
inline constexpr uint32_t kPointNotInSide0Scan = 0x800;
inline constexpr uint32_t kPointHeldBy0 = 0x100000;
inline constexpr uint32_t kPointHeldBy1 = 0x200000;
inline constexpr uint32_t kPointThreatened = 0x400000;
inline constexpr uint32_t kPointClaimed = 0x800000;

// One key point as resource 46 stores it (little-endian, decoded field by
// field). `object` is 0 in the file; at load it becomes the code of the
// linked object (CBtlAlgoMapInfo::LinkedObject answers the object itself).
struct BtlAlgoKeyPoint {
  int32_t x = 0;  // cell x; on the map when x and y lie in 64..196
  int32_t y = 0;
  uint8_t line_weight[kMapLines] = {};  // non-zero: a member of the line
  uint8_t line_rank[kMapLines] = {};
  uint8_t line_mark[kMapLines] = {};
  uint8_t route_order[kMapRoutes] = {};  // 1-based position on route r + 1, 0 when not on it
  uint32_t flags = 0;
  int32_t linked_point = kNoKeyPoint;  // 0..9 or 255
  int32_t fallback_point = kNoKeyPoint;
  int32_t gate_dir = 0;  // 0..3
  int32_t object = 0;    // 0 none, else 1 + the index of the linked object (see kLinked*)
};
static_assert(sizeof(BtlAlgoKeyPoint) == kKeyPointRecordBytes);

// Codes of the `object` word: a field-object slot (0..479) or the record's
// own point object.
inline constexpr int32_t kLinkedFieldObjectBase = 1;
inline constexpr int32_t kLinkedOwnPointBase = 0x1000;

// Decodes one 60-byte record (little-endian); `object` is cleared.
BtlAlgoKeyPoint DecodeKeyPoint(const uint8_t* bytes);

// The record index of a map: the stage of its resources minus 1 (maps
// 45..47 give 27..29); kNoRecordIndex for a map outside 0..47.
int32_t KeyPointRecordIndex(int32_t map);

struct BtlAlgoRoute {
  BtlAlgoKeyPoint* m_points[kKeyPointCount] = {};  // the members in route order (m_count used)
  UnitRoute m_path;                                // planned from the first member to the last
  int32_t m_count = 0;                             // 0: the route is absent
  int32_t m_marked_gate = 0;                       // a member is linked to a marked gate
};

struct BtlAlgoApproach {
  int32_t m_point = 0;    // key-point index 0..9
  int32_t m_nearest = 0;  // distance to the nearest spotted unit of side 0
};

// The AI's unit fields the map information reads and writes beyond the
// unit record's own words, and the driver's unit power measure. The driver
// implements it over its AI unit table.
class AiUnitLink {
 public:
  virtual ~AiUnitLink() = default;
  // The nearest key-point object of the unit (null: none).
  virtual void SetNearestPointObject(const CUnitFormation& unit, IBtlFocusableObj* object) = 0;
  virtual IBtlFocusableObj* NearestPointObject(const CUnitFormation& unit) const = 0;
  // The AI route the strategies gave the unit (null: none).
  virtual const BtlAlgoRoute* RouteOf(const CUnitFormation& unit) const = 0;
  // GetUnitPower and ScaleUnitPower of the driver.
  virtual int32_t UnitPower(const CUnitFormation* unit) const = 0;
  virtual int32_t ScaleUnitPower(int32_t a, int32_t b) const = 0;
};

class CBtlAlgoMapInfo {
 public:
  // Every list the map information keeps takes its nodes from `pool` (the
  // AI's own pool, never the battle's).
  explicit CBtlAlgoMapInfo(KeyedListNodePool* pool);
  virtual ~CBtlAlgoMapInfo();
  CBtlAlgoMapInfo(const CBtlAlgoMapInfo&) = delete;
  CBtlAlgoMapInfo& operator=(const CBtlAlgoMapInfo&) = delete;

  // Builds everything for the map of the current world (units and field
  // objects exist). 1, or 0 without an allocator. Writes the gates'
  // directions, the terrain note's area bytes and the planned routes' path
  // nodes into the battle.
  int Load(hvgl::IMemoryAllocator* allocator, int32_t map);
  // Returns every buffer and empties the routes (their path nodes go back
  // to the grid's pool, so this runs while the world's field is open).
  void Release();

  // The driver's unit table (may stay null: no nearest objects are kept,
  // no unit has a route, unit power reads as 1).
  void SetUnitLink(AiUnitLink* link) { m_link = link; }
  AiUnitLink* unit_link() const { return m_link; }

  // Every tenth tick. `strategy` is the current strategy index per side.
  void Update(const int32_t strategy[2]);
  void UpdatePointOwners();
  void UpdateFrontLines(const int32_t strategy[2]);
  void UpdateApproachDistances();
  void CountSpottedUnits();
  void RateWeakestGate();
  void AssignNearestPoints();

  // Queries.
  BtlAlgoRoute* ChooseRoute(int side);
  BtlAlgoRoute* GetRoute(int side, int32_t index);
  BtlAlgoRoute* FindClearRoute(int side);
  int IsGateLineOpen(int side) const;
  // The current world's map is 45, 46, 47 or 39.
  static int IsSpecialAiMap();
  static int IsSpecialAiMap(int32_t map);
  // Clears held and claimed (0x100000, 0x200000, 0x800000) on all ten
  // records; the threatened bit stays.
  void ResetPointFlags();
  // The power a side can bring to bear around its headquarters; `list`
  // (may be null) gets the counted units keyed by distance, ascending.
  int32_t RateHomePower(int side, int reserve_at_home, CKeyedList* list);
  FieldPos GetUnitRouteGoal(const CUnitFormation* unit) const;

  // The linked object of record i (null when off the map or out of range).
  IBtlFocusableObj* LinkedObject(int32_t index) const;
  // The flag word of record i (0 out of range or before Load).
  uint32_t PointFlags(int32_t index) const;
  int32_t record_index() const { return m_record_index; }
  int32_t approach_capacity() const { return m_approach_capacity; }

  // Digest (the caller picks the section: the AI's state is local).
  void WriteState(StateWriter& w) const;

  // Fields in the order the strategies know them.
  CKeyedList* m_objects = nullptr;  // every field object (key 255), the linked objects in front (key = index)
  CKeyedList* m_points = nullptr;   // linked objects keyed by index, highest index first
  BtlAlgoKeyPoint* m_records = nullptr;
  CBtlObjPoint* m_point_objs = nullptr;  // ten, one per record index
  BtlAlgoApproach* m_approach = nullptr;
  CBtlObjPoint* m_approach_points = nullptr;
  uint32_t m_map_flags = 0;
  BtlAlgoRoute m_routes[2][kMapRoutes];  // [side][route - 1]
  int32_t m_route_count = 0;
  int32_t m_approach_count = 0;
  int32_t m_line_count = 0;
  int32_t m_gate_line = 0;
  int32_t m_wait_line = 0;
  int32_t m_front[2] = {};
  int32_t m_units_spotted[2] = {};
  int32_t m_prev_units_spotted[2] = {};
  int32_t m_weakest_gate_durability = 0x7FFFFFFF;
  int32_t m_gate_hold_percent = 0;
  int32_t m_route_via_gate = 0;
  int32_t m_has_marked_gate = 0;
  int32_t m_marked_gate_fallen = 0;
  hvgl::IMemoryAllocator* m_allocator = nullptr;

 private:
  CKeyedList* NewList();
  void DeleteList(CKeyedList* list);
  void LinkKeyPoints();
  void FindGateAndWaitLines(int32_t map);
  void ApplyTerrainNote();
  void PlaceApproachPoints();
  void CollectRoutes();
  void PlanRoutePaths();
  void ValidateRecords();
  bool IsLineMember(int32_t index, int32_t line) const;

  KeyedListNodePool* m_pool = nullptr;
  AiUnitLink* m_link = nullptr;
  IBtlFocusableObj* m_linked[kKeyPointCount] = {};
  // Records whose gate_dir is outside 0..3: their gate keeps its own
  // direction and they get no approach points.
  uint8_t m_bad_gate_dir[kKeyPointCount] = {};
  int32_t m_approach_capacity = 0;
  int32_t m_record_index = kNoRecordIndex;
  int32_t m_map = -1;
};

}  // namespace battle::ai
