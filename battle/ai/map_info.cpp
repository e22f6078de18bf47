/*
 * Turns a battlefield's ten key-point records into linked objects, lines, routes and approach
 * points, and keeps their state current during the battle. Load builds everything in a fixed
 * order, since later steps read the links, gate directions and routes made by earlier ones. Update
 * then refreshes owners, front lines, distances, counts and the nearest point of each unit, and
 * the query methods answer from those results. The flags word of each record is the main shared
 * state: the owner pass writes it, the front-line pass reads it, and the nearest-point pass adds
 * claims that the next Update sees.
 */
#include "battle/ai/map_info.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "battle/byte_codec.h"
#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/map_resources.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/seeded_random.h"
#include "data/resources/resource_archives.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int32_t kPointRange = 409600;      // a unit nearer than this holds a point
constexpr int32_t kHomeRange = 1228800;      // RateHomePower's reach
constexpr int32_t kWeakestGateTuning = 157;  // RateWeakestGate's divisor
constexpr int32_t kMinGateRating = 50;

// The approach-point walk per gate direction: first side start/step, second
// side start/step (cells).
struct ApproachWalk {
  CellPos start1, step1, start2, step2;
};
// Indexed by the gate's orientation, 0 to 3. For direction 0 and a record at cell (100, 100) the
// first side tries (100, 106), (100, 111) and (100, 116), the second (100, 94), (100, 89) and
// (100, 84).
constexpr ApproachWalk kApproachWalks[4] = {
    {{0, 6}, {0, 5}, {0, -6}, {0, -5}},
    {{0, -6}, {0, -5}, {0, 6}, {0, 5}},
    {{-5, 1}, {-5, 0}, {6, 1}, {5, 0}},
    {{5, 1}, {5, 0}, {-6, 1}, {-5, 0}},
};

// Any side other than 0 yields side 1's bit, which is why the fort case of UpdatePointOwners tests
// for side 0 or 1 before it asks.
uint32_t OwnBit(int side) { return side == 0 ? kPointHeldBy0 : kPointHeldBy1; }
// A value that is neither 0 nor 1 gives 2, so the result can be compared with a unit's side but
// must not index a two-element array unchecked.
int OtherSide(int side) { return side == 0 ? 1 : (side == 1 ? 0 : 2); }
// Both bounds are inclusive. A record outside them is never linked to an object, yet it can still
// be a route member.
bool OnMap(const BtlAlgoKeyPoint& r) { return r.x >= 64 && r.x <= 196 && r.y >= 64 && r.y <= 196; }
// The corner of a record's cell. An off-map record keeps its place on a
// route, so a malformed cell is clamped into 0..255 rather than multiplied
// past the 32-bit range.
FieldPos CellCorner(int32_t x, int32_t y) {
  return {std::clamp(x, 0, 255) * kCellSize, std::clamp(y, 0, 255) * kCellSize};
}

// Null without a world or while its units are not open; callers take that as a battle without
// units.
const CKeyedList* AllUnits() {
  BattleWorld* w = CurrentWorldOrNull();
  return w != nullptr && w->units().is_open() ? w->units().GetAllList() : nullptr;
}

// The kind is tested before the cast, so walks over mixed lists can skip whatever comes back null.
CUnitFormation* AsUnit(IBtlFocusableObj* obj) {
  return obj != nullptr && obj->GetKind() == kKindUnit ? static_cast<CUnitFormation*>(obj) : nullptr;
}

// The object is in the engagement list of a spotted unit of `side`.
bool IsEngagedBySpottedUnit(const IBtlFocusableObj* obj, int side) {
  const CKeyedList* all = AllUnits();
  if (all == nullptr) return false;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || u->GetSide() != side || (u->m_flags & kUnitSpotted) == 0) continue;
    if (u->m_contacts[kEngaged].Find(obj) != nullptr) return true;
  }
  return false;
}

// With total set this is the side's whole strength, otherwise its headquarters strength; a bad
// side or no world counts as 0.
int32_t StrengthOf(int side, bool total) {
  BattleWorld* w = CurrentWorldOrNull();
  if (w == nullptr || side < 0 || side > 1) return 0;
  return total ? w->state().m_total_strength[side] : w->state().m_hq_strength[side];
}

int32_t CurrentMap() {
  BattleWorld* w = CurrentWorldOrNull();
  return w != nullptr ? w->state().m_map_no : -1;
}

// Reads `size` bytes at `offset` of a resource into `out` (zero-filled
// first, so a missing resource or a short read leaves zeros).
void ReadResourceBlock(int32_t id, uint32_t offset, uint8_t* out, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) out[i] = 0;
  CResManFileInputStream in;
  if (!in.OpenResource(id)) return;
  in.Skip(offset);
  in.ReadBytes(out, 0, size, false);
  in.Close();
}

// The distance of the approach rule: both components halved while either
// is 32767 or more, IntSqrt of the sum of squares, shifted back. The
// components are taken in 64 bits, so points far apart cannot wrap.
int32_t ApproachDistance(FieldPos a, FieldPos b) {
  int64_t dx = static_cast<int64_t>(a.x) - b.x;
  int64_t dy = static_cast<int64_t>(a.y) - b.y;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  int h = 0;
  // VectorLength takes 32-bit components, so larger ones are halved together and the length is
  // shifted back. One halving is enough: two 32-bit coordinates differ by at most 4294967295, and
  // half of that is exactly INT32_MAX. The restored length can still exceed 32 bits, hence the cap
  // below.
  while (dx > INT32_MAX || dy > INT32_MAX) {
    dx >>= 1;
    dy >>= 1;
    ++h;
  }
  const int64_t d = static_cast<int64_t>(VectorLength(static_cast<int32_t>(dx), static_cast<int32_t>(dy))) << h;
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

void LogBadField(int32_t index, int32_t record_index, const char* field) {
  char line[96];
  std::snprintf(line, sizeof line, "ai: key point %d of battlefield %d: bad field %s\n", index, record_index, field);
  g_err_log.Write(line);
}

}  // namespace

// The reader advances with each call, so the order of these reads is the record's layout and must
// not be rearranged.
BtlAlgoKeyPoint DecodeKeyPoint(const uint8_t* bytes) {
  ByteReader r(bytes, kKeyPointRecordBytes);
  BtlAlgoKeyPoint k;
  k.x = r.I32();
  k.y = r.I32();
  r.Bytes(k.line_weight, kMapLines);
  r.Bytes(k.line_rank, kMapLines);
  r.Bytes(k.line_mark, kMapLines);
  r.Bytes(k.route_order, kMapRoutes);
  k.flags = r.U32();
  k.linked_point = r.I32();
  k.fallback_point = r.I32();
  k.gate_dir = r.I32();
  r.I32();  // the object word: 0 in the file, the link at load
  k.object = 0;
  return k;
}

