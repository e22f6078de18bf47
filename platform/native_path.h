// The path model: the POSIX file system is drive "C:" (root ""), and a test
// may give other drive letters a folder and a device kind. Paths inside the
// program keep their drive form ("C:/home/u/x", "D:/x.bin"); ToNativePath
// turns them into POSIX paths at open time.
#pragma once

#include <cstddef>

namespace platform {

enum class DriveKind { kNone, kDisc, kHdd, kNw };

// Kind of the drive with this letter (either case); kNone for an unknown one.
DriveKind GetDriveKind(char letter);

// Gives `letter` a POSIX folder and a kind; kind kNone removes the drive.
void SetDriveForTesting(char letter, const char* posix_root, DriveKind kind);
// Back to the single drive C: (Hdd, root "").
void ResetDrivesForTesting();

// "C:" followed by the current directory. False when it does not fit.
bool GetCurrentDirectoryPath(char* out, std::size_t capacity);
// Makes a native folder (an OS path) the current directory.
bool SetCurrentDirectoryPath(const char* native_path);

// Makes a path absolute, lexically: a path without a drive is joined to the
// current directory (or taken from the POSIX root when it starts with a
// separator) and gets the drive C:; "." and ".." are folded ("..": at the
// root stays there); both separators count and '/' is written. The file need
// not exist. False for an empty path or a result that does not fit.
bool FullPath(const char* path, char* out, std::size_t capacity);
// The same against a given current directory (a POSIX path).
bool FullPathFrom(const char* cwd, const char* path, char* out, std::size_t capacity);

// Replaces a leading drive ("X:") by that drive's POSIX root and turns every
// '\' into '/'. False for a drive without a folder or a result that does not
// fit.
bool ToNativePath(const char* path, char* out, std::size_t capacity);

}  // namespace platform
