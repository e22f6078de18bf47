// Sequential byte streams: a small interface with two implementations, one
// over a block of memory and one over a file of the library's file system.
#pragma once

#include <cstdint>

#include "foundation/hvgl/file_system.h"

namespace hvgl {

class IInputStream {
 public:
  IInputStream() = default;
  IInputStream(const IInputStream&) = delete;
  IInputStream& operator=(const IInputStream&) = delete;

  // The operations keep this order.
  virtual ~IInputStream() = default;
  virtual void Close() {}
  // Drops up to n bytes; returns how many were dropped. The default reads
  // them one at a time and stops at the first failure.
  virtual uint32_t Skip(uint32_t n);
  // 1 with the next byte in *out, or 0 at the end.
  virtual int ReadByte(uint8_t* out) = 0;
  // Stores up to n bytes at buffer[offset], buffer[offset + 1], ...; returns
  // how many were stored. The default reads one byte at a time and stops at
  // the first failure.
  virtual uint32_t Read(uint8_t* buffer, int offset, uint32_t n);
};

// Reads a block of memory it does not own.
class CByteArrayInputStream : public IInputStream {
 public:
  CByteArrayInputStream() = default;

  // Reads `size` bytes from base + offset on. False, with the stream
  // unchanged, for a null base or a negative offset or size.
  bool Open(const void* base, int offset, int size);
  void Close() override;
  uint32_t Skip(uint32_t n) override;
  int ReadByte(uint8_t* out) override;
  uint32_t Read(uint8_t* buffer, int offset, uint32_t n) override;

  const uint8_t* data() const { return data_; }
  int size() const { return size_; }
  int position() const { return position_; }

 protected:
  const uint8_t* data_ = nullptr;
  int size_ = 0;
  int position_ = 0;  // 0..size
};

// Reads a file of the process's file system root; every call waits for the
// file system's answer.
class CSimpleFileInputStream : public IInputStream {
 public:
  CSimpleFileInputStream() = default;
  ~CSimpleFileInputStream() override;

  // Closes a file still open, then opens `path` for reading (the read bit is
  // added to `mode`). False, with no file, when the open fails or there is
  // no file system.
  bool Open(const char* path, uint32_t mode, int priority, uint32_t device_option);
  void Close() override;
  // Moves on by n bytes, stopping at the end of the file; returns the
  // distance moved (0 when the seek fails).
  uint32_t Skip(uint32_t n) override;
  int ReadByte(uint8_t* out) override;
  uint32_t Read(uint8_t* buffer, int offset, uint32_t n) override;

  FileHandle handle() const { return handle_; }

 private:
  FileHandle handle_ = 0;
};

}  // namespace hvgl
