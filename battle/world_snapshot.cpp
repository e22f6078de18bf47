/*
 * Copies a running battle out of its world into a private record and later writes it back over the
 * same objects. Save builds a fresh record and installs it once everything is copied. Restore
 * first makes checks that change nothing, then puts the arena's image back, then overwrites the
 * world part by part. Some parts are copied by assignment or their own copy method, others as raw
 * bytes, pointers included, which holds because Restore insists on the same world, unit records,
 * soldier blocks and AI object.
 */
#include "battle/world_snapshot.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/tallies.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"

namespace battle {

namespace {

// The bytes of an object that holds no block of its own but through
// pointers that stay put while its battle is open (the unit manager's
// units and tables, a unit's soldiers), put back over the same object.
template <class T>
std::vector<uint8_t> BytesOf(const T& object) {
  // Pointers inside the object are copied as addresses; what they point at has to be saved
  // separately or stay unchanged.
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), static_cast<const void*>(&object), sizeof(T));
  return bytes;
}

// Runs no destructor or assignment on the target, so the bytes must come from this same object:
// another object's bytes would leave two owners of one block.
template <class T>
void PutBytes(T* object, const uint8_t* bytes) {
  std::memcpy(static_cast<void*>(object), bytes, sizeof(T));
}

// A command store's positions and ring addresses; the commands in the rings are not copied here.
struct StoreFields {
  int32_t read[2];
  int32_t write[2];
  BtlCommand* ring[2];
  hvgl::IMemoryAllocator* allocator;
  bool full_logged[2];
};

StoreFields FieldsOf(const BtlCommandStore& s) {
  StoreFields f{};
  for (int side = 0; side < 2; ++side) {
    f.read[side] = s.m_read[side];
    f.write[side] = s.m_write[side];
    f.ring[side] = s.m_ring[side];
    f.full_logged[side] = s.m_full_logged[side];
  }
  f.allocator = s.m_allocator;
  return f;
}

// Replaces the ring pointers without freeing anything, so the store must still be the one the
// fields were read from.
void PutFields(BtlCommandStore* s, const StoreFields& f) {
  for (int side = 0; side < 2; ++side) {
    s->m_read[side] = f.read[side];
    s->m_write[side] = f.write[side];
    s->m_ring[side] = f.ring[side];
    s->m_full_logged[side] = f.full_logged[side];
  }
  s->m_allocator = f.allocator;
}

}  // namespace

