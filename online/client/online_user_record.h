// What the game service last told the client about the logged-in player.
// The login id and password lead the record; the blocks of the service
// methods follow (their offsets and accessors come with those methods).
#pragma once

#include <cstddef>
#include <cstdint>

namespace online {

inline constexpr std::size_t kLoginIdSize = 17;   // 16 bytes and the terminator
inline constexpr std::size_t kPasswordSize = 21;  // 20 bytes and the terminator

struct OnlineUserRecord {
  char login_id[kLoginIdSize];
  char password[kPasswordSize];
  uint8_t blocks[2958];
};
static_assert(sizeof(OnlineUserRecord) == 2996);
static_assert(offsetof(OnlineUserRecord, password) == 17);
static_assert(offsetof(OnlineUserRecord, blocks) == 38);

// Copies at most 16 (20) bytes, never splitting a double-byte character.
void SetLoginId(OnlineUserRecord* record, const char* id);
void SetLoginPassword(OnlineUserRecord* record, const char* password);
void ClearLoginIdAndPassword(OnlineUserRecord* record);

}  // namespace online
