/*
 * Converts between drive-style paths and POSIX paths by text alone, apart from asking for or
 * changing the current directory. FullPathFrom writes the drive and then folds the base directory
 * and the given path into the same buffer, so a ".." in the path can remove components of the
 * base. ToNativePath is the later step that swaps the drive for its root from a process-wide
 * table. That table is guarded by a mutex, and roots are copied out while it is held.
 */
#include "platform/native_path.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr std::size_t kRootCapacity = 1024;

struct Drive {
  DriveKind kind = DriveKind::kNone;
  char root[kRootCapacity] = {};
};

struct DriveTable {
  std::mutex mutex;
  Drive drives[26];
  DriveTable() { Reset(); }
  // Does not lock: the constructor runs before anyone else can reach the table, and
  // ResetDrivesForTesting already holds the mutex.
  void Reset() {
    for (Drive& d : drives) {
      d.kind = DriveKind::kNone;
      d.root[0] = '\0';
    }
    drives['C' - 'A'].kind = DriveKind::kHdd;
  }
};

DriveTable& Table() {
  static DriveTable table;
  return table;
}

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// path[1] is read only after path[0] proved to be a letter, so an empty string is not read past
// its end.
bool HasDrive(const char* path) { return DriveIndex(path[0]) >= 0 && path[1] == ':'; }

// Appends the components of `text` to out[*len], folding "." and "..";
// out[0..2) is the drive and is never removed.
bool FoldInto(const char* text, char* out, std::size_t* len, std::size_t capacity) {
  const char* p = text;
  while (*p) {
    while (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    std::size_t n = static_cast<std::size_t>(p - start);
    // Repeated or trailing separators give an empty component, dropped here together with ".".
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    // For "C:/a/b" the loop cuts back to "C:/a/" and the next line drops the separator, leaving
    // "C:/a". At a bare "C:" nothing is removed.
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (*len > 2 && out[*len - 1] != '/') --*len;
      if (*len > 2) --*len;  // the separator before the removed component
      continue;
    }
    // Keeps one byte free for the terminator, which the caller writes: with capacity 8, "C:" takes
    // a component of at most 4 characters.
    if (*len + 1 + n >= capacity) return false;
    out[(*len)++] = '/';
    std::memcpy(out + *len, start, n);
    *len += n;
  }
  return true;
}

}  // namespace

DriveKind GetDriveKind(char letter) {
  int i = DriveIndex(letter);
  if (i < 0) return DriveKind::kNone;
  DriveTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.drives[i].kind;
}

void SetDriveForTesting(char letter, const char* posix_root, DriveKind kind) {
  int i = DriveIndex(letter);
  if (i < 0) return;
  DriveTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Drive& d = t.drives[i];
  d.kind = kind;
  d.root[0] = '\0';
  // Removing a drive, or passing a null folder, leaves the root empty.
  if (kind != DriveKind::kNone && posix_root) {
    std::size_t n = std::strlen(posix_root);
    while (n > 0 && posix_root[n - 1] == '/') --n;  // the rest of a path brings its own separator
    if (n >= kRootCapacity) n = kRootCapacity - 1;
    std::memcpy(d.root, posix_root, n);
    d.root[n] = '\0';
  }
}

void ResetDrivesForTesting() {
  DriveTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.Reset();
}

bool GetCurrentDirectoryPath(char* out, std::size_t capacity) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd))) return false;
  std::size_t n = std::strlen(cwd);
  // Two bytes for the drive and one for the terminator.
  if (capacity < n + 3) return false;
  out[0] = 'C';
  out[1] = ':';
  std::memcpy(out + 2, cwd, n + 1);
  return true;
}

bool SetCurrentDirectoryPath(const char* native_path) { return native_path && *native_path && chdir(native_path) == 0; }

// With cwd "/home/u", the path "../x/" folds to "C:/home/u", then "C:/home", then "C:/home/x", and
// its trailing separator is put back to give "C:/home/x/". The output is terminated only on
// success.
bool FullPathFrom(const char* cwd, const char* path, char* out, std::size_t capacity) {
  // The shortest result, "C:/", needs four bytes with its terminator.
  if (!path || !*path || !out || capacity < 4) return false;
  char drive = 'C';
  const char* rest = path;
  const char* base = cwd ? cwd : "";
  if (HasDrive(path)) {
    // Clearing bit 0x20 makes an ASCII letter upper case: 'd' (0x64) becomes 'D' (0x44).
    drive = static_cast<char>(path[0] & ~0x20);
    rest = path + 2;
    // Only C: has a current directory; a relative path on another drive
    // starts at its root.
    if (drive != 'C' || IsSeparator(*rest)) base = "";
  } else if (IsSeparator(*path)) {
    base = "";
  }
  out[0] = drive;
  out[1] = ':';
  std::size_t len = 2;
  if (!FoldInto(base, out, &len, capacity) || !FoldInto(rest, out, &len, capacity)) return false;
  std::size_t rest_len = std::strlen(rest);
  bool trailing = rest_len > 0 && IsSeparator(rest[rest_len - 1]);
  // FoldInto never leaves a separator at the end, so one is added for a bare drive and for a path
  // that was written with one.
  if (len == 2 || (trailing && out[len - 1] != '/')) {
    if (len + 1 >= capacity) return false;
    out[len++] = '/';
  }
  out[len] = '\0';
  return true;
}

bool FullPath(const char* path, char* out, std::size_t capacity) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd))) return false;
  return FullPathFrom(cwd, path, out, capacity);
}

// Does no folding: "." and ".." pass through to the operating system unless FullPath removed them
// before.
bool ToNativePath(const char* path, char* out, std::size_t capacity) {
  if (!path || !out || capacity == 0) return false;
  std::size_t len = 0;
  const char* rest = path;
  if (HasDrive(path)) {
    DriveTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const Drive& d = t.drives[DriveIndex(path[0])];
    if (d.kind == DriveKind::kNone) return false;
    len = std::strlen(d.root);
    if (len >= capacity) return false;
    std::memcpy(out, d.root, len);
    rest = path + 2;
    // Roots are stored without a trailing separator, so a drive-relative path needs one: with D:
    // at "/tmp/d", "D:x.bin" becomes "/tmp/d/x.bin".
    if (len > 0 && *rest && !IsSeparator(*rest)) {
      if (len + 1 >= capacity) return false;
      out[len++] = '/';
    }
  }
  for (; *rest; ++rest) {
    if (len + 1 >= capacity) return false;
    out[len++] = *rest == '\\' ? '/' : *rest;
  }
  // Nothing was written, as for an empty path, so the result is the POSIX root.
  if (len == 0) {
    if (capacity < 2) return false;
    out[len++] = '/';
  }
  out[len] = '\0';
  return true;
}

}  // namespace platform