// Stages count from 1 and records from 0, so stage 3 uses record 2. A map outside 0..47 or a stage
// below 1 has no record.
int32_t KeyPointRecordIndex(int32_t map) {
  if (map < 0 || map > 47) return kNoRecordIndex;
  const int32_t stage = MapResources(map).stage;
  return stage >= 1 ? stage - 1 : kNoRecordIndex;
}

CBtlAlgoMapInfo::CBtlAlgoMapInfo(KeyedListNodePool* pool) : m_pool(pool) {}

CBtlAlgoMapInfo::~CBtlAlgoMapInfo() { Release(); }

// The list header lies in a block of the allocator while the list works on the shared node pool,
// so DeleteList has to run the destructor before it frees the block. Null when the allocation
// fails, which Load checks together with the other buffers.
CKeyedList* CBtlAlgoMapInfo::NewList() {
  void* mem = m_allocator->Alloc(static_cast<int>(sizeof(CKeyedList)), &kTag);
  return mem != nullptr ? new (mem) CKeyedList(m_pool) : nullptr;
}

void CBtlAlgoMapInfo::DeleteList(CKeyedList* list) {
  if (list == nullptr) return;
  list->~CKeyedList();
  m_allocator->Free(list);
}

// Answers 0 only for a null allocator, and then leaves earlier data untouched. In every other case
// it answers 1, even when the buffers could not be allocated or the map has no records.
int CBtlAlgoMapInfo::Load(hvgl::IMemoryAllocator* allocator, int32_t map) {
  if (allocator == nullptr) return 0;
  // Must come before the new allocator is stored, because the old blocks go back to the allocator
  // they came from.
  Release();
  m_allocator = allocator;
  m_map = map;

  // 1. Lists, records and the ten stand-in points.
  m_objects = NewList();
  m_points = NewList();
  m_records = static_cast<BtlAlgoKeyPoint*>(allocator->Alloc(static_cast<int>(kKeyPointBlockBytes), &kTag));
  if (m_records != nullptr) {
    for (int i = 0; i < kKeyPointCount; ++i) new (&m_records[i]) BtlAlgoKeyPoint();
  }
  void* points = allocator->Alloc(static_cast<int>(sizeof(CBtlObjPoint) * kKeyPointCount), &kTag);
  if (points != nullptr) {
    m_point_objs = static_cast<CBtlObjPoint*>(points);
    for (int i = 0; i < kKeyPointCount; ++i) {
      new (&m_point_objs[i]) CBtlObjPoint();
      m_point_objs[i].m_index = i;
    }
  }
  if (m_objects == nullptr || m_points == nullptr || m_records == nullptr || m_point_objs == nullptr) {
    // Without these nothing can be linked: the map information stays empty
    // (no key point on the map, no routes) and every pass finds nothing.
    g_err_log.Write("ai: map information buffers not allocated\n");
    // Returns whichever buffers were obtained. Release also clears m_allocator, so it is stored
    // again afterwards.
    Release();
    m_allocator = allocator;
    m_map = map;
    return 1;
  }

  // 2. Every field object, in slot order.
  CBtlObjManager* objects = ObjManager();
  if (objects != nullptr) {
    for (int slot = 0; slot < kMaxParts; ++slot) {
      // These entries carry no point index; LinkKeyPoints later adds the linked objects with their
      // point's index as the key.
      if (objects->objects[slot] != nullptr) m_objects->Add(objects->objects[slot], kNoKeyPoint, true);
    }
  }

  // 3. The records and the map flags.
  m_record_index = KeyPointRecordIndex(map);
  uint8_t block[kKeyPointBlockBytes];
  uint8_t flags[4];
  // The zeroed block goes through the same decoding as a real one: every record lands at cell (0,
  // 0), which OnMap rejects, and has no line or route, so the steps below find nothing to build.
  if (m_record_index == kNoRecordIndex) {
    char line[64];
    std::snprintf(line, sizeof line, "ai: map %d has no key points\n", map);
    g_err_log.Write(line);
    for (auto& b : block) b = 0;
    for (auto& b : flags) b = 0;
  } else {
    const uint32_t index = static_cast<uint32_t>(m_record_index);
    ReadResourceBlock(kKeyPointResource, index * kKeyPointBlockBytes, block, kKeyPointBlockBytes);
    ReadResourceBlock(kMapFlagsResource, index * kMapFlagsRecordBytes, flags, 4);
  }
  for (int i = 0; i < kKeyPointCount; ++i) m_records[i] = DecodeKeyPoint(block + i * kKeyPointRecordBytes);
  m_map_flags = ByteReader(flags, 4).U32();
  // Has to run before anything uses the point indexes, the gate directions or the route positions.
  ValidateRecords();

  // 4. L: one more than the highest line with a member.
  m_line_count = 0;
  for (int k = 0; k < kMapLines; ++k) {
    for (int i = 0; i < kKeyPointCount; ++i) {
      if (m_records[i].line_weight[k] != 0) m_line_count = k + 1;
    }
  }

  // The order of these five matters. The gate line depends on the kinds of the linked objects,
  // approach points on the gate orientations set while linking, and paths on the routes collected
  // just before.
  LinkKeyPoints();            // 5
  FindGateAndWaitLines(map);  // 6
  PlaceApproachPoints();      // 7
  CollectRoutes();            // 8
  PlanRoutePaths();           // 9
  return 1;
}

// Repairs bad fields in place so later steps can index with them. At most one line is logged per
// record, naming the first bad field found.
void CBtlAlgoMapInfo::ValidateRecords() {
  for (int i = 0; i < kKeyPointCount; ++i) {
    BtlAlgoKeyPoint& r = m_records[i];
    const char* bad = nullptr;
    auto point_index = [&](int32_t* v, const char* name) {
      if ((*v < 0 || *v > 9) && *v != kNoKeyPoint) {
        *v = kNoKeyPoint;
        if (bad == nullptr) bad = name;
      }
    };
    point_index(&r.linked_point, "linked_point");
    point_index(&r.fallback_point, "fallback_point");
    if (r.gate_dir < 0 || r.gate_dir > 3) {
      // The direction itself is kept and only marked as bad: LinkKeyPoints then leaves the gate's
      // own orientation alone, and PlaceApproachPoints skips the point.
      m_bad_gate_dir[i] = 1;
      if (bad == nullptr) bad = "gate_dir";
    }
    // A route holds at most ten members: a position above 10 is never
    // reached, so it is dropped.
    for (auto& order : r.route_order) {
      if (order > kKeyPointCount) {
        order = 0;
        if (bad == nullptr) bad = "route_order";
      }
    }
    if (bad != nullptr) LogBadField(i, m_record_index, bad);
  }
}

