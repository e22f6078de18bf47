// Message files: the unpacked byte code of one OVXMSG??.OVX file in memory,
// the event file whose one message is written at run time, and the reader
// that opens and unpacks a file.
//
// An unpacked file: u16 message count M, u32 offset[M] (from byte 0 of the
// file), then the byte code (data/messages/message_codes.h). A file is
// kept only when 2 + 4M fits its size and the unpacked size is at most
// 2 MiB (the message pool's size); a refused file is logged as
// "message file %s rejected: %s".
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/file.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/lw2_file.h"

inline constexpr uint32_t kMessageReadBufferSize = 512 * 1024;
inline constexpr uint32_t kMaxUnpackedMessageFileSize = 2 * 1024 * 1024;
inline constexpr int kEventMessageBlockSize = 1024;
inline constexpr int kEventMessageTextSize = kEventMessageBlockSize - 6 - 1;  // 1017

class CMessageFileAccess;

class CMessageFile {
 public:
  CMessageFile() = default;
  virtual ~CMessageFile();
  CMessageFile(const CMessageFile&) = delete;
  CMessageFile& operator=(const CMessageFile&) = delete;

  // Frees the bytes: index -1, count 0, no link.
  virtual void Unload();
  // Byte `offset` of the unpacked data; null when offset is not below the
  // size.
  virtual const uint8_t* GetBytes(uint32_t offset) const;

  // Opens `path` with the reader and unpacks it into a block from
  // `allocator`. 1 when the file is loaded; 0 (nothing kept) otherwise.
  int Load(hvgl::IMemoryAllocator* allocator, int index, const char* path, CMessageFileAccess* reader);
  // Takes a copy of an unpacked file image; `name` names it in the log.
  // Checked as Load checks what it unpacks.
  int Attach(hvgl::IMemoryAllocator* allocator, int index, const void* unpacked, uint32_t size, const char* name);

  int index() const { return index_; }
  int count() const { return count_; }
  uint32_t size() const { return size_; }
  const uint8_t* bytes() const { return bytes_; }
  CMessageFile* next() const { return next_; }
  void set_next(CMessageFile* next) { next_ = next; }

 protected:
  // Checks the count and offset table of the bytes held; logs and unloads
  // on failure.
  int Validate(const char* name);

  int index_ = -1;
  int count_ = 0;
  CMessageFile* next_ = nullptr;
  uint32_t size_ = 0;
  uint8_t* bytes_ = nullptr;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
};

// File 99: one message whose text is set at run time (id 99 * 5000).
class CEventMessageFile : public CMessageFile {
 public:
  // The 1024-byte block from `allocator`, laid out as SetText("") leaves
  // it. 0 when no memory was available.
  int Create(hvgl::IMemoryAllocator* allocator);
  // Count 1 at byte 0, offset 6 at byte 2, then the text up to its NUL (at
  // most 1017 bytes), the rest of the block zero. A null text counts as "".
  virtual void SetText(const char* text);
};

// The reader of one packed message file.
class CMessageFileAccess {
 public:
  virtual ~CMessageFileAccess() = default;
  virtual int Open(const char* path) = 0;
  virtual void Close() = 0;
  virtual int GetUnpackedSize() = 0;
  virtual int Unpack(void* destination) = 0;
  virtual int AttachAllocator(hvgl::IMemoryAllocator*) { return 1; }
  virtual void DetachAllocator() {}
};

// Over the file layer and the Lw2 container, with a 512 KiB read buffer
// taken from the attached allocator while files load.
class COrvexMessageFileAccess : public CMessageFileAccess {
 public:
  COrvexMessageFileAccess() = default;
  ~COrvexMessageFileAccess() override;

  // Reads the file (refused when larger than 512 KiB) and opens it as a
  // container, the reader keeping its own copy. Failures are logged.
  int Open(const char* path) override;
  void Close() override;
  // The first entry's unpacked size; 0 without an open container.
  int GetUnpackedSize() override;
  // 1 when every byte of the first entry was produced.
  int Unpack(void* destination) override;
  int AttachAllocator(hvgl::IMemoryAllocator* allocator) override;
  void DetachAllocator() override;
  // Opens a container already in memory, without a copy; the bytes must
  // outlive the reader's use of them.
  int OpenMemory(const void* data, uint32_t size);

 private:
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  uint8_t* buffer_ = nullptr;
  std::optional<CLw2MemFile> lw2_;
};
