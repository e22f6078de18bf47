/*
 * Builds a map's field objects from its part file and keeps them until the next load or the
 * destructor. LoadBattleObjects releases the old set, reads and checks the part records, groups
 * them in file order into headquarters, forts and gates, then hands out sides, facings and looks.
 * The objects array owns what NewObject made; part_owners, hq_created, hq_by_side, forts and gates
 * only point to the same objects. Loading needs BattleMap() ready for projection and a current
 * world for the battle state.
 */
#include "battle/field/obj_manager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "battle/digest.h"
#include "battle/field/battle_map_tables.h"
#include "battle/field/field_objects.h"
#include "battle/field/map_resources.h"
#include "battle/state.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle {

namespace {

void LogLine(const char* format, int32_t value) {
  char line[96];
  std::snprintf(line, sizeof(line), format, value);
  g_err_log.Write(line);
}

// Refuses anything above 1 MiB. A short read still returns true with out cut to the bytes
// received, so callers check the size themselves.
bool ReadWhole(int id, std::vector<uint8_t>* out) {
  out->clear();
  CResManFileInputStream stream;
  if (id < 0 || !stream.OpenResource(id)) return false;
  const uint32_t size = stream.view().GetSize();
  if (size > (1u << 20)) return false;
  out->resize(size);
  const uint32_t got = size == 0 ? 0 : stream.ReadBytes(out->data(), 0, size, false);
  stream.Close();
  out->resize(got);
  return true;
}

// Stage 8 is exempt only for kinds 2..4; its kinds 5 and 6 still get the shift by 1 in
// LoadBattleObjects.
bool IsFortExemptStage(int32_t stage, int32_t kind) {
  switch (stage) {
    case 1:
    case 2:
    case 7:
    case 9:
    case 10:
    case 28:
    case 30:
      return true;
    case 8:
      return kind >= 2 && kind <= 4;
    default:
      return false;
  }
}

// gate is the place in part file order, so reordering a file's gates changes which one is the main
// gate.
bool IsMainGate(int32_t stage, int32_t gate) {
  return ((stage == 14 || stage == 22) && gate == 1) || (stage == 15 && gate == 3) || (stage == 18 && gate == 0) ||
         (stage == 21 && gate == 2);
}

}  // namespace

// Gives the object kind, the look within that object and the orientation: kind 26 is a gate with
// look 1 and orientation 2. Kinds outside the ranges, such as 12, give zeros and get no object.
PartKindInfo ClassifyPartKind(int32_t kind) {
  if (kind == 0 || kind == 1) return {kKindHeadQuarters, kind, 0};
  if (kind == 8 || kind == 9) return {kKindHeadQuarters, kind - 8, 0};
  if (kind == 10 || kind == 11) return {kKindHeadQuarters, kind - 10, 0};
  if (kind >= 2 && kind <= 4) return {kKindFort, kind - 2, 0};
  if (kind >= 5 && kind <= 7) return {kKindFort, kind - 5, 0};
  if (kind >= 22 && kind <= 24) return {kKindGate, kind - 22, 0};
  if (kind >= 25 && kind <= 27) return {kKindGate, kind - 25, 2};
  if (kind >= 28 && kind <= 30) return {kKindGate, kind - 28, 0};
  if (kind >= 31 && kind <= 33) return {kKindGate, kind - 31, 2};
  return {0, 0, 0};
}

CBtlObjManager::CBtlObjManager() {
  std::memset(parts, 0, sizeof(parts));
  std::memset(objects, 0, sizeof(objects));
  std::memset(part_owners, 0, sizeof(part_owners));
  std::memset(hq_created, 0, sizeof(hq_created));
  std::memset(forts, 0, sizeof(forts));
  std::memset(gates, 0, sizeof(gates));
  std::memset(hq_by_side, 0, sizeof(hq_by_side));
}

CBtlObjManager::~CBtlObjManager() { ReleaseBattleObjects(); }

