/*
 * Checks, creates and lists folders with POSIX calls, after Native has turned each '\' in a path
 * into '/'. Failures come back as errno values or, from ListFiles, as an empty list.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <string>

namespace platform {
namespace {

std::string Native(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool IsNativeDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool IsDirectory(std::string_view path) { return IsNativeDirectory(Native(path)); }

int MakeDirectory(std::string_view path) { return ::mkdir(Native(path).c_str(), 0755) == 0 ? 0 : errno; }

int MakeDirectories(std::string_view path) {
  std::string native = Native(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return ENOENT;
  if (IsNativeDirectory(native)) return 0;
  size_t slash = native.rfind('/');
  // Parents are made first: for "a/b/c" the recursion reaches "a", then creates "a/b" on the way
  // back. A slash at position 0 is the root, which needs no creating.
  if (slash != std::string::npos && slash > 0) {
    if (int err = MakeDirectories(native.substr(0, slash))) return err;
  }
  if (::mkdir(native.c_str(), 0755) == 0) return 0;
  int err = errno;
  if (err != EEXIST) return err;
  // Another thread or process may have made it meanwhile; anything else in
  // the way is not a folder.
  return IsNativeDirectory(native) ? 0 : ENOTDIR;
}

std::vector<std::string> ListFiles(std::string_view folder, const char* pattern) {
  std::vector<std::string> names;
  const std::string dir = Native(folder);
  // An empty folder name lists the current directory.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    if (::fnmatch(pattern, e->d_name, FNM_CASEFOLD) != 0) continue;
    std::string full = dir;
    if (!full.empty() && full.back() != '/') full += '/';
    full += e->d_name;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is listed, while subfolders, "."
    // and ".." are dropped.
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir returns names in no particular order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
