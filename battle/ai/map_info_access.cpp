/*
 * Wraps a CBtlAlgoMapInfo held by value behind the MapInfoAccess interface, so callers of the
 * interface need not know the class. The create function builds wrapper and map information in one
 * block from the caller's allocator and loads them for the given map. Calls then forward to that
 * single object, with counters and pointers turned into booleans. The destroy function ends its
 * life and must get the same allocator.
 */
#include "battle/ai/map_info_access.h"

#include <new>

#include "battle/ai/map_info.h"
#include "battle/field/field_objects.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

class LoadedMapInfo final : public MapInfoAccess {
 public:
  explicit LoadedMapInfo(KeyedListNodePool* pool) : info_(pool) {}
  // Release hands path nodes back to the grid's pool, so the wrapper must be destroyed while the
  // world's field is still open.
  ~LoadedMapInfo() override { info_.Release(); }

  void Update(const int32_t strategy[2]) override { info_.Update(strategy); }
  CBtlAlgoMapInfo* info() override { return &info_; }
  uint32_t MapFlags() const override { return info_.m_map_flags; }
  bool HasMarkedGate() const override { return info_.m_has_marked_gate != 0; }
  bool MarkedGateFallen() const override { return info_.m_marked_gate_fallen != 0; }
  bool RouteViaGate() const override { return info_.m_route_via_gate != 0; }
  bool HasRouteAvoidingMarkedGate(int side) const override {
    if (side < 0 || side > 1) return false;
    // A route with m_count 0 is absent and must not count as avoiding the gate, so a side without
    // routes gets false.
    for (const BtlAlgoRoute& r : info_.m_routes[side])
      if (r.m_count != 0 && r.m_marked_gate == 0) return true;
    return false;
  }
  int32_t Front(int side) const override { return side == 0 || side == 1 ? info_.m_front[side] : 0; }
  uint32_t KeyPointFlags(int32_t index) const override { return info_.PointFlags(index); }
  IBtlFocusableObj* KeyPointObject(int32_t index) const override { return info_.LinkedObject(index); }
  bool IsSpecialAiMap() const override { return CBtlAlgoMapInfo::IsSpecialAiMap() != 0; }
  bool HasClearRoute(int side) override { return info_.FindClearRoute(side) != nullptr; }
  // Passes mode on as reserve_at_home and ignores the object; the null list means only the total
  // comes back.
  int32_t RateHomePower(int side, int32_t mode, IBtlFocusableObj*) override {
    return info_.RateHomePower(side, mode, nullptr);
  }
  void ResetPointFlags() override { info_.ResetPointFlags(); }
  void WriteState(StateWriter& w) const override { info_.WriteState(w); }

  CBtlAlgoMapInfo info_;
};

}  // namespace

MapInfoAccess* CreateMapInfoAccess(int32_t map, hvgl::IMemoryAllocator* allocator, KeyedListNodePool* pool,
                                   AiUnitLink* link) {
  if (allocator == nullptr) return nullptr;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  void* block = allocator->Alloc(static_cast<int>(sizeof(LoadedMapInfo)), &tag);
  if (block == nullptr) return nullptr;
  auto* loaded = new (block) LoadedMapInfo(pool);
  loaded->info_.SetUnitLink(link);
  loaded->info_.Load(allocator, map);
  return loaded;
}

void DestroyMapInfoAccess(MapInfoAccess* info, hvgl::IMemoryAllocator* allocator) {
  if (info == nullptr) return;
  // Placement new built the object, so its destructor is called by hand before the block is freed;
  // being virtual, it reaches LoadedMapInfo and its Release.
  info->~MapInfoAccess();
  if (allocator != nullptr) allocator->Free(info);
}

}  // namespace battle::ai