template <class T>
T* CBtlObjManager::NewObject() {
  // The bound keeps the append to objects in range. Objects are built in allocator memory, so
  // releasing one takes an explicit destructor call and then Free.
  if (allocator == nullptr || object_count >= kMaxParts) return nullptr;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  void* p = allocator->Alloc(static_cast<int>(sizeof(T)), &tag);
  if (p == nullptr) return nullptr;
  T* obj = new (p) T();
  objects[object_count++] = obj;
  return obj;
}

// m_partCount stays 0 until every record has passed, so a failure leaves no part in use even if
// parts was partly overwritten. The file has a 4-byte magic, a 4-byte version, a little-endian
// count at offset 8 and records from offset 12.
void CBtlObjManager::ReadPartFile(int id) {
  m_partCount = 0;
  std::vector<uint8_t> b;
  if (!ReadWhole(id, &b)) {
    LogLine("part file %d missing\n", id);
    return;
  }
  if (b.size() < 12 || std::memcmp(b.data(), "OVXF", 4) != 0 || std::memcmp(b.data() + 4, "1002", 4) != 0) {
    LogLine("bad part file %d: magic or version\n", id);
    return;
  }
  const uint32_t count = byte_order::LoadLe32(b.data() + 8);
  if (count > kMaxParts) return;
  if (b.size() < 12 + static_cast<size_t>(count) * kPartRecordSize) {
    LogLine("bad part file %d: short\n", id);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    int32_t f[16];
    for (int k = 0; k < 16; ++k)
      f[k] = static_cast<int32_t>(byte_order::LoadLe32(b.data() + 12 + i * kPartRecordSize + k * 4));
    // The copy is blind: PartRecord must keep sixteen 32-bit fields in file order, and this check
    // catches a change of size but not of order.
    static_assert(sizeof(f) == sizeof(PartRecord));
    std::memcpy(&parts[i], f, sizeof(PartRecord));
    PartRecord& r = parts[i];
    // Zoom 1 follows from zoom 0; the file's zoom-1 values are not used.
    r.image_pos[1][0] = static_cast<int32_t>(int64_t{r.image_pos[0][0]} * 1920 / 3072);
    // Both ratios equal 5/8, so 100 becomes 62, truncated toward zero. The 64-bit product keeps
    // large file values from overflowing.
    r.image_pos[1][1] = static_cast<int32_t>(int64_t{r.image_pos[0][1]} * 1680 / 2688);
    r.width[1] = static_cast<int32_t>(int64_t{r.width[0]} * 1920 / 3072);
    r.height[1] = static_cast<int32_t>(int64_t{r.height[0]} * 1680 / 2688);
    // Objects turn their cell into a position in 32-bit units: a cell far
    // off the grid is a damaged file, not a map.
    if (r.cell_x < -kGridSize || r.cell_x >= 2 * kGridSize || r.cell_y < -kGridSize || r.cell_y >= 2 * kGridSize) {
      LogLine("bad part file %d: a part lies off the map\n", id);
      return;
    }
  }
  m_partCount = static_cast<int32_t>(count);
}

