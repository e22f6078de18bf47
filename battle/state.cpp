/*
 * Implements the shared operations on the battle state record: the reset, bounded changes to
 * strengths and gauges, the questions of who plays which side, and the dump of the fields to a
 * StateWriter. The changing functions ignore a side or commander code out of range, so callers
 * need no check of their own. The side and group queries build on each other: the tutorial and
 * peer tests rest on IsOnlineBattle, and IsPlayersGroup on PeerCommanderCode. WriteState splits
 * the fields between the kSim section, which holds the battle itself, and kLocal, which holds what
 * belongs to this machine.
 */
#include "battle/state.h"

#include <climits>

#include "battle/digest.h"

namespace battle {

void ResetBattleState(BattleState* s) {
  // Saved first, because the assignment below puts every field back to its start value, this
  // counter included.
  const int32_t replay_counter = s->m_replay_counter;
  *s = BattleState();
  s->m_replay_counter = replay_counter;
}

void AddHeadquartersStrength(BattleState* s, int side, int32_t troops) {
  if (side < 0 || side > 1) return;
  s->m_hq_strength[side] += troops;
}

void ReduceHeadquartersStrength(BattleState* s, int side, int32_t troops) {
  if (side < 0 || side > 1) return;
  s->m_hq_strength[side] -= troops;
  // Losses beyond what is left are dropped: 500 reduced by 800 gives 0, not -300.
  if (s->m_hq_strength[side] < 0) s->m_hq_strength[side] = 0;
}

void AddReserveTroops(BattleState* s, int side, int32_t troops) {
  if (side < 0 || side > 1) return;
  s->m_reserve[side] += troops;
}

void AddTacticGauge(BattleState* s, int code, int32_t amount) {
  if (code < 0 || code >= kCommanderCodes) return;
  // The sum is taken in 64 bits so that a large amount cannot overflow before the clamp. A gauge
  // of 190 plus 30 ends at 200, and 10 minus 30 ends at 0.
  int64_t v = static_cast<int64_t>(s->m_gauge[code]) + amount;
  if (v > kTacticGaugeCap) v = kTacticGaugeCap;
  if (v < 0) v = 0;
  s->m_gauge[code] = static_cast<int32_t>(v);
}

int SpendTacticGauge(BattleState* s, int code, int32_t amount) {
  // A negative amount is refused because subtracting it would raise the gauge, past the cap if
  // large enough. With a gauge of 50, spending 50 leaves 0, while 51 returns 0 and changes
  // nothing.
  if (code < 0 || code >= kCommanderCodes || amount < 0 || s->m_gauge[code] < amount) return 0;
  s->m_gauge[code] -= amount;
  return 1;
}

int GetPlayerSide(const BattleState& s) {
  // The lowest local side wins, so a mask of 3 (both sides local) answers 0. With neither bit 0
  // nor bit 1 set, the default side decides.
  for (int side = 0; side < 2; ++side) {
    if (s.m_local_sides & (1u << side)) return side;
  }
  return s.m_default_side;
}

int GetEnemySide(const BattleState& s) {
  const int side = GetPlayerSide(s);
  if (side == 0) return 1;
  // Side 2 has no opponent and answers itself; side 1 answers 0.
  return side == 2 ? 2 : 0;
}

bool IsTutorialBattle(const BattleState& s) { return s.m_tutorial != 0 && !IsOnlineBattle(s); }
bool IsTutorialAdviceOn(const BattleState& s) { return IsTutorialBattle(s) && s.m_advice_on != 0; }
bool IsBattleParticipant(const BattleState& s, int32_t code) {
  return code == s.m_commander_code || code == s.m_commander_code2;
}
// Each machine of an online battle commands its own side's main army
// (side x 10), so the peer commands the other side's.
int32_t PeerCommanderCode(const BattleState& s) {
  if (!IsOnlineBattle(s) || s.m_commander_code < 0 || s.m_commander_code >= kCommanderCodes) return -1;
  // The tens digit of a code is its side, so moving by 10 keeps the commander number: 0 becomes
  // 10, and 10 becomes 0.
  return s.m_commander_code < 10 ? s.m_commander_code + 10 : s.m_commander_code - 10;
}
bool IsPlayersGroup(const BattleState& s, int32_t code) {
  // -1 stands for "none" in both commander code fields and in PeerCommanderCode's answer, so
  // without this test a code of -1 would match them and count as a player's group.
  if (code < 0) return false;
  return IsBattleParticipant(s, code) || code == PeerCommanderCode(s);
}
bool HasStateFlag(const BattleState& s, uint64_t flag) { return (s.m_state_flags & flag) != 0; }
// The bound of 8 is the width of the mask and keeps the shift count valid.
bool IsSideLocal(const BattleState& s, int side) { return side >= 0 && side < 8 && (s.m_local_sides >> side) & 1u; }

bool IsSideViewed(const BattleState& s, int side) { return side >= 0 && side < 8 && (s.m_view_sides >> side) & 1u; }

bool IsAdvicePending(const BattleState& s, int n) {
  // The shown advices are the bits of one 64-bit mask, so 0..63 are the only numbers it can hold,
  // and a shift by 64 or more would be undefined.
  if (n < 0 || n > 63) return false;
  return IsTutorialAdviceOn(s) && !IsOnlineBattle(s) && ((s.m_advice_shown >> n) & 1u) == 0;
}

void BattleState::WriteState(StateWriter& w) const {
  // In a battle that began online a side's plan entry is what this
  // machine's war council recorded: the own plan, or 17 for the peer's,
  // which the peer's command 10 names only when it is used. Nothing of the
  // battle reads the peer's entry before that, so it is this machine's own.
  const bool plan_entries_local = IsOnlineMode(m_battle_mode_at_start) || IsOnlineBattle(*this);
  w.SetSection(StateSection::kSim);
  w.I32("state", -1, "map_no", m_map_no);
  w.I32("state", -1, "step", m_step);
  w.I32("state", -1, "turn", m_turn);
  // The won and lost bits are masked out here and written under kLocal below, since the two
  // machines of an online battle set opposite ones.
  w.U64("state", -1, "state_flags", m_state_flags & ~kStateFlagsOwnOutcome);
  w.I32("state", -1, "remaining_ms", m_remaining_ms);
  for (int side = 0; side < 2; ++side) {
    w.I32("state.hq_strength", side, "", m_hq_strength[side]);
    w.I32("state.total_strength", side, "", m_total_strength[side]);
    w.I32("state.reserve", side, "", m_reserve[side]);
    w.I32("state.troops_total", side, "", m_troops_total[side]);
    w.I32("state.wounded_total", side, "", m_wounded_total[side]);
    w.I32("state.forts", side, "", m_forts[side]);
    w.I32("state.winner", side, "", m_winner[side]);
    const SecretPlanSlot& p = m_plans[side];
    // The plan entry is written exactly once, here or at the end of the kLocal part. The test
    // includes the mode at the start, so the entry stays local even if the battle is no longer
    // online.
    if (!plan_entries_local) w.I32("state.plan", side, "plan", p.m_plan);
    w.I32("state.plan", side, "active", p.m_plan_active);
    w.I32("state.plan", side, "left", p.m_plan_left);
    w.I32("state.plan", side, "duration", p.m_plan_duration);
    w.I32("state.plan", side, "used", p.m_plan_used);
    w.I32("state.plan", side, "duel_lock", p.m_duel_lock);
  }
  for (int i = 0; i < kCommanderCodes; ++i) w.I32("state.gauge", i, "", m_gauge[i]);
  w.I32("state", -1, "battle_mode", m_battle_mode);
  w.I32("state", -1, "battle_mode_at_start", m_battle_mode_at_start);
  w.I32("state", -1, "end_state", m_end_state);
  w.I32("state", -1, "tutorial", m_tutorial);
  w.I32("state", -1, "advice_on", m_advice_on);
  w.U64("state", -1, "advice_shown", m_advice_shown);
  w.I32("state", -1, "hold", m_hold);
  w.I32("state", -1, "hold_until", m_hold_until);
  // Machine-local: the real-time clock, the view and the machine's sides.
  w.SetSection(StateSection::kLocal);
  w.I32("state", -1, "last_step_time", m_last_step_time);
  w.I32("state", -1, "last_frame_time", m_last_frame_time);
  w.I32("state", -1, "frame_ms", m_frame_ms);
  w.I32("state", -1, "frame_delta", m_frame_delta);
  w.I32("state", -1, "step_fraction", m_step_fraction);
  w.I32("state", -1, "zoom", m_zoom);
  for (int i = 0; i < 4; ++i) w.I32("state.army_colour", i, "", m_army_colour[i]);
  w.U64("state", -1, "local_sides", m_local_sides);
  w.U64("state", -1, "view_sides", m_view_sides);
  w.U64("state", -1, "own_outcome_flags", m_state_flags & kStateFlagsOwnOutcome);
  w.I32("state", -1, "commander_code", m_commander_code);
  w.I32("state", -1, "silent", m_silent);
  w.I32("state", -1, "paused", m_paused);
  w.I32("state", -1, "owed_steps", m_owed_steps);
  w.I32("state", -1, "speed", m_speed);
  w.I32("state", -1, "elapsed_ms", m_elapsed_ms);
  w.U64("state", -1, "wait_start", m_wait_start);
  w.U64("state", -1, "wait_total", m_wait_total);
  w.U64("state", -1, "wait_last", m_wait_last);
  if (plan_entries_local)
    for (int side = 0; side < 2; ++side) w.I32("state.plan", side, "plan", m_plans[side].m_plan);
  // Leaves the writer in kSim, so the local section ends with this record.
  w.SetSection(StateSection::kSim);
}

}  // namespace battle
