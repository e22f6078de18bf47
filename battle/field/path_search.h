// Path search over the terrain grid: the node pool and path lists, unit
// routes, the best-first grid search, the straight search with its grid
// fallback, whole unit paths through waypoints, and the route cache.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class CBtlTerrainGrid;
class UnitView;
struct BtlTerrainCell;

inline constexpr int kPathNodeCount = 16384;
inline constexpr int kRouteLegs = 21;

struct BtlPathNode {
  FieldPos m_from{-1, -1};
  FieldPos m_to{-1, -1};
  BtlTerrainCell* m_cell = nullptr;
  BtlPathNode* m_prev = nullptr;
  BtlPathNode* m_next = nullptr;
};

struct BtlPathNodePool {
  int32_t m_rover = 0;
  BtlPathNode* m_nodes = nullptr;
  hvgl::IMemoryAllocator* m_allocator = nullptr;

  // 0 without an allocator, with a block already, or when the block cannot
  // be allocated; else every node free and the rover at 0.
  int Create(hvgl::IMemoryAllocator* allocator);
  void Destroy();
  void Release() { Destroy(); }
  BtlPathNode* TakeNode();
  int32_t InUse() const;
  int32_t IndexOf(const BtlPathNode* n) const { return static_cast<int32_t>(n - m_nodes); }
};

// A list of path nodes from the current world's pool. Insertions do
// nothing when the pool has no free node.
class BtlPath {
 public:
  BtlPath() { m_tail = &m_head; }
  ~BtlPath() { Clear(); }
  BtlPath(const BtlPath&) = delete;
  BtlPath& operator=(const BtlPath&) = delete;

  void Clear();
  BtlPathNode* First() const { return m_head.m_next; }
  BtlPathNode* Last() const { return m_count > 0 ? m_tail : nullptr; }
  void AppendSegment(FieldPos from, FieldPos to);
  void AppendCell(BtlTerrainCell* cell, FieldPos to);
  void PushFront(BtlTerrainCell* cell, FieldPos to);
  static void AppendCopy(BtlPath* destination, const BtlPath& source);
  int RemoveCell(const BtlTerrainCell* cell);

  BtlPathNode m_head;
  BtlPathNode* m_tail;
  int32_t m_count = 0;

 private:
  void Link(BtlPathNode* node);
};

struct UnitRoute {
  UnitRoute() = default;
  ~UnitRoute();
  UnitRoute(const UnitRoute&) = delete;
  UnitRoute& operator=(const UnitRoute&) = delete;

  BtlPath m_cells;
  BtlPath m_legs;
  BtlPathNode* m_leg_ends[kRouteLegs] = {};
  FieldPos m_leg_targets[kRouteLegs] = {};
  BtlPathNode* m_current = nullptr;
  int32_t m_progress = 0;
  FieldPos m_end;
  int32_t m_search_flags = 0;
};

void ResetUnitRoute(UnitRoute* route);

int32_t GetStepCost(const BtlTerrainCell* from, const BtlTerrainCell* to, const UnitView* unit, uint32_t flags);
int32_t EstimateRemainingCost(FieldPos goal, FieldPos p);

int SearchGridPath(FieldPos start, CBtlTerrainGrid* grid, UnitRoute* route, FieldPos target, UnitView* unit,
                   uint32_t flags, int keep, int group);
int SearchStraightPath(CBtlTerrainGrid* grid, UnitRoute* route, FieldPos start, FieldPos* target, UnitView* unit,
                       uint32_t flags);
int BuildUnitPath(FieldPos start, UnitRoute* route, FieldPos* target, UnitView* unit, uint32_t flags,
                  const BtlPath* waypoints);

int FindCachedRoute(int group, CBtlTerrainGrid* grid, UnitRoute* route, const BtlTerrainCell* start,
                    const BtlTerrainCell* goal);
void CacheRoute(int group, CBtlTerrainGrid* grid, UnitRoute* route);

}  // namespace battle
