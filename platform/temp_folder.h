// The folder for temporary files.
#pragma once

#include <string>

namespace platform {

// $TMPDIR when set and not empty, else "/tmp", always ending with '/'.
std::string TempFolderPath();

}  // namespace platform
