// Touch and gesture functions of the window layer, in the classic shape:
// WM_TOUCH and WM_GESTURE carry a handle (lParam) to records read with
// GetTouchInputInfo / GetGestureInfo and closed afterwards. Handles are
// nonzero and index tables of the last 64 records of each kind; the oldest
// is recycled, and a closed or recycled handle fails.
//
// Any entry of the table may be null (a function that does not exist);
// callers then skip that step.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_types.h"

namespace platform {

inline constexpr uint32_t GID_BEGIN = 1;
inline constexpr uint32_t GID_END = 2;
inline constexpr uint32_t GID_ZOOM = 3;
inline constexpr uint32_t GID_PAN = 4;
inline constexpr uint32_t GID_ROTATE = 5;
inline constexpr uint32_t GID_TWOFINGERTAP = 6;
inline constexpr uint32_t GID_PRESSANDTAP = 7;
inline constexpr uint32_t GF_BEGIN = 1;
inline constexpr uint32_t GF_INERTIA = 2;
inline constexpr uint32_t GF_END = 4;
inline constexpr uint32_t TOUCHEVENTF_MOVE = 0x1;
inline constexpr uint32_t TOUCHEVENTF_DOWN = 0x2;
inline constexpr uint32_t TOUCHEVENTF_UP = 0x4;
inline constexpr uint32_t TOUCHEVENTF_INRANGE = 0x8;
inline constexpr uint32_t TOUCHEVENTF_PRIMARY = 0x10;

// Extra info of mouse messages made from touch.
inline constexpr uint32_t kTouchMadeExtraInfo = 0xFF515780u;
inline constexpr uint32_t kTouchMadeMask = 0xFF515700u;

// One contact of a WM_TOUCH: x, y in hundredths of a screen pixel.
struct TouchInput {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t id = 0;
  uint32_t flags = 0;  // TOUCHEVENTF_*
  uint32_t time = 0;
};

// One gesture step: location in screen pixels, argument by gesture.
struct GestureInfo {
  uint32_t flags = 0;  // GF_*
  uint32_t id = 0;     // GID_*
  int32_t x = 0;
  int32_t y = 0;
  uint64_t arguments = 0;
};

struct GestureConfig {
  uint32_t id = 0;  // 0: every gesture
  uint32_t want = 0;
  uint32_t block = 0;
};

struct TouchApi {
  bool (*RegisterTouchWindow)(WindowHandle window, uint32_t flags) = nullptr;
  bool (*UnregisterTouchWindow)(WindowHandle window) = nullptr;
  bool (*GetTouchInputInfo)(uint32_t handle, uint32_t count, TouchInput* out) = nullptr;
  bool (*CloseTouchInputHandle)(uint32_t handle) = nullptr;
  bool (*GetGestureInfo)(uint32_t handle, GestureInfo* out) = nullptr;
  bool (*CloseGestureInfoHandle)(uint32_t handle) = nullptr;
  bool (*SetGestureConfig)(WindowHandle window, const GestureConfig* configs, uint32_t count) = nullptr;
};

// The layer's functions, or the table a test installed.
const TouchApi& GetTouchApi();
// Null restores the layer's own table.
void SetTouchApiForTesting(const TouchApi* api);

// Stores records and answers the handle a WM_TOUCH / WM_GESTURE carries.
uint32_t StoreTouchInputs(const std::vector<TouchInput>& inputs);
uint32_t StoreGestureInfo(const GestureInfo& info);

// Whether the frame window is registered for raw touches; a test can make
// registration fail.
bool IsTouchWindowRegistered();
void SetTouchRegistrationFailsForTesting(bool fails);
// Whether a gesture is on under the configuration set so far: everything
// but rotate before any call; {0, want 1} turns every gesture on; for a
// named gesture, want bit 1 turns it on and block bit 1 off.
bool IsGestureEnabled(uint32_t id);
// The gesture configuration last set, merged by id.
std::vector<GestureConfig> GetGestureConfigForTesting();
// Forgets handles, registration and configuration.
void ResetTouchStateForTesting();

// Extra info of the message PeekMessage returned last (0xFF515780 for a
// mouse message made from touch).
uint32_t GetMessageExtraInfo();
void SetMessageExtraInfo(uint32_t extra_info);

// The pen-service property of a window: 0x1 press-and-hold off, 0x10000
// flicks off.
void SetPenServiceProperty(WindowHandle window, uint32_t value);
void RemovePenServiceProperty(WindowHandle window);
uint32_t GetPenServiceProperty();
uint32_t GetPenServicePropertyForTesting();

}  // namespace platform
