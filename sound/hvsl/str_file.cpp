/*
 * Serves bytes by absolute offset from either a system file or a block in memory. kind_ decides
 * which: it stays kClosed until an open succeeds, and IsOpen, IsMemory and Read all go by it. Both
 * open calls refuse an object that is already open, so Close has to come between two opens.
 * Opening, closing and reading first clear last_error_, so GetLastError speaks of the latest of
 * these calls alone.
 */
#include "sound/hvsl/str_file.h"

#include <cerrno>
#include <cstring>

#include "platform/native_path.h"
#include "sound/hvsl/result.h"

namespace hvsl {

uint32_t HvslWindowsErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
      return 3;  // path not found
    case EACCES:
      return 5;  // access denied
    default:
      return 31;  // a device attached to the system is not functioning
  }
}

// The result is never kClosed or kMemory, so OpenFile can store it in kind_ and the object then
// counts as an open file.
int32_t HvslDriveKindOfPath(const char* path) {
  char full[260];
  if (path == nullptr || !platform::FullPath(path, full, sizeof full)) return CHvslStrFile::kOther;
  // A network path keeps its two leading separators in the caller's form.
  if ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) return CHvslStrFile::kOther;
  const size_t length = std::strlen(full);
  // Accepts a drive letter, a colon and a separator, with or without more behind them. The length
  // test comes first so that these three characters exist before they are looked at.
  if (length < 3 || length > 259 || full[0] == '\\' || full[1] != ':' || (full[2] != '\\' && full[2] != '/')) {
    return CHvslStrFile::kOther;
  }
  switch (platform::GetDriveKind(full[0])) {
    case platform::DriveKind::kHdd:
      return CHvslStrFile::kFixed;
    case platform::DriveKind::kDisc:
      return CHvslStrFile::kDisc;
    default:
      return CHvslStrFile::kOther;
  }
}

CHvslStrFile::~CHvslStrFile() {
  file_.Close();
  memory_ = nullptr;
  size_ = 0;
  kind_ = kClosed;
}

int32_t CHvslStrFile::OpenMemory(const void* data, uint32_t size) {
  last_error_ = 0;
  if (IsOpen()) return kHvslAlreadyOpen;
  if (data == nullptr) return kHvslInvalidArgument;
  memory_ = static_cast<const uint8_t*>(data);
  size_ = size;
  kind_ = kMemory;
  return 0;
}

int32_t CHvslStrFile::OpenFile(const char* path) {
  last_error_ = 0;
  if (IsOpen()) return kHvslAlreadyOpen;
  if (path == nullptr) return kHvslInvalidArgument;
  char native[1024];
  if (!platform::ToNativePath(path, native, sizeof native)) {
    last_error_ = 3;
    return kHvslOpenFailed;
  }
  const platform::NativeError opened =
      file_.Open(native, platform::NativeAccess::kRead, platform::NativeDisposition::kOpenExisting);
  last_error_ = opened == platform::NativeError::kNone ? 0 : HvslWindowsErrorFromErrno(file_.last_errno());
  if (opened != platform::NativeError::kNone) return kHvslOpenFailed;
  platform::NativeFileStat stat{};
  // kind_ is still kClosed here, so closing file_ is enough to leave the object closed after a
  // failure.
  if (file_.Stat(&stat) != platform::NativeError::kNone || stat.size < 0) {
    last_error_ = HvslWindowsErrorFromErrno(file_.last_errno());
    file_.Close();
    return kHvslOpenFailed;
  }
  size_ = static_cast<uint64_t>(stat.size);
  kind_ = HvslDriveKindOfPath(path);
  return 0;
}

int32_t CHvslStrFile::Close() {
  last_error_ = 0;
  if (file_.IsOpen()) file_.Close();
  memory_ = nullptr;
  size_ = 0;
  kind_ = kClosed;
  return 0;
}

const uint8_t* CHvslStrFile::GetMemory(uint64_t offset) {
  if (!IsMemory() || memory_ == nullptr) return nullptr;
  // The cast loses nothing for an offset inside the block, whose size came in as 32 bits. The
  // range is the caller's to check, as Read does.
  return memory_ + static_cast<uint32_t>(offset);
}

int32_t CHvslStrFile::Read(void* destination, uint32_t count, uint64_t offset) {
  last_error_ = 0;
  if (!IsOpen()) return kHvslNotOpen;
  if (destination == nullptr) return kHvslInvalidArgument;
  if (count == 0) return 0;
  if (!IsMemory()) {
    // ReadAt takes a signed offset; a larger value would turn negative in the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return kHvslFileError;
    size_t done = 0;
    if (file_.ReadAt(destination, count, static_cast<int64_t>(offset), &done) != platform::NativeError::kNone) {
      last_error_ = HvslWindowsErrorFromErrno(file_.last_errno());
      return kHvslFileError;
    }
    // A short read, such as one across the end of the file, counts as a failure but leaves
    // last_error_ at 0.
    return done == count ? 0 : kHvslFileError;
  }
  if (memory_ == nullptr) return kHvslNotOpen;
  // Compared without forming offset + count, which could wrap.
  if (offset > size_ || count > size_ - offset) return kHvslInvalidArgument;
  std::memcpy(destination, GetMemory(offset), count);
  return 0;
}

void CHvslStrFile::AddRef() {
  // fetch_add returns the count before the addition, so among concurrent callers the one that goes
  // from 0 to 1 runs the hook.
  if (ref_count_.fetch_add(1) + 1 == 1) OnFirstReference();
}

void CHvslStrFile::Release() {
  if (ref_count_.fetch_sub(1) - 1 == 0) OnLastRelease();
}

}  // namespace hvsl
