/*
 * Runs the per-turn exchange that keeps two machines' battles identical. ExchangeLockstepStep
 * stores this turn's state checksum, takes the peer's packet for the turn before, then sends its
 * own; 0 means the step is not complete and must be tried again. Both directions share the world's
 * BattleState, where m_checksum_history holds the sums of three turns and m_last_peer_turn the
 * newest peer turn taken. Accepted peer commands go into the delayed command store. A refused
 * packet, a differing checksum or too long a wait leads to EndOnlineBattleAbnormally, which may
 * need several calls to settle.
 */
#include "battle/lockstep.h"

#include <cstdio>
#include <cstring>

#include "battle/online_slot.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "foundation/err_log.h"

namespace battle {

// Record i starts at byte i * kBtlCommandBytes with nothing before the first, so out must have
// room for kLockstepPacketBytes.
void EncodeLockstepPacket(const LockstepPacket& p, uint8_t* out) {
  for (int i = 0; i < kPacketRecords; ++i) WriteBtlCommand(p.records[i], out + i * kBtlCommandBytes);
}

LockstepPacket DecodeLockstepPacket(const uint8_t* in) {
  LockstepPacket p;
  for (int i = 0; i < kPacketRecords; ++i) p.records[i] = ReadBtlCommand(in + i * kBtlCommandBytes);
  return p;
}

// Both machines must get the same number from the same battle, so no term may depend on which side
// is local.
int32_t ComputeStateChecksum() {
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  int32_t sum = world->units().SumUnitValuesForChecksum();
  // Only the low 16 bits count, with their sign: a seed of 40000 adds -25536.
  sum = wrap::Add(sum, static_cast<int16_t>(GetMatchSeed()));
  sum = wrap::Add(sum, static_cast<int16_t>(GetElapsedMonths()));
  int32_t side_term[2];
  for (int side = 0; side < 2; ++side) {
    int32_t t = s.m_plans[side].m_plan_active;
    t = wrap::Add(t, s.m_forts[side]);
    t = wrap::Add(t, s.m_gauge[side]);
    t = wrap::Add(t, s.m_wounded_total[side]);
    t = wrap::Add(t, s.m_troops_total[side]);
    t = wrap::Add(t, s.m_reserve[side]);
    t = wrap::Add(t, s.m_total_strength[side]);
    side_term[side] = t;
  }
  sum = wrap::Add(sum, side_term[0]);
  // Side 1 weighs double so that values swapped between the sides show: terms 5 and 8 give 21, but
  // 8 and 5 give 18.
  sum = wrap::Add(sum, wrap::Mul(2, side_term[1]));
  const int local = GetPlayerSide(s);
  const int other = PeerSideOf(local);
  // Counting the views of both sides keeps this term the same whichever side is local; it runs
  // from 2 to 4.
  sum = wrap::Add(sum, (IsSideViewed(s, local) ? 1 : 0) + (IsSideViewed(s, other) ? 1 : 0) + 2);
  for (int n = 0; n <= 467; ++n) sum = wrap::Add(sum, GetAdjustParamValue(n));
  // The multiplier is odd, so different sums stay different after the wrapping product.
  return static_cast<int32_t>(static_cast<uint32_t>(sum) * kChecksumMultiplier);
}

// Needs room for 40 records in out: the loop stops at 39 commands, which leaves a place for the
// closing one. A side other than 0 or 1, or one without a ring, yields the closing record alone.
int CollectTickCommands(BtlCommand* out, const BtlCommandStore& store, int32_t lo, int32_t hi, int side,
                        int32_t checksum) {
  int n = 0;
  if (side >= 0 && side < 2 && store.m_ring[side] != nullptr) {
    for (int32_t i = 0; i < store.m_write[side] && n < kPacketCommands; ++i) {
      const BtlCommand& c = store.m_ring[side][i];
      // Stopping here relies on ascending ticks in the ring; a later tick in front would hide the
      // entries behind it.
      if (c.m_tick > hi) break;
      if (c.m_tick >= lo && c.m_type != kBtlCmdDuelResult) out[n++] = c;
    }
  }
  BtlCommand& closing = out[n];
  closing.Clear();
  closing.m_type = kBtlCmdChecksum;
  closing.m_tick = hi;
  closing.m_param[0] = checksum;
  return n;
}

void MergePeerCommands(const BtlCommand* records, int count, BtlCommandStore& store, int peer_side) {
  BattleWorld* world = CurrentWorld();
  if (!IsOnlineBattle(world->state())) return;
  for (int i = 0; i < count; ++i) {
    const BtlCommand& c = records[i];
    if (c.m_type == kBtlCmdDuelResult) continue;
    // A peer can give up only its own side; a forfeit naming another is dropped without refusing
    // the packet.
    if (c.m_type == kBtlCmdForfeit && c.m_param[0] != peer_side) continue;
    if (store.AppendRecord(peer_side, c) != nullptr) world->lockstep_link()->OnPeerCommand(c);
  }
}

int SendTickCommands(int32_t turn) {
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  LockstepTransport* transport = world->lockstep_link()->Transport();
  if (transport == nullptr) return 0;
  // The receiver insists on zero bytes after the closing record, so the records
  // CollectTickCommands leaves untouched must encode as zeros.
  LockstepPacket p;
  // With a lag of 2 the window spans three ticks: turn 7 sends ticks 5 to 7, so a command of tick
  // 5 can travel in the packets of turns 5, 6 and 7. Early turns clamp at tick 0.
  const int32_t lo = turn - (2 * kLockstepLag - 2) > 0 ? turn - (2 * kLockstepLag - 2) : 0;
  if (IsOnlineBattle(s))
    CollectTickCommands(p.records, world->delayed_commands(), lo, turn, GetPlayerSide(s),
                        s.m_checksum_history[turn % 3]);
  uint8_t bytes[kLockstepPacketBytes];
  EncodeLockstepPacket(p, bytes);
  return transport->Send(bytes, sizeof(bytes)) ? 1 : 0;
}

namespace {

// One mask bit per unit slot, 0 to 15 for side 0 and 16 to 31 for side 1. Any other peer value
// owns no slots, so only an empty mask passes.
bool InPeerSlots(int peer, uint32_t mask) {
  const uint32_t slots = peer == 0 ? 0x0000FFFFu : (peer == 1 ? 0xFFFF0000u : 0u);
  return (mask & ~slots) == 0;
}
bool SlotOfPeer(int peer, int32_t slot) { return slot >= peer * 16 && slot < peer * 16 + 16; }

// The format rules of a peer's command record; `why` names the fault.
bool ValidRecord(const BtlCommand& c, int peer, int32_t lo, int32_t hi, const char** why) {
  *why = nullptr;
  const int32_t type = c.m_type;
  if (type <= 0 || type == kBtlCmdDuelResult || type == 13 || type > 15) *why = "command type";
  if ((c.m_tick & kCommandPausedBit) != 0) *why = "paused tick";
  if (c.m_tick < lo || c.m_tick > hi) *why = "tick outside the window";
  if (*why != nullptr) return false;
  const auto mask = static_cast<uint32_t>(c.m_param[0]);
  switch (type) {
    case kBtlCmdMove:
    case kBtlCmdMoveAi:
    case kBtlCmdAddWaypoint:
    case kBtlCmdStop:
    case kBtlCmdAttack:
    case kBtlCmdAttackAi:
    case kBtlCmdGroup:
      if (!InPeerSlots(peer, mask)) *why = "unit mask";
      break;
    case kBtlCmdLink:
      if (!SlotOfPeer(peer, c.m_param[0]) || !InPeerSlots(peer, static_cast<uint32_t>(c.m_param[1])))
        *why = "link slot";
      break;
    case kBtlCmdTactic:
      if (!SlotOfPeer(peer, c.m_param[0])) *why = "tactic slot";
      break;
    case kBtlCmdSecretPlan:
      if (c.m_param[0] != peer || c.m_param[1] < 0 || c.m_param[1] > 19) *why = "secret plan";
      break;
    case kBtlCmdDuelChallenge:
      // Slot >> 4 is the side, so the duelists must come from opposite sides, in either order: 3
      // and 20 pass, 3 and 12 do not.
      if (c.m_param[0] < 0 || c.m_param[0] > 31 || c.m_param[1] < 0 || c.m_param[1] > 31 ||
          (c.m_param[0] >> 4) == (c.m_param[1] >> 4))
        *why = "duel slots";
      break;
    case kBtlCmdGeneralRetreat:
      if (c.m_param[0] < peer * 10 || c.m_param[0] >= peer * 10 + 10) *why = "commander code";
      break;
    default:
      break;
  }
  return *why == nullptr;
}

void RefusePacket(const char* why) {
  char line[128];
  std::snprintf(line, sizeof(line), "peer packet refused: %s\n", why);
  g_err_log.Write(line);
  EndOnlineBattleAbnormally(1);
}

}  // namespace

// Reads at most one packet per call and applies nothing until all of it has passed, so a refusal
// leaves m_last_peer_turn and the command store as they were. An accepted packet older than r
// still answers 0.
int ReceivePeerCommands(int32_t r) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  // An earlier call may have taken this turn already, for instance when receiving worked but
  // sending failed.
  if (s.m_last_peer_turn >= r) return 1;
  LockstepTransport* transport = world->lockstep_link()->Transport();
  if (transport == nullptr) return 0;
  uint8_t bytes[kLockstepReceiveBytes];
  const std::size_t got = transport->Receive(bytes, sizeof(bytes));
  if (got == 0) return 0;
  if (got != kLockstepPacketBytes) {
    RefusePacket("not a whole packet");
    return 0;
  }
  const LockstepPacket p = DecodeLockstepPacket(bytes);
  int closing = -1;
  for (int i = 0; i < kPacketRecords && closing < 0; ++i)
    if (p.records[i].m_type == kBtlCmdChecksum) closing = i;
  if (closing < 0) {
    RefusePacket("no closing record");
    return 0;
  }
  for (std::size_t b = (static_cast<std::size_t>(closing) + 1) * kBtlCommandBytes; b < kLockstepPacketBytes; ++b) {
    if (bytes[b] != 0) {
      RefusePacket("bytes after the closing record");
      return 0;
    }
  }
  const BtlCommand& close = p.records[closing];
  // Refusing a negative tick here keeps hi % 3 a valid index further down.
  if ((close.m_tick & kCommandPausedBit) != 0 || close.m_tick < 0 || close.m_param[1] != 0 || close.m_param[2] != 0) {
    RefusePacket("closing record");
    return 0;
  }
  // The peer sends its packet of turn t only after it took ours of t - 1,
  // which goes out at this machine's exchange of t - 1: a packet closing a
  // later turn than this one is forged. Taken, its checksum would go
  // unchecked and the turns it claims would never be received again.
  if (close.m_tick > s.m_turn) {
    RefusePacket("closing tick after this machine's turn");
    return 0;
  }
  const int peer = PeerSideOf(GetPlayerSide(s));
  const int32_t hi = close.m_tick;
  const int32_t lo = hi - (2 * kLockstepLag - 2) > 0 ? hi - (2 * kLockstepLag - 2) : 0;
  BtlCommand kept[kPacketRecords];
  int count = 0;
  for (int i = 0; i < closing; ++i) {
    const char* why = nullptr;
    if (!ValidRecord(p.records[i], peer, lo, hi, &why)) {
      RefusePacket(why);
      return 0;
    }
    // Packets overlap, so only ticks not yet taken are kept: with r = 5, m_last_peer_turn = 4 and
    // a packet closing turn 6, tick 4 goes while 5 and 6 stay.
    if (p.records[i].m_tick >= r && p.records[i].m_tick > s.m_last_peer_turn) kept[count++] = p.records[i];
  }
  // Checksums are compared within the history window only (a late copy of
  // an older packet would meet an unrelated entry).
  if (hi >= s.m_turn - 2 && hi <= s.m_turn) {
    const int32_t local = s.m_checksum_history[hi % 3];
    if (close.m_param[0] != local) {
      world->lockstep_link()->OnOutOfStep(s.m_turn, local, close.m_param[0], *world);
      EndOnlineBattleAbnormally(1);
      return 0;
    }
  }
  // Moving this ahead of the loop above would make its filter drop the packet's own new commands.
  if (hi > s.m_last_peer_turn) s.m_last_peer_turn = hi;
  MergePeerCommands(kept, count, world->delayed_commands(), peer);
  return s.m_last_peer_turn >= r ? 1 : 0;
}