void CBtlAlgoMapInfo::LinkKeyPoints() {
  CBtlObjManager* objects = ObjManager();
  for (int i = 0; i < kKeyPointCount; ++i) {
    BtlAlgoKeyPoint& r = m_records[i];
    if (!OnMap(r)) continue;
    const CellPos cell{r.x, r.y};
    IBtlFocusableObj* found = nullptr;
    int32_t code = 0;
    for (int slot = 0; objects != nullptr && slot < kMaxParts && found == nullptr; ++slot) {
      IBtlFocusableObj* obj = objects->objects[slot];
      if (obj == nullptr) continue;
      switch (obj->GetKind()) {
        case kKindHeadQuarters:
          if (static_cast<CBtlObjHeadQuarters*>(obj)->ContainsCell(cell)) found = obj;
          break;
        case kKindFort:
          if (static_cast<CBtlObjFort*>(obj)->ContainsCell(cell)) found = obj;
          break;
        case kKindGate: {
          auto* gate = static_cast<CBtlObjDoor*>(obj);
          // Set for any main gate the scan meets, whether or not it covers this record's cell.
          // GetRoute uses it to decide if routes need filtering.
          if (gate->m_isMainGate != 0) m_has_marked_gate = 1;
          if (gate->ContainsCell(cell)) {
            found = obj;
            // The record's direction replaces the gate's own, and PlaceApproachPoints reads it
            // back from the gate.
            if (m_bad_gate_dir[i] == 0) gate->m_orientation = r.gate_dir;
          }
          break;
        }
        default:
          break;
      }
      if (found != nullptr) code = kLinkedFieldObjectBase + slot;
    }
    if (found == nullptr) {
      m_point_objs[i].m_pos = CellCorner(r.x, r.y);
      found = &m_point_objs[i];
      code = kLinkedOwnPointBase + i;
    }
    r.object = code;
    m_linked[i] = found;
    m_objects->Add(found, i, true);
    // The key is the record index. UpdatePointOwners and AssignNearestPoints rely on it to get
    // from an object back to its record.
    m_points->Add(found, i, true);
  }
}

// Membership is a nonzero weight on the line. Indexes out of range answer false, so callers may
// probe lines without checking bounds themselves.
bool CBtlAlgoMapInfo::IsLineMember(int32_t index, int32_t line) const {
  return m_records != nullptr && index >= 0 && index < kKeyPointCount && line >= 0 && line < kMapLines &&
         m_records[index].line_weight[line] != 0;
}

void CBtlAlgoMapInfo::FindGateAndWaitLines(int32_t map) {
  const int32_t L = m_line_count;
  if (IsSpecialAiMap(map)) {
    m_gate_line = L - 1 < 1 ? L - 1 : 1;
    m_wait_line = m_gate_line + 1 < L - 1 ? m_gate_line + 1 : L - 1;
    // Replaced only after the wait line was derived, so map 39's wait line still follows from the
    // earlier value.
    if (map == 39) m_gate_line = 2;
    return;
  }
  m_gate_line = 0;
  // The gate line doubles as the found mark: k starts at 2, so a hit stores at least 1 and ends
  // the outer loop.
  for (int k = 2; k < kMapLines && m_gate_line == 0; ++k) {
    for (int i = 0; i < kKeyPointCount; ++i) {
      if (IsLineMember(i, k) && m_linked[i] != nullptr && m_linked[i]->GetKind() != kKindGate) {
        m_gate_line = k - 1;
        break;
      }
    }
  }
  ApplyTerrainNote();
  m_wait_line = m_gate_line + 1 < L - 1 ? m_gate_line + 1 : L - 1;
}

// The first line with a member linked to something other than a gate: for
// each such member, the area byte of the 2 x 2 block ending at the linked
// object's centre cell is cleared (the block is then its own area).
void CBtlAlgoMapInfo::ApplyTerrainNote() {
  CBtlTerrainGrid* grid = TerrainGrid();
  if (grid == nullptr) return;
  for (int k = 0; k < kMapLines; ++k) {
    bool any = false;
    for (int i = 0; i < kKeyPointCount; ++i) {
      if (!IsLineMember(i, k) || m_linked[i] == nullptr || m_linked[i]->GetKind() == kKindGate) continue;
      any = true;
      const CellPos c = PosToCell(m_linked[i]->GetPosition(nullptr));
      const int32_t a = CellToGridIndex(c.x) + kGridCellOrigin;
      const int32_t b = CellToGridIndex(c.y) + kGridCellOrigin;
      // For a centre at grid (10, 20) this covers x 9 to 10 and y 19 to 20. Cells without an area
      // byte are passed over.
      for (int32_t x = a - 1; x <= a; ++x) {
        for (int32_t y = b - 1; y <= b; ++y) {
          BtlTerrainCell* cell = grid->GetCell({x, y});
          if (cell->m_area != nullptr) *cell->m_area = 0;
        }
      }
    }
    if (any) return;
  }
}

