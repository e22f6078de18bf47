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

// The user's own folder "$TMPDIR/<prefix>-<uid>", made with mode 0700, the
// same for every process of the user (so earlier processes leave no folders
// behind). When that name is taken by something else (not a folder, a link,
// another owner, open to others) a PrivateTempFolder is used instead. Empty (errno set) when neither
// can be made.
std::string ReusedTempFolder(const char* prefix);

// Removes the files (not folders) directly inside `folder`.
void RemoveFilesIn(const std::string& folder);

}  // namespace platform