int CBtlObjManager::LoadBattleObjects(int32_t map, hvgl::IMemoryAllocator* alloc, int /*build_flag*/) {
  // Has to come first: it frees through the old allocator, which is replaced below, and it sets
  // m_mapNumber to -1.
  ReleaseBattleObjects();
  m_mapNumber = map;
  m_zoom = 0;
  m_partDepth = 32;
  m_isLargeMap = map >= kFirstLargeMap ? 1 : 0;
  allocator = alloc;
  // Large maps have no field objects and the battle needs two headquarters.
  if (map < 0 || map >= kFirstLargeMap) return 0;
  const MapResourceIds ids = MapResources(map);
  ReadPartFile(ids.part_file);
  const int32_t stage = ids.stage;
  int hq_slot = 0, hq_parts = 0, fort_slot = 0, fort_parts = 0, gate_parts = 0;
  // Two headquarters parts fill one slot and three parts a fort or a gate, with separate counters,
  // so the kinds may be mixed in the file. Five fort parts give a full fort 0 and a fort 1 with
  // two parts.
  for (int i = 0; i < m_partCount; ++i) {
    PartRecord& r = parts[i];
    const PartKindInfo info = ClassifyPartKind(r.kind);
    const CellPos cell{r.cell_x, r.cell_y};
    if (info.object_kind == kKindHeadQuarters && hq_slot < 2) {
      if (hq_created[hq_slot] == nullptr) {
        CBtlObjHeadQuarters* hq = NewObject<CBtlObjHeadQuarters>();
        // The counters stand still on a failed allocation, so the next part of this kind tries the
        // same slot again.
        if (hq == nullptr) continue;
        hq->m_index = hq_slot;
        hq->Place(cell);
        hq_created[hq_slot] = hq;
      }
      hq_created[hq_slot]->SetPart(info.look, i);
      part_owners[i] = hq_created[hq_slot];
      if (++hq_parts == 2) hq_parts = 0, ++hq_slot;
    } else if (info.object_kind == kKindFort && fort_slot < kFortSlots) {
      if (info.look <= 1) {
        // The picture places come from the part file as they stand: any
        // value wraps as the program's 32-bit arithmetic does.
        if (!IsFortExemptStage(stage, r.kind)) r.image_pos[0][1] = wrap::Sub(r.image_pos[0][1], 1);
        // These shifts must come before Place receives the record. For kind 2 at a stage that is
        // not exempt, a zoom-0 y of 100 becomes 99, then 93; zoom 1 was derived earlier in
        // ReadPartFile and needs its own shift, 62 to 60.
        if (r.kind >= 2 && r.kind <= 4) {
          r.image_pos[0][1] = wrap::Sub(r.image_pos[0][1], 6);
          r.image_pos[1][1] = wrap::Sub(r.image_pos[1][1], 2);
        }
      }
      if (forts[fort_slot] == nullptr) {
        CBtlObjFort* fort = NewObject<CBtlObjFort>();
        if (fort == nullptr) continue;
        fort->m_index = fort_slot;
        fort->Place(r, cell);
        forts[fort_slot] = fort;
      }
      forts[fort_slot]->SetPart(info.look, i);
      part_owners[i] = forts[fort_slot];
      if (++fort_parts == 3) fort_parts = 0, ++fort_slot;
    } else if (info.object_kind == kKindGate && m_gateCount < kGateSlots) {
      if (gates[m_gateCount] == nullptr) {
        CBtlObjDoor* gate = NewObject<CBtlObjDoor>();
        if (gate == nullptr) continue;
        gate->m_index = m_gateCount;
        gate->Place(cell);
        gate->m_orientation = info.orientation;
        gate->m_isMainGate = IsMainGate(stage, m_gateCount) ? 1 : 0;
        gates[m_gateCount] = gate;
      }
      gates[m_gateCount]->m_parts[info.look] = i;
      part_owners[i] = gates[m_gateCount];
      // Only gates with three parts are counted. An incomplete last gate still sits in gates, so
      // loops must scan the array and test for null.
      if (++gate_parts == 3) gate_parts = 0, ++m_gateCount;
    }
    // Anything else (and surplus parts) is a decoration without an owner.
  }
  // A battle needs both headquarters.
  if (hq_created[0] == nullptr || hq_created[1] == nullptr) {
    LogLine("map %d: not two headquarters\n", map);
    return 0;
  }
  // Headquarters sides: the one drawn lower on the picture is side 0's.
  const CBtlMap* picture = BattleMap();
  MeshPoint p0{}, p1{};
  picture->ProjectToImage(&p0, 0, 2, hq_created[0]->m_origin.x * 50, hq_created[0]->m_origin.y * 50);
  picture->ProjectToImage(&p1, 0, 2, hq_created[1]->m_origin.x * 50, hq_created[1]->m_origin.y * 50);
  // The larger y is the lower one on the picture; on equal values the first headquarters in the
  // file gets side 0. Map 36 takes the opposite result.
  int first_side = p0.y >= p1.y ? 0 : 1;
  if (map == 36) first_side = 1 - first_side;
  hq_by_side[first_side] = hq_created[0];
  hq_by_side[1 - first_side] = hq_created[1];
  std::vector<uint8_t> facing;
  // The table holds two 32-bit facing indexes per stage, counted from stage 1: stage 3 needs 24
  // bytes, and its side 1 is at 2 * 8 + 4 = 20. Without the table, loading goes on and no
  // deployment is set.
  const bool have_facing = ReadWhole(ids.facing, &facing) && facing.size() >= static_cast<size_t>(stage) * 8;
  if (!have_facing) LogLine("facing table %d missing\n", ids.facing);
  for (int side = 0; side < 2; ++side) {
    hq_by_side[side]->SetSide(side);
    if (!have_facing) continue;
    const uint32_t index = byte_order::LoadLe32(facing.data() + (stage - 1) * 8 + side * 4);
    // kFacings is read only for 0..8; a larger index leaves this side without a deployment from
    // the table.
    if (index < 9) hq_by_side[side]->SetDeployment(kFacings[index]);
  }
  const BattleState& s = CurrentWorld()->state();
  for (CBtlObjFort* fort : forts) {
    if (fort == nullptr) continue;
    if (IsOnlineBattle(s)) {
      fort->SetSide(2);
      fort->ShowLook(2);
    } else {
      fort->SetSide(1);
      // Integer division pairs the colours: 4 and 5 both show look 2.
      fort->ShowLook(s.m_army_colour[2] / 2);
    }
  }
  for (CBtlObjDoor* gate : gates) {
    if (gate != nullptr) gate->m_side = 1;
  }
  return 1;
}

