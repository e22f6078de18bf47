// Folder checks and creation. Paths may use '\' or '/' as separators; the
// program's own paths are built with '\'.
#pragma once

#include <string_view>

namespace platform {

bool IsDirectory(std::string_view path);
// Creates one folder (mode 0755). 0, or the errno (EEXIST when something is
// already there).
int MakeDirectory(std::string_view path);
// Creates the folder and any missing parents. 0 when it exists afterwards,
// else the errno.
int MakeDirectories(std::string_view path);

}  // namespace platform