// Finds cells beside gates from which they can be approached. Space is reserved for three cells
// per approach bit over all records: three bits set give room for 9. That is an upper bound,
// because only linked gates with a good direction produce points and unsuitable cells are
// rejected.
void CBtlAlgoMapInfo::PlaceApproachPoints() {
  int32_t bits = 0;
  for (int i = 0; i < kKeyPointCount; ++i) {
    bits += (m_records[i].flags & kPointApproachFirst) != 0 ? 1 : 0;
    bits += (m_records[i].flags & kPointApproachSecond) != 0 ? 1 : 0;
  }
  const int32_t capacity = 3 * bits;
  if (capacity == 0) return;
  void* a = m_allocator->Alloc(static_cast<int>(sizeof(BtlAlgoApproach) * capacity), &kTag);
  void* p = m_allocator->Alloc(static_cast<int>(sizeof(CBtlObjPoint) * capacity), &kTag);
  // The two arrays are only useful together, so if either is missing both go back and the map has
  // no approach points.
  if (a == nullptr || p == nullptr) {
    m_allocator->Free(a);
    m_allocator->Free(p);
    return;
  }
  m_approach = static_cast<BtlAlgoApproach*>(a);
  m_approach_points = static_cast<CBtlObjPoint*>(p);
  for (int32_t n = 0; n < capacity; ++n) {
    new (&m_approach[n]) BtlAlgoApproach();
    new (&m_approach_points[n]) CBtlObjPoint();
  }
  m_approach_capacity = capacity;

  CBtlTerrainGrid* grid = TerrainGrid();
  // Takes a cell that is restricted but not impassable, and stores it at the same index in both
  // arrays: one holds the key point, the other the position. Without a terrain grid every cell is
  // refused.
  auto accept = [&](int32_t i, CellPos c) {
    if (grid == nullptr) return false;
    const BtlTerrainCell* cell = grid->GetCell(c);
    if ((cell->m_flags & CELLF_IMPASSABLE) != 0 || (cell->m_flags & CELLF_RESTRICTED) == 0) return false;
    if (m_approach_count >= m_approach_capacity) return true;
    m_approach[m_approach_count] = {i, 0};
    m_approach_points[m_approach_count].m_pos = CellCorner(c.x, c.y);
    m_approach_points[m_approach_count].m_index = m_approach_count;
    ++m_approach_count;
    return true;
  };
  for (int32_t i = 0; i < kKeyPointCount; ++i) {
    const BtlAlgoKeyPoint& r = m_records[i];
    if (m_linked[i] == nullptr || m_linked[i]->GetKind() != kKindGate || m_bad_gate_dir[i] != 0) continue;
    if ((r.flags & (kPointApproachFirst | kPointApproachSecond)) == 0) continue;
    const int32_t d = static_cast<const CBtlObjDoor*>(m_linked[i])->m_orientation;
    if (d < 0 || d > 3) continue;
    const ApproachWalk& walk = kApproachWalks[d];
    // Each side gets three tries, w = 0 to 2. When the first side's cell is refused, the second
    // side's cell of the same w is not tried either, but the next w still is; a refusal on the
    // second side has no such effect.
    for (int32_t w = 0; w < 3; ++w) {
      if ((r.flags & kPointApproachFirst) != 0) {
        const CellPos c{r.x + walk.start1.x + w * walk.step1.x, r.y + walk.start1.y + w * walk.step1.y};
        if (!accept(i, c)) continue;  // a rejection ends this step
      }
      if ((r.flags & kPointApproachSecond) != 0) {
        const CellPos c{r.x + walk.start2.x + w * walk.step2.x, r.y + walk.start2.y + w * walk.step2.y};
        accept(i, c);
      }
    }
  }
}

// Builds each route from the records' positions on it, counted from 1. Collection stops at the
// first missing position, so positions 1, 2 and 4 give two members. If two records claim the same
// position, the lower record index wins.
void CBtlAlgoMapInfo::CollectRoutes() {
  for (int r = 1; r <= kMapRoutes; ++r) {
    BtlAlgoKeyPoint* members[kKeyPointCount] = {};
    int32_t count = 0;
    int32_t marked = 0;
    for (int position = 1; position <= kKeyPointCount; ++position) {
      int found = -1;
      for (int i = 0; i < kKeyPointCount; ++i) {
        if (m_records[i].route_order[r - 1] == position) {
          found = i;
          break;
        }
      }
      if (found < 0) break;
      members[count++] = &m_records[found];
      const IBtlFocusableObj* obj = m_linked[found];
      if (obj != nullptr && obj->GetKind() == kKindGate) {
        // This mark covers the whole map and any kind of gate, whereas the route's own mark below
        // needs a main gate.
        m_route_via_gate = 1;
        if (static_cast<const CBtlObjDoor*>(obj)->m_isMainGate != 0) marked = 1;
      }
    }
    BtlAlgoRoute& side1 = m_routes[1][r - 1];
    BtlAlgoRoute& side0 = m_routes[0][r - 1];
    for (int32_t k = 0; k < count; ++k) {
      side1.m_points[k] = members[k];
      // Side 0 travels the same route backwards: members 3, 5, 8 for side 1 become 8, 5, 3.
      side0.m_points[k] = members[count - 1 - k];
    }
    side0.m_count = side1.m_count = count;
    side0.m_marked_gate = side1.m_marked_gate = marked;
    // The count is the highest route number with members, not how many are filled: with routes 1
    // and 3 filled it is 3, and the empty route 2 lies inside the range.
    if (count > 0) m_route_count = r;
  }
}

// Plans a path for each side of each filled route, from its first member to its last, with all
// members as waypoints in that side's order. Without a terrain grid the routes keep their members
// but have no path, and GetUnitRouteGoal then answers the unit's own position.
void CBtlAlgoMapInfo::PlanRoutePaths() {
  if (TerrainGrid() == nullptr) return;
  for (int r = 0; r < kMapRoutes; ++r) {
    for (int side = 0; side < 2; ++side) {
      BtlAlgoRoute& route = m_routes[side][r];
      if (route.m_count == 0) continue;
      BtlPath waypoints;
      for (int32_t k = 0; k < route.m_count; ++k) {
        waypoints.AppendSegment(CellCorner(route.m_points[k]->x, route.m_points[k]->y), FieldPos{-1, -1});
      }
      const BtlAlgoKeyPoint* first = route.m_points[0];
      const BtlAlgoKeyPoint* last = route.m_points[route.m_count - 1];
      FieldPos target = CellCorner(last->x, last->y);
      BuildUnitPath(CellCorner(first->x, first->y), &route.m_path, &target, nullptr, 0, &waypoints);
      waypoints.Clear();
    }
  }
}

// Also serves a load that failed halfway and an object that was never loaded, so it must cope with
// any mix of null pointers. Route members point into the record block and are cleared along with
// it.
void CBtlAlgoMapInfo::Release() {
  for (auto& side : m_routes) {
    for (BtlAlgoRoute& route : side) {
      if (route.m_path.m_cells.m_count != 0 || route.m_path.m_legs.m_count != 0) ResetUnitRoute(&route.m_path);
      for (auto& p : route.m_points) p = nullptr;
      route.m_count = 0;
      route.m_marked_gate = 0;
    }
  }
  if (m_allocator != nullptr) {
    DeleteList(m_objects);
    DeleteList(m_points);
    m_allocator->Free(m_records);
    if (m_point_objs != nullptr) {
      for (int i = 0; i < kKeyPointCount; ++i) m_point_objs[i].~CBtlObjPoint();
      m_allocator->Free(m_point_objs);
    }
    if (m_approach_points != nullptr) {
      // Walks the capacity, not the count, because every reserved point was constructed even if no
      // cell was accepted for it.
      for (int32_t n = 0; n < m_approach_capacity; ++n) m_approach_points[n].~CBtlObjPoint();
    }
    m_allocator->Free(m_approach_points);
    m_allocator->Free(m_approach);
  }
  m_objects = m_points = nullptr;
  m_records = nullptr;
  m_point_objs = nullptr;
  m_approach = nullptr;
  m_approach_points = nullptr;
  m_approach_capacity = 0;
  m_approach_count = 0;
  m_route_count = 0;
  m_line_count = 0;
  m_map_flags = 0;
  for (auto& p : m_linked) p = nullptr;
  for (auto& b : m_bad_gate_dir) b = 0;
  m_allocator = nullptr;
}