int ExchangeLockstepStep() {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  const int32_t turn = s.m_turn;
  // Stored before receiving, because the peer may already have sent this same turn, and its
  // checksum is then compared with this entry.
  s.m_checksum_history[turn % 3] = ComputeStateChecksum();
  // Turn 0 has no earlier peer turn to wait for and only sends; turn 1 needs the peer's packet of
  // turn 0.
  if (turn - kLockstepLag + 1 < 0) return SendTickCommands(turn);
  if (ReceivePeerCommands(turn - kLockstepLag + 1) == 0) return 0;
  return SendTickCommands(turn);
}

// The first call of a wait only marks its start; later ones add the time since m_wait_last to the
// running total. In both marks 0 means unset, so a clock reading of 0 is stored as 1.
void OnLockstepWait() {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  const uint32_t now = world->NowMs();
  if (s.m_wait_start == 0) {
    s.m_wait_start = now == 0 ? 1 : now;
    return;
  }
  if (s.m_wait_last != 0) s.m_wait_total += now - s.m_wait_last;
  s.m_wait_last = now == 0 ? 1 : now;
  // The limits are given in seconds, so a value of 30 means 30000 ms. The total is tested first
  // and wins when both are exceeded.
  const uint32_t total_limit = static_cast<uint32_t>(GetAdjustParamValue(384)) * 1000u;
  const uint32_t one_limit = static_cast<uint32_t>(GetAdjustParamValue(383)) * 1000u;
  if (s.m_wait_total > total_limit)
    EndOnlineBattleAbnormally(2);
  else if (now - s.m_wait_start > one_limit)
    EndOnlineBattleAbnormally(0);
}

