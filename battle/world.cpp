#include "battle/world.h"

#include <cassert>
#include <cstring>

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

// The heap poisons its headers and free blocks for the address sanitizer
// (foundation/hvgl/memory_allocator.h); a kept arena's image keeps the
// poisoning with the bytes.
#if HVGL_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#define ORVEX_ARENA_POISONING 1
#else
#define ORVEX_ARENA_POISONING 0
#endif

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

#if ORVEX_ARENA_POISONING
namespace {

// The sanitizer's shadow byte of `p` (one per 8 bytes).
uint8_t* ShadowOf(const uint8_t* p) {
  std::size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) >> scale) + offset);
}

// Shadow bytes are read and written outside the sanitizer's checks,
// through volatile words, so that no copy turns into an intercepted memcpy
// (which would check the shadow's own shadow). Both ends are 8-aligned: the
// arena's buffer is page-aligned, and its image is a multiple of 8 bytes.
// Nor is the loop traced for a fuzzer's coverage (clang): a comparison
// traced for every word of a restore's megabytes of shadow told the fuzzer
// nothing and was a third of the restore's time.
#if defined(__clang__)
#define ORVEX_SHADOW_COPY __attribute__((no_sanitize("address", "coverage"), noinline))
#else
#define ORVEX_SHADOW_COPY __attribute__((no_sanitize_address, noinline))
#endif
ORVEX_SHADOW_COPY void CopyShadow(uint8_t* to, const uint8_t* from, std::size_t n) {
  auto* to_words = reinterpret_cast<volatile uint64_t*>(to);
  auto* from_words = reinterpret_cast<const volatile uint64_t*>(from);
  const std::size_t words = n / 8;
  for (std::size_t i = 0; i < words; ++i) to_words[i] = from_words[i];
  for (std::size_t i = words * 8; i < n; ++i)
    static_cast<volatile uint8_t*>(to)[i] = static_cast<const volatile uint8_t*>(from)[i];
}

}  // namespace
#endif

// The kept arena's heap: the heap over the kept buffer, noting the end of
// the highest block it hands out. Past that end the heap writes at most the
// header of the free block that follows.
class KeptArena::Heap final : public hvgl::IMemoryAllocator {
 public:
  // The header of the free rest after the highest block, with room to spare.
  static constexpr std::size_t kSlack = 64;

  bool Initialize(void* buffer, std::size_t size) {
    buffer_ = static_cast<uint8_t*>(buffer);
    size_ = size;
    end_ = 0;
    return heap_.Initialize(buffer, static_cast<int>(size), 4, 4, 16);
  }
  void Detach() { heap_.Detach(); }
  // The bytes from the buffer's start the heap may have written.
  std::size_t written() const { return end_; }
  void SaveImage(Image* out) const {
    const std::size_t bytes = (end_ + 7) & ~std::size_t{7};
    out->heap.resize(sizeof(heap_));
    std::memcpy(out->heap.data(), static_cast<const void*>(&heap_), sizeof(heap_));
    out->bytes.resize(bytes);
#if ORVEX_ARENA_POISONING
    // The poisoning first, then the bytes with it lifted, then it back.
    out->shadow.resize(bytes / 8);
    CopyShadow(out->shadow.data(), ShadowOf(buffer_), bytes / 8);
    ASAN_UNPOISON_MEMORY_REGION(buffer_, bytes);
    std::memcpy(out->bytes.data(), buffer_, bytes);
    CopyShadow(ShadowOf(buffer_), out->shadow.data(), bytes / 8);
#else
    std::memcpy(out->bytes.data(), buffer_, bytes);
#endif
    out->written = end_;
  }
  void RestoreImage(const Image& image) {
    const std::size_t bytes = image.bytes.size();
    const std::size_t rest = end_ > bytes ? end_ - bytes : 0;
#if ORVEX_ARENA_POISONING
    ASAN_UNPOISON_MEMORY_REGION(buffer_, bytes + rest);
#endif
    std::memcpy(buffer_, image.bytes.data(), bytes);
    std::memset(buffer_ + bytes, 0, rest);
#if ORVEX_ARENA_POISONING
    ASAN_POISON_MEMORY_REGION(buffer_ + bytes, rest);
    CopyShadow(ShadowOf(buffer_), image.shadow.data(), image.shadow.size());
#endif
    // The heap's fields: offsets and counts, and pointers into the buffer.
    std::memcpy(static_cast<void*>(&heap_), image.heap.data(), sizeof(heap_));
    end_ = image.written;
  }

