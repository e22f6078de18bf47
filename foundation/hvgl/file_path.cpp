/*
 * Keeps the table of mounts and turns a caller's path into a mount plus a path inside it. Mount
 * moves entries from the free list to the used list, Resolve splits a path in drive style
 * ("data:/a") or slash style ("/app/a"), and both styles build their text with JoinPath.
 * ChangeDirectory stores a working folder that later relative paths start from. Only the entries
 * have locks, so callers must serialize calls that touch the lists or current_.
 */
#include "foundation/hvgl/file_path.h"

#include <cstring>

#include "platform/native_path.h"

namespace hvgl {

namespace {

using platform::CharLength;
using platform::CharStep;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A control character (the terminating zero included) ends a text.
bool IsEnd(char c) { return static_cast<unsigned char>(c) < 0x20; }
bool IsSep(char c) { return c == '/' || c == '\\'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A colon may stand only at the end and is optional here: "data:" passes, "da:ta" does not.
bool ValidDriveStyleName(const char* name, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (name[i] == ':' && i == n - 1) continue;
    if (!IsNameChar(name[i])) return false;
  }
  return true;
}

// Needs n of at least 1, which Mount ensures. "/app/data" passes; "app", "/app/" and "/app//data"
// do not.
bool ValidSlashStyleName(const char* name, std::size_t n) {
  if (name[0] != '/' || name[n - 1] == '/') return false;
  for (std::size_t i = 1; i < n; ++i) {
    if (name[i] == '/') {
      if (name[i - 1] == '/') return false;
    } else if (!IsNameChar(name[i])) {
      return false;
    }
  }
  return true;
}

// `name` is a prefix of `text` (both separators compare equal), followed by
// the end or a separator.
bool IsMountPrefix(const char* text, const char* name, std::size_t n) {
  // "/app" matches "/app" and "/app/x" but not "/apple". A shorter text fails at its terminator,
  // so nothing past it is read.
  for (std::size_t i = 0; i < n; ++i) {
    char a = text[i], b = name[i];
    if (a == b || (IsSep(a) && IsSep(b))) continue;
    return false;
  }
  return text[n] == '\0' || IsSep(text[n]);
}

int CopyOut(const char* text, char* out, std::size_t capacity) {
  std::size_t n = std::strlen(text);
  if (n >= capacity) return FS_ERR_TOO_LONG;
  std::memcpy(out, text, n + 1);
  return 0;
}

}  // namespace

namespace {

// Copies base with its separators turned into sep, then applies relative one component at a time.
// An empty base with "a/../b/" gives "/a", then "", then "/b" and at last "/b/". A control
// character is an error in base but ends relative.
int JoinInto(const char* base, const char* relative, char* out, std::size_t capacity, char sep, CharStep step) {
  if (!base) base = "";
  if (!relative) relative = "";
  std::size_t len = 0;
  for (const char* p = base; *p;) {
    if (IsEnd(*p)) return FS_ERR_PATH;
    // Whole characters are stepped over, so a later byte of one that equals a backslash is not
    // taken for a separator.
    std::size_t n = CharLength(p, step);
    if (len + n >= capacity) return FS_ERR_TOO_LONG;
    if (n == 1 && IsSep(*p)) {
      out[len++] = sep;
    } else {
      std::memcpy(out + len, p, n);
      len += n;
    }
    p += n;
  }
  out[len] = '\0';
  const char* p = relative;
  if (IsEnd(*p)) return 0;
  for (;;) {
    const char* start = p;
    while (!IsEnd(*p) && !IsSep(*p)) p += CharLength(p, step);
    std::size_t n = static_cast<std::size_t>(p - start);
    // A leading separator lands here too, which is why the resolvers pass the text after it.
    if (n == 0) return FS_ERR_PATH;  // two separators in a row
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      std::size_t last = kNone;
      // Searched from the start because character boundaries cannot be found reliably when walking
      // backwards.
      for (std::size_t i = 0; i < len;) {
        std::size_t k = CharLength(out + i, step);
        if (k == 1 && out[i] == sep) last = i;
        i += k;
      }
      if (last == kNone) return FS_ERR_PATH;  // above the top
      len = last;
      out[len] = '\0';
    } else if (!(n == 1 && start[0] == '.')) {
      if (len + 1 + n >= capacity) return FS_ERR_TOO_LONG;
      out[len++] = sep;
      std::memcpy(out + len, start, n);
      len += n;
      out[len] = '\0';
    }
    if (IsEnd(*p)) break;
    ++p;  // the separator
    if (IsEnd(*p)) {
      if (len + 1 >= capacity) return FS_ERR_TOO_LONG;
      out[len++] = sep;
      out[len] = '\0';
      break;
    }
  }
  return 0;
}

}  // namespace

