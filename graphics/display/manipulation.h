// Touch panning in raw-touch mode: touch points feed the manipulation
// processor, which reports the translation of each step; when the last
// finger lifts, the inertia processor carries the movement on, stepped by a
// 10 ms window timer. Steps reach views as pan events.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "platform/input/manipulation.h"
#include "platform/input/touch_api.h"
#include "platform/window_types.h"

namespace hvgl {
class IMemoryAllocator;
}
struct RoutedInput;
struct ManipulationProcessors;

inline constexpr uintptr_t kInertiaTimerId = 1;
inline constexpr uint32_t kInertiaTimerMs = 10;
inline constexpr float kInertiaDeceleration = 0.003f;

struct TouchManipulationRecord {
  int32_t m_touch_id = -1;
  ManipulationProcessors* m_p_processors = nullptr;
  float m_dpi_scale_x = 1.0f;
  float m_dpi_scale_y = 1.0f;
  int32_t m_touch_count = 0;
  platform::WindowHandle m_window = platform::WindowHandle::kNone;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

struct ManipulationState {
  platform::WindowHandle m_window = platform::WindowHandle::kNone;
  float m_last_x = 0.0f;
  float m_last_y = 0.0f;
  float m_origin_x = 0.0f;
  float m_origin_y = 0.0f;
  float m_total_x = 0.0f;
  float m_total_y = 0.0f;
  float m_step_x = 0.0f;
  float m_step_y = 0.0f;
};

// Both processors report to one of these; the inertia sink stops inertia
// when it completes, the manipulation sink starts it.
class CManipulationEventSink final : public platform::ManipulationEvents {
 public:
  CManipulationEventSink(ManipulationProcessors* processors, platform::WindowHandle window, uintptr_t timer_id,
                         bool is_inertia, hvgl::IMemoryAllocator* allocator)
      : m_p_processors(processors),
        m_window(window),
        m_timer_id(timer_id),
        m_is_inertia(is_inertia ? 1 : 0),
        m_p_allocator(allocator) {}

  void ManipulationStarted(float x, float y) override;
  void ManipulationDelta(float x, float y, float dx, float dy) override;
  void ManipulationCompleted(float x, float y) override;

  void* m_p_subscribed = nullptr;  // the processor it listens to
  uint32_t m_cookie = 0;
  ManipulationProcessors* m_p_processors;
  platform::WindowHandle m_window;
  uintptr_t m_timer_id;
  int32_t m_is_inertia;
  hvgl::IMemoryAllocator* m_p_allocator;
  bool m_failed = false;  // StartInertia failed in the last completion
};

struct ManipulationProcessors {
  ManipulationState* m_p_state = nullptr;
  CManipulationEventSink* m_p_manipulation_sink = nullptr;
  CManipulationEventSink* m_p_inertia_sink = nullptr;
  platform::ManipulationProcessor* m_p_manipulation = nullptr;
  platform::InertiaProcessor* m_p_inertia = nullptr;
  int32_t m_inertia_running = 0;
  platform::WindowHandle m_window = platform::WindowHandle::kNone;
  uintptr_t m_timer_id = kInertiaTimerId;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

bool InitTouchManipulation(TouchManipulationRecord* record);
bool CreateManipulationProcessors(ManipulationProcessors* processors);
// Subscribes the sink to the processor and keeps its cookie.
void ConnectManipulationSink(platform::ManipulationProcessor* processor, CManipulationEventSink* sink);
void ConnectManipulationSink(platform::InertiaProcessor* processor, CManipulationEventSink* sink);
void DestroyManipulationProcessors(ManipulationProcessors* processors);
// One touch point, already in client pixels.
void FeedTouchManipulation(const platform::TouchInput& touch, const IntPoint& client, TouchManipulationRecord* record,
                           RoutedInput* input, int* kind);
// False when a step failed.
bool StartInertia(platform::InertiaProcessor* inertia, platform::ManipulationProcessor* manipulation,
                  const ManipulationState& state);
// While inertia runs: one step as a pan (flags 2, or 6 for the last).
void StepInertia(RoutedInput* input, TouchManipulationRecord* record, int* kind);

// Makes the next InitTouch fail (as when the processors are unavailable).
void SetTouchInitFailsForTesting(bool fails);
