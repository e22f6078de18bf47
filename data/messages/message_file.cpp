/*
 * Keeps one message file's unpacked bytes in a block the object owns, and fetches packed files
 * through a container reader. Load asks the reader for the unpacked size, allocates that much and
 * has it unpacked into the block, while Attach copies an image already in memory; both finish in
 * Validate, which unloads what it refuses. The event file builds its own one-message image in the
 * same layout, so it is read like a loaded one. The container reader needs AttachAllocator before
 * Open, because Open reads the file into the buffer taken there.
 */
#include "data/messages/message_file.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/text_format.h"

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};
// A location value that hands the path to the file system as it is.
constexpr FileLocation kPathAsGiven = static_cast<FileLocation>(100);

void LogRejected(const char* name, const char* why) {
  char line[512];
  FormatTextN(static_cast<int>(sizeof(line)), line, "message file %s rejected: %s\n", name ? name : "", why);
  g_err_log.Write(line);
}

}  // namespace

CMessageFile::~CMessageFile() { Unload(); }

void CMessageFile::Unload() {
  if (bytes_ && allocator_) allocator_->Free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  index_ = -1;
  count_ = 0;
  next_ = nullptr;
}

// The check covers the one byte at offset; a caller that reads further from the pointer needs its
// own bound.
const uint8_t* CMessageFile::GetBytes(uint32_t offset) const {
  return bytes_ && offset < size_ ? bytes_ + offset : nullptr;
}

int CMessageFile::Validate(const char* name) {
  const char* why = nullptr;
  if (size_ < 2) {
    why = "shorter than its message count";
  } else {
    count_ = byte_order::LoadLe16(bytes_);
    // A count of 3 needs 2 + 12 = 14 bytes, and a file of exactly 14 passes. The offsets
    // themselves are not checked here but when a message is selected.
    if (2ull + 4ull * static_cast<uint64_t>(count_) > size_) why = "the offset table does not fit";
  }
  if (why) {
    LogRejected(name, why);
    Unload();
    return 0;
  }
  return 1;
}

int CMessageFile::Load(hvgl::IMemoryAllocator* allocator, int index, const char* path, CMessageFileAccess* reader) {
  if (!path || !reader || !allocator) return 0;
  // The old block must go back to the allocator it came from, so this comes before allocator_ is
  // replaced.
  Unload();
  allocator_ = allocator;
  index_ = index;
  if (index == -1) return 0;
  if (!reader->Open(path)) {
    index_ = -1;
    return 0;
  }
  const int size = reader->GetUnpackedSize();
  if (size <= 0 || static_cast<uint32_t>(size) > kMaxUnpackedMessageFileSize) {
    LogRejected(path, size <= 0 ? "no unpacked data" : "unpacked size above 2 MiB");
    reader->Close();
    index_ = -1;
    return 0;
  }
  bytes_ = static_cast<uint8_t*>(allocator->Alloc(size, &kGameTag));
  if (!bytes_) {
    LogRejected(path, "no memory for its unpacked bytes");
    reader->Close();
    index_ = -1;
    return 0;
  }
  size_ = static_cast<uint32_t>(size);
  if (!reader->Unpack(bytes_)) {
    LogRejected(path, "its packed data do not unpack");
    reader->Close();
    // From here on a block is held, so the full Unload is needed; the earlier exits have nothing
    // to free and reset just the index.
    Unload();
    return 0;
  }
  reader->Close();
  const int ok = Validate(path);
  if (ok) index_ = index;
  return ok;
}

int CMessageFile::Attach(hvgl::IMemoryAllocator* allocator, int index, const void* unpacked, uint32_t size,
                         const char* name) {
  Unload();
  if (!allocator || !unpacked || index == -1) return 0;
  if (size == 0 || size > kMaxUnpackedMessageFileSize) {
    LogRejected(name, size == 0 ? "no unpacked data" : "unpacked size above 2 MiB");
    return 0;
  }
  bytes_ = static_cast<uint8_t*>(allocator->Alloc(static_cast<int>(size), &kGameTag));
  if (!bytes_) return 0;
  allocator_ = allocator;
  std::memcpy(bytes_, unpacked, size);
  size_ = size;
  index_ = index;
  return Validate(name);
}

