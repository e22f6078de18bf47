// The byte source of streamed sounds: a read-only file or a memory block
// the caller owns, with a 64-bit size, positioned reads, the last system
// error as a Windows code, and a reference count whose first and last
// references call hooks. It does not lock: its owner serialises the calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/native_file.h"

namespace hvsl {

class CHvslStrFile {
 public:
  enum Kind : int32_t { kClosed = 0, kDisc = 1, kMemory = 2, kFixed = 3, kOther = 4 };

  CHvslStrFile() = default;
  CHvslStrFile(const CHvslStrFile&) = delete;
  CHvslStrFile& operator=(const CHvslStrFile&) = delete;

  virtual ~CHvslStrFile();
  virtual int32_t OpenMemory(const void* data, uint32_t size);
  // A path in the program's form (CP932, drive letters).
  virtual int32_t OpenFile(const char* path);
  virtual int32_t Close();
  virtual int32_t Read(void* destination, uint32_t count, uint64_t offset);
  virtual uint64_t GetSize() { return size_; }
  virtual const uint8_t* GetMemory(uint64_t offset);
  virtual int32_t GetKind() { return kind_; }
  virtual bool IsOpen() { return GetKind() != kClosed; }
  virtual bool IsReferenced() { return ref_count_.load() > 0; }
  virtual bool IsMemory() { return GetKind() == kMemory; }
  virtual uint32_t GetLastError() { return last_error_; }
  virtual void OnFirstReference() {}
  virtual void OnLastRelease() {}

  void AddRef();
  void Release();

 protected:
  uint64_t size_ = 0;
  const uint8_t* memory_ = nullptr;
  int32_t kind_ = kClosed;
  platform::NativeFile file_;
  uint32_t last_error_ = 0;
  std::atomic<int32_t> ref_count_{0};
};

// The kind of drive a file path lies on: 3 fixed disk, 1 disc, 4 anything
// else (network paths, unknown drives).
int32_t HvslDriveKindOfPath(const char* path);
// The Windows error code for an errno value.
uint32_t HvslWindowsErrorFromErrno(int error);

}  // namespace hvsl
