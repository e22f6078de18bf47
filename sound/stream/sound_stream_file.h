// Stream files that read through the library's asynchronous file system:
// a whole file opened by path or a region of an open file. The sound
// library's workers read them while the game's thread opens and closes
// them; the file system orders the requests.
#pragma once

#include <cstdint>

#include "foundation/hvgl/file_system.h"
#include "platform/recursive_lock.h"
#include "sound/hvsl/str_file.h"

namespace hvsl {

class CSoundStreamFile : public hvsl::CHvslStrFile {
 public:
  CSoundStreamFile() = default;
  // Forgets the handle without closing it: owners close first.
  ~CSoundStreamFile() override;

  // OpenPath(path, mode 1, priority 5, device option 0).
  int32_t OpenFile(const char* path) override;
  int32_t Close() override;
  // kHvslOk; kHvslNotOpen, kHvslInvalidArgument (null destination or a
  // memory range past the end), kHvslNoResource (no file system),
  // kHvslFileError (a failed file-system call or a short read).
  int32_t Read(void* destination, uint32_t count, uint64_t offset) override;
  bool IsOpen() override { return memory_ != nullptr || handle_ != 0; }

  // A region of an open file. kHvslOk, kHvslAlreadyOpen, kHvslNoResource
  // (no file system), kHvslOpenFailed (the region does not open).
  virtual int32_t OpenHandle(hvgl::FileHandle parent, uint64_t offset, uint64_t size, uint32_t mode, int priority);
  // kHvslOk, kHvslAlreadyOpen, kHvslInvalidArgument (null path),
  // kHvslNoResource (no file system), kHvslOpenFailed.
  virtual int32_t OpenPath(const char* path, uint32_t mode, int priority, uint32_t device_option);

  hvgl::FileHandle handle() const { return handle_; }

 protected:
  // The kind of a file system device code: 3 for 1..3, 1 for 4, else 4.
  static int32_t KindOfDeviceCode(int32_t code);
  int32_t TakeInfo(hvgl::FileSystemRoot* root);

  hvgl::FileHandle handle_ = 0;
  uint8_t borrowed_ = 0;  // never set
};

// The stream file of one segment of the adaptive-track engine: a region
// cache that nothing fills, emptied under the engine's lock on Close.
class CCachedSoundStreamFile : public CSoundStreamFile {
 public:
  explicit CCachedSoundStreamFile(platform::RecursiveLock* engine_lock) : engine_lock_(engine_lock) {}
  int32_t Close() override;
  void ResetCache();

 private:
  platform::RecursiveLock* engine_lock_;
  const uint8_t* cache_ = nullptr;
  uint64_t cache_length_ = 0;
};

}  // namespace hvsl
