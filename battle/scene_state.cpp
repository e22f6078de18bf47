/*
 * Turns the world's clock into battle steps of 100 ms and simulates them. A frame decides whether
 * a step and a turn are due, does the lockstep exchange online, then enters StepSimulation, which
 * ticks the direction sequencer and runs, holds back or catches up steps. SimulateStep moves units
 * and objects, recounts the per-side totals and finishes in CheckBattleEnd, which judges those
 * totals and queues the closing directions. All of it communicates through the current world's
 * BattleState, so m_step_due, m_turn_due and the step numbers must be set before StepSimulation,
 * as RunFrame and RunFastForward both do.
 */
#include "battle/scene_state.h"

#include <cassert>

#include "battle/commands.h"
#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/obj_manager.h"
#include "battle/lockstep.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/tallies.h"
#include "battle/units/orders.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/adjust_param.h"

namespace battle {

namespace {

CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// The code's tens digit is the side and its last digit the commander within it; a last digit of 0
// refills at the plain period, the others at twice that. With period 500, code 10 refills when the
// remaining time is a multiple of 500 ms, code 11 at multiples of 1000. Without `by_forts`, both
// sides take element 0.
void RefillGauges(BattleState& s, int32_t period, int32_t per_side_amount[2], bool by_forts) {
  for (int c = 0; c < kCommanderCodes; ++c) {
    const int32_t p = wrap::Mul(period, c % 10 != 0 ? 2 : 1);
    // The zero test also protects the modulo. Remaining time moves in hundreds, so when it stands
    // at whole hundreds a period of 250 matches only every 500 ms.
    if (p == 0 || s.m_remaining_ms % p != 0) continue;
    AddTacticGauge(&s, c, by_forts ? per_side_amount[c / 10] : per_side_amount[0]);
  }
}

}  // namespace

namespace {
// The benchmark's profile of this thread's steps (null in a battle).
thread_local StepPhaseTimes* t_step_phase_profile = nullptr;
}  // namespace

// Returns a reference so that a caller installs or removes a profile by assigning to it; the
// pointer is per thread, so other threads' steps stay untimed.
StepPhaseTimes*& StepPhaseProfile() { return t_step_phase_profile; }

namespace {

// The step's simulation: the units with the AI tick and command execution,
// the field objects, the per-side totals, the gauges, the tallies and the
// end checks.
void SimulateStep(BattleWorld* world) {
  BattleState& s = world->state();
  CUnitManager& units = world->units();
  TimeStepPhase(&StepPhaseTimes::unit_update_ns, [&] { units.Update(s.m_paused, 1); });
  units.UpdatePresentation();
  world->objects().UpdateObjects();
  // The totals are rebuilt from zero on step frames, so a unit that has left the battle drops out
  // without being subtracted anywhere.
  if (s.m_step_due != 0) {
    for (int side = 0; side < 2; ++side) {
      s.m_troops_total[side] = 0;
      s.m_wounded_total[side] = 0;
    }
    for (int slot = 0; slot < kUnitSlots; ++slot) {
      const CUnitFormation* u = units.GetUnit(slot);
      if (u == nullptr || (u->m_flags & kUnitLeftBattle) != 0) continue;
      const int side = u->GetSide();
      if (side < 0 || side > 1) continue;
      s.m_troops_total[side] += u->m_troops;
      s.m_wounded_total[side] += u->m_wounded;
    }
    for (int side = 0; side < 2; ++side) {
      // The reserve counts as wounded, not as troops, and therefore adds nothing to the total
      // strength that decides the battle.
      s.m_wounded_total[side] += s.m_reserve[side];
      s.m_total_strength[side] = s.m_hq_strength[side] + s.m_troops_total[side];
    }
  }
  // RunFrame marks a step as due on paused frames too, so the pause test is what stops the
  // remaining time, gauges and fort points there.
  if (s.m_step_due != 0 && s.m_paused == 0) {
    TickSecretPlans();
    s.m_remaining_ms -= 100;
    int32_t p = GetAdjustParamValue(144);
    // A period of 1 divides any remaining time, so a zero tuning value means a refill at every
    // step; left at 0, RefillGauges would skip everyone.
    if (p == 0) p = 1;
    int32_t amount[2] = {GetAdjustParamValue(145), 0};
    RefillGauges(s, p, amount, false);
    // Forts are recounted before the second refill because its amounts are forts held times tuning
    // value 147: 3 forts at 20 give that side 60.
    s.m_forts[0] = s.m_forts[1] = 0;
    for (const CBtlObjFort* fort : world->objects().forts)
      if (fort != nullptr && fort->m_side >= 0 && fort->m_side <= 1) ++s.m_forts[fort->m_side];
    const int32_t q = GetAdjustParamValue(147);
    int32_t pf = GetAdjustParamValue(146);
    if (pf == 0) pf = 1;
    int32_t by_forts[2] = {wrap::Mul(s.m_forts[0], q), wrap::Mul(s.m_forts[1], q)};
    RefillGauges(s, pf, by_forts, true);
    if (world->tallies() != nullptr) AddFortPoints(world->tallies(), world->objects());
  }
  CheckBattleEnd();
}

// Runs the oldest counted step that has not run, with the step number, turn
// and turn flag the frame driver gave it (neither paused: the driver counts
// no step while paused).
void RunOwedStep(BattleWorld* world) {
  BattleState& s = world->state();
  const int32_t step = s.m_step;
  const int32_t turn = s.m_turn;
  const int32_t turn_due = s.m_turn_due;
  const int32_t paused = s.m_paused;
  const int32_t len = TurnLength(s.m_battle_mode);
  // The oldest owed step comes first: with m_step 12 and 3 owed, successive calls run 10, 11 and
  // 12.
  const int32_t k = step - s.m_owed_steps + 1;
  --s.m_owed_steps;
  s.m_step = k;
  s.m_turn = k / len;
  // RunFrame tests the step number before raising it, hence k - 1 here. With turns of 5 steps,
  // step 10 closes a turn and gets turn number 2.
  s.m_turn_due = (k - 1) % len == len - 1 ? 1 : 0;
  s.m_paused = 0;
  SimulateStep(world);
  // The frame's own numbers go back in place, since RunFrame still reads m_turn_due after the step
  // to decide on a requested pause.
  s.m_step = step;
  s.m_turn = turn;
  s.m_turn_due = turn_due;
  s.m_paused = paused;
}

}  // namespace

void StepSimulation() {
  BattleWorld* world = CurrentWorld();
  assert(!world->stepping && "a battle step entered while a step runs");
  if (world->stepping) return;
  // The flag refuses a nested step even where the assert is compiled out, and the guard clears it
  // on each of the many returns below.
  world->stepping = true;
  struct StepGuard {
    BattleWorld* world;
    ~StepGuard() { world->stepping = false; }
  } guard{world};
  BattleState& s = world->state();
  DirectionManager& d = world->directions();
  CUnitManager& units = world->units();
  if (s.m_step_due == 0) {
    // Between steps: the per-frame parts, unless a direction holds the battle.
    if ((s.m_state_flags & kStateFlagEndLoop) != 0) return;
    if (s.m_direction_playing != 0) {
      units.UpdatePresentation();
      return;
    }
    SimulateStep(world);
    return;
  }
  // A step the frame driver counted (it counts none while paused) runs only
  // when the sequencer is idle before and after its Tick. One that a
  // direction held runs once the sequencer is idle again, each held step
  // after a Tick of its own: the battle then changes as it does when the
  // direction is not shown and ends in the Tick that started it.
  const bool counted = s.m_paused == 0;
  if (counted) ++s.m_owed_steps;
  bool was_playing = s.m_direction_playing != 0;
  for (bool first = true;; first = false) {
    d.Tick(s.m_frame_delta);
    const bool playing = d.busy();
    // Every playing direction holds the battle, unless the player paused.
    if (playing && s.m_paused == 0 && s.m_pause_requested == 0) {
      s.m_paused = 1;
      s.m_pause_owned = 0;
    } else if (was_playing && !playing && s.m_pause_owned == 0) {
      s.m_paused = 0;
      s.m_pause_owned = 1;
    }
    s.m_direction_playing = playing ? 1 : 0;
    if ((s.m_state_flags & kStateFlagEndLoop) != 0) {
      s.m_owed_steps = 0;
      return;
    }
    // A held step stays in m_owed_steps while the direction plays. The frame in which a direction
    // finishes with nothing owed also only updates the presentation.
    if (playing || (was_playing && s.m_owed_steps == 0)) {
      units.UpdatePresentation();
      return;
    }
    // A step that no direction held runs directly with the frame's numbers. If a direction starts
    // in this Tick, the step remains owed, and after the direction ends was_playing sends it
    // through RunOwedStep instead.
    if (s.m_owed_steps == 0 || (first && counted && !was_playing && s.m_owed_steps == 1)) {
      // This frame's own step (or the paused battle's frame), as the driver
      // set it up.
      s.m_owed_steps = 0;
      SimulateStep(world);
      return;
    }
    RunOwedStep(world);
    if (s.m_owed_steps == 0) return;
    // The finished direction has been dealt with; the next pass Ticks again, and if that starts a
    // new direction the remaining steps stay owed.
    was_playing = false;
  }
}

// The checks run in a fixed order and the first that yields a winner sets the reason, so a taken
// headquarters outranks lost strength, and both outrank the clock. Both wins set means a draw.
// Clearing the running flag at the end makes later calls return at once, so the closing directions
// are not queued again.
void CheckBattleEnd() {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  if (s.m_step_due == 0 || (s.m_state_flags & kStateFlagRunning) == 0) return;
  CUnitManager& units = world->units();
  int wins[2] = {};
  int reason = -1;
  bool hq_taken = false;
  // 1. Headquarters taken.
  bool under_attack[2] = {};
  for (int slot = 0; slot < kUnitSlots; ++slot) {
    CUnitFormation* u = units.GetUnit(slot);
    // A headquarters at strength 0 is not enough: some opposing unit, not in ranged mode, must
    // have a headquarters as the target of its top order.
    if (u == nullptr || (u->m_flags & kUnitRangedMode) != 0) continue;
    const IBtlFocusableObj* t = u->m_orders.Top().target;
    if (t != nullptr && t->GetKind() == kKindHeadQuarters && u->GetSide() >= 0 && u->GetSide() <= 1)
      under_attack[1 - u->GetSide()] = true;
  }
  for (int side = 0; side < 2; ++side)
    if (s.m_hq_strength[1 - side] == 0 && under_attack[1 - side]) wins[side] = 1;
  if (wins[0] + wins[1] != 0) {
    reason = 1;
    hq_taken = true;
  }
  // 2. Strength exhausted.
  if (reason < 0) {
    for (int side = 0; side < 2; ++side)
      if (s.m_total_strength[side] < 1) wins[1 - side] = 1;
    if (wins[0] + wins[1] != 0) reason = 0;
  }
  // 3. Main army gone.
  if (reason < 0) {
    bool gone[2] = {};
    for (int side = 0; side < 2; ++side) {
      const CKeyedList* main = units.GetCommanderList(side * 10);
      if (main == nullptr) continue;
      // Starting from true, an empty main list counts as a main army that is gone, while a missing
      // list does not.
      bool all_left = true;
      for (KeyedListNode* n = main->m_head.m_next; n != nullptr; n = n->m_next)
        all_left = all_left && (AsUnit(n)->m_flags & kUnitLeftBattle) != 0;
      gone[side] = all_left;
    }
    // In mode 0 side 0 loses when both main armies are gone in the same step.
    if (s.m_battle_mode == 0 && gone[0]) gone[1] = false;
    for (int side = 0; side < 2; ++side)
      if (gone[side]) wins[1 - side] = 1;
    if (wins[0] + wins[1] != 0) reason = 0;
  }
  // 4. Time up.
  if (reason < 0 && s.m_remaining_ms <= 0) {
    if (s.m_battle_mode == 0) {
      wins[1] = 1;
    } else {
      // Equal strength satisfies both comparisons: 3000 against 3000 sets both wins and gives a
      // draw.
      wins[0] = s.m_total_strength[0] >= s.m_total_strength[1] ? 1 : 0;
      wins[1] = s.m_total_strength[1] >= s.m_total_strength[0] ? 1 : 0;
    }
    reason = 2;
  }
  if (reason < 0) return;
  // Mode 0 knows no draw; a double win, such as both strengths falling below 1 together, goes to
  // side 1.
  if (wins[0] != 0 && wins[1] != 0 && s.m_battle_mode == 0) wins[0] = 0;
  s.m_end_reason = reason;
  s.m_winner[0] = wins[0];
  s.m_winner[1] = wins[1];
  DirectionManager& d = world->directions();
  const bool draw = wins[0] != 0 && wins[1] != 0;
  const int winner = wins[0] != 0 ? 0 : 1;
  if (hq_taken && !draw) {
    const CBtlObjHeadQuarters* hq = GetHeadQuarters(1 - winner);
    if (hq != nullptr) d.RequestBattleDirection(12, hq->m_centerPos.x >> 10, hq->m_centerPos.y >> 10, 500);
  }
  d.RequestBattleDirection(21, 500, 0, 0);
  d.RequestEndReasonDirection(reason);
  d.RequestBattleDirection(21, 500, 0, 0);
  if (draw)
    d.RequestBattleDirection(7, 0, 0, 0);
  else if (s.m_army_colour[winner * 2] != 0)
    d.RequestBattleDirection(6, winner, 1 - winner, 0);
  else
    d.RequestBattleDirection(5, winner * 16, 0, 0);
  s.m_state_flags &= ~kStateFlagRunning;
}

int RunFrame(int force) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  const uint32_t now = world->NowMs();
  // The unsigned difference survives a wrap of the millisecond counter. The shift scales time: at
  // speed 2, 25 real ms count as 100 and make a step due.
  const uint32_t elapsed = (now - static_cast<uint32_t>(s.m_last_step_time)) << s.m_speed;
  const int32_t turn_length = TurnLength(s.m_battle_mode);
  const int32_t old_battle_ms = s.m_battle_ms;
  BattleHooks* scene = world->presentation();
  if (force == 0) scene->OnFramePoint(BattleHooks::kFrameStart);
  // A forced frame restarts both clocks, so the time that passed before it is not turned into
  // steps afterwards.
  if (force != 0) {
    s.m_step_due = s.m_turn_due = 0;
    s.m_frame_delta = static_cast<int32_t>(now - static_cast<uint32_t>(s.m_last_frame_time));
    s.m_last_frame_time = static_cast<int32_t>(now);
    s.m_frame_ms = 0;
    s.m_last_step_time = static_cast<int32_t>(now);
  } else {
    s.m_step_due = s.m_paused != 0 ? 1 : (elapsed >= 100 ? 1 : 0);
    s.m_frame_delta = static_cast<int32_t>(now - static_cast<uint32_t>(s.m_last_frame_time));
    s.m_last_frame_time = static_cast<int32_t>(now);
    s.m_turn_due = s.m_paused != 0 ? 1 : (s.m_step_due != 0 && s.m_step % turn_length == turn_length - 1 ? 1 : 0);
    bool waiting = false;
    if (IsOnlineBattle(s) && s.m_report_reason >= 0) {
      // An abnormal end waits for its disconnection report: no step runs
      // until the service takes it or the attempts run out.
      s.m_step_due = s.m_turn_due = 0;
      waiting = true;
      EndOnlineBattleAbnormally(s.m_report_reason);
    } else if (IsOnlineBattle(s) && s.m_turn_due != 0 && s.m_paused == 0) {
      // The exchange must succeed before the turn's last step is counted. On failure the due flags
      // are cleared, m_step stays put and m_last_step_time moves to now, so the next try comes
      // once another step interval has elapsed.
      if (ExchangeLockstepStep() != 0) {
        s.m_wait_start = s.m_wait_last = 0;
      } else {
        s.m_step_due = s.m_turn_due = 0;
        waiting = true;
        OnLockstepWait();
      }
    }
    if (s.m_paused == 0 && !waiting) {
      if (s.m_step_due != 0) {
        // At speed 0, 350 elapsed ms give one step and carry 50 ms; the other whole intervals are
        // dropped, so a slow frame does not cause a burst of steps.
        s.m_last_step_time = static_cast<int32_t>(now - elapsed % 100);
        s.m_step += 1;
        s.m_step_fraction = 0;
      } else {
        // The fraction is in 256ths of a step: 50 ms gives 128, and at step 12 the battle time
        // below becomes 1250 ms.
        s.m_step_fraction = static_cast<int32_t>(elapsed * 256 / 100);
      }
      s.m_turn = s.m_step / turn_length;
      s.m_frame_ms = s.m_frame_delta;
    } else {
      s.m_frame_ms = 0;
      s.m_last_step_time = static_cast<int32_t>(now);
    }
  }
  s.m_battle_ms = s.m_step * 100 + s.m_step_fraction * 100 / 256;
  s.m_battle_ms_delta = s.m_battle_ms - old_battle_ms;
  // The field objects' warning timers run on the frame's real time.
  s.m_elapsed_ms = s.m_frame_delta;
  scene->OnFramePoint(BattleHooks::kBeforeStep);
  StepSimulation();
  scene->OnFramePoint(BattleHooks::kAfterStep);
  // A requested pause waits for a frame that closes a turn and takes hold after that step has run.
  if (s.m_pause_requested != 0 && s.m_turn_due != 0) {
    s.m_pause_requested = 0;
    s.m_paused = 1;
  }
  scene->OnFramePoint(BattleHooks::kAfterPauseCheck);
  scene->OnFramePoint(BattleHooks::kLoopEnd);
  return (s.m_state_flags & kStateFlagEndLoop) != 0 ? 0 : 1;
}