// The pointers to the world, unit records, soldiers and AI are not owned: Restore compares them
// with the live ones to recognise the saved battle.
struct WorldSnapshot::Parts {
  const BattleWorld* world = nullptr;
  BattleArena::Image arena;
  BattleState state;
  bool has_tallies = false;
  BattleTallies tallies;
  std::vector<uint8_t> objects;
  std::unique_ptr<CBtlTerrainGrid> grid = std::make_unique<CBtlTerrainGrid>();
  KeyedListNodePool keyed_pool;
  std::vector<uint8_t> unit_manager;
  // The unit records and, per record, its soldiers' block and their bytes.
  const CUnitFormation* unit_records = nullptr;
  std::vector<uint8_t> unit_bytes;
  struct Soldiers {
    const CUnitSoldier* at = nullptr;
    int32_t capacity = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<Soldiers> soldiers;
  DirectionManager directions;
  const BattleAi* ai_object = nullptr;
  std::unique_ptr<BattleAi::SavedState> ai;
  StoreFields delayed{};
  StoreFields immediate{};
  void* ai_state = nullptr;
  void* direction_sequencer = nullptr;
};

// Defined here because destroying the unique_ptr needs the complete Parts type.
WorldSnapshot::WorldSnapshot() = default;
WorldSnapshot::~WorldSnapshot() = default;

void WorldSnapshot::Clear() { parts_.reset(); }

bool WorldSnapshot::Save(BattleWorld& world) {
  // The old snapshot goes first, so a failed save leaves this one empty rather than holding an
  // earlier point.
  parts_.reset();
  if (!world.field_open() || world.arena() == nullptr) return false;
  auto p = std::make_unique<Parts>();
  if (!world.arena()->SaveImage(&p->arena)) return false;
  p->world = &world;
  p->state = world.state();
  p->has_tallies = world.tallies() != nullptr;
  if (p->has_tallies) p->tallies = *world.tallies();
  p->objects = BytesOf(world.objects());
  p->grid->CopyBattleStateFrom(world.grid());
  p->keyed_pool = world.keyed_pool();
  CUnitManager& units = world.units();
  p->unit_manager = BytesOf(units);
  p->unit_records = units.unit_records();
  if (p->unit_records != nullptr) {
    p->unit_bytes.resize(sizeof(CUnitFormation) * kUnitSlots);
    std::memcpy(p->unit_bytes.data(), static_cast<const void*>(p->unit_records), p->unit_bytes.size());
    for (int32_t slot = 0; slot < kUnitSlots; ++slot) {
      const CUnitFormation& u = p->unit_records[slot];
      Parts::Soldiers s;
      s.at = u.m_soldiers.get();
      // A unit without a block counts as capacity 0 whatever its own field says, giving an empty
      // byte buffer. Its entry is still pushed, which keeps the index equal to the slot.
      s.capacity = s.at != nullptr ? u.m_soldier_capacity : 0;
      s.bytes.resize(sizeof(CUnitSoldier) * static_cast<std::size_t>(s.capacity));
      if (s.at != nullptr) std::memcpy(s.bytes.data(), static_cast<const void*>(s.at), s.bytes.size());
      p->soldiers.push_back(std::move(s));
    }
  }
  p->directions = world.directions();
  p->ai_object = world.ai();
  if (world.ai() != nullptr) p->ai = world.ai()->SaveState();
  p->delayed = FieldsOf(world.delayed_commands());
  p->immediate = FieldsOf(world.immediate_commands());
  p->ai_state = world.ai_state;
  p->direction_sequencer = world.direction_sequencer;
  parts_ = std::move(p);
  return true;
}

// The saved parts stay in place, so one snapshot can be restored repeatedly.
bool WorldSnapshot::Restore(BattleWorld& world) const {
  if (parts_ == nullptr) return false;
  const Parts& p = *parts_;
  if (&world != p.world || !world.field_open() || world.arena() == nullptr ||
      p.has_tallies != (world.tallies() != nullptr))
    return false;
  // The unit records, their soldiers and the AI must be the objects that
  // were saved: the lists, the cells and the arena point at them.
  const CUnitFormation* records = world.units().unit_records();
  if (records != p.unit_records || world.ai() != p.ai_object) return false;
  // Equal, non-null record pointers mean Save pushed kUnitSlots entries, so the index is in range.
  // Capacities must match because the saved byte count is written into the live block.
  for (int32_t slot = 0; records != nullptr && slot < kUnitSlots; ++slot)
    if (records[slot].m_soldiers.get() != p.soldiers[slot].at ||
        (p.soldiers[slot].at != nullptr && records[slot].m_soldier_capacity != p.soldiers[slot].capacity))
      return false;
  // The arena's refusal (another attachment) changes nothing; from here on
  // every part is put back.
  if (!world.arena()->RestoreImage(p.arena)) return false;
  if (world.ai() != nullptr) world.ai()->RestoreState(p.ai.get());
  world.state() = p.state;
  if (p.has_tallies) *world.tallies() = p.tallies;
  PutBytes(&world.objects(), p.objects.data());
  world.grid().CopyBattleStateFrom(*p.grid);
  world.keyed_pool() = p.keyed_pool;
  PutBytes(&world.units(), p.unit_manager.data());
  if (records != nullptr) {
    // These bytes include each unit's owning soldier pointer; the check above proved it equal to
    // the live one, so no block is lost or owned twice.
    std::memcpy(static_cast<void*>(world.units().unit_records()), p.unit_bytes.data(), p.unit_bytes.size());
    for (const Parts::Soldiers& s : p.soldiers)
      if (s.at != nullptr)
        std::memcpy(static_cast<void*>(const_cast<CUnitSoldier*>(s.at)), s.bytes.data(), s.bytes.size());
  }
  world.directions() = p.directions;
  PutFields(&world.delayed_commands(), p.delayed);
  PutFields(&world.immediate_commands(), p.immediate);
  world.ai_state = p.ai_state;
  world.direction_sequencer = p.direction_sequencer;
  return true;
}

}  // namespace battle
