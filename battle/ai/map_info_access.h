// What the AI driver asks of the map information: the few values and
// queries its strategy choice reads, over the map-information object the
// driver owns (CreateMapInfoAccess builds and loads it for a map). Tests
// put a map information of their own behind the same view.
#pragma once

#include <cstdint>

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class IBtlFocusableObj;
class StateWriter;
struct KeyedListNodePool;
}  // namespace battle

namespace battle::ai {

class AiUnitLink;
class CBtlAlgoMapInfo;

class MapInfoAccess {
 public:
  virtual ~MapInfoAccess() = default;
  // The per-tick update; `strategy` is each side's current strategy.
  virtual void Update(const int32_t strategy[2]) = 0;
  // The map information itself (null for a test's own).
  virtual CBtlAlgoMapInfo* info() { return nullptr; }
  virtual uint32_t MapFlags() const = 0;
  virtual bool HasMarkedGate() const = 0;
  virtual bool MarkedGateFallen() const = 0;
  virtual bool RouteViaGate() const = 0;
  // Some route of `side` has members and passes no marked gate.
  virtual bool HasRouteAvoidingMarkedGate(int side) const = 0;
  virtual int32_t Front(int side) const = 0;
  // Key-point record `index` (0..9): its flag word and its linked object
  // (0 / null outside 0..9).
  virtual uint32_t KeyPointFlags(int32_t index) const = 0;
  virtual IBtlFocusableObj* KeyPointObject(int32_t index) const = 0;
  virtual bool IsSpecialAiMap() const = 0;
  // FindClearRoute found a route for the side.
  virtual bool HasClearRoute(int side) = 0;
  virtual int32_t RateHomePower(int side, int32_t mode, IBtlFocusableObj* excluded) = 0;
  virtual void ResetPointFlags() = 0;
  virtual void WriteState(StateWriter& w) const = 0;
};

// Allocated from `allocator` (its lists from `pool`, its unit fields
// through `link`) and loaded for `map` in the current world, or null when
// it cannot be allocated. Destroy with DestroyMapInfoAccess.
MapInfoAccess* CreateMapInfoAccess(int32_t map, hvgl::IMemoryAllocator* allocator, KeyedListNodePool* pool,
                                   AiUnitLink* link);
void DestroyMapInfoAccess(MapInfoAccess* info, hvgl::IMemoryAllocator* allocator);

}  // namespace battle::ai
