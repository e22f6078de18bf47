/*
 * Turns touch contacts into pan steps and lets the pan glide on after the finger lifts.
 * FeedTouchManipulation hands contacts to the manipulation processor, whose sink writes steps and
 * totals into one ManipulationState. When that sink is told the manipulation is complete, it sets
 * up the inertia processor and a window timer; StepInertia then advances the glide, and a second
 * sink writes into the same state. Both paths report the state's latest step as a pan, and
 * InitTouch must have succeeded before either has anything to work with.
 */
#include "graphics/display/manipulation.h"

#include <cmath>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "platform/frame_window.h"
#include "platform/input/window_timers.h"

namespace {

constexpr hvgl::AllocTag kTouchTag{37, 0, 0};
bool g_init_fails = false;

// Gives null both for a missing allocator and for a failed allocation, so callers test only the
// result. The object sits in an allocator block and must end with a destructor call and Free on
// that same allocator, never with delete.
template <typename T, typename... Args>
T* Make(hvgl::IMemoryAllocator* allocator, Args&&... args) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &kTouchTag);
  return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Takes the pointer by reference and nulls it, so a repeated call finds null and does nothing.
template <typename T>
void Destroy(hvgl::IMemoryAllocator* allocator, T*& object) {
  if (object == nullptr) return;
  object->~T();
  allocator->Free(object);
  object = nullptr;
}

}  // namespace

void SetTouchInitFailsForTesting(bool fails) { g_init_fails = fails; }

// ---- sinks ----

void CManipulationEventSink::ManipulationStarted(float, float) {
  ManipulationProcessors* p = m_p_processors;
  // Ends a glide still under way: with the flag at 0 StepInertia returns early, so old inertia
  // steps do not mix with the new movement.
  p->m_inertia_running = 0;
  platform::KillWindowTimer(m_window, m_timer_id);
  if (p->m_p_state == nullptr) return;
  p->m_p_state->m_origin_x = p->m_p_state->m_total_x;
  p->m_p_state->m_origin_y = p->m_p_state->m_total_y;
  // A new touch does not report the previous gesture's last step.
  p->m_p_state->m_step_x = 0.0f;
  p->m_p_state->m_step_y = 0.0f;
}

void CManipulationEventSink::ManipulationDelta(float x, float y, float dx, float dy) {
  ManipulationState* s = m_p_processors->m_p_state;
  if (s == nullptr) return;
  s->m_last_x = x;
  s->m_last_y = y;
  s->m_step_x = dx;
  s->m_step_y = dy;
  // Steps are replaced while totals add up: deltas of 3 and then 4 leave a step of 4 and a total
  // of 7.
  s->m_total_x += dx;
  s->m_total_y += dy;
  s->m_origin_x = s->m_total_x;
  s->m_origin_y = s->m_total_y;
}

void CManipulationEventSink::ManipulationCompleted(float, float) {
  ManipulationProcessors* p = m_p_processors;
  // One class serves both processors. The end of a glide only stops the timer; the end of a touch
  // goes on to hand the movement over to inertia.
  if (m_is_inertia) {
    p->m_inertia_running = 0;
    platform::KillWindowTimer(m_window, m_timer_id);
    return;
  }
  m_failed = p->m_p_state == nullptr || !StartInertia(p->m_p_inertia, p->m_p_manipulation, *p->m_p_state);
  p->m_inertia_running = 1;
  platform::SetWindowTimer(m_window, m_timer_id, kInertiaTimerMs);
}

// ---- set-up ----

bool InitTouchManipulation(TouchManipulationRecord* record) {
  if (record == nullptr || g_init_fails) return false;
  // The floor of 1 keeps a reported DPI of 0 from dividing by zero. At 96 DPI the scale is 1.0, at
  // 192 it is 0.5.
  const int dpi = std::max(platform::GetLogicalDpi(), 1);
  record->m_dpi_scale_x = 96.0f / static_cast<float>(dpi);
  record->m_dpi_scale_y = 96.0f / static_cast<float>(dpi);
  auto* processors = Make<ManipulationProcessors>(record->m_p_allocator);
  if (processors == nullptr) return false;
  processors->m_window = record->m_window;
  processors->m_timer_id = kInertiaTimerId;
  processors->m_p_allocator = record->m_p_allocator;
  record->m_p_processors = processors;
  if (!CreateManipulationProcessors(processors)) {
    DestroyManipulationProcessors(processors);
    record->m_p_allocator->Free(processors);
    record->m_p_processors = nullptr;
    return false;
  }
  return true;
}

