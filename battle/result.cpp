/*
 * Closes a battle in one of two ways, chosen by FillBattleResult. In mode 0 SettleDefeatedOfficers
 * changes the flags and contact lists of the units directly. In the other modes ReportBattleResult
 * fills the record from state and tallies, packs it into a request and sends it, waiting for
 * confirmation where the match needs one. Both need the battle's units and state, so they must run
 * before the field is closed.
 */
#include "battle/result.h"

#include <cstring>

#include "battle/field/keyed_list.h"
#include "battle/online_slot.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/tallies.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"

namespace battle {

namespace {

// Time a waiting loop gives up between frames when no frame pump paces it.
constexpr uint32_t kWaitFrameMs = 10;

// Equal flags, both set or both clear, give 0. Otherwise the id comes from the record itself, so
// m_user_id must already be filled in by the caller.
int32_t WinnerUserId(const BattleState& s, const BtlResult& r) {
  const bool won0 = s.m_winner[0] != 0;
  const bool won1 = s.m_winner[1] != 0;
  if (won0 == won1) return 0;
  return r.m_sides[won0 ? 0 : 1].m_user_id;
}

// Saturates instead of wrapping: 300 becomes 255 and -5 becomes 0.
uint8_t ClampU8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// Leaves the card indexes, starting troops, user ids and starting headquarters strength as the
// caller set them; just the values the battle produces are written.
void FillResultRecord(BattleWorld& world, BtlResult* result) {
  BattleWorldScope scope(&world);
  const BattleState& s = world.state();
  const BattleTallies* t = world.tallies();
  for (int side = 0; side < 2; ++side) {
    BtlResultSide& out = result->m_sides[side];
    for (int j = 0; j < kBtlResultUnits; ++j) {
      BtlResultUnit& u = out.m_units[j];
      // A slot with no tallied officer keeps the counters already in the record.
      if (t != nullptr && GetTallyOfficer(*t, side, j) != -1) {
        u.m_damage_dealt = GetTallyDamageDealt(*t, side, j);
        u.m_units_broken = ClampU8(GetTallyUnitsBroken(*t, side, j));
        u.m_officers_taken = ClampU8(GetTallyOfficersTaken(*t, side, j));
        u.m_tactics_used = ClampU8(GetTallyTacticsUsed(*t, side, j));
      }
      u.m_reserved = 0;
      // Each side owns 16 unit slots, so side 1, deck slot 2 is unit 18. With the field closed or
      // the unit absent, m_end_troops is left alone.
      if (world.field_open())
        if (const CUnitFormation* unit = world.units().GetUnit(side * 16 + j); unit != nullptr)
          u.m_end_troops = unit->m_troops;
    }
    out.m_hq_end = s.m_hq_strength[side];
    if (t != nullptr) {
      out.m_hq_damage_dealt = t->headquarters[side].damage_dealt;
      out.m_hq_units_broken = t->headquarters[side].units_broken;
      out.m_hq_officers_taken = t->headquarters[side].officers_taken;
      out.m_object_share_percent = ClampU8(GetFortShare(*t, side));
    }
    const SecretPlanSlot& plan = s.m_plans[side];
    out.m_plan_used = static_cast<int16_t>(plan.m_plan_used != 0 ? plan.m_plan : -1);
    std::memset(out.m_reserved, 0, sizeof(out.m_reserved));
  }
  result->m_winner_user_id = WinnerUserId(s, *result);
  std::memset(result->m_reserved_a, 0, sizeof(result->m_reserved_a));
  result->m_map = static_cast<uint8_t>(s.m_map_no);
  // Whole seconds, rounded down: 123456 ms gives 123.
  result->m_seconds_left = static_cast<int16_t>(s.m_remaining_ms / 1000);
  std::memset(result->m_reserved_b, 0, sizeof(result->m_reserved_b));
}

// `out` must hold kEndMatchRequestBytes. The id goes low byte first, so 0x01020304 is sent as 04
// 03 02 01; bytes 4 to 7 stay 0 from the memset.
void BuildEndMatchRequest(const BtlResult& result, uint8_t* out) {
  std::memset(out, 0, kEndMatchRequestBytes);
  const auto winner = static_cast<uint32_t>(result.m_winner_user_id);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(winner >> (8 * i));
  WriteBtlResult(result, out + 8);
}

int ReportBattleResult(BattleWorld& world, BtlResult* result) {
  const BattleState& s = world.state();
  if (result == nullptr || s.m_battle_mode == 0) return 0;
  FillResultRecord(world, result);
  BattleOnline* online = world.online();
  const int32_t mode = s.m_battle_mode;
  // A CPU match is ended by its own request, without the record and without the confirmation wait
  // below.
  if ((mode == 3 || mode == 4 || mode == 5) && online->HasCpuMatchId()) return online->RunEndCpuMatch() ? 1 : 0;
  uint8_t request[kEndMatchRequestBytes];
  BuildEndMatchRequest(*result, request);
  if (!online->RunEndUserMatch(request, sizeof(request))) return 0;
  if (online->IsEndConfirmed()) return 1;
  BattleUi* ui = world.ui();
  ui->ShowMessage(6127, 0);
  const uint32_t start = world.NowMs();
  // Counting from the start puts the first poll 3 seconds in, since the request's own answer was
  // checked just above.
  uint32_t last_poll = start;
  for (;;) {
    CallFramePumpHook();
    ui->PumpMessages();
    const uint32_t now = world.NowMs();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x100 is 512.
    if (now - last_poll >= kEndConfirmPollMs) {
      last_poll = now;
      if (!online->RunEndUserMatchConfirm()) return 0;
      if (online->IsEndConfirmed()) return 1;
    }
    // Tested after the poll, so a confirmation arriving at the limit still counts.
    if (now - start >= kEndConfirmLimitMs) break;
    world.SleepMs(kWaitFrameMs);
  }
  g_err_log.Write("match end not confirmed within 60 s\n");
  world.presentation()->PlaySound(17);
  ui->ShowMessage(6120, 1);
  online->RunReportDisconnect(2);
  return 0;
}

void SettleDefeatedOfficers(BattleWorld& world) {
  BattleWorldScope scope(&world);
  BattleState& s = world.state();
  if (!world.field_open()) return;
  CUnitManager& units = world.units();
  BattleUi* ui = world.ui();
  // Looks through contact list 5 of the units of both sides, the list that the settling below adds
  // prisoners to.
  auto held_by_anyone = [&units](const CUnitFormation* u) {
    for (int slot = 0; slot < kUnitSlots; ++slot) {
      const CUnitFormation* c = units.GetUnit(slot);
      if (c != nullptr && c->m_contacts[5].Find(u) != nullptr) return true;
    }
    return false;
  };
  for (int side = 0; side < 2; ++side) {
    if (s.m_winner[side] == 0) continue;
    // The camp unit: the first unit of the side still in the battle, the
    // commander's own when he still is.
    CUnitFormation* camp = nullptr;
    for (int slot = side * 16; slot < side * 16 + 16; ++slot) {
      CUnitFormation* u = units.GetUnit(slot);
      if (u == nullptr || (u->m_flags & kUnitLeftBattle) != 0) continue;
      if (camp == nullptr) camp = u;
      if (u->m_officer != nullptr &&
          u->m_officer->m_officer_id == (world.setup != nullptr ? world.setup->m_commander_officer[side] : -1)) {
        camp = u;
        break;
      }
    }
    bool settled = false;
    const int other = 1 - side;
    for (int slot = other * 16; slot < other * 16 + 16; ++slot) {
      CUnitFormation* u = units.GetUnit(slot);
      if (u == nullptr || (u->m_flags & (kUnitKilled | kUnitWithdrawn)) != 0) continue;
      // A captured unit that no list holds falls through and has its fate decided like the rest.
      if ((u->m_flags & kUnitCaptured) != 0 && held_by_anyone(u)) continue;
      if (!settled) ui->ShowMessage(5280, 1);
      settled = true;
      const int32_t d = GetDefeatKind();
      // 128 and 256 have their own messages, and any other kind shows 5283. The kind is also a
      // flag bit, or-ed into m_flags below.
      ui->ShowMessage(d == 128 ? 5282 : (d == 256 ? 5281 : 5283), 1);
      u->m_flags |= static_cast<uint32_t>(d) | kUnitOut;
      // Kind 512 is the one outcome that puts the unit in nobody's list.
      if (d != 512 && camp != nullptr && camp != u) camp->m_contacts[5].Add(u, u->m_slot, false);
    }
    if (settled) ui->ShowMessage(5284, 1);
    // The winners' own captured units are freed, and their slots 8 to 15 (24 to 31 for side 1) are
    // withdrawn if still in the battle.
    for (int slot = side * 16; slot < side * 16 + 16; ++slot) {
      CUnitFormation* u = units.GetUnit(slot);
      if (u == nullptr) continue;
      if ((u->m_flags & kUnitCaptured) != 0) {
        u->m_flags &= ~kUnitCaptured;
        ui->ShowMessage(5285, 1);
      }
      // Reinforcement armies leave the field.
      if (slot % 16 >= 8 && (u->m_flags & kUnitLeftBattle) == 0) u->m_flags |= kUnitWithdrawn;
    }
  }
}

// `failed` has no say in mode 0: the settling runs either way.
int FillBattleResult(BattleWorld& world, BtlResult* result, int failed) {
  if (world.state().m_battle_mode == 0) {
    SettleDefeatedOfficers(world);
    return 1;
  }
  if (failed != 0) return 1;
  return ReportBattleResult(world, result);
}

}  // namespace battle
