// Files of the operating system, for the file system's device workers:
// open with an access and a disposition, positioned reads and writes, size
// and dates. Failures come back as a NativeError kind; the errno behind it
// stays readable through last_errno().
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class NativeError {
  kNone,
  kArgument,  // EINVAL (and an open without access)
  kExists,    // EEXIST
  kSystem,    // everything else: ENOENT, EACCES, EIO, EISDIR, ...
};
NativeError NativeErrorFromErrno(int error);

enum class NativeAccess { kNone = 0, kRead = 1, kWrite = 2, kReadWrite = 3 };

// How an open treats an existing or missing file. Creation applies only
// with write access; a read-only open always opens an existing file.
enum class NativeDisposition {
  kOpenExisting,
  kCreateAlways,  // create, or truncate an existing file
  kOpenAlways,    // open, or create a missing file
};

struct NativeDate {
  uint16_t year;
  uint8_t month;  // 1..12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

struct NativeFileStat {
  int64_t size;
  NativeDate created;  // birth time where the file system keeps one, else the change time
  NativeDate modified;
  NativeDate accessed;
};

class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile() { Close(); }
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Opens a POSIX path (not inherited by child processes; new files get
  // mode 0644). A folder is refused (kSystem, EISDIR).
  NativeError Open(const char* path, NativeAccess access, NativeDisposition disposition);
  // Size and the three dates, in local time.
  NativeError Stat(NativeFileStat* out);
  // Reads up to `size` bytes at `offset`; *done gets the bytes read, fewer
  // than asked only at the end of the file.
  NativeError ReadAt(void* buffer, std::size_t size, int64_t offset, std::size_t* done);
  // Writes `size` bytes at `offset`; *done gets the bytes written.
  NativeError WriteAt(const void* buffer, std::size_t size, int64_t offset, std::size_t* done);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int last_errno() const { return last_errno_; }

 private:
  NativeError Fail(int error);

  int fd_ = -1;
  int last_errno_ = 0;
};

// Fault hooks, process-wide, each used once: the next open, read or write
// fails with `error` (0 removes the fault), or the next read moves at most
// `bytes` bytes.
void FailNextNativeOpenForTesting(int error);
void FailNextNativeReadForTesting(int error);
void FailNextNativeWriteForTesting(int error);
void ShortenNextNativeReadForTesting(std::size_t bytes);
// Reads that reached the system since the last reset.
uint64_t NativeReadCountForTesting();
void ResetNativeFaultsForTesting();

}  // namespace platform
