// Paths of the file system: Join, the mount table and Resolve. Pure text
// and table work with no threads, so it can be tested and fuzzed alone.
#pragma once

#include <cstddef>

#include "foundation/hvgl/file_system.h"
#include "platform/char_step.h"
#include "platform/recursive_lock.h"

namespace hvgl {

inline constexpr std::size_t kMountNameCapacity = 256;

struct MountEntry {
  int index = 0;
  char name[kMountNameCapacity] = {};           // "" when free
  char native_root[kFilePathCapacity] = {};     // e.g. "C:"
  char working_folder[kFilePathCapacity] = {};  // leading separator, no trailing one; "" = the top
  FileDevice* device = nullptr;                 // null when free
  FileRequest* requests = nullptr;              // handles opened through this mount (guarded by lock)
  int option = 0;
  platform::RecursiveLock lock;
  MountEntry* prev = nullptr;
  MountEntry* next = nullptr;
};

// Joins `relative` to `base` into out[capacity] with the separator `sep`:
// both separators of the base become `sep`; "." is skipped, ".." removes the
// last component; an empty component, a ".." above the top or a control
// character inside the base give FS_ERR_PATH; a result that would reach
// `capacity` bytes gives FS_ERR_TOO_LONG. A separator after the last
// component is kept. Characters are scanned with `step`, so a trailing byte
// is never taken for a separator. A control character ends the relative path.
// On failure `out` holds an empty text.
int JoinPath(const char* base, const char* relative, char* out, std::size_t capacity, char sep,
             platform::CharStep step);

// The device kind a drive letter maps to (FileDeviceKind), or -1.
int DeviceKindForDrive(char letter);

// The mount entries of a root: a free list and a used list (most recent
// mount first), the current mount, and the naming style. The root's lock
// guards the table; each entry's lock guards its working folder.
class MountTable {
 public:
  void Init(MountEntry* entries, int count, bool slash_names, platform::CharStep step);
  // The device that serves drives of this kind (FileDeviceKind), or null.
  void SetDevice(int kind, FileDevice* device);
  FileDevice* device(int kind) const;

  // Mounts the native path `native_root` (a single drive letter and a colon,
  // possibly followed by a folder) under `name`.
  int Mount(const char* native_root, const char* name, int option);
  // Turns `path` into a mount and a path inside it, written to out[capacity]
  // with the separator `sep`. In slash style *mount may come back null (the
  // empty path or a lone separator).
  int Resolve(const char* path, MountEntry** mount, char* out, std::size_t capacity, char sep);
  // Makes the folder `path` resolves to the working folder of its mount,
  // and that mount the current mount.
  int ChangeDirectory(const char* path);
  // Empties every used entry that has no registered requests; FS_ERR_BUSY
  // when one still has some (it stays mounted).
  int UnmountAll();

  MountEntry* current() const { return current_; }
  MountEntry* used() const { return used_; }
  bool slash_names() const { return slash_names_; }
  platform::CharStep step() const { return step_; }

 private:
  MountEntry* FindByName(const char* name, std::size_t length) const;
  int ResolveDriveStyle(const char* path, MountEntry** mount, char* out, std::size_t capacity, char sep);
  int ResolveSlashStyle(const char* path, MountEntry** mount, char* out, std::size_t capacity, char sep);

  MountEntry* free_ = nullptr;
  MountEntry* used_ = nullptr;
  MountEntry* current_ = nullptr;
  FileDevice* devices_[kFileDeviceCount] = {};
  bool slash_names_ = false;
  platform::CharStep step_ = platform::CharStep::kUtf8;
};

}  // namespace hvgl
