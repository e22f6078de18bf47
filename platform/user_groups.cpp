/*
 * Gives built-in group ids fixed answers; only the administrators case asks the system.
 */
#include "platform/user_groups.h"

#include <unistd.h>

namespace platform {

bool IsUserInBuiltinGroup(uint32_t relative_id) {
  switch (relative_id) {
    case kGroupAdmins:
      return geteuid() == 0;
    case kGroupUsers:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