// Stops at the first piece that cannot be made and leaves the earlier ones in p, so after false
// the caller must run DestroyManipulationProcessors. The window, timer id and allocator must
// already be set in p, because the sinks are built from them.
bool CreateManipulationProcessors(ManipulationProcessors* p) {
  hvgl::IMemoryAllocator* a = p->m_p_allocator;
  p->m_p_manipulation = Make<platform::ManipulationProcessor>(a);
  p->m_p_inertia = Make<platform::InertiaProcessor>(a);
  p->m_p_state = Make<ManipulationState>(a);
  if (p->m_p_manipulation == nullptr || p->m_p_inertia == nullptr || p->m_p_state == nullptr) return false;
  p->m_p_state->m_window = p->m_window;
  p->m_p_manipulation_sink = Make<CManipulationEventSink>(a, p, p->m_window, p->m_timer_id, false, a);
  if (p->m_p_manipulation_sink == nullptr) return false;
  ConnectManipulationSink(p->m_p_manipulation, p->m_p_manipulation_sink);
  p->m_p_inertia_sink = Make<CManipulationEventSink>(a, p, p->m_window, p->m_timer_id, true, a);
  if (p->m_p_inertia_sink == nullptr) return false;
  ConnectManipulationSink(p->m_p_inertia, p->m_p_inertia_sink);
  p->m_inertia_running = 0;
  return true;
}

void ConnectManipulationSink(platform::ManipulationProcessor* processor, CManipulationEventSink* sink) {
  if (processor == nullptr || sink == nullptr) return;
  processor->Subscribe(sink);
  sink->m_p_subscribed = processor;
  sink->m_cookie = 1;
}

void ConnectManipulationSink(platform::InertiaProcessor* processor, CManipulationEventSink* sink) {
  if (processor == nullptr || sink == nullptr) return;
  processor->Subscribe(sink);
  sink->m_p_subscribed = processor;
  sink->m_cookie = 2;
}

void DestroyManipulationProcessors(ManipulationProcessors* p) {
  if (p == nullptr) return;
  hvgl::IMemoryAllocator* a = p->m_p_allocator;
  // The timer and both subscriptions go before the sinks, so neither processor keeps a pointer to
  // a destroyed sink. The block of p itself stays allocated; the caller frees it.
  platform::KillWindowTimer(p->m_window, p->m_timer_id);
  if (p->m_p_manipulation != nullptr) p->m_p_manipulation->Subscribe(nullptr);
  if (p->m_p_inertia != nullptr) p->m_p_inertia->Subscribe(nullptr);
  Destroy(a, p->m_p_manipulation_sink);
  Destroy(a, p->m_p_inertia_sink);
  Destroy(a, p->m_p_manipulation);
  Destroy(a, p->m_p_inertia);
  Destroy(a, p->m_p_state);
  p->m_inertia_running = 0;
}

bool COrvexDisplayManager::InitTouch() {
  // A second call returns true and keeps the existing record; a missing allocator gives false.
  if (m_p_touch != nullptr || m_p_allocator == nullptr) return m_p_touch != nullptr;
  auto* record = Make<TouchManipulationRecord>(m_p_allocator);
  if (record == nullptr) return false;
  record->m_window = platform::GetFrameWindow();
  record->m_p_allocator = m_p_allocator;
  if (!InitTouchManipulation(record)) {
    m_p_allocator->Free(record);
    return false;
  }
  // Published only after the whole set-up succeeded, so a failure leaves m_p_touch null.
  m_p_touch = record;
  return true;
}

void COrvexDisplayManager::ReleaseTouch() {
  if (m_p_touch == nullptr) return;
  // Copied out first, because the record that holds this pointer is destroyed before its own block
  // is freed.
  hvgl::IMemoryAllocator* a = m_p_touch->m_p_allocator;
  if (m_p_touch->m_p_processors != nullptr) {
    DestroyManipulationProcessors(m_p_touch->m_p_processors);
    a->Free(m_p_touch->m_p_processors);
  }
  m_p_touch->~TouchManipulationRecord();
  a->Free(m_p_touch);
  m_p_touch = nullptr;
}

