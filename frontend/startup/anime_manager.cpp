/*
 * Interpolates by elapsed clock time, not by the number of ticks, so irregular Step calls still
 * follow the same course. Init sets a run up, Start stamps the clock, and the caller polls Step
 * until it answers 0. The saved fields keep Init's values, so Reverse and Restart can rewind
 * whatever was changed in the live ones.
 */
#include "frontend/startup/anime_manager.h"

#include "platform/clock.h"

namespace {

constexpr int32_t kSlideDurationMs = 250;

int32_t Interpolate(int32_t duration, int32_t elapsed, int32_t from, int32_t to) {
  // The duration test also guards the division. From 0 to 255, 100 ms of 250 gives 102.
  if (elapsed < duration && duration > 0) return from + (to - from) * elapsed / duration;
  return to;
}

int32_t ElapsedSince(int32_t start_time) {
  // Unsigned subtraction stays correct across a wrap of the millisecond clock.
  return static_cast<int32_t>(platform::Clock::NowMs() - static_cast<uint32_t>(start_time));
}

}  // namespace

void CStartupAnimeManager::Init(int32_t duration, int32_t end, int32_t start) {
  *this = CStartupAnimeManager();
  if (duration < 0) duration = 0;
  m_start = m_saved_start = start;
  m_end = m_saved_end = end;
  m_duration = m_saved_duration = duration;
}

// The saved pair itself is not swapped, so a second call again gives end to start. Start must
// follow, since the run is left stopped.
void CStartupAnimeManager::Reverse() {
  m_start = m_saved_end;
  m_end = m_saved_start;
  m_duration = m_saved_duration;
  m_running = 0;
  m_finished = 0;
  m_current = 0;
  m_elapsed = 0;
}

// m_elapsed is left alone, so a finished run has to be rewound before it is started again.
void CStartupAnimeManager::Start() {
  m_running = m_duration > 0 ? 1 : 0;
  m_start_time = static_cast<int32_t>(platform::Clock::NowMs());
}

int CStartupAnimeManager::Step() {
  if (m_running == 0 || m_duration == 0) return 0;
  // Looks at the time the previous call measured, before the new measurement below.
  if (m_elapsed >= m_duration) {
    m_running = 0;
    m_finished = 1;
  }
  m_elapsed = ElapsedSince(m_start_time);
  m_current = Interpolate(m_duration, m_elapsed, m_start, m_end);
  return 1;
}

void CStartupAnimePointManager::Init(int32_t end_x, int32_t end_y, int32_t start_x, int32_t start_y) {
  *this = CStartupAnimePointManager();
  m_start_x = m_saved_start_x = start_x;
  m_start_y = m_saved_start_y = start_y;
  m_end_x = m_saved_end_x = end_x;
  m_end_y = m_saved_end_y = end_y;
  m_duration = m_saved_duration = kSlideDurationMs;
}

void CStartupAnimePointManager::SetOpacityFade() {
  m_opacity_start = 0;
  m_opacity_end = 255;
}

void CStartupAnimePointManager::Restart() {
  m_start_x = m_saved_start_x;
  m_start_y = m_saved_start_y;
  m_end_x = m_saved_end_x;
  m_end_y = m_saved_end_y;
  m_duration = m_saved_duration;
  m_running = 0;
  m_finished = 0;
  m_current_x = 0;
  m_current_y = 0;
  m_opacity = 0;
  m_elapsed = 0;
}

void CStartupAnimePointManager::Start() {
  m_running = m_duration > 0 ? 1 : 0;
  m_start_time = static_cast<int32_t>(platform::Clock::NowMs());
}

int CStartupAnimePointManager::Step() {
  if (m_running == 0 || m_duration <= 0) return 0;
  // Uses the elapsed time of the previous call; the finishing call therefore still brings the
  // opacity to its end value.
  m_opacity = Interpolate(m_duration, m_elapsed, m_opacity_start, m_opacity_end);
  if (m_elapsed >= m_duration) {
    m_current_x = m_end_x;
    m_current_y = m_end_y;
    m_running = 0;
    m_finished = 1;
    return 1;
  }
  int32_t elapsed = ElapsedSince(m_start_time);
  // The clamp keeps the point from overshooting and makes m_elapsed equal the duration, which the
  // next call takes as the finish.
  if (elapsed > m_duration) elapsed = m_duration;
  m_elapsed = elapsed;
  m_current_x = m_start_x + elapsed * (m_end_x - m_start_x) / m_duration;
  m_current_y = m_start_y + elapsed * (m_end_y - m_start_y) / m_duration;
  return 1;
}
