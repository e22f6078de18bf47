// Membership of the process in the built-in groups, by their relative ids.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kGroupAdmins = 544;
inline constexpr uint32_t kGroupUsers = 545;
inline constexpr uint32_t kGroupGuests = 546;
inline constexpr uint32_t kGroupPowerUsers = 547;

// Administrators: the effective user is root. Users: always. Guests and
// power users: never. Any other id: false.
bool IsUserInBuiltinGroup(uint32_t relative_id);

}  // namespace platform
