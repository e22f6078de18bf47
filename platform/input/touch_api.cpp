/*
 * Stands in for the system's touch and gesture functions with state kept in this process.
 * Producers store records and get a handle to send in a message; the receiver reads and closes
 * that handle through the function table from GetTouchApi. Registration and gesture configuration
 * set through the same table are kept in globals, which the plain query functions read back.
 */
#include "platform/input/touch_api.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr uint32_t kHandleSlots = 64;

// A ring of records addressed by handles; handle h lives in slot
// (h - 1) % 64 as long as no later record took that slot.
template <typename Record>
struct HandleTable {
  struct Slot {
    uint32_t handle = 0;
    bool open = false;
    Record record{};
  };
  std::array<Slot, kHandleSlots> slots;
  uint32_t next = 1;

  uint32_t Store(const Record& record) {
    const uint32_t handle = next++;
    // Find treats 0 as no handle, so after 0xFFFFFFFF the counter goes on at 1.
    if (next == 0) next = 1;
    // Handles 1 and 65 share slot 0: storing 65 drops the record of 1 even if nobody closed it.
    Slot& s = slots[(handle - 1) % kHandleSlots];
    s.handle = handle;
    s.open = true;
    s.record = record;
    return handle;
  }
  Slot* Find(uint32_t handle) {
    if (handle == 0) return nullptr;
    Slot& s = slots[(handle - 1) % kHandleSlots];
    // Comparing the whole handle, not just the slot, is what rejects a handle whose slot a later
    // record has taken.
    return (s.open && s.handle == handle) ? &s : nullptr;
  }
  bool Close(uint32_t handle) {
    Slot* s = Find(handle);
    if (s == nullptr) return false;
    s->open = false;
    s->record = Record{};
    return true;
  }
  void Reset() {
    slots = {};
    next = 1;
  }
};

HandleTable<std::vector<TouchInput>> g_touches;
HandleTable<GestureInfo> g_gestures;
bool g_registered = false;
bool g_registration_fails = false;
std::vector<GestureConfig> g_config;
uint32_t g_extra_info = 0;
uint32_t g_pen_property = 0;

bool LayerRegister(WindowHandle window, uint32_t) {
  if (window == WindowHandle::kNone || g_registration_fails) return false;
  g_registered = true;
  return true;
}

bool LayerUnregister(WindowHandle) {
  g_registered = false;
  return true;
}

bool LayerGetTouchInputInfo(uint32_t handle, uint32_t count, TouchInput* out) {
  auto* s = g_touches.Find(handle);
  // Asking for more records than were stored fails with nothing copied; asking for fewer is
  // allowed. Reading leaves the handle open, so the caller still has to close it.
  if (s == nullptr || out == nullptr || count > s->record.size()) return false;
  std::copy_n(s->record.begin(), count, out);
  return true;
}

bool LayerCloseTouch(uint32_t handle) { return g_touches.Close(handle); }

bool LayerGetGestureInfo(uint32_t handle, GestureInfo* out) {
  auto* s = g_gestures.Find(handle);
  if (s == nullptr || out == nullptr) return false;
  *out = s->record;
  return true;
}

bool LayerCloseGesture(uint32_t handle) { return g_gestures.Close(handle); }

bool LayerSetGestureConfig(WindowHandle, const GestureConfig* configs, uint32_t count) {
  if (configs == nullptr && count != 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    auto it =
        std::find_if(g_config.begin(), g_config.end(), [&](const GestureConfig& c) { return c.id == configs[i].id; });
    // An entry for a known id is replaced whole, so want and block bits of the earlier call are
    // not combined with the new ones.
    if (it != g_config.end()) {
      *it = configs[i];
    } else {
      g_config.push_back(configs[i]);
    }
  }
  return true;
}

// The order must match the members of TouchApi. The two close functions have the same type, so
// swapping them would still compile.
const TouchApi kLayerApi{LayerRegister,       LayerUnregister,   LayerGetTouchInputInfo, LayerCloseTouch,
                         LayerGetGestureInfo, LayerCloseGesture, LayerSetGestureConfig};
const TouchApi* g_api = &kLayerApi;

}  // namespace

const TouchApi& GetTouchApi() { return *g_api; }
void SetTouchApiForTesting(const TouchApi* api) { g_api = api != nullptr ? api : &kLayerApi; }

// Records go into the layer's own tables even while a test's function table is installed.
uint32_t StoreTouchInputs(const std::vector<TouchInput>& inputs) { return g_touches.Store(inputs); }
uint32_t StoreGestureInfo(const GestureInfo& info) { return g_gestures.Store(info); }

bool IsTouchWindowRegistered() { return g_registered; }
void SetTouchRegistrationFailsForTesting(bool fails) { g_registration_fails = fails; }
bool IsGestureEnabled(uint32_t id) {
  // Three steps, later ones winning: the default, then the entry for every gesture, then the
  // gesture's own entry. Rotate with {0, want 1} and {GID_ROTATE, block 1} starts off, is turned
  // on, and ends off.
  bool on = id != GID_ROTATE;
  for (const GestureConfig& c : g_config) {
    if (c.id == 0 && (c.want & 1)) on = true;
  }
  for (const GestureConfig& c : g_config) {
    if (c.id != id || id == 0) continue;
    if (c.want & 1) on = true;
    if (c.block & 1) on = false;
  }
  return on;
}

std::vector<GestureConfig> GetGestureConfigForTesting() { return g_config; }

// Also puts the layer's own function table back, so a test's table has to be installed again
// afterwards.
void ResetTouchStateForTesting() {
  g_touches.Reset();
  g_gestures.Reset();
  g_registered = false;
  g_registration_fails = false;
  g_config.clear();
  g_extra_info = 0;
  g_api = &kLayerApi;
}

uint32_t GetMessageExtraInfo() { return g_extra_info; }
void SetMessageExtraInfo(uint32_t extra_info) { g_extra_info = extra_info; }

void SetPenServiceProperty(WindowHandle, uint32_t value) { g_pen_property = value; }
void RemovePenServiceProperty(WindowHandle) { g_pen_property = 0; }
uint32_t GetPenServiceProperty() { return g_pen_property; }
uint32_t GetPenServicePropertyForTesting() { return g_pen_property; }

}  // namespace platform