  int GetMaxFreeBlockSize() const override { return heap_.GetMaxFreeBlockSize(); }
  int GetUsedSizeByTag(int category) const override { return heap_.GetUsedSizeByTag(category); }
  int GetUsedSize() const override { return heap_.GetUsedSize(); }
  int GetCapacity() const override { return heap_.GetCapacity(); }
  void* Alloc(int size, const hvgl::AllocTag* tag) override { return Note(heap_.Alloc(size, tag)); }
  void* AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) override {
    return Note(heap_.AllocAligned(size, alignment, tag));
  }
  void* Realloc(void* p, int size, const hvgl::AllocTag* tag) override { return Note(heap_.Realloc(p, size, tag)); }
  void* ReallocAligned(void* p, int size, int alignment, const hvgl::AllocTag* tag) override {
    return Note(heap_.ReallocAligned(p, size, alignment, tag));
  }
  void Free(void* p) override { heap_.Free(p); }
  int CountUsedBlocks() const override { return heap_.CountUsedBlocks(); }
  int GetPeakUsedSize() const override { return heap_.GetPeakUsedSize(); }
  void ResetPeakUsedSize() override { heap_.ResetPeakUsedSize(); }
  int GetBlockSize(const void* p) const override { return heap_.GetBlockSize(p); }
  bool IsThreadSafe() const override { return false; }
  hvgl::AllocTag* GetBlockTag(void* p) override { return heap_.GetBlockTag(p); }
  IMemoryAllocator* GetRawAllocator() override { return this; }

 private:
  void* Note(void* p) {
    if (p != nullptr) {
      const std::size_t end = static_cast<std::size_t>(static_cast<uint8_t*>(p) - buffer_) +
                              static_cast<std::size_t>(heap_.GetBlockSize(p)) + kSlack;
      if (end > end_) end_ = end < size_ ? end : size_;
    }
    return p;
  }

  hvgl::CMemoryAllocator heap_;
  uint8_t* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::size_t end_ = 0;
};

KeptArena::KeptArena(std::size_t size) : size_(size), heap_(std::make_unique<Heap>()) {
  block_ = platform::ReserveMemory(size);
  platform::AdviseLargePages(block_, size);
}

KeptArena::~KeptArena() {
  Release();
  platform::ReleaseMemory(block_, size_);
}

hvgl::IMemoryAllocator* KeptArena::Attach() {
  Release();
  if (block_ == nullptr) return nullptr;
  // What the battle before wrote goes back to zero; the rest was never
  // written. (Released, the heap's poisoning is lifted: the clear may
  // write it.)
  std::memset(block_, 0, heap_->written());
  if (!heap_->Initialize(block_, size_)) return nullptr;
  attached_ = true;
  ++attachments_;
  return heap_.get();
}

bool KeptArena::SaveImage(Image* out) const {
  if (!attached_) return false;
  heap_->SaveImage(out);
  out->attachment = attachments_;
  return true;
}

bool KeptArena::RestoreImage(const Image& image) {
  if (!attached_ || image.attachment != attachments_) return false;
  heap_->RestoreImage(image);
  return true;
}

void KeptArena::Release() {
  if (!attached_) return;
  heap_->Detach();
  attached_ = false;
}

std::size_t KeptArena::written() const { return heap_->written(); }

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

void BattleWorld::WriteState(StateWriter& w, GridRowDigest* grid_rows) const {
  // The units first: the scene's totals and the objects' damage follow
  // from them, so a dump names a unit's field before what it changed.
  units_->WriteState(w);
  state_.WriteState(w);
  if (grid_rows != nullptr) {
    w.SetSection(StateSection::kSim);
    w.U64("grid", -1, "rows", grid_rows->Take(*grid_));
  } else {
    grid_->WriteState(w);
  }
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