// Steps follow each other without consulting the clock or the lockstep exchange; only the end-loop
// flag stops them. The silent flag is restored afterwards and the clocks are set to now, so the
// next RunFrame does not count the time spent here.
void RunFastForward(int) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  const int32_t silent = s.m_silent;
  s.m_silent = 1;
  s.m_paused = 0;
  const int32_t turn_length = TurnLength(s.m_battle_mode);
  while ((s.m_state_flags & kStateFlagEndLoop) == 0) {
    s.m_step_due = 1;
    s.m_frame_delta = s.m_frame_ms = s.m_battle_ms_delta = s.m_elapsed_ms = 100;
    s.m_step_fraction = 0;
    s.m_turn_due = s.m_step % turn_length == turn_length - 1 ? 1 : 0;
    s.m_step += 1;
    s.m_turn = s.m_step / turn_length;
    s.m_battle_ms = s.m_step * 100;
    StepSimulation();
  }
  s.m_silent = silent;
  s.m_last_step_time = s.m_last_frame_time = static_cast<int32_t>(world->NowMs());
}

void SetSpeedLevel(int32_t level) { CurrentWorld()->state().m_speed = level < 0 ? 0 : (level > 2 ? 2 : level); }

// Resuming is immediate, but pausing is only a request that RunFrame grants at a turn boundary; a
// second call before then repeats the request and does not cancel it.
void TogglePause() {
  BattleState& s = CurrentWorld()->state();
  if (s.m_paused != 0) {
    s.m_paused = 0;
    s.m_pause_requested = 0;
  } else {
    s.m_pause_requested = 1;
  }
}

void RequestSkip() {
  BattleState& s = CurrentWorld()->state();
  s.m_skip = 1;
  s.m_silent = 1;
}

// Call it after any long stretch without frames; otherwise RunFrame takes the gap for elapsed
// battle time.
void ResetClock() {
  BattleWorld* world = CurrentWorld();
  const auto now = static_cast<int32_t>(world->NowMs());
  world->state().m_last_step_time = now;
  world->state().m_last_frame_time = now;
}

void ClearLockstepWaitStart() {
  BattleWorld* world = CurrentWorld();
  if (world == nullptr || world->state().m_battle_mode == 0) return;
  world->state().m_wait_start = 0;
}

}  // namespace battle