// ---------------------------------------------------------------------------
// Update

void CBtlAlgoMapInfo::Update(const int32_t strategy[2]) {
  // There are no records before a load or after one that could not get its buffers.
  if (m_records == nullptr) return;
  // Owners come first, because the front lines are read from the held and threatened flags set
  // here. The nearest-point pass runs last, so the claims it makes reach the front lines only at
  // the next Update.
  UpdatePointOwners();
  UpdateFrontLines(strategy);
  UpdateApproachDistances();
  CountSpottedUnits();
  RateWeakestGate();
  AssignNearestPoints();
}

// Rewrites the held and threatened flags of each linked point according to the kind of its object.
// Flags carry over from one Update to the next, so a case that changes nothing keeps the earlier
// state.
void CBtlAlgoMapInfo::UpdatePointOwners() {
  if (m_points == nullptr || m_records == nullptr) return;
  BattleWorld* world = CurrentWorldOrNull();
  const CKeyedList* all = AllUnits();
  for (KeyedListNode* n = m_points->m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_key < 0 || n->m_key >= kKeyPointCount) continue;
    uint32_t& f = m_records[n->m_key].flags;
    IBtlFocusableObj* obj = n->m_ptr;
    switch (obj->GetKind()) {
      case kKindHeadQuarters: {
        auto* hq = static_cast<CBtlObjHeadQuarters*>(obj);
        const int side = hq->GetSide();
        f |= OwnBit(side);
        // Cleared and then tested again, so the flag follows the present state: attacked, or
        // engaged by a spotted unit of the other side.
        f &= ~kPointThreatened;
        if (hq->m_attacked != 0 || IsEngagedBySpottedUnit(hq, OtherSide(side))) f |= kPointThreatened;
        break;
      }
      case kKindFort: {
        const int side = obj->GetSide();
        if (side == 0 || side == 1) {
          f |= OwnBit(side);
          f &= ~OwnBit(1 - side);
        } else {
          // A fort that belongs to neither side loses both held bits.
          f &= ~(kPointHeldBy0 | kPointHeldBy1);
        }
        break;
      }
      case kKindGate: {
        auto* gate = static_cast<CBtlObjDoor*>(obj);
        const int side = gate->GetSide();
        f |= OwnBit(side);
        // A gate without durability counts as held by the other side: for a gate of side 1 the bit
        // of side 1 is cleared and that of side 0 set. Its threatened flag is left as it was.
        if (gate->m_durability == 0) {
          f &= ~OwnBit(side);
          f |= OwnBit(OtherSide(side));
          if (gate->m_isMainGate != 0) m_marked_gate_fallen = 1;
        } else {
          f &= ~kPointThreatened;
          if (gate->m_attacked != 0 || IsEngagedBySpottedUnit(gate, OtherSide(side))) f |= kPointThreatened;
        }
        break;
      }
      case kKindPoint: {
        if (all == nullptr || world == nullptr) break;
        const FieldPos at = obj->GetPosition(nullptr);
        // Each side in turn collects, as side bits, the units from its own slots that stand within
        // range. It takes the point when only its own bit is present: 1 for side 0, 2 for side 1.
        // With nobody near, the last holder keeps it; if both tests pass, side 1 has it in the
        // end, being tested second.
        for (int i = 0; i < 2; ++i) {
          const CKeyedList* side_list = world->units().GetSideList(i);
          const uint32_t mask = side_list != nullptr ? side_list->GetUnitSlotMask() : 0;
          uint32_t present = 0;
          for (KeyedListNode* u = all->m_head.m_next; u != nullptr; u = u->m_next) {
            const CUnitFormation* unit = AsUnit(u->m_ptr);
            // Slots outside 0..31 have no bit in the mask, and shifting by them would be
            // undefined.
            if (unit == nullptr || unit->m_slot < 0 || unit->m_slot > 31 || ((mask >> unit->m_slot) & 1u) == 0)
              continue;
            if (GetRouteDistance(unit->LeaderPos(), at) < kPointRange) present |= 1u << (unit->GetSide() & 31);
          }
          if (present == (1u << i)) {
            f |= OwnBit(i);
            f &= ~OwnBit(1 - i);
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

void CBtlAlgoMapInfo::UpdateFrontLines(const int32_t strategy[2]) {
  if (m_records == nullptr) return;
  const int32_t L = m_line_count;
  // Side 0.
  m_front[0] = L - 1;
  int32_t lower = 0;
  if (strategy[0] == 9) {
    for (int32_t k = m_wait_line; k >= m_gate_line + 1; --k) {
      bool settled = true;
      for (int i = 0; i < kKeyPointCount; ++i) {
        if (!IsLineMember(i, k) || m_linked[i] == nullptr) continue;
        const int kind = m_linked[i]->GetKind();
        if (kind == kKindHeadQuarters || kind == kKindGate) continue;
        if ((m_records[i].flags & (kPointNotInSide0Scan | kPointClaimed)) == 0) settled = false;
      }
      if (!settled) {
        m_wait_line = k;
        break;
      }
      m_wait_line = k + 1;
    }
    if (m_wait_line < m_gate_line + 1) m_wait_line = m_gate_line + 1;
    // Under this strategy side 0's front is searched only above the wait line.
    lower = m_wait_line + 1;
  }
  for (int32_t k = L - 1; k >= lower; --k) {
    int members = 0;
    bool held = false;
    for (int i = 0; i < kKeyPointCount; ++i) {
      if (!IsLineMember(i, k) || (m_records[i].flags & kPointNotInSide0Scan) != 0) continue;
      ++members;
      if ((m_records[i].flags & kPointHeldBy0) != 0) held = true;
    }
    // Lines without a counted member are passed over rather than taken as lost.
    if (members > 0 && !held) {
      m_front[0] = k;
      break;
    }
  }
  // Side 1.
  m_front[1] = 0;
  // Strategies 3 and 5 end side 1's search at the gate line.
  int32_t limit = strategy[1] == 3 || strategy[1] == 5 ? m_gate_line + 1 : L;
  bool stopped = false;
  for (int32_t k = 0; k < limit && !stopped; ++k) {
    bool had = false;
    for (int i = 0; i < kKeyPointCount && !stopped; ++i) {
      if (!IsLineMember(i, k)) continue;
      had = true;
      const uint32_t f = m_records[i].flags;
      if ((f & kPointThreatened) != 0) {
        int32_t above = k + 1;
        while (above < kMapLines && IsLineMember(i, above)) ++above;
        limit = above;
      }
      if ((f & kPointHeldBy0) != 0 && (f & kPointNotHeldInSide1Scan) == 0) stopped = true;
    }
    if (had && !stopped) m_front[1] = k;
  }
  // These strategies push the front one line further, at most to the last: front 1 of 4 lines
  // becomes 2, front 3 stays 3.
  if (strategy[1] >= 6 && strategy[1] <= 8) m_front[1] = m_front[1] + 1 < L - 1 ? m_front[1] + 1 : L - 1;
}

// Stores for each approach point the distance to the nearest spotted unit of side 0, or 0x7FFFFFFF
// if none is spotted. The spotted units are gathered once, so the full unit list is not walked
// again for every point.
void CBtlAlgoMapInfo::UpdateApproachDistances() {
  if (m_approach_count == 0) return;
  const CKeyedList* all = AllUnits();
  CKeyedList spotted(m_pool);
  if (all != nullptr) {
    for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
      const CUnitFormation* u = AsUnit(n->m_ptr);
      if (u != nullptr && u->GetSide() == 0 && (u->m_flags & kUnitSpotted) != 0) spotted.Add(n->m_ptr, n->m_key, true);
    }
  }
  for (int32_t n = 0; n < m_approach_count; ++n) {
    const FieldPos at = m_approach_points[n].m_pos;
    int32_t best = 0x7FFFFFFF;
    for (KeyedListNode* u = spotted.m_head.m_next; u != nullptr; u = u->m_next) {
      const int32_t d = ApproachDistance(at, u->m_ptr->GetPosition(nullptr));
      if (d < best) best = d;
    }
    m_approach[n].m_nearest = best;
  }
  spotted.Clear();
}

void CBtlAlgoMapInfo::CountSpottedUnits() {
  // The old counts are saved before the reset, so two successive updates can be compared. Without
  // units both current counts are 0.
  m_prev_units_spotted[0] = m_units_spotted[0];
  m_prev_units_spotted[1] = m_units_spotted[1];
  m_units_spotted[0] = m_units_spotted[1] = 0;
  const CKeyedList* all = AllUnits();
  if (all == nullptr) return;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (u->m_flags & kUnitSpotted) == 0) continue;
    const int side = u->GetSide();
    if (side == 0 || side == 1) ++m_units_spotted[side];
  }
}

void CBtlAlgoMapInfo::RateWeakestGate() {
  if (m_records == nullptr) return;
  CBtlObjDoor* weakest = nullptr;
  m_weakest_gate_durability = 0x7FFFFFFF;
  for (int i = 0; i < kKeyPointCount - 1; ++i) {
    if (!IsLineMember(i, 1) || m_linked[i] == nullptr || m_linked[i]->GetKind() != kKindGate) continue;
    auto* gate = static_cast<CBtlObjDoor*>(m_linked[i]);
    // The comparison includes equality, so of two equally weak gates the later record is taken.
    if (weakest == nullptr || gate->m_durability <= m_weakest_gate_durability) {
      weakest = gate;
      m_weakest_gate_durability = gate->m_durability;
    }
  }
  if (weakest == nullptr) {
    m_gate_hold_percent = 0;
    return;
  }
  uint32_t sum = 0;
  if (const CKeyedList* all = AllUnits(); all != nullptr) {
    for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
      const CUnitFormation* u = AsUnit(n->m_ptr);
      if (u == nullptr || u->GetSide() != 0 || u->m_contacts[kEngaged].Find(weakest) == nullptr) continue;
      sum += static_cast<uint32_t>(u->ComputeGateDamage());
    }
  }
  const int32_t p157 = GetAdjustParamValue(kWeakestGateTuning);
  const uint32_t divisor = p157 > 1 ? static_cast<uint32_t>(p157) : 1u;
  // With a damage sum of 10 and a tuning value of 100 the rating is 10 * 20000 / 100 = 2000, and a
  // durability of 500 gives 25 percent. With no attackers the minimum of 50 applies, which also
  // keeps the division below from being by zero; a durability of 20 then gives 40 percent.
  uint32_t rating = sum * 20000u / divisor;
  if (rating < kMinGateRating) rating = kMinGateRating;
  const uint32_t durability = weakest->m_durability > 0 ? static_cast<uint32_t>(weakest->m_durability) : 0u;
  // Durability above the rating is cut to it, so the result stays within 0 to 100. The product is
  // taken in 64 bits because held * 100 could wrap in 32.
  const uint32_t held = durability < rating ? durability : rating;
  m_gate_hold_percent = static_cast<int32_t>(static_cast<uint64_t>(held) * 100u / rating);
}

// Gives each active unit the key point with the shortest route distance and records it both as an
// index in the unit and, if a link is set, as an object. The list order decides a tie, since only
// a strictly shorter distance replaces the best so far.
void CBtlAlgoMapInfo::AssignNearestPoints() {
  if (m_points == nullptr || m_records == nullptr) return;
  const CKeyedList* all = AllUnits();
  CBtlTerrainGrid* grid = TerrainGrid();
  if (all == nullptr || grid == nullptr) return;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr) continue;
    const int32_t order = u->TopOrder();
    // Units in camp or withdrawing keep whatever point they had.
    if (order == kOrderInCamp || order == kOrderWithdrawing) continue;
    const FieldPos P = u->LeaderPos();
    const bool unit_restricted = (grid->GetCellAtPos(P)->m_flags & CELLF_RESTRICTED) != 0;
    IBtlFocusableObj* best = nullptr;
    int32_t best_index = 0;
    int32_t best_distance = 0;
    for (KeyedListNode* p = m_points->m_head.m_next; p != nullptr; p = p->m_next) {
      const uint32_t flags = grid->GetCellAtPos(p->m_ptr->GetPosition(nullptr))->m_flags;
      // Only points on exposed or restricted cells are candidates, and a unit that itself stands
      // on a restricted cell is limited to points on gate cells.
      if ((flags & (CELLF_EXPOSED | CELLF_RESTRICTED)) == 0) continue;
      if (unit_restricted && (flags & CELLF_GATE) == 0) continue;
      const int32_t d = GetRouteDistance(P, p->m_ptr->GetPosition(nullptr));
      if (best == nullptr || d < best_distance) {
        best = p->m_ptr;
        best_index = p->m_key;
        best_distance = d;
      }
    }
    // Without a candidate the unit falls back on its own headquarters, with index 9 for side 0 and
    // 0 for side 1.
    if (best == nullptr) {
      const int side = u->GetSide();
      best = side == 0 || side == 1 ? GetHeadQuarters(side) : nullptr;
      best_index = side == 0 ? 9 : 0;
    }
    u->m_reserved_a = best_index;
    if (m_link != nullptr) m_link->SetNearestPointObject(*u, best);
    // A unit in melee whose top order has no target claims its point. UpdateFrontLines reads the
    // claim under strategy 9, and it stays set until ResetPointFlags.
    if (best_index != kNoKeyPoint && best_index >= 0 && best_index < kKeyPointCount &&
        u->m_contacts[kMelee].count() != 0 && u->m_orders.Top().target == nullptr) {
      m_records[best_index].flags |= kPointClaimed;
    }
  }
}

