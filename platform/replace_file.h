// Putting a freshly written file in place of another in one step.
//
// Paths are the program's paths: '\' or '/' separators, with or without a
// drive ("C:/..."); a relative path is taken against the process's current
// directory.
#pragma once

namespace platform {

// Flushes `temp_path` to the disk, then renames it over `path` (created
// when missing) and flushes the folder, so that after a crash the file holds
// either the old or the new bytes. 0, or the errno of the step that failed
// (EINVAL for a path that cannot be mapped); on failure `path` is untouched
// and `temp_path` stays where it was.
int ReplaceFile(const char* temp_path, const char* path);

// Deletes a file. 0 or the errno (ENOENT when it is not there).
int RemoveFile(const char* path);

}  // namespace platform
