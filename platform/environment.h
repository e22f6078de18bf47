// The process environment: values a process hands to libraries that read
// their settings from it (and to the children it starts).
#pragma once

namespace platform {

// Sets `name` to `value`; with `overwrite` false an existing value stays.
// False when the environment refused it.
bool SetEnvironmentValue(const char* name, const char* value, bool overwrite);

}  // namespace platform