// ---------------------------------------------------------------------------
// Queries

BtlAlgoRoute* CBtlAlgoMapInfo::ChooseRoute(int side) {
  // The draw is bounded by the last route index and takes the side's total strength as input.
  // GetRoute may still move on from the drawn index to avoid a main gate.
  const int32_t r = SeededRandom(m_route_count - 1, StrengthOf(side, true), 0, 0, 0);
  return GetRoute(side, r);
}

// On a map with a main gate this returns the first route that avoids it, starting at the index and
// wrapping round: index 2 of 3 tries 2, 0, 1. If every route passes a main gate, the requested one
// is returned after all.
BtlAlgoRoute* CBtlAlgoMapInfo::GetRoute(int side, int32_t index) {
  if (side < 0 || side > 1 || index < 0 || index >= kMapRoutes) return nullptr;
  if (m_has_marked_gate != 0 && m_route_count > 0) {
    for (int32_t j = 0; j < m_route_count; ++j) {
      BtlAlgoRoute& route = m_routes[side][(index + j) % m_route_count];
      if (route.m_marked_gate == 0) return &route;
    }
  }
  return &m_routes[side][index];
}

// Returns the lowest-numbered route on which no examined member is threatened or is the nearest
// point of a spotted enemy, or null if each is blocked. Both tests sit inside the walk over
// spotted enemies, so with none spotted the first route is returned.
BtlAlgoRoute* CBtlAlgoMapInfo::FindClearRoute(int side) {
  if (side < 0 || side > 1) return nullptr;
  const int other = OtherSide(side);
  const CKeyedList* all = AllUnits();
  for (int32_t r = 0; r < m_route_count; ++r) {
    BtlAlgoRoute& route = m_routes[side][r];
    bool blocked = false;
    for (KeyedListNode* n = all != nullptr ? all->m_head.m_next : nullptr; n != nullptr && !blocked; n = n->m_next) {
      const CUnitFormation* u = AsUnit(n->m_ptr);
      if (u == nullptr || u->GetSide() != other || (u->m_flags & kUnitSpotted) == 0) continue;
      const IBtlFocusableObj* nearest = m_link != nullptr ? m_link->NearestPointObject(*u) : nullptr;
      // Route positions 2..9: the first member and a tenth are not looked at.
      for (int32_t k = 1; k < route.m_count && k < kKeyPointCount - 1; ++k) {
        const BtlAlgoKeyPoint* member = route.m_points[k];
        // Route members point into the record array, so the pointer difference is the record
        // index.
        const IBtlFocusableObj* linked = LinkedObject(static_cast<int32_t>(member - m_records));
        if ((member->flags & kPointThreatened) != 0 || (linked != nullptr && linked == nearest)) {
          blocked = true;
          break;
        }
      }
    }
    if (!blocked) return &route;
  }
  return nullptr;
}

