// The battle world: the one object that owns a battle's state. Everything
// a battle keeps (state record, map tables, terrain grid, field objects,
// keyed-list pool, hook slots) lives here, so two worlds in one process
// share nothing but the read-only game data and the resource archives.
//
// Battle code reaches the world it runs in through CurrentWorld(), set by a
// BattleWorldScope around every entry into a world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/ai_slot.h"
#include "battle/commands.h"
#include "battle/duel_slot.h"
#include "battle/field/keyed_list.h"
#include "battle/hooks.h"
#include "battle/online_slot.h"
#include "battle/state.h"
#include "battle/ui_slot.h"
#include "foundation/hvgl/memory_allocator.h"

namespace platform {
class ClockSource;
}

namespace battle {

class CBtlTerrainGrid;
class GridRowDigest;
class CBtlObjManager;
class CBtlMap;
class StateWriter;
struct BattleTallies;
class CUnitManager;
class DirectionManager;
struct BtlSetup;

// The size of a battle's arena.
inline constexpr std::size_t kBattleArenaSize = 278921216;

// A battle allocator over reserved address space (pages are committed as
// they are touched): what tests and headless runs give a world.
class HeadlessArena {
 public:
  explicit HeadlessArena(std::size_t size = kBattleArenaSize);
  ~HeadlessArena();
  HeadlessArena(const HeadlessArena&) = delete;
  HeadlessArena& operator=(const HeadlessArena&) = delete;
  hvgl::IMemoryAllocator* allocator() { return ok_ ? &heap_ : nullptr; }

 private:
  void* block_ = nullptr;
  std::size_t size_;
  bool ok_ = false;
  hvgl::CMemoryAllocator heap_;
};

// An arena that holds memory only while a battle is open: the world
// attaches it when its field opens and releases it when the field closes.
class BattleArena {
 public:
  BattleArena() = default;
  BattleArena(const BattleArena&) = delete;
  BattleArena& operator=(const BattleArena&) = delete;
  virtual ~BattleArena() = default;
  // The battle allocator over a fresh buffer; null when none can be had.
  virtual hvgl::IMemoryAllocator* Attach() = 0;
  // Gives the buffer back (every block in it vanishes); nothing when none
  // is attached.
  virtual void Release() = 0;

  // What the attached battle wrote, saved to be put back later in the same
  // attachment (a world's saved point). Arenas that cannot refuse.
  struct Image {
    std::vector<uint8_t> heap;    // the heap's bookkeeping
    std::vector<uint8_t> bytes;   // the buffer up to the end written
    std::vector<uint8_t> shadow;  // the sanitizer's poisoning of them, a byte per 8
    std::size_t written = 0;
    uint64_t attachment = 0;
  };
  virtual bool SaveImage(Image* /*out*/) const { return false; }
  // False, with nothing changed, for an image of another attachment.
  virtual bool RestoreImage(const Image& /*image*/) { return false; }
};

// An arena kept from battle to battle, for a process that plays many
// battles one after the other (a fuzz target): the address space is
// reserved once and the pages a battle touched stay committed. Each attach
// clears what the battle before wrote (up to the highest block the heap
// handed out) and starts a fresh heap over the same buffer, so a battle
// finds the memory as on fresh pages, without a new reservation's page
// faults and without clearing the untouched rest.
class KeptArena final : public BattleArena {
 public:
  explicit KeptArena(std::size_t size = kBattleArenaSize);
  ~KeptArena() override;
  hvgl::IMemoryAllocator* Attach() override;
  void Release() override;
  // The bytes from the buffer's start that the last battle may have
  // written (0 before the first attach).
  std::size_t written() const;
  // The bytes up to the highest block the heap handed out, their
  // poisoning (sanitizer builds) and the heap's bookkeeping; put back, the
  // bytes written past them since go back to zero and poisoned, as the
  // free rest of a heap is.
  bool SaveImage(Image* out) const override;
  bool RestoreImage(const Image& image) override;

 private:
  class Heap;
  void* block_ = nullptr;
  std::size_t size_;
  std::unique_ptr<Heap> heap_;
  bool attached_ = false;
  uint64_t attachments_ = 0;
};

class BattleWorld {
 public:
  // `allocator` is the battle allocator (the owner's arena, held for the
  // world's life); `tallies` the application's tally table, borrowed for the
  // world's life (may be null).
  BattleWorld(hvgl::IMemoryAllocator* allocator, BattleTallies* tallies);
  // The same over an arena attached while the field is open: allocator()
  // is null while no field is open.
  BattleWorld(BattleArena* arena, BattleTallies* tallies);
  ~BattleWorld();
  BattleWorld(const BattleWorld&) = delete;
  BattleWorld& operator=(const BattleWorld&) = delete;

  // Loads the field of state().m_map_no headless: map tables, field
  // objects, terrain grid and keyed-list pool, after attaching the arena
  // (when the world has one). 1, or 0 (with what was loaded released
  // again). Makes the world current while it runs.
  int OpenField();
  // The same over the map tables as they stand (CBtlMap::TablesWhole for
  // the map): the objects, the grid and the pools are built afresh, the
  // tables are not read again. 0 without whole tables of the map. For a
  // process that opens one map many times with one resource changed
  // between the opens (CBtlMap::ReloadTable reads a changed table).
  int OpenFieldOverLoadedTables();
  // Releases the AI's battle (it holds routes of the field's path pool),
  // then the field, then the arena.
  void CloseField();
  bool field_open() const { return field_open_; }