int JoinPath(const char* base, const char* relative, char* out, std::size_t capacity, char sep, CharStep step) {
  if (!out || capacity == 0) return FS_ERR_ARGUMENT;
  // out is emptied before base is read, so the two must not be the same buffer.
  out[0] = '\0';
  int rc = JoinInto(base, relative, out, capacity, sep, step);
  if (rc != 0) out[0] = '\0';  // a failed join leaves an empty text
  return rc;
}

int DeviceKindForDrive(char letter) {
  switch (platform::GetDriveKind(letter)) {
    case platform::DriveKind::kDisc:
      return kFileDeviceDisc;
    case platform::DriveKind::kHdd:
      return kFileDeviceHdd;
    case platform::DriveKind::kNw:
      return kFileDeviceNw;
    default:
      return -1;
  }
}

void MountTable::Init(MountEntry* entries, int count, bool slash_names, CharStep step) {
  free_ = used_ = current_ = nullptr;
  slash_names_ = slash_names;
  step_ = step;
  for (int i = count - 1; i >= 0; --i) {
    MountEntry* e = &entries[i];
    e->index = i;
    e->prev = nullptr;
    e->next = free_;
    if (free_) free_->prev = e;
    free_ = e;
  }
}

void MountTable::SetDevice(int kind, FileDevice* device) {
  if (kind >= 0 && kind < kFileDeviceCount) devices_[kind] = device;
}

FileDevice* MountTable::device(int kind) const {
  return (kind >= 0 && kind < kFileDeviceCount) ? devices_[kind] : nullptr;
}

// name need not be terminated, as length says how much counts. Slash names must match exactly;
// drive names ignore ASCII case.
MountEntry* MountTable::FindByName(const char* name, std::size_t length) const {
  for (MountEntry* e = used_; e; e = e->next) {
    if (std::strlen(e->name) != length) continue;
    if (slash_names_ ? std::memcmp(e->name, name, length) == 0 : EqualNoCase(e->name, name, length)) return e;
  }
  return nullptr;
}

// All checks come before the first write, so a refused mount leaves the table as it was.
int MountTable::Mount(const char* native_root, const char* name, int option) {
  if (!native_root || !name) return FS_ERR_ARGUMENT;
  if (native_root[0] == '\0' || !std::strchr(native_root + 1, ':')) return FS_ERR_PATH;
  std::size_t n = std::strlen(name);
  if (n < 2 || n >= kMountNameCapacity) return FS_ERR_ARGUMENT;
  if (slash_names_ ? !ValidSlashStyleName(name, n) : !ValidDriveStyleName(name, n)) return FS_ERR_ARGUMENT;
  if (FindByName(name, n)) return FS_ERR_MOUNT_NAME;
  // Only a single drive letter before the colon can be mounted.
  if (native_root[1] != ':') return FS_ERR_NO_MOUNT;
  int kind = DeviceKindForDrive(native_root[0]);
  if (kind < 0 || !free_) return FS_ERR_NO_MOUNT;
  if (!devices_[kind]) return FS_ERR_NO_DEVICE;
  MountEntry* e = free_;
  if (e->device) return FS_ERR_ALREADY;
  if (std::strlen(native_root) >= kFilePathCapacity) return FS_ERR_TOO_LONG;
  std::memcpy(e->name, name, n + 1);
  std::strcpy(e->native_root, native_root);
  e->lock.Enter();
  e->working_folder[0] = '\0';
  e->lock.Leave();
  e->option = option;
  e->device = devices_[kind];
  free_ = e->next;
  if (free_) free_->prev = nullptr;
  e->prev = nullptr;
  e->next = used_;
  if (used_) used_->prev = e;
  used_ = e;
  // A drive-style mount becomes current when there is none; a slash-style table has no current
  // mount until ChangeDirectory succeeds.
  if (!slash_names_ && !current_) current_ = e;
  return 0;
}

// A result of 0 does not promise a mount: in slash style the top level leaves *mount null, so
// callers must test it as ChangeDirectory does.
int MountTable::Resolve(const char* path, MountEntry** mount, char* out, std::size_t capacity, char sep) {
  if (!path || !mount || !out || capacity == 0) return FS_ERR_ARGUMENT;
  *mount = nullptr;
  out[0] = '\0';
  return slash_names_ ? ResolveSlashStyle(path, mount, out, capacity, sep)
                      : ResolveDriveStyle(path, mount, out, capacity, sep);
}

