// Reading the blocks of the online user record, and clearing and filling
// them. Every accessor answers its stated default for an index out of range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/client/online_user_record.h"

namespace online {

// Block operations: one clear and one copy per block size (8, 96, 240, 376,
// 488, 528, 608 bytes).
template <std::size_t N>
void ClearUserBlock(uint8_t (&block)[N]) {
  static_assert(N == 8 || N == 96 || N == 240 || N == 376 || N == 488 || N == 528 || N == 608);
  std::memset(block, 0, N);
}
template <std::size_t N>
void CopyUserBlock(uint8_t (&block)[N], const uint8_t (&from)[N]) {
  static_assert(N == 8 || N == 96 || N == 240 || N == 376 || N == 488 || N == 528 || N == 608);
  std::memcpy(block, from, N);
}
// The 8-byte copy of every 8-byte block.
inline void CopyMatchKey(uint8_t (&block)[8], const uint8_t (&from)[8]) { CopyUserBlock<8>(block, from); }

// The battle detail's layout: two sides of 288 bytes.
inline constexpr int kDetailSideBytes = 288;
inline constexpr int kDetailUnitBytes = 16;
inline constexpr int kSideRecordBytes = 160;
// The match result's opponent id.
inline constexpr int kMatchOpponentId = 388;

int64_t GetDeckCardId(const OnlineUserRecord& r, int slot);  // -1
int32_t GetBattleDetailFirstUserId(const OnlineUserRecord& r);
int32_t GetDetailStartReserves(const OnlineUserRecord& r, int side);  // 0
int32_t GetDetailReserves(const OnlineUserRecord& r, int side);       // 0
int32_t GetDetailSideValue(const OnlineUserRecord& r, int side);      // 0
int GetDetailLostOfficers(const OnlineUserRecord& r, int side);       // 0
int GetDetailSecretPlanUsed(const OnlineUserRecord& r, int side);     // -1
const uint8_t* GetDetailSideRecord(const OnlineUserRecord& r, int side);
int32_t GetDetailUnitValue(const OnlineUserRecord& r, int side, int unit);    // 0
int GetDetailUnitId(const OnlineUserRecord& r, int side, int unit);           // -1
int GetDetailUnitStartTroops(const OnlineUserRecord& r, int side, int unit);  // 0
int32_t GetDetailUnitTroops(const OnlineUserRecord& r, int side, int unit);   // 0
int GetDetailUnitLost(const OnlineUserRecord& r, int side, int unit);         // 0
// Side record 0..1 of the battle result (160 bytes each), else null.
const uint8_t* GetBattleDetailSide(const OnlineUserRecord& r, int side);
int GetMatchOwnOfficer(const OnlineUserRecord& r, int slot);             // 0
int32_t GetMatchOwnCardValue(const OnlineUserRecord& r, int slot);       // 0
int GetMatchOpponentOfficer(const OnlineUserRecord& r, int slot);        // 0
int32_t GetMatchOpponentCardValue(const OnlineUserRecord& r, int slot);  // 0
int32_t GetMatchOpponentId(const OnlineUserRecord& r);

// The service client's growable arrays (login lists, notice texts): a
// standard vector whose new elements take their type's start values.
template <class T>
using GrowableArray = std::vector<T>;

}  // namespace online
