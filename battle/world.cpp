#include "battle/world.h"

#include <cassert>

#include "battle/digest.h"
#include "battle/field/battle_map_tables.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/tallies.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace battle {

namespace {

// The world this thread runs in (the battle library's one thread-local).
thread_local BattleWorld* t_current_world = nullptr;

}  // namespace

HeadlessArena::HeadlessArena(std::size_t size) : size_(size) {
  block_ = platform::ReserveMemory(size);
  // A battle writes its pictures whole: large pages where offered.
  platform::AdviseLargePages(block_, size);
  if (block_ != nullptr) ok_ = heap_.Initialize(block_, static_cast<int>(size), 4, 4, 16);
}

HeadlessArena::~HeadlessArena() {
  heap_.Detach();
  platform::ReleaseMemory(block_, size_);
}

BattleWorld::BattleWorld(hvgl::IMemoryAllocator* allocator, BattleTallies* tallies)
    : allocator_(allocator),
      tallies_(tallies),
      map_(std::make_unique<CBtlMap>()),
      objects_(std::make_unique<CBtlObjManager>()),
      grid_(std::make_unique<CBtlTerrainGrid>()),
      units_(std::make_unique<CUnitManager>()),
      directions_(std::make_unique<DirectionManager>()) {
  ResetBattleState(&state_);
  links_.units = units_.get();
  ai_ = MakeBattleAi(*this);
}

BattleWorld::BattleWorld(BattleArena* arena, BattleTallies* tallies)
    : BattleWorld(static_cast<hvgl::IMemoryAllocator*>(nullptr), tallies) {
  arena_ = arena;
}

BattleWorld::~BattleWorld() {
  BattleWorldScope scope(this);
  // A world let go with its battle open closes it as ReleaseSprite does:
  // the scene first, while the arena its pictures came from still stands.
  if (field_open_) presentation()->CloseScene();
  CloseField();
}

uint32_t BattleWorld::NowMs() const { return clock_ != nullptr ? clock_->NowMs() : platform::Clock::NowMs(); }

void BattleWorld::SleepMs(uint32_t ms) const {
  if (clock_ != nullptr)
    clock_->SleepMs(ms);
  else
    platform::Clock::SleepMs(ms);
}

AdviceHooks* BattleWorld::advice_if_on() const { return IsTutorialAdviceOn(state_) ? advice() : AdviceOffHooks(); }

int BattleWorld::OpenField() { return OpenFieldWith(true); }

int BattleWorld::OpenFieldOverLoadedTables() { return OpenFieldWith(false); }

int BattleWorld::OpenFieldWith(bool read_tables) {
  BattleWorldScope scope(this);
  CloseField();
  if (arena_ != nullptr) allocator_ = arena_->Attach();
  const int32_t map = state_.m_map_no;
  if (allocator_ == nullptr ||
      (read_tables ? map_->LoadMap(allocator_, map, 0) : map_->ReuseTables(allocator_, map)) == 0 ||
      objects_->LoadBattleObjects(map, allocator_, 0) == 0 || grid_->Open() == 0 ||
      keyed_pool_.Create(allocator_) == 0 || delayed_commands_.Init(allocator_) == 0 ||
      immediate_commands_.Init(allocator_) == 0) {
    CloseField();
    return 0;
  }
  field_open_ = true;
  return 1;
}

void BattleWorld::CloseField() {
  BattleWorldScope scope(this);
  // The AI first: its map information holds routes of the path pool the
  // grid releases.
  if (ai_ != nullptr) ai_->Release();
  units_->Close();
  delayed_commands_.Release();
  immediate_commands_.Release();
  objects_->ReleaseBattleObjects();
  keyed_pool_.Destroy();
  grid_->Close();
  map_->ReleaseMap();
  field_open_ = false;
  if (arena_ != nullptr) {
    allocator_ = nullptr;
    arena_->Release();
  }
}

void BattleWorld::WriteState(StateWriter& w) const {
  // The units first: the scene's totals and the objects' damage follow
  // from them, so a dump names a unit's field before what it changed.
  units_->WriteState(w);
  state_.WriteState(w);
  grid_->WriteState(w);
  objects_->WriteState(w);
  directions_->WriteState(w);
  if (tallies_ != nullptr) tallies_->WriteState(w);
  if (ai_ != nullptr) ai_->WriteState(w);
  w.SetSection(StateSection::kSim);
}

BattleWorld* CurrentWorld() {
  assert(t_current_world != nullptr && "no battle world is current");
  return t_current_world;
}

BattleWorld* CurrentWorldOrNull() { return t_current_world; }

hvgl::IMemoryAllocator* BattleAllocator() {
  return t_current_world != nullptr ? t_current_world->allocator() : nullptr;
}

KeyedListNodePool* KeyedListPool() {
  BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr && world->keyed_pool().m_nodes != nullptr ? &world->keyed_pool() : nullptr;
}

BattleWorldScope::BattleWorldScope(BattleWorld* world) : previous_(t_current_world) { t_current_world = world; }
BattleWorldScope::~BattleWorldScope() { t_current_world = previous_; }

}  // namespace battle