// Keeps its progress in the state between calls. A negative m_report_reason means nothing is
// pending; otherwise the first reason stays until the end is settled, so with 0 pending a later
// call with 1 still reports code 2.
void EndOnlineBattleAbnormally(int reason) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  if ((s.m_state_flags & kStateFlagEndLoop) != 0 || reason < 0 || reason > 2) return;
  const uint32_t now = world->NowMs();
  if (s.m_report_reason < 0) {
    char line[96];
    std::snprintf(line, sizeof(line), "online battle ended abnormally (reason %d)\n", reason);
    g_err_log.Write(line);
    world->presentation()->PlaySound(17);
    s.m_report_reason = reason;
    s.m_report_failures = 0;
  } else if (now - s.m_report_last < kReportRetryMs) {
    return;
  }
  reason = s.m_report_reason;
  static constexpr int32_t kReportCodes[3] = {2, 1, 4};
  const int message = reason == 1 ? 6121 : 6122;
  BattleUi* ui = world->ui();
  if (!world->online()->RunReportDisconnect(kReportCodes[reason])) {
    s.m_report_last = now;
    s.m_report_failures += 1;
    char line[96];
    std::snprintf(line, sizeof(line), "disconnection report failed (%d of %d)\n", s.m_report_failures, kReportAttempts);
    g_err_log.Write(line);
    // The fifth failure falls through to the end, at least 12 seconds after the first with 3000 ms
    // between tries.
    if (s.m_report_failures < kReportAttempts) return;
    // Without the service the computer match cannot start either: the
    // battle ends with the reason.
    world->presentation()->PlaySound(17);
    ui->ShowMessage(message, 1);
  } else {
    ui->ShowMessage(message, 1);
    if (ui->AskYesNo(6196) != 0) {
      if (world->online()->RunStartCpuMatch()) {
        // Clearing the reason without setting kStateFlagEndLoop lets the battle go on, and a later
        // abnormal end starts afresh.
        s.m_report_reason = -1;
        s.m_battle_mode = 3;
        return;
      }
      ui->ShowMessage(6175, 1);
    }
  }
  s.m_report_reason = -1;
  s.m_state_flags |= kStateFlagEndLoop;
  s.m_end_state = reason;
}

}  // namespace battle
