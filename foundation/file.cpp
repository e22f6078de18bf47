/*
 * Maps a name and location to a path, opens it through the file-system root, and runs later
 * operations on the one handle the object holds. The four open calls share one routine and differ
 * in path mapping, mode and logging. The root is fetched again for each operation that needs it,
 * so a missing root becomes a failure result. For opens, transfers and closes, the library's 0 for
 * success is turned into 1.
 */
#include "foundation/file.h"

#include <cstdio>
#include <cstring>

#include "foundation/err_log.h"
#include "foundation/user_paths.h"
#include "platform/native_path.h"

namespace {

using hvgl::FileHandle;
using hvgl::FileSystemRoot;
using hvgl::GetFileSystemRoot;
using hvgl::kFileHandleClosedValue;

constexpr int kFilePriority = 2;
constexpr uint32_t kModeRead = hvgl::kFileModeRead;
constexpr uint32_t kModeReadWrite = hvgl::kFileModeRead | hvgl::kFileModeWrite;
constexpr uint32_t kModeWriteCreate = hvgl::kFileModeWrite | hvgl::kFileModeCreate;

// Both Try opens share kTry, although one of them creates the file: the kind selects the folder
// rule, not the access mode.
enum class OpenKind { kWrite, kRead, kTry };

// The path an open passes to the file system for `name` at `location`.
const char* MapName(const char* name, int location, OpenKind kind) {
  if (!name) name = "";
  if (IsFolderlessLocation(location)) return "";
  switch (location) {
    case FILE_LOC_INSTALL:
      return kind == OpenKind::kTry ? name : GetInstallPath(name);
    case FILE_LOC_DATA:
      return kind == OpenKind::kRead ? GetInstallDataPath(name) : name;
    case FILE_LOC_SAVEDATA:
      return GetSaveDataPath(name);
    case FILE_LOC_USER:
      return GetUserFolderPath(name);
    case FILE_LOC_LOG:
      return kind == OpenKind::kWrite ? GetLogPath(name) : name;
    case FILE_LOC_OLD_OFFICERS:
      return GetEarlierTitleOfficerPath(name);
    case FILE_LOC_SCENARIO:
      return kind == OpenKind::kRead ? name : GetScenarioPath(name);
    default:
      return name;
  }
}

// OpenMapped starts its handle at 0, so an open that reports success without supplying a handle
// still counts as failed.
bool IsValid(FileHandle handle) { return handle != kFileHandleClosedValue && handle != 0; }

}  // namespace

CFile::~CFile() { Close(); }

// A non-null log_format must take an int and then a string, in that order; null keeps a failure
// silent.
int CFile::OpenMapped(const char* path, uint32_t mode, const char* log_format) {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root) return 0;
  if (IsOpen()) Close();
  FileHandle handle = 0;
  int rc = root->Open(path, mode, kFilePriority, &handle, 0, false);
  if (rc != 0 || !IsValid(handle)) {
    handle_ = kFileHandleClosedValue;
    if (log_format) {
      // The path as this system writes it ('/' between folders); the
      // program's own form when it has none.
      char native[hvgl::kFilePathCapacity];
      if (!*path || !platform::ToNativePath(path, native, sizeof(native)))
        std::snprintf(native, sizeof(native), "%s", path);
      // The longer message has 33 fixed characters and an int needs at most 11, so these 44 fit in
      // the 64 spare bytes beside the path.
      char line[hvgl::kFilePathCapacity + 64];
      std::snprintf(line, sizeof(line), log_format, rc, native);
      g_err_log.Write(line);
    }
    return 0;
  }
  handle_ = handle;
  return 1;
}

int CFile::OpenWrite(const char* name, int, FileLocation location) {
  return OpenMapped(MapName(name, location, OpenKind::kWrite), kModeWriteCreate,
                    "failed(err [%d]) to open %s to write\n");
}

int CFile::OpenRead(const char* name, int, FileLocation location) {
  return OpenMapped(MapName(name, location, OpenKind::kRead), kModeRead, "failed(err [%d]) to open %s to read\n");
}

int CFile::TryOpenReadWrite(const char* name, int, FileLocation location) {
  return OpenMapped(MapName(name, location, OpenKind::kTry), kModeReadWrite, nullptr);
}

int CFile::TryOpenWrite(const char* name, int, FileLocation location) {
  return OpenMapped(MapName(name, location, OpenKind::kTry), kModeWriteCreate, nullptr);
}

int CFile::Close() {
  if (!IsOpen()) return 0;
  FileSystemRoot* root = GetFileSystemRoot();
  FileHandle handle = handle_;
  // Cleared before the root is checked or called, so the object counts as closed even when the
  // close fails, and a second Close returns 0 without reusing the handle.
  handle_ = kFileHandleClosedValue;
  if (!root) return 0;
  return root->Close(&handle, false) == 0 ? 1 : 0;
}

int CFile::Read(void* buffer, uint32_t size, uint32_t* done) {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || !IsOpen()) return 0;
  int64_t count = 0;
  // An error leaves *done untouched, so callers set it beforehand. A short read is still a
  // success: asking for 368 bytes with 100 left returns 1 with *done at 100.
  if (root->Read(handle_, buffer, size, &count, false) != 0) return 0;
  if (done) *done = static_cast<uint32_t>(count);
  return 1;
}

int CFile::Write(const void* buffer, uint32_t size, uint32_t* done) {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || !IsOpen()) return 0;
  int64_t count = 0;
  if (root->Write(handle_, buffer, size, &count, false) != 0) return 0;
  // A count below size also returns 1, so a caller that needs the whole block written must compare
  // *done itself.
  if (done) *done = static_cast<uint32_t>(count);
  return 1;
}

uint32_t CFile::Seek(int32_t offset, int origin) {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || !IsOpen()) return 0;
  int64_t position = 0;
  if (root->Seek(handle_, offset, origin, &position, false) != 0) return 0;
  // Positions past 4 GiB wrap: 4294967301 comes back as 5.
  return static_cast<uint32_t>(position);
}

bool CFile::IsOpen() const { return handle_ != kFileHandleClosedValue; }

uint32_t CFile::GetSize() {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || !IsOpen()) return 0;
  hvgl::FileInfo info;
  if (root->GetInfo(handle_, &info) != 0) return 0;
  // An empty file gives 0 too, the same answer as a closed file or a failed query.
  return static_cast<uint32_t>(info.size);
}

hvgl::FileHandle CFile::GetHandle() const { return handle_; }

hvgl::FileDate* CFile::GetTimeStamp(hvgl::FileDate* out) {
  if (!out) return out;
  // Zeroed before any check, so a missing root, a closed file and a failed query all give the same
  // empty date.
  std::memset(out, 0, sizeof(*out));
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || !IsOpen()) return out;
  hvgl::FileInfo info;
  if (root->GetInfo(handle_, &info) == 0) *out = info.modified;
  return out;
}