int MountTable::ResolveDriveStyle(const char* path, MountEntry** mount, char* out, std::size_t capacity, char sep) {
  if (path[0] == '\\' && path[1] == '\\') return FS_ERR_PATH;
  const char* colon = nullptr;
  for (const char* p = path; !IsEnd(*p); p += CharLength(p, step_)) {
    if (*p == ':') {
      colon = p;
      break;
    }
  }
  MountEntry* m;
  const char* rest;
  if (colon) {
    // The lookup keeps the colon: for "data:/a", colon - path is 4, so the 5 characters "data:"
    // are compared.
    m = FindByName(path, static_cast<std::size_t>(colon - path) + 1);
    rest = colon + 1;
  } else {
    m = current_;
    rest = path;
  }
  if (!m) return FS_ERR_PATH;
  int rc;
  if (IsSep(*rest)) {
    rc = JoinPath("", rest + 1, out, capacity, sep, step_);
  } else {
    m->lock.Enter();
    rc = JoinPath(m->working_folder, rest, out, capacity, sep, step_);
    m->lock.Leave();
  }
  if (rc != 0) {
    out[0] = '\0';
    return rc;
  }
  *mount = m;
  return 0;
}

int MountTable::ResolveSlashStyle(const char* path, MountEntry** mount, char* out, std::size_t capacity, char sep) {
  char joined[kFilePathCapacity];
  int rc;
  if (IsSep(path[0])) {
    rc = JoinPath("", path + 1, joined, sizeof(joined), sep, step_);
  } else {
    MountEntry* m = current_;
    if (!m) return FS_ERR_PATH;
    char base[kMountNameCapacity + kFilePathCapacity];
    std::size_t n = std::strlen(m->name);
    std::memcpy(base, m->name, n);
    m->lock.Enter();
    std::strcpy(base + n, m->working_folder);
    m->lock.Leave();
    // A ".." may climb out of the current mount: from "/app/data" with no working folder, "../x"
    // gives "/app/x", which is matched against the mounts anew.
    rc = JoinPath(base, path, joined, sizeof(joined), sep, step_);
  }
  if (rc != 0) return rc;
  // "/" and "/a/.." both join to an empty text and become a lone separator here.
  if (IsSep(path[0]) && joined[0] == '\0') {
    joined[0] = sep;  // a lone separator
    joined[1] = '\0';
  }
  if (joined[0] == '\0' || (joined[0] == sep && joined[1] == '\0')) {
    if (std::strlen(joined) >= capacity) return FS_ERR_TOO_LONG;
    std::strcpy(out, joined);  // no mount: the empty path or a lone separator
    return 0;
  }
  MountEntry* best = nullptr;
  std::size_t best_len = 0;
  // The longest name wins: with "/app" and "/app/data" mounted, "/app/data/x" selects the second
  // and leaves "/x".
  for (MountEntry* e = used_; e; e = e->next) {
    std::size_t n = std::strlen(e->name);
    if (n > best_len && IsMountPrefix(joined, e->name, n)) {
      best = e;
      best_len = n;
    }
  }
  if (!best) return FS_ERR_PATH;
  rc = CopyOut(joined + best_len, out, capacity);
  if (rc != 0) {
    out[0] = '\0';
    return rc;
  }
  *mount = best;
  return 0;
}

// Only text is resolved and stored; nothing here checks that the folder exists on the device.
int MountTable::ChangeDirectory(const char* path) {
  if (!path) return FS_ERR_ARGUMENT;
  char folder[kFilePathCapacity];
  MountEntry* m = nullptr;
  int rc = Resolve(path, &m, folder, sizeof(folder), '/');
  if (rc != 0) return rc;
  if (!m) return FS_ERR_PATH;
  std::size_t n = std::strlen(folder);
  // Without this cut a later join would give "/sub//x", because JoinInto puts its own sep before a
  // component.
  if (n > 0 && folder[n - 1] == '/') folder[n - 1] = '\0';
  m->lock.Enter();
  std::strcpy(m->working_folder, folder);
  m->lock.Leave();
  current_ = m;
  return 0;
}

// Frees the entries without requests and keeps the others, so FS_ERR_BUSY may come back after some
// mounts are already gone.
int MountTable::UnmountAll() {
  bool busy = false;
  MountEntry* e = used_;
  while (e) {
    // Saved first, since freeing the entry points its next into the free list.
    MountEntry* next = e->next;
    e->lock.Enter();
    bool has_requests = e->requests != nullptr;
    e->lock.Leave();
    if (has_requests) {
      busy = true;
    } else {
      if (e->prev)
        e->prev->next = e->next;
      else
        used_ = e->next;
      if (e->next) e->next->prev = e->prev;
      if (current_ == e) current_ = nullptr;
      e->name[0] = '\0';
      e->native_root[0] = '\0';
      e->working_folder[0] = '\0';
      e->device = nullptr;
      e->option = 0;
      e->prev = nullptr;
      e->next = free_;
      if (free_) free_->prev = e;
      free_ = e;
    }
    e = next;
  }
  return busy ? FS_ERR_BUSY : 0;
}

}  // namespace hvgl
