// The records the scene manager builds for the scenes and the service: the
// after-battle summary, the fame change, and the request that creates a
// new player's server data. Service bytes are read field by field,
// little-endian, never cast.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/result_record.h"
#include "online/client/online_user_record.h"
#include "platform/environment_report.h"

namespace online {

// "Own" is the player's side, "other" the opponent's.
struct AfterBattleSummary {
  int32_t own_won;
  int32_t other_won;
  int32_t own_start_troops;
  int32_t own_troops_left;
  int32_t other_start_troops;
  int32_t other_troops_left;
  int32_t own_reserves_left;
  int32_t other_reserves_left;
  int32_t own_units;
  int32_t own_officers_left;
  int32_t other_units;
  int32_t other_officers_left;
  int32_t own_plan_used;
  int32_t other_plan_used;
  int32_t battle_length;
};
static_assert(sizeof(AfterBattleSummary) == 60);

struct BraveChangeInfo {
  int32_t value_a;    // the end-match result's int at 2384
  int32_t value_b;    // its int at 2380
  int32_t has_place;  // a listed place exists and lies within 0..19
  int32_t flags[3];   // bytes 2402..2404 non-zero
};
static_assert(sizeof(BraveChangeInfo) == 24);

inline constexpr std::size_t kMachineTextSize = 260;
inline constexpr std::size_t kMachineTextChars = 257;

// The bytes createUserData sends: the processor name, then three
// little-endian ints.
struct CreateUserDataRequest {
  char machine[kMachineTextSize];  // zero-terminated
  int32_t os_kind;
  int32_t os_bitness;  // 0 unknown, 1 32-bit, 2 64-bit
  int32_t memory_mib;
};
static_assert(sizeof(CreateUserDataRequest) == 272);
static_assert(offsetof(CreateUserDataRequest, os_kind) == 260);

// The signed-in player's user id, from the profile bytes (CNetUser) of the
// game data.
int32_t PlayerId();

// The summary of the battle just fought; the player's side is the one whose
// user id is `player_id` (side 0 when it matches, else side 1).
AfterBattleSummary BuildAfterBattleSummary(const battle::BtlResult& result, int32_t player_id);
// The summary of a past battle from the history detail held in the user
// record: the player is side 0 when the detail's first user id is theirs,
// else side 1; the detail's result byte says whether the player won.
AfterBattleSummary BuildHistorySummary(const OnlineUserRecord& record, int32_t player_id);
// The fame change from the end-match result held in the user record; 0, info
// untouched, when the result says there was none (byte 2405 is 0).
int ReadBraveChange(const OnlineUserRecord& record, BraveChangeInfo* info);
// The request from an environment report: the processor name cut at 257
// characters and terminated; the OS kind, bitness and memory.
CreateUserDataRequest BuildCreateUserDataRequest(const EnvironmentInfo& info);
// The request's bytes as sent.
void WriteCreateUserDataRequest(const CreateUserDataRequest& request, uint8_t (&out)[272]);

}  // namespace online
