/*
 * Sets one variable of the process environment through the POSIX setenv.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

bool SetEnvironmentValue(const char* name, const char* value, bool overwrite) {
  return ::setenv(name, value, overwrite ? 1 : 0) == 0;
}

}  // namespace platform
