// The battle state record: the fields every battle part reads, as plain
// data owned by the battle world, with its start values and the small
// operations the field and the units share.
#pragma once

#include <cstdint>

namespace battle {

class StateWriter;

struct SecretPlanSlot {
  int32_t m_plan = -1;
  int32_t m_plan_active = -1;
  int32_t m_plan_left = 0;
  int32_t m_plan_duration = 0;
  int32_t m_plan_used = 0;
  int32_t m_duel_lock = 0;
};

inline constexpr int kCommanderCodes = 20;
inline constexpr int32_t kTacticGaugeCap = 200;
inline constexpr uint64_t kStateFlagRunning = 0x2;
// Ends the frame loop.
inline constexpr uint64_t kStateFlagEndLoop = 0x8000;
// This machine's view of the end: its win or its lose direction has
// started. The two machines of an online battle play opposite ones, so
// these bits are local state, outside the shared digest.
inline constexpr uint64_t kStateFlagWon = 0x1000;
inline constexpr uint64_t kStateFlagLost = 0x2000;
inline constexpr uint64_t kStateFlagsOwnOutcome = kStateFlagWon | kStateFlagLost;

struct BattleState {
  int32_t m_map_no = 0;
  int32_t m_zoom = 0;
  int32_t m_last_step_time = 0;
  int32_t m_last_frame_time = 0;
  int32_t m_frame_ms = 0;
  int32_t m_frame_delta = 0;
  int32_t m_battle_ms_delta = 0;
  int32_t m_battle_ms = 0;
  int32_t m_arrow_timer = 0;
  int32_t m_step = 0;
  int32_t m_step_fraction = 0;
  int32_t m_turn = 0;
  int32_t m_last_peer_turn = -1;
  int32_t m_step_due = 0;
  int32_t m_turn_due = 0;
  int32_t m_commander_code = -1;
  int32_t m_commander_code2 = -1;
  int32_t m_default_side = 0;
  uint8_t m_local_sides = 0;
  uint8_t m_view_sides = 0;
  uint64_t m_state_flags = 0;
  int32_t m_remaining_ms = 0;
  int32_t m_delegation[kCommanderCodes][4] = {};
  int32_t m_auto_pause = 0;
  int32_t m_auto_pause_saved = 0;
  int32_t m_hq_strength[2] = {};
  int32_t m_total_strength[2] = {};
  int32_t m_reserve[2] = {};
  int32_t m_troops_total[2] = {};
  int32_t m_wounded_total[2] = {};
  int32_t m_gauge[kCommanderCodes] = {};
  int32_t m_forts[2] = {};
  SecretPlanSlot m_plans[2];
  int32_t m_winner[2] = {};
  int32_t m_army_colour[4] = {};
  int32_t m_bgm_section = -1;
  int32_t m_checksum_history[3] = {};
  // Lockstep waits (this machine's clock).
  uint32_t m_wait_start = 0;
  uint32_t m_wait_total = 0;
  uint32_t m_wait_last = 0;
  // A disconnection report the service has not taken yet: the reason of
  // the abnormal end (-1 none), the failed attempts and the time of the
  // last one (this machine's clock).
  int32_t m_report_reason = -1;
  int32_t m_report_failures = 0;
  uint32_t m_report_last = 0;
  int32_t m_paused = 0;
  int32_t m_pause_owned = 1;
  int32_t m_pause_requested = 0;
  int32_t m_speed = 0;
  int32_t m_scroll_speed = 0;
  int32_t m_direction_playing = 0;
  // Steps the frame driver counted while a direction held the battle (the
  // step whose Tick started a shown direction among them). They run once
  // the sequencer is idle again, so a shown direction changes the battle as
  // a silent one, which ends in the Tick of its step before the step runs.
  int32_t m_owed_steps = 0;
  int32_t m_battle_mode = 0;
  int32_t m_battle_mode_at_start = 0;
  int32_t m_end_state = -1;
  // The end reason of the last end condition (-1 while none), for traces.
  int32_t m_end_reason = -1;
  int32_t m_silent = 0;
  int32_t m_skip = 0;
  int32_t m_tutorial = 0;
  int32_t m_advice_on = 0;
  int32_t m_replay_counter = 0;
  // Bit n: tutorial advice n has been shown.
  uint64_t m_advice_shown = 0;
  // Read by the battle AI; always 0 in this system.
  int32_t m_hold = 0;
  int32_t m_hold_until = 0;
  // Real ms of the frame that runs the objects' per-frame updates: the
  // frame's `m_frame_delta`, set by the frame driver before the step.
  int32_t m_elapsed_ms = 0;

  void WriteState(StateWriter& w) const;
};

// The start values (the battle's replay counter survives).
void ResetBattleState(BattleState* s);

inline bool IsOnlineMode(int32_t mode) { return mode == 1 || mode == 2; }
inline bool IsOnlineBattle(const BattleState& s) { return IsOnlineMode(s.m_battle_mode); }

void AddHeadquartersStrength(BattleState* s, int side, int32_t troops);
void ReduceHeadquartersStrength(BattleState* s, int side, int32_t troops);
void AddReserveTroops(BattleState* s, int side, int32_t troops);
// Gauge of a commander code, 0..200.
void AddTacticGauge(BattleState* s, int code, int32_t amount);
// 1 and the gauge lowered when it holds `amount`; else 0.
int SpendTacticGauge(BattleState* s, int code, int32_t amount);

int GetPlayerSide(const BattleState& s);
int GetEnemySide(const BattleState& s);
bool IsTutorialBattle(const BattleState& s);
bool IsTutorialAdviceOn(const BattleState& s);
bool IsBattleParticipant(const BattleState& s, int32_t commander_code);
// The group the peer's player commands in an online battle; -1 otherwise.
int32_t PeerCommanderCode(const BattleState& s);
// A group some player commands, on this machine or on the peer: the same
// answer on both machines of an online battle, for rules whose outcome
// both must share.
bool IsPlayersGroup(const BattleState& s, int32_t commander_code);
bool HasStateFlag(const BattleState& s, uint64_t flag);
bool IsSideLocal(const BattleState& s, int side);
// The viewer sees the side's units without fog.
bool IsSideViewed(const BattleState& s, int side);
// Tutorial advice on, offline, advice n not shown yet.
bool IsAdvicePending(const BattleState& s, int n);

}  // namespace battle
