// The start menus' two timed interpolators. CStartupAnimeManager moves one
// integer (an opacity) from a start to an end value; CStartupAnimePointManager
// moves a point and fades an opacity with it. Neither draws: the owning view
// calls Step on each tick and applies the current value when Step answers 1.
// Integer arithmetic on the millisecond clock, truncating toward zero.
//
// Window's thread only.
#pragma once

#include <cstdint>

class CStartupAnimeManager {
 public:
  CStartupAnimeManager() = default;
  CStartupAnimeManager(const CStartupAnimeManager&) = default;
  CStartupAnimeManager& operator=(const CStartupAnimeManager&) = default;
  virtual ~CStartupAnimeManager() = default;

  // Clears every field, then sets the live and the saved set; a negative
  // duration becomes 0.
  void Init(int32_t duration, int32_t end, int32_t start);
  // Plays the saved set backwards from the start (the live duration is the
  // saved one until the caller changes it).
  void Reverse();
  // Runs only with a live duration above 0.
  void Start();
  // 1 when it produced a value in m_current, 0 when not running. The step
  // that first measures the full duration reports the end value and keeps
  // running; the next one reports it again and stops.
  int Step();
  int IsRunning() const { return m_running; }

  int32_t m_start = 0;
  int32_t m_end = 0;
  int32_t m_duration = 0;
  int32_t m_saved_start = 0;
  int32_t m_saved_end = 0;
  int32_t m_saved_duration = 0;
  int32_t m_running = 0;
  int32_t m_finished = 0;
  int32_t m_current = 0;
  int32_t m_elapsed = 0;
  int32_t m_start_time = 0;
};

class CStartupAnimePointManager {
 public:
  CStartupAnimePointManager() = default;
  CStartupAnimePointManager(const CStartupAnimePointManager&) = default;
  CStartupAnimePointManager& operator=(const CStartupAnimePointManager&) = default;
  virtual ~CStartupAnimePointManager() = default;

  // Clears every field (the opacity runs 0 to 0), sets the live and saved
  // points; duration 250 ms.
  void Init(int32_t end_x, int32_t end_y, int32_t start_x, int32_t start_y);
  // Opacity 0 to 255.
  void SetOpacityFade();
  // Back to the saved points and duration; the opacity fade stays.
  void Restart();
  void Start();
  // 1 when it produced a position, 0 when not running. The opacity lags one
  // step behind the position.
  int Step();
  int IsRunning() const { return m_running; }

  int32_t m_start_x = 0;
  int32_t m_start_y = 0;
  int32_t m_end_x = 0;
  int32_t m_end_y = 0;
  int32_t m_duration = 0;
  int32_t m_saved_start_x = 0;
  int32_t m_saved_start_y = 0;
  int32_t m_saved_end_x = 0;
  int32_t m_saved_end_y = 0;
  int32_t m_saved_duration = 0;
  int32_t m_running = 0;
  int32_t m_finished = 0;
  int32_t m_current_x = 0;
  int32_t m_current_y = 0;
  int32_t m_elapsed = 0;
  int32_t m_start_time = 0;
  int32_t m_opacity_start = 0;
  int32_t m_opacity_end = 0;
  int32_t m_opacity = 0;
};