int CEventMessageFile::Create(hvgl::IMemoryAllocator* allocator) {
  Unload();
  if (!allocator) return 0;
  bytes_ = static_cast<uint8_t*>(allocator->AllocZeroed(kEventMessageBlockSize, &kGameTag));
  if (!bytes_) return 0;
  allocator_ = allocator;
  size_ = kEventMessageBlockSize;
  index_ = 99;
  SetText("");
  return 1;
}

void CEventMessageFile::SetText(const char* text) {
  if (!bytes_) return;
  // The clearing also ends the text: the copy below leaves out the NUL, and 6 + 1017 bytes leave
  // byte 1023 zero.
  std::memset(bytes_, 0, kEventMessageBlockSize);
  // Count and offset are little-endian, and both values fit their low byte; the bytes above them
  // are already zero.
  bytes_[0] = 1;
  bytes_[2] = 6;
  if (text) {
    size_t n = 0;
    while (n < static_cast<size_t>(kEventMessageTextSize) && text[n]) ++n;
    std::memcpy(bytes_ + 6, text, n);
  }
  count_ = 1;
}

COrvexMessageFileAccess::~COrvexMessageFileAccess() {
  Close();
  DetachAllocator();
}

int COrvexMessageFileAccess::AttachAllocator(hvgl::IMemoryAllocator* allocator) {
  DetachAllocator();
  if (!allocator) return 0;
  buffer_ = static_cast<uint8_t*>(allocator->Alloc(static_cast<int>(kMessageReadBufferSize), &kGameTag));
  if (!buffer_) return 0;
  allocator_ = allocator;
  return 1;
}

void COrvexMessageFileAccess::DetachAllocator() {
  // The container was opened with this allocator, so it is dropped before the allocator is
  // forgotten.
  Close();
  if (buffer_ && allocator_) allocator_->Free(buffer_);
  buffer_ = nullptr;
  allocator_ = nullptr;
}

int COrvexMessageFileAccess::Open(const char* path) {
  Close();
  if (!buffer_ || !path) return 0;
  std::memset(buffer_, 0, kMessageReadBufferSize);
  CFile file;
  if (!file.OpenRead(path, 0, kPathAsGiven)) return 0;  // logged by the file layer
  const uint32_t size = file.GetSize();
  if (size > kMessageReadBufferSize) {
    LogRejected(path, "larger than 512 KiB");
    return 0;
  }
  uint32_t done = 0;
  // A short read counts as a failure, so a truncated file does not reach the container.
  if (!file.Read(buffer_, size, &done) || done != size) {
    LogRejected(path, "read failed");
    return 0;
  }
  file.Close();
  lw2_.emplace();
  if (!lw2_->Open(allocator_, buffer_, size, /*copy=*/true)) {
    lw2_.reset();
    LogRejected(path, "not an Lw2 container");
    return 0;
  }
  return 1;
}

int COrvexMessageFileAccess::OpenMemory(const void* data, uint32_t size) {
  Close();
  if (!data) return 0;
  lw2_.emplace();
  if (!lw2_->Open(allocator_, data, size, /*copy=*/false)) {
    lw2_.reset();
    return 0;
  }
  return 1;
}

void COrvexMessageFileAccess::Close() {
  // The container goes first, then the buffer is cleared for the next file.
  lw2_.reset();
  if (buffer_) std::memset(buffer_, 0, kMessageReadBufferSize);
}

int COrvexMessageFileAccess::GetUnpackedSize() { return lw2_ ? lw2_->GetFirstEntrySize() : 0; }

int COrvexMessageFileAccess::Unpack(void* destination) {
  if (!lw2_ || !destination) return 0;
  const int size = lw2_->GetFirstEntrySize();
  // No size is passed on, so the destination must have room for GetUnpackedSize() bytes.
  return size > 0 && lw2_->ReadEntry(destination) == size ? 1 : 0;
}