  BattleState& state() { return state_; }
  const BattleState& state() const { return state_; }
  CBtlTerrainGrid& grid() { return *grid_; }
  const CBtlTerrainGrid& grid() const { return *grid_; }
  CBtlMap& map() { return *map_; }
  const CBtlMap& map() const { return *map_; }
  CBtlObjManager& objects() { return *objects_; }
  const CBtlObjManager& objects() const { return *objects_; }
  KeyedListNodePool& keyed_pool() { return keyed_pool_; }
  BattleTallies* tallies() { return tallies_; }
  hvgl::IMemoryAllocator* allocator() { return allocator_; }
  // The arena attached while the field is open (null for a world over an
  // allocator).
  BattleArena* arena() { return arena_; }

  BattleLinks& links() { return links_; }
  const BattleLinks& links() const { return links_; }
  // The slot or, when empty, the process default.
  BattleHooks* presentation() const {
    return links_.presentation != nullptr ? links_.presentation : DefaultBattleHooks();
  }
  AdviceHooks* advice() const { return links_.advice != nullptr ? links_.advice : DefaultAdviceHooks(); }
  DuelCouncil* duel() const { return links_.duel != nullptr ? links_.duel : DefaultDuelCouncil(); }
  BattleUi* ui() const { return links_.ui != nullptr ? links_.ui : DefaultBattleUi(); }
  BattleOnline* online() const { return links_.online != nullptr ? links_.online : DefaultBattleOnline(); }
  // The lockstep connection: the slot's own, else the online connection's.
  LockstepLink* lockstep_link() const {
    return links_.lockstep != nullptr ? links_.lockstep : static_cast<LockstepLink*>(online());
  }

  // The world's own battle AI (made by MakeBattleAi); tests may replace it.
  BattleAi* ai() { return ai_.get(); }
  void SetAi(std::unique_ptr<BattleAi> ai) { ai_ = std::move(ai); }

  // The advice slot while tutorial advice is on, else advice switched off.
  AdviceHooks* advice_if_on() const;

  // The direction sequencer of this world.
  DirectionManager& directions() { return *directions_; }
  const DirectionManager& directions() const { return *directions_; }

  // The unit manager of this world.
  CUnitManager& units() { return *units_; }
  const CUnitManager& units() const { return *units_; }

  // The two command stores (their rings exist while the field is open).
  BtlCommandStore& delayed_commands() { return delayed_commands_; }
  BtlCommandStore& immediate_commands() { return immediate_commands_; }

  // The battle's setup record (kept for the battle's length; may be null
  // outside a battle).
  BtlSetup* setup = nullptr;
  // Set while StepSimulation runs: a frame pumped from inside a step (a
  // direction's modal loop) must never step the battle again.
  bool stepping = false;
  // Where the replay files go (empty: the save-data folder).
  std::string replay_folder;

  // Slots the battle AI and the direction sequencer fill with their
  // per-battle state.
  void* ai_state = nullptr;
  void* direction_sequencer = nullptr;

  // The world's millisecond clock: the process clock unless the owner gave
  // the world a clock of its own (two worlds stepping at once each need
  // theirs).
  uint32_t NowMs() const;
  // Gives up `ms` of the world's clock (a clock of the owner's moves on).
  void SleepMs(uint32_t ms) const;
  void SetClock(platform::ClockSource* clock) { clock_ = clock; }

  // Writes the digest sections of everything the world owns. With
  // `grid_rows` the grid writes only its GridRowDigest value in its place
  // (a run's per-step digests; not the battle's own digest).
  void WriteState(StateWriter& w, GridRowDigest* grid_rows = nullptr) const;

 private:
  hvgl::IMemoryAllocator* allocator_;
  BattleArena* arena_ = nullptr;
  BattleTallies* tallies_;
  BattleState state_;
  std::unique_ptr<CBtlMap> map_;
  std::unique_ptr<CBtlObjManager> objects_;
  std::unique_ptr<CBtlTerrainGrid> grid_;
  KeyedListNodePool keyed_pool_;
  std::unique_ptr<CUnitManager> units_;
  std::unique_ptr<DirectionManager> directions_;
  std::unique_ptr<BattleAi> ai_;
  BtlCommandStore delayed_commands_;
  BtlCommandStore immediate_commands_;
  BattleLinks links_;
  bool field_open_ = false;
  platform::ClockSource* clock_ = nullptr;

  int OpenFieldWith(bool read_tables);
};

// The world this thread is in; asserts in debug builds when none is.
BattleWorld* CurrentWorld();
// The same without the assertion (null when none).
BattleWorld* CurrentWorldOrNull();
// The current world's battle allocator; null when no world is current.
hvgl::IMemoryAllocator* BattleAllocator();

class BattleWorldScope {
 public:
  explicit BattleWorldScope(BattleWorld* world);
  ~BattleWorldScope();
  BattleWorldScope(const BattleWorldScope&) = delete;
  BattleWorldScope& operator=(const BattleWorldScope&) = delete;

 private:
  BattleWorld* previous_;
};

}  // namespace battle
