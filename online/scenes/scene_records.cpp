/*
 * Turns battle results and raw service records into plain structs, and packs the request for a new
 * player. Both summary builders reduce each side to a SideSums, one from the battle just fought
 * and one from a stored history detail, and Summarise joins the two. The builders then add winner
 * and length, which the sums do not carry. ReadBraveChange and the request functions stand apart
 * from that path.
 */
#include "online/scenes/scene_records.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "online/records/user_record_access.h"

namespace online {
namespace {

constexpr int kProfileUserId = 160;

// Sums of service figures, taken in 64 bits and cut to the int range when
// the summary is made.
struct SideSums {
  // troops_left already includes reserves, so the two must not be added together. defeats is what
  // this side inflicted: Summarise takes it from the other side's units.
  int64_t start_troops = 0;
  int64_t troops_left = 0;
  int64_t reserves = 0;
  int64_t units = 0;
  int64_t defeats = 0;
  int32_t plan = 0;
};

// 3000000000 becomes 2147483647 rather than a negative number.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Units starting with 1000 and 800 and ending with 600 and 0, beside a headquarters going from 500
// to 300, give 2300 at the start, 900 left, 300 in reserve and 2 units.
SideSums SumSide(const battle::BtlResultSide& side) {
  SideSums s;
  for (const battle::BtlResultUnit& u : side.m_units) {
    // An empty slot; the cast makes -1 and 65535 the same mark.
    if (static_cast<uint16_t>(u.m_card_index) == 0xFFFF) continue;
    s.start_troops += static_cast<uint16_t>(u.m_start_troops);
    s.troops_left += u.m_end_troops;
    s.units += 1;
    s.defeats += u.m_officers_taken;
  }
  s.start_troops += side.m_hq_start;
  s.reserves = side.m_hq_end;
  s.troops_left += side.m_hq_end;
  s.defeats += side.m_hq_officers_taken;
  s.plan = side.m_plan_used;
  return s;
}

const uint8_t* Bytes(const OnlineUserRecord& record) { return reinterpret_cast<const uint8_t*>(&record); }

constexpr int kDetailUnits = 6;
constexpr int kHistoryLengthOffset = 980;
constexpr int kHistoryResultByte = 1003;

// The counterpart of SumSide for the history detail, where an empty slot has unit id -1. Both must
// fill SideSums alike, or past and fresh battles would show different figures.
SideSums SumDetailSide(const OnlineUserRecord& record, int side) {
  SideSums s;
  for (int unit = 0; unit < kDetailUnits; ++unit) {
    if (GetDetailUnitId(record, side, unit) == -1) continue;
    s.start_troops += GetDetailUnitStartTroops(record, side, unit);
    s.troops_left += GetDetailUnitTroops(record, side, unit);
    s.units += 1;
    s.defeats += GetDetailUnitLost(record, side, unit);
  }
  s.start_troops += GetDetailStartReserves(record, side);
  s.reserves = GetDetailReserves(record, side);
  s.troops_left += s.reserves;
  s.defeats += GetDetailLostOfficers(record, side);
  s.plan = GetDetailSecretPlanUsed(record, side);
  return s;
}

// The sums of both sides; who won and the length are the caller's.
AfterBattleSummary Summarise(const SideSums& a, const SideSums& b) {
  // The zeroed start matters: BuildHistorySummary sets only one of the two won flags.
  AfterBattleSummary s{};
  s.own_start_troops = Saturate(a.start_troops);
  s.own_troops_left = Saturate(a.troops_left);
  s.other_start_troops = Saturate(b.start_troops);
  s.other_troops_left = Saturate(b.troops_left);
  s.own_reserves_left = Saturate(a.reserves);
  s.other_reserves_left = Saturate(b.reserves);
  s.own_units = Saturate(a.units);
  // Five units against two defeats by the other side leave 3. The subtraction is done in 64 bits
  // before the cut.
  s.own_officers_left = Saturate(a.units - b.defeats);
  s.other_units = Saturate(b.units);
  s.other_officers_left = Saturate(b.units - a.defeats);
  s.own_plan_used = a.plan;
  s.other_plan_used = b.plan;
  return s;
}

}  // namespace

int32_t PlayerId() { return byte_order::LoadLeI32(g_game_data.m_net_user.data() + kProfileUserId); }

AfterBattleSummary BuildAfterBattleSummary(const battle::BtlResult& result, int32_t player_id) {
  const int own = result.m_sides[0].m_user_id == player_id ? 0 : 1;
  const battle::BtlResultSide& own_side = result.m_sides[own];
  const battle::BtlResultSide& other_side = result.m_sides[1 - own];
  AfterBattleSummary s = Summarise(SumSide(own_side), SumSide(other_side));
  // Each side is compared on its own, so a winner id that fits neither side leaves both flags 0.
  s.own_won = own_side.m_user_id == result.m_winner_user_id ? 1 : 0;
  s.other_won = other_side.m_user_id == result.m_winner_user_id ? 1 : 0;
  // Taken as an unsigned 16-bit figure, like the history's length.
  s.battle_length = static_cast<uint16_t>(result.m_seconds_left);
  return s;
}

AfterBattleSummary BuildHistorySummary(const OnlineUserRecord& record, int32_t player_id) {
  const int own = GetBattleDetailFirstUserId(record) == player_id ? 0 : 1;
  AfterBattleSummary s = Summarise(SumDetailSide(record, own), SumDetailSide(record, 1 - own));
  const uint8_t* r = Bytes(record);
  // Any value other than 1 counts as a win for the other side, so a history summary always has
  // exactly one winner.
  if (r[kHistoryResultByte] == 1) {
    s.own_won = 1;
  } else {
    s.other_won = 1;
  }
  s.battle_length = byte_order::LoadLe16(r + kHistoryLengthOffset);
  return s;
}

// A null info also gives 0. Nothing is written until both checks have passed.
int ReadBraveChange(const OnlineUserRecord& record, BraveChangeInfo* info) {
  const uint8_t* r = Bytes(record);
  if (info == nullptr || r[2405] == 0) return 0;
  info->value_b = byte_order::LoadLeI32(r + 2380);
  info->value_a = byte_order::LoadLeI32(r + 2384);
  const int16_t place = byte_order::LoadLeI16(r + 2398);
  // The place counts only with a positive number at 2400: with one there, 0 and 19 are accepted,
  // -1 and 20 are not.
  info->has_place = byte_order::LoadLe16(r + 2400) > 0 && place >= 0 && place <= 19 ? 1 : 0;
  for (int i = 0; i < 3; ++i) info->flags[i] = r[2402 + i] != 0 ? 1 : 0;
  return 1;
}

CreateUserDataRequest BuildCreateUserDataRequest(const EnvironmentInfo& info) {
  CreateUserDataRequest request{};
  // Bounded by the array, so a name that fills it without a terminator is not read past its end.
  const size_t n = strnlen(info.cpu_name, sizeof(info.cpu_name));
  // The request starts zeroed and at most 257 of its 260 bytes are filled, so at least three zeros
  // end the text.
  std::memcpy(request.machine, info.cpu_name, n < kMachineTextChars ? n : kMachineTextChars);
  request.os_kind = info.os_kind;
  request.os_bitness = info.wow64_state;
  request.memory_mib = info.total_memory_mib;
  return request;
}

// Text at 0, ints at 260, 264 and 268, together 272 bytes. Storing each int separately keeps the
// wire order independent of the machine's.
void WriteCreateUserDataRequest(const CreateUserDataRequest& request, uint8_t (&out)[272]) {
  std::memcpy(out, request.machine, kMachineTextSize);
  byte_order::StoreLe32(out + 260, static_cast<uint32_t>(request.os_kind));
  byte_order::StoreLe32(out + 264, static_cast<uint32_t>(request.os_bitness));
  byte_order::StoreLe32(out + 268, static_cast<uint32_t>(request.memory_mib));
}

}  // namespace online
