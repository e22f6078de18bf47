// The battle's real-time driver and simulation step: RunFrame turns the
// world's clock into steps (at most one a frame, the remainder carried),
// takes pauses at turn boundaries, runs the lockstep exchange online, and
// StepSimulation runs one step of the battle and checks its end.
#pragma once

#include <chrono>
#include <cstdint>

namespace battle {

// One frame; 1 to go on, 0 when the frame loop must stop. With `force`,
// a frame with no step and no exchange.
int RunFrame(int force);
void StepSimulation();
// The end conditions (a step frame while the battle runs).
void CheckBattleEnd();
// Runs the battle to its end without drawing.
void RunFastForward(int show_loading);

// Time the steps spend in two of their phases, summed on the calling thread
// while a profile is installed (the headless benchmark's phase counters;
// nothing is timed otherwise).
struct StepPhaseTimes {
  uint64_t unit_update_ns = 0;  // CUnitManager::Update, its command phases included
  uint64_t commands_ns = 0;     // the command phases
  uint64_t ai_tick_ns = 0;      // the battle AI's tick (map information and strategies)
  uint64_t ai_think_ns = 0;     // the strategies' Think calls within it
};
StepPhaseTimes*& StepPhaseProfile();
// Runs `f`, adding its time to `field` of the thread's profile if any.
template <class F>
void TimeStepPhase(uint64_t StepPhaseTimes::*field, F&& f) {
  StepPhaseTimes* profile = StepPhaseProfile();
  if (profile == nullptr) {
    f();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  f();
  profile->*field += static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

void SetSpeedLevel(int32_t level);
void TogglePause();
void RequestSkip();
void ResetClock();
// The lockstep wait timer starts again (a movie window closed: the time it
// played is not a silence of the peer); nothing in battle mode 0.
void ClearLockstepWaitStart();

}  // namespace battle
