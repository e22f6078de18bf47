/*
 * Replaces and deletes files by paths that ToNative first makes full and native. ReplaceFile syncs
 * the new file, renames it, then syncs the folder, and that order matters: a rename reaching the
 * disk before the data could leave `path` incomplete after a crash.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/native_path.h"

namespace platform {
namespace {

bool ToNative(const char* path, std::string* out) {
  if (!path || !*path) return false;
  char full[PATH_MAX];
  char native[PATH_MAX];
  if (!FullPath(path, full, sizeof(full)) || !ToNativePath(full, native, sizeof(native))) return false;
  *out = native;
  return true;
}

int SyncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  // An fsync error is kept over a later one from close.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

int ReplaceFile(const char* temp_path, const char* path) {
  std::string from;
  std::string to;
  if (!ToNative(temp_path, &from) || !ToNative(path, &to)) return EINVAL;
  if (int err = SyncPath(from, O_RDONLY)) return err;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  // The rename itself lives in the folder's entries.
  const size_t slash = to.rfind('/');
  // For "/a/b" this syncs "/a", for "/a" it syncs "/". The result is dropped because the rename
  // has already happened.
  SyncPath(slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash), O_RDONLY | O_DIRECTORY);
  return 0;
}

int RemoveFile(const char* path) {
  std::string native;
  if (!ToNative(path, &native)) return EINVAL;
  return ::unlink(native.c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
