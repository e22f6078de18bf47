// The battle's real-time driver and simulation step: RunFrame turns the
// world's clock into steps (at most one a frame, the remainder carried),
// takes pauses at turn boundaries, runs the lockstep exchange online, and
// StepSimulation runs one step of the battle and checks its end.
#pragma once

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

void SetSpeedLevel(int32_t level);
void TogglePause();
void RequestSkip();
void ResetClock();

}  // namespace battle