// Side 0 is never held back. For side 1 the answer depends on the front found by the last Update,
// except on special maps.
int CBtlAlgoMapInfo::IsGateLineOpen(int side) const {
  if (side == 0) return 1;
  return m_front[1] == 0 || IsSpecialAiMap() != 0 ? 1 : 0;
}

int CBtlAlgoMapInfo::IsSpecialAiMap() { return IsSpecialAiMap(CurrentMap()); }

int CBtlAlgoMapInfo::IsSpecialAiMap(int32_t map) { return map == 45 || map == 46 || map == 47 || map == 39 ? 1 : 0; }

void CBtlAlgoMapInfo::ResetPointFlags() {
  if (m_records == nullptr) return;
  // Threatened and the remaining bits of the flags survive; only ownership and claims start
  // afresh.
  for (int i = 0; i < kKeyPointCount; ++i) m_records[i].flags &= ~(kPointHeldBy0 | kPointHeldBy1 | kPointClaimed);
}

// Estimates the strength a side has near its headquarters. Spotted units are rated one by one,
// while unspotted ones are pooled with the headquarters strength and rated once by their mean
// ability. If a list is given, the counted units are added with their distance as key and sorted
// by it.
int32_t CBtlAlgoMapInfo::RateHomePower(int side, int reserve_at_home, CKeyedList* list) {
  BattleWorld* world = CurrentWorldOrNull();
  const CKeyedList* units = world != nullptr && world->units().is_open() ? world->units().GetSideList(side) : nullptr;
  const CBtlObjHeadQuarters* home = GetHeadQuarters(side);
  const FieldPos home_pos = home != nullptr ? home->m_centerPos : FieldPos{};
  const bool home_quiet = home == nullptr || home->m_spotted == 0;
  CBtlTerrainGrid* grid = TerrainGrid();
  int32_t total = 0;
  int32_t troops = StrengthOf(side, false);
  // Ability starts at 25 with a count of 1, so the mean is defined even without unspotted units.
  // Two of them with leadership 60 and 80 give (25 + 60 + 80) / 3 = 55.
  int32_t ability = 25;
  int32_t count = 1;
  for (KeyedListNode* n = units != nullptr ? units->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (u->m_flags & kUnitLeftBattle) != 0) continue;
    const bool spotted = (u->m_flags & kUnitSpotted) != 0;
    int32_t distance = 0;
    // With reserve_at_home set and the headquarters not spotted, an unspotted unit counts at
    // distance 0 wherever it stands.
    if (!(home_quiet && reserve_at_home != 0 && !spotted)) {
      if (side == 1 && IsGateLineOpen(1) == 0) {
        // While the gate line is closed to side 1, the terrain decides instead of the range: units
        // on exposed cells are left out, and the others count however far away they are.
        if (grid != nullptr && (grid->GetCellAtPos(u->LeaderPos())->m_flags & CELLF_EXPOSED) != 0) continue;
        distance = GetRouteDistance(home_pos, u->LeaderPos());
      } else {
        distance = GetRouteDistance(home_pos, u->LeaderPos());
        if (distance > kHomeRange) continue;
      }
    }
    if (list != nullptr) list->Add(u, distance, true);
    if (spotted) {
      total += m_link != nullptr ? m_link->UnitPower(u) : 1;
    } else {
      ++count;
      ability += u->GetLeadership();
      troops += u->m_troops;
    }
  }
  total += m_link != nullptr ? m_link->ScaleUnitPower(troops, ability / count) : 1;
  if (list != nullptr && list->count() > 1) list->SortByKey(true);
  return total;
}

