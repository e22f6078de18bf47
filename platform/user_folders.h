// Where the user's files and the program's own files live.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The user's documents folder: ORVEX_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR,
// else the XDG_DOCUMENTS_DIR line of <config home>/user-dirs.dirs, else
// <home>/Documents. Empty when none of them can be found.
std::string DocumentsFolder();

// The program's install folder, ending with '/': ORVEX_INSTALL_DIR, else the
// folder of the running executable. Empty when neither is known.
std::string InstallFolder();

// $XDG_CONFIG_HOME, else <home>/.config. Empty when no home is known.
std::string ConfigHome();

// $HOME, else the home of the user database entry. Empty when neither.
std::string HomeFolder();

// Replaces the user database lookup of the home folder: a value stands for
// the entry's home ("" for no entry), nullopt restores the real lookup.
void SetUserDatabaseHomeForTesting(std::optional<std::string> home);

}  // namespace platform
