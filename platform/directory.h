// Folder checks and creation. Paths may use '\' or '/' as separators; the
// program's own paths are built with '\'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

bool IsDirectory(std::string_view path);
// Creates one folder (mode 0755). 0, or the errno (EEXIST when something is
// already there).
int MakeDirectory(std::string_view path);
// Creates the folder and any missing parents. 0 when it exists afterwards,
// else the errno.
int MakeDirectories(std::string_view path);

// The regular files of `folder` whose names match the shell pattern (case
// folded: data names are upper case), each once, sorted bytewise; empty
// when the folder is missing.
std::vector<std::string> ListFiles(std::string_view folder, const char* pattern);

}  // namespace platform