// Looks for the goal in three places, from the most specific to the most general. A unit without a
// planned route is answered with its own position, and a null unit with a default position.
FieldPos CBtlAlgoMapInfo::GetUnitRouteGoal(const CUnitFormation* unit) const {
  if (unit == nullptr) return {};
  const FieldPos here = unit->LeaderPos();
  const BtlAlgoRoute* route = m_link != nullptr ? m_link->RouteOf(*unit) : nullptr;
  if (route == nullptr || route->m_path.m_cells.m_count == 0) return here;
  const uint32_t home_bit = unit->GetSide() == 0 ? CELLF_HQ0 : CELLF_HQ1;
  // 1. The last planned node this unit has marked (word 2) outside its camp.
  for (const BtlPathNode* node = route->m_path.m_cells.Last(); node != nullptr && node != &route->m_path.m_cells.m_head;
       node = node->m_prev) {
    if (node->m_cell == nullptr || (node->m_cell->m_flags & home_bit) != 0) continue;
    if (IsUnitMarkedInCell(node->m_cell, 2, unit)) return node->m_to;
  }
  // 2. The leg node nearest to the unit's cell (a later node wins a tie).
  const CellPos unit_grid = PosToGridPos(here);
  const BtlPathNode* best = nullptr;
  int32_t best_distance = 0;
  for (const BtlPathNode* node = route->m_path.m_legs.First(); node != nullptr; node = node->m_next) {
    if (node->m_cell == nullptr || (node->m_cell->m_flags & home_bit) != 0) continue;
    const int32_t d = GetCellRouteDistance(node->m_cell->grid(), unit_grid);
    if (best == nullptr || d <= best_distance) {
      best = node;
      best_distance = d;
    }
  }
  if (best != nullptr) return best->m_cell->center();
  // 3. The route's end.
  return route->m_path.m_end;
}

IBtlFocusableObj* CBtlAlgoMapInfo::LinkedObject(int32_t index) const {
  return index >= 0 && index < kKeyPointCount ? m_linked[index] : nullptr;
}

uint32_t CBtlAlgoMapInfo::PointFlags(int32_t index) const {
  return m_records != nullptr && index >= 0 && index < kKeyPointCount ? m_records[index].flags : 0;
}

// Writes the state in a fixed sequence under fixed names, with -1 as the index of values that
// belong to the whole map. Records are left out when there are none.
void CBtlAlgoMapInfo::WriteState(StateWriter& w) const {
  const char* g = "ai.map";
  w.I32(g, -1, "record_index", m_record_index);
  w.U32(g, -1, "map_flags", m_map_flags);
  for (int i = 0; i < kKeyPointCount && m_records != nullptr; ++i) {
    const BtlAlgoKeyPoint& r = m_records[i];
    w.I32("ai.point", i, "x", r.x);
    w.I32("ai.point", i, "y", r.y);
    w.U32("ai.point", i, "flags", r.flags);
    w.I32("ai.point", i, "linked_point", r.linked_point);
    w.I32("ai.point", i, "fallback_point", r.fallback_point);
    w.I32("ai.point", i, "gate_dir", r.gate_dir);
    w.I32("ai.point", i, "object", r.object);
  }
  for (int side = 0; side < 2; ++side) {
    for (int r = 0; r < kMapRoutes; ++r) {
      const BtlAlgoRoute& route = m_routes[side][r];
      // Both sides share one numbering, side 1 following side 0. Members are numbered ten to a
      // route, so member 3 of route index 7 is written as 73.
      const int32_t index = side * kMapRoutes + r;
      w.I32("ai.route", index, "count", route.m_count);
      w.I32("ai.route", index, "marked_gate", route.m_marked_gate);
      for (int32_t k = 0; k < route.m_count; ++k) {
        // The member is written as its record index, because an address would differ from run to
        // run.
        w.I32("ai.route_member", index * kKeyPointCount + k, "point",
              static_cast<int32_t>(route.m_points[k] - m_records));
      }
      w.I32("ai.route", index, "path_cells", route.m_path.m_cells.m_count);
      w.I32("ai.route", index, "path_legs", route.m_path.m_legs.m_count);
    }
  }
  w.I32(g, -1, "route_count", m_route_count);
  w.I32(g, -1, "approach_count", m_approach_count);
  for (int32_t n = 0; n < m_approach_count; ++n) {
    w.I32("ai.approach", n, "point", m_approach[n].m_point);
    w.I32("ai.approach", n, "nearest", m_approach[n].m_nearest);
    w.I32("ai.approach", n, "x", m_approach_points[n].m_pos.x);
    w.I32("ai.approach", n, "y", m_approach_points[n].m_pos.y);
  }
  w.I32(g, -1, "line_count", m_line_count);
  w.I32(g, -1, "gate_line", m_gate_line);
  w.I32(g, -1, "wait_line", m_wait_line);
  w.I32(g, -1, "front0", m_front[0]);
  w.I32(g, -1, "front1", m_front[1]);
  w.I32(g, -1, "spotted0", m_units_spotted[0]);
  w.I32(g, -1, "spotted1", m_units_spotted[1]);
  w.I32(g, -1, "prev_spotted0", m_prev_units_spotted[0]);
  w.I32(g, -1, "prev_spotted1", m_prev_units_spotted[1]);
  w.I32(g, -1, "weakest_gate_durability", m_weakest_gate_durability);
  w.I32(g, -1, "gate_hold_percent", m_gate_hold_percent);
  w.I32(g, -1, "route_via_gate", m_route_via_gate);
  w.I32(g, -1, "has_marked_gate", m_has_marked_gate);
  w.I32(g, -1, "marked_gate_fallen", m_marked_gate_fallen);
}

}  // namespace battle::ai