// ---- feeding and inertia ----

void FeedTouchManipulation(const platform::TouchInput& touch, const IntPoint& client, TouchManipulationRecord* record,
                           RoutedInput* input, int* kind) {
  *kind = kInputKindNone;
  if (record == nullptr || record->m_p_processors == nullptr) return;
  ManipulationProcessors* p = record->m_p_processors;
  if (touch.flags & platform::TOUCHEVENTF_DOWN) {
    ++record->m_touch_count;
    if (record->m_touch_count == 0) return;
  } else if (touch.flags & platform::TOUCHEVENTF_UP) {
    // Never below 0: ups without downs must not swallow the next down.
    if (record->m_touch_count > 0) --record->m_touch_count;
  }
  // Scales to 96 DPI units and truncates toward zero: at scale 0.5, client x 301 becomes 150.5 and
  // then 150.
  const float x = static_cast<float>(static_cast<int32_t>(static_cast<float>(client.x) * record->m_dpi_scale_x));
  const float y = static_cast<float>(static_cast<int32_t>(static_cast<float>(client.y) * record->m_dpi_scale_y));
  const int32_t id = static_cast<int32_t>(touch.id);
  if (touch.flags & platform::TOUCHEVENTF_DOWN) {
    // Only a contact the processor accepts becomes the tracked id; moves and ups of other ids are
    // not passed on, though m_flags is still set for them.
    if (p->m_p_manipulation->ProcessDownWithTime(touch.id, x, y, touch.time)) record->m_touch_id = id;
    input->m_flags = 1;
  } else if (touch.flags & platform::TOUCHEVENTF_MOVE) {
    if (id == record->m_touch_id) p->m_p_manipulation->ProcessMoveWithTime(touch.id, x, y, touch.time);
    input->m_flags = 0;
  } else if (touch.flags & platform::TOUCHEVENTF_UP) {
    if (id == record->m_touch_id && p->m_p_manipulation->ProcessUpWithTime(touch.id, x, y, touch.time)) {
      record->m_touch_id = -1;
    }
    input->m_flags = 4;
  }
  *kind = kInputKindPan;
  // The fraction is cut toward zero, so a step of 2.9 is reported as 2 and -2.9 as -2.
  input->m_x = static_cast<int32_t>(p->m_p_state->m_step_x);
  input->m_y = static_cast<int32_t>(p->m_p_state->m_step_y);
}

bool StartInertia(platform::InertiaProcessor* inertia, platform::ManipulationProcessor* manipulation,
                  const ManipulationState& state) {
  if (inertia == nullptr || manipulation == nullptr) return false;
  inertia->Reset();
  inertia->put_DesiredDeceleration(kInertiaDeceleration);
  // The accumulated totals serve as the origin, so the glide carries on from where the touch
  // movement ended, at the velocity the manipulation processor reports.
  inertia->put_InitialOriginX(state.m_total_x);
  inertia->put_InitialOriginY(state.m_total_y);
  inertia->put_InitialVelocityX(manipulation->GetVelocityX());
  inertia->put_InitialVelocityY(manipulation->GetVelocityY());
  return true;
}

void StepInertia(RoutedInput* input, TouchManipulationRecord* record, int* kind) {
  if (record == nullptr || record->m_p_processors == nullptr) return;
  ManipulationProcessors* p = record->m_p_processors;
  // Without a running glide, input and kind stay as the caller set them, unlike
  // FeedTouchManipulation, which first resets kind.
  if (p->m_inertia_running != 1) return;
  bool completed = false;
  // Has to come before the step is read below, since the inertia sink stores its deltas in the
  // shared state. The last step carries GF_END together with GF_INERTIA.
  p->m_p_inertia->Process(&completed);
  *kind = kInputKindPan;
  input->m_flags = completed ? (platform::GF_INERTIA | platform::GF_END) : platform::GF_INERTIA;
  input->m_x = static_cast<int32_t>(p->m_p_state->m_step_x);
  input->m_y = static_cast<int32_t>(p->m_p_state->m_step_y);
}
