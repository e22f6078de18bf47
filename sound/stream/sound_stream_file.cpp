/*
 * Reads sound data either through a file system handle or from a block in memory. Opening stores
 * the handle first, then TakeInfo adds the size and kind or undoes the open. Read picks its source
 * by whether a handle is set, and Close returns the object to the state in which it can be opened
 * again. Calls answer 0 or a kHvsl code and reset last_error_ on entry. The cached variant empties
 * its cache fields before the ordinary close.
 */
#include "sound/stream/sound_stream_file.h"

#include <cstring>
#include <mutex>

#include "sound/hvsl/result.h"

namespace hvsl {

CSoundStreamFile::~CSoundStreamFile() {
  handle_ = 0;
  memory_ = nullptr;
  size_ = 0;
  kind_ = kClosed;
}

int32_t CSoundStreamFile::KindOfDeviceCode(int32_t code) {
  if (code >= 1 && code <= 3) return kFixed;
  if (code == 4) return kDisc;
  return kOther;
}

// Expects the new handle already in handle_. On failure it closes and zeroes that handle, so
// IsOpen is false again and the callers can pass the result straight on.
int32_t CSoundStreamFile::TakeInfo(hvgl::FileSystemRoot* root) {
  hvgl::FileInfo info{};
  if (root->GetInfo(handle_, &info) != 0 || info.size < 0) {
    root->CancelAndClose(handle_);
    handle_ = 0;
    return kHvslOpenFailed;
  }
  size_ = static_cast<uint64_t>(info.size);
  kind_ = KindOfDeviceCode(info.device_code);
  return 0;
}

int32_t CSoundStreamFile::OpenFile(const char* path) { return OpenPath(path, hvgl::kFileModeRead, 5, 0); }

int32_t CSoundStreamFile::OpenPath(const char* path, uint32_t mode, int priority, uint32_t device_option) {
  last_error_ = 0;
  if (IsOpen()) return kHvslAlreadyOpen;
  if (path == nullptr) return kHvslInvalidArgument;
  hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot();
  if (root == nullptr) return kHvslNoResource;
  hvgl::FileHandle handle = 0;
  if (root->Open(path, mode, priority, &handle, device_option, false) != 0 || handle == 0) return kHvslOpenFailed;
  handle_ = handle;
  return TakeInfo(root);
}

int32_t CSoundStreamFile::OpenHandle(hvgl::FileHandle parent, uint64_t offset, uint64_t size, uint32_t mode,
                                     int priority) {
  last_error_ = 0;
  if (IsOpen()) return kHvslAlreadyOpen;
  hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot();
  if (root == nullptr) return kHvslNoResource;
  hvgl::FileHandle handle = 0;
  // OpenRegion takes signed 64-bit values, so anything above INT64_MAX is refused before the casts
  // could turn it negative.
  if (offset > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX) ||
      root->OpenRegion(parent, static_cast<int64_t>(offset), static_cast<int64_t>(size), mode, priority, &handle) !=
          0 ||
      handle == 0) {
    return kHvslOpenFailed;
  }
  handle_ = handle;
  const int32_t result = TakeInfo(root);
  // TakeInfo stored the size the file system reports for the handle; the length the caller asked
  // for replaces it.
  if (result == 0) size_ = size;
  return result;
}

int32_t CSoundStreamFile::Close() {
  last_error_ = 0;
  if (handle_ != 0) {
    if (hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot()) root->CancelAndClose(handle_);
  }
  handle_ = 0;
  size_ = 0;
  memory_ = nullptr;
  kind_ = kClosed;
  borrowed_ = 0;
  return 0;
}

int32_t CSoundStreamFile::Read(void* destination, uint32_t count, uint64_t offset) {
  last_error_ = 0;
  if (!IsOpen()) return kHvslNotOpen;
  if (destination == nullptr) return kHvslInvalidArgument;
  if (count == 0) return 0;
  if (handle_ == 0) {
    if (memory_ == nullptr) return kHvslNotOpen;
    // Subtracting avoids the wrap that offset + count could have, and the first test keeps the
    // subtraction from going below zero. With size_ 100 and offset 90, a count of 20 exceeds the
    // 10 bytes left and is refused.
    if (offset > size_ || count > size_ - offset) return kHvslInvalidArgument;
    std::memcpy(destination, memory_ + offset, count);
    return 0;
  }
  hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot();
  if (root == nullptr) return kHvslNoResource;
  int error = 0;
  // A failure left on the handle by an earlier request is cleared first; the read gives up only
  // when clearing fails.
  if (root->GetState(handle_, &error) == hvgl::kFileStateFailed && root->ClearError(handle_) != 0)
    return kHvslFileError;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return kHvslFileError;
  // The reference keeps the object alive while the seek and read use handle_. Nothing returns
  // before the matching Release, and the result is a local because that Release may be the last.
  AddRef();
  int32_t result = 0;
  int64_t position = -1;
  int64_t done = -1;
  // Both out values start at -1, so a call that reports success without setting them still counts
  // as an error, even for offset 0.
  if (root->Seek(handle_, static_cast<int64_t>(offset), hvgl::kSeekBegin, &position, false) != 0 ||
      position != static_cast<int64_t>(offset) || root->Read(handle_, destination, count, &done, false) != 0 ||
      done != static_cast<int64_t>(count)) {
    result = kHvslFileError;
  }
  Release();
  return result;
}

int32_t CCachedSoundStreamFile::Close() {
  ResetCache();
  return CSoundStreamFile::Close();
}

void CCachedSoundStreamFile::ResetCache() {
  if (engine_lock_ == nullptr) {
    cache_ = nullptr;
    cache_length_ = 0;
    return;
  }
  // Pointer and length change under one hold, so code that takes the same lock sees them cleared
  // together.
  std::lock_guard<platform::RecursiveLock> hold(*engine_lock_);
  cache_ = nullptr;
  cache_length_ = 0;
}

}  // namespace hvsl
