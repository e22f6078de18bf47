// What the AI driver asks of the map information: the few values and
// queries its strategy choice reads, over the map-information object the
// driver owns. CreateMapInfoAccess builds and loads it for a map; until the
// map information is present it answers null (logged by the driver).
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

class MapInfoAccess {
 public:
  virtual ~MapInfoAccess() = default;
  // The per-tick update.
  virtual void Update() = 0;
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

// Built from `allocator` (its lists from `pool`) and loaded for `map`, or
// null when it cannot be built. Destroy with DestroyMapInfoAccess.
MapInfoAccess* CreateMapInfoAccess(int32_t map, hvgl::IMemoryAllocator* allocator, KeyedListNodePool* pool);
void DestroyMapInfoAccess(MapInfoAccess* info, hvgl::IMemoryAllocator* allocator);

}  // namespace battle::ai
