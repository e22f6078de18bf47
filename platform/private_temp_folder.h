// A temporary folder private to this process: "$TMPDIR/<prefix>-XXXXXX"
// ("/tmp" when TMPDIR is unset or empty), mode 0700, made on first use and
// kept until the process ends. Made again when TMPDIR changes or the folder
// has gone.
#pragma once

#include <string>

namespace platform {

// The folder without a trailing separator, or empty (errno set) when it
// cannot be made.
std::string PrivateTempFolder(const char* prefix);

}  // namespace platform
