// The matching with its closing messages, and the battle setup both sides
// fill identically from the match result.
#include <cstdio>
#include <cstring>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "foundation/err_log.h"
#include "foundation/sjis_string.h"
#include "online/client/online_client.h"
#include "online/match/match_session.h"
#include "online/records/user_record_access.h"

namespace online {
namespace {

constexpr int kOwnUserIdOffset = 160;
constexpr int kOpponentNameOffset = 240;
constexpr int kFirstOnlineMap = 45;
constexpr int kMaxMapOffset = 2;
constexpr int kMaxOfficerId = 999;
constexpr int kSetupSlots = 6;
constexpr int kOnlineBattleMode = 1;

MatchParts g_default_parts;

// What differs between the two sides, so that FillSide can serve both. The name pointer is
// borrowed and must stay valid during the call.
struct SideSource {
  int (*officer)(const OnlineUserRecord&, int);
  int32_t (*card_value)(const OnlineUserRecord&, int);
  const char* name;  // at least 20 readable bytes
  int32_t user_id;
};

// Writes one side into the battle setup and the result record together, which keeps the two in
// agreement.
void FillSide(const OnlineUserRecord& user, const SideSource& source, int side, int32_t headquarters,
              BattleSetupWriter* setup, battle::BtlResult* result) {
  battle::BtlResultSide& out = result->m_sides[side];
  for (int j = 0; j < kSetupSlots; ++j) {
    const int officer = source.officer(user, j);
    battle::BtlResultUnit& unit = out.m_units[j];
    int32_t troops = 0;
    // Only card masters 0..999 exist: anything else is an empty slot.
    const bool present = officer >= 0 && officer <= kMaxOfficerId;
    // The short-circuit leaves the setup entry of an empty slot unwritten. A refused entry counts
    // as 0 troops but keeps its card index below.
    if (present && !setup->FillOfficerEntry(side, j, officer, source.card_value(user, j), &troops)) troops = 0;
    // An id of 1000, for example, is recorded as -1 with 0 troops.
    unit.m_card_index = static_cast<int16_t>(present ? officer : -1);
    unit.m_start_troops = static_cast<int16_t>(troops);
  }
  char name[kSetupNameBytes];
  // The source is bounded as well as the target, because the name lies in a larger record and may
  // lack a terminator.
  CopySjisStringBounded(source.name, name, source.name + kSetupNameBytes, kSetupNameBytes - 1);
  setup->SetPlayerName(side, side * 10, name);
  setup->SetCommanderFromFirstEntry(side);
  setup->SetHeadquartersStrength(side, headquarters);
  out.m_hq_start = headquarters;
  out.m_user_id = source.user_id;
}

}  // namespace

void SetDefaultMatchParts(const MatchParts& parts) { g_default_parts = parts; }
MatchParts GetDefaultMatchParts() { return g_default_parts; }

// The checks come before the first write, so a result of 0 leaves all three outputs unchanged.
int FillOnlineBattleSetup(int* own_side, BattleSetupWriter* setup, battle::BtlResult* result) {
  const OnlineUserRecord* user = GetOrvexNet().m_user;
  if (own_side == nullptr || setup == nullptr || result == nullptr || user == nullptr) return 0;
  const uint8_t* match = user->match_result;
  const int map_offset = match[kMatchMapOffset];
  if (map_offset > kMaxMapOffset) {
    char line[64];
    std::snprintf(line, sizeof line, "FillOnlineBattleSetup map offset %d\n", map_offset);
    g_err_log.Write(line);
    return 0;
  }
  // The host takes side 0 and the guest side 1 on both machines. A guest has flag 0, giving a = 1
  // for itself and b = 0 for its opponent.
  const int a = match[kMatchHostFlagOffset] == 0 ? 1 : 0;
  const int b = 1 - a;
  *own_side = a;
  for (int i = 0; i < kSetupCommonWords; ++i) setup->SetCommonWord(i, 2);

  const char* own_name = reinterpret_cast<const char*>(g_game_data.m_net_user.data());
  int32_t own_id = 0;
  std::memcpy(&own_id, g_game_data.m_net_user.data() + kOwnUserIdOffset, 4);
  const int32_t opponent_id = GetMatchOpponentId(*user);
  const int32_t headquarters = GetAdjustParamValue(kTuneHeadquarters);
  // The local player's data goes to side a and the opponent's to side b, so both machines put the
  // same player on the same side.
  FillSide(*user, {&GetMatchOwnOfficer, &GetMatchOwnCardValue, own_name, own_id}, a, headquarters, setup, result);
  FillSide(*user,
           {&GetMatchOpponentOfficer, &GetMatchOpponentCardValue,
            reinterpret_cast<const char*>(match + kOpponentNameOffset), opponent_id},
           b, headquarters, setup, result);

  // Both players add the same two ids.
  const uint16_t seed =
      static_cast<uint16_t>((static_cast<uint32_t>(opponent_id) & 0xFFFF) + (static_cast<uint32_t>(own_id) & 0xFFFF));
  // The sum is cut to 16 bits: ids 70000 and 65530 give 4464 + 65530 = 69994, hence 4458. The
  // order of the ids does not matter. This call takes the value as signed, so 40000 arrives as
  // -25536, while the setup gets it unsigned.
  SetMatchSeedValue(static_cast<int16_t>(seed));
  setup->SetSeedWord(seed);
  setup->SetBattleMode(kOnlineBattleMode);
  // Offsets 0..2 select maps 45..47.
  setup->SetMapNumber(kFirstOnlineMap + map_offset);
  return 1;
}

int RunOnlineMatching(MatchHost& host, const MatchParts& parts, BattleSetupWriter& setup, int* own_side,
                      battle::BtlResult* result) {
  int matched = 0;
  // Starts as an error so that missing parts lead to the failure message.
  int error = 1;
  int timed_out = 0;
  if (parts.socket != nullptr && parts.net != nullptr && parts.random != nullptr) {
    // The session ends with this block, so its timers and sink are gone before a closing message
    // is shown.
    MatchSession session(host, *parts.socket, *parts.net, *parts.random);
    matched = session.RunMatchSequence();
    error = session.error();
    timed_out = session.timed_out();
  } else {
    // Nothing is sent: the matching ends as a failed one.
    g_err_log.Write(
        "online matching: a match part (socket, connection or random source) is missing; the match fails\n");
  }
  const bool gave_up = host.NoticeAnswered();
  // A finished match wins over a late give-up, since gave_up is looked at only when this test
  // fails. If the setup cannot be filled, control falls through to the failure sound and message.
  if (matched != 0 && error == 0 && timed_out == 0) {
    if (FillOnlineBattleSetup(own_side, &setup, result) == 1) {
      host.ShowMessageAndWait(kMsgMatched, false, 2000);
      return 1;
    }
  } else if (gave_up) {
    host.ShowMessageAndWait(kMsgGaveUp, true, 0);
    return 0;
  }
  host.PlaySound(kSoundMatchFailed);
  host.ShowMessageAndWait(kMsgMatchFailed, true, 0);
  return 0;
}

int RunOnlineMatching(MatchHost& host, BattleSetupWriter& setup, int* own_side, battle::BtlResult* result) {
  return RunOnlineMatching(host, GetDefaultMatchParts(), setup, own_side, result);
}

}  // namespace online