// Only objects is walked, so an object reachable through several arrays is still freed once. parts
// keeps its old records, which m_partCount = 0 puts out of use.
void CBtlObjManager::ReleaseBattleObjects() {
  for (int i = 0; i < object_count; ++i) {
    IBtlFocusableObj* obj = objects[i];
    obj->~IBtlFocusableObj();
    if (allocator != nullptr) allocator->Free(obj);
  }
  std::memset(objects, 0, sizeof(objects));
  object_count = 0;
  std::memset(part_owners, 0, sizeof(part_owners));
  std::memset(hq_created, 0, sizeof(hq_created));
  std::memset(forts, 0, sizeof(forts));
  std::memset(gates, 0, sizeof(gates));
  std::memset(hq_by_side, 0, sizeof(hq_by_side));
  m_mapNumber = -1;
  m_partCount = 0;
  m_gateCount = 0;
}

void CBtlObjManager::UpdateObjects() {
  // An object is made only for a part, so object_count does not exceed m_partCount after a load
  // and the loop reaches all objects, in order of creation.
  for (int i = 0; i < m_partCount && i < object_count; ++i) {
    if (objects[i] != nullptr) objects[i]->Update();
  }
}

void CBtlObjManager::WriteState(StateWriter& w) const {
  w.SetSection(StateSection::kSim);
  w.I32("objects", -1, "map_no", m_mapNumber);
  w.I32("objects", -1, "part_count", m_partCount);
  w.I32("objects", -1, "gate_count", m_gateCount);
  w.I32("objects", -1, "object_count", object_count);
  for (int side = 0; side < 2; ++side) {
    // Headquarters are written by side, not by their order in the part file.
    if (hq_by_side[side] != nullptr) hq_by_side[side]->WriteState(w);
  }
  for (const CBtlObjFort* fort : forts) {
    if (fort != nullptr) fort->WriteState(w);
  }
  for (const CBtlObjDoor* gate : gates) {
    if (gate != nullptr) gate->WriteState(w);
  }
}

CBtlObjManager* ObjManager() {
  BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr ? &world->objects() : nullptr;
}

}  // namespace battle
