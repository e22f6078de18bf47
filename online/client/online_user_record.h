// What the game service last told the client about the logged-in player.
// The login id and password lead the record; the blocks of the service
// methods follow. Accessors and block operations: online/records/user_record_access.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace online {

inline constexpr std::size_t kLoginIdSize = 17;   // 16 bytes and the terminator
inline constexpr std::size_t kPasswordSize = 21;  // 20 bytes and the terminator

struct OnlineUserRecord {
  char login_id[kLoginIdSize];
  char password[kPasswordSize];
  uint8_t padding[2];
  int32_t point_value;      // getUserPlayPoint, getUserQuestbayCoin
  int32_t open_match_flag;  // getIsExistUserMatch
  int32_t reserved0;
  uint8_t data_status[8];      // getUserDataStatus
  uint8_t detail_data[240];    // getUserDetailData
  uint8_t customize[8];        // getUserCustomize
  uint8_t deck_for_edit[96];   // getUserDeckforEdit; the deck is its first 48 bytes
  uint8_t battle_detail[608];  // getUserHistoryDetail
  uint8_t match_menu[528];     // getMatchMenu
  uint8_t match_result[488];   // makeUserMatch, makeUserMatchConfirm
  uint8_t match_key[8];        // startUserMatch, startUserMatchConfirm
  uint8_t battle_result[376];  // endUserMatch, endUserMatchConfirm, endCpuMatch
  uint8_t item_result[8];      // useItem, spendItem
  uint8_t compose_result[8];   // composeUserCard
  uint8_t player_profiles[2][268];
  uint8_t reserved1[32];
};
static_assert(offsetof(OnlineUserRecord, login_id) == 0);
static_assert(offsetof(OnlineUserRecord, password) == 17);
static_assert(offsetof(OnlineUserRecord, padding) == 38);
static_assert(offsetof(OnlineUserRecord, point_value) == 40);
static_assert(offsetof(OnlineUserRecord, open_match_flag) == 44);
static_assert(offsetof(OnlineUserRecord, reserved0) == 48);
static_assert(offsetof(OnlineUserRecord, data_status) == 52);
static_assert(offsetof(OnlineUserRecord, detail_data) == 60);
static_assert(offsetof(OnlineUserRecord, customize) == 300);
static_assert(offsetof(OnlineUserRecord, deck_for_edit) == 308);
static_assert(offsetof(OnlineUserRecord, battle_detail) == 404);
static_assert(offsetof(OnlineUserRecord, match_menu) == 1012);
static_assert(offsetof(OnlineUserRecord, match_result) == 1540);
static_assert(offsetof(OnlineUserRecord, match_key) == 2028);
static_assert(offsetof(OnlineUserRecord, battle_result) == 2036);
static_assert(offsetof(OnlineUserRecord, item_result) == 2412);
static_assert(offsetof(OnlineUserRecord, compose_result) == 2420);
static_assert(offsetof(OnlineUserRecord, player_profiles) == 2428);
static_assert(offsetof(OnlineUserRecord, reserved1) == 2964);
static_assert(sizeof(OnlineUserRecord) == 2996);

// Copies at most 16 (20) bytes, never splitting a double-byte character.
void SetLoginId(OnlineUserRecord* record, const char* id);
void SetLoginPassword(OnlineUserRecord* record, const char* password);
void ClearLoginIdAndPassword(OnlineUserRecord* record);

}  // namespace online
