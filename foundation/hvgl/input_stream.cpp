/*
 * Implements sequential byte reading three ways: slow defaults built on ReadByte alone, a cursor
 * over borrowed memory, and a wrapper around a file handle. The memory stream keeps its own
 * position, while the file stream holds just the handle and leaves position and end of file to the
 * file system root. Both need a successful Open before they deliver bytes, and a return of 0
 * covers the end, a closed stream and a failure alike.
 */
#include "foundation/hvgl/input_stream.h"

#include <algorithm>
#include <cstring>

namespace hvgl {

uint32_t IInputStream::Skip(uint32_t n) {
  uint32_t dropped = 0;
  uint8_t byte = 0;
  while (dropped < n && ReadByte(&byte) != 0) ++dropped;
  return dropped;
}

uint32_t IInputStream::Read(uint8_t* buffer, int offset, uint32_t n) {
  if (!buffer) return 0;
  uint8_t* out = buffer + offset;
  uint32_t stored = 0;
  while (stored < n && ReadByte(out + stored) != 0) ++stored;
  return stored;
}

bool CByteArrayInputStream::Open(const void* base, int offset, int size) {
  if (!base || offset < 0 || size < 0) return false;
  data_ = static_cast<const uint8_t*>(base) + offset;
  size_ = size;
  position_ = 0;
  return true;
}

void CByteArrayInputStream::Close() {
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
}

uint32_t CByteArrayInputStream::Skip(uint32_t n) {
  // position_ stays within 0..size_, so the difference fits an unsigned value; with size 10,
  // position 7 and n 5 the count is 3.
  auto count = std::min(n, static_cast<uint32_t>(size_ - position_));
  position_ += static_cast<int>(count);
  return count;
}

int CByteArrayInputStream::ReadByte(uint8_t* out) {
  if (!out || position_ >= size_) return 0;
  *out = data_[position_++];
  return 1;
}

uint32_t CByteArrayInputStream::Read(uint8_t* buffer, int offset, uint32_t n) {
  auto count = std::min(n, static_cast<uint32_t>(size_ - position_));
  if (count == 0 || !buffer) return 0;
  std::memcpy(buffer + offset, data_ + position_, count);
  position_ += static_cast<int>(count);
  return count;
}

CSimpleFileInputStream::~CSimpleFileInputStream() { Close(); }

bool CSimpleFileInputStream::Open(const char* path, uint32_t mode, int priority, uint32_t device_option) {
  Close();
  FileSystemRoot* root = GetFileSystemRoot();
  FileHandle handle = 0;
  if (!root || root->Open(path, mode | kFileModeRead, priority, &handle, device_option, false) != 0) {
    handle_ = 0;
    return false;
  }
  handle_ = handle;
  return true;
}

void CSimpleFileInputStream::Close() {
  if (handle_ == 0) return;
  if (FileSystemRoot* root = GetFileSystemRoot()) root->Close(&handle_, false);
  // Cleared here as well, so the stream forgets the handle even when there is no root or the close
  // reports an error.
  handle_ = 0;
}

uint32_t CSimpleFileInputStream::Skip(uint32_t n) {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || handle_ == 0) return 0;
  int64_t before = root->Tell(handle_);
  int64_t after = 0;
  // The clamped seek stops at the end: from 90 in a 100-byte file, skipping 20 lands on 100 and
  // returns 10.
  if (root->Seek(handle_, n, kSeekCurrent, &after, false) != 0) return 0;
  return static_cast<uint32_t>(after - before);
}

int CSimpleFileInputStream::ReadByte(uint8_t* out) { return static_cast<int>(Read(out, 0, 1)); }

uint32_t CSimpleFileInputStream::Read(uint8_t* buffer, int offset, uint32_t n) {
  FileSystemRoot* root = GetFileSystemRoot();
  if (!root || handle_ == 0 || !buffer) return 0;
  int64_t count = 0;
  if (root->Read(handle_, buffer + offset, n, &count, false) != 0) return 0;
  return static_cast<uint32_t>(count);
}

}  // namespace hvgl
