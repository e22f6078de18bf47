/*
 * Wraps one file descriptor with positioned I/O, so reads and writes carry their own offset and no
 * shared file position is involved. Open replaces whatever the object held, and the other
 * operations work on that descriptor until Close, a move or the destructor ends it. Failures pass
 * through Fail, which stores the errno and returns its coarser kind. The atomics below are
 * process-wide test hooks that the next matching call of any NativeFile consumes.
 */
#include "platform/native_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <utility>

#include "platform/regular_file.h"

namespace platform {

namespace {

// Holds the errno to inject, 0 for none. Each hook is consumed with exchange, so when several
// threads race exactly one call sees the fault.
std::atomic<int> g_fail_open{0};
std::atomic<int> g_fail_read{0};
std::atomic<int> g_fail_write{0};
// -1 means no limit, because 0 is a usable limit: a read that moves nothing.
std::atomic<int64_t> g_short_read{-1};
std::atomic<uint64_t> g_read_count{0};

// Largest transfer of one system call.
constexpr std::size_t kMaxIo = 0x40000000;

NativeDate ToLocalDate(int64_t seconds) {
  NativeDate d{};
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  // A time that cannot be converted comes back as an all-zero date, recognisable by month 0.
  if (!localtime_r(&t, &tm)) return d;
  // struct tm counts years from 1900 and months from 0.
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.minute = static_cast<uint8_t>(tm.tm_min);
  d.second = static_cast<uint8_t>(tm.tm_sec);
  return d;
}

}  // namespace

NativeError NativeErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return NativeError::kNone;
    case EINVAL:
      return NativeError::kArgument;
    case EEXIST:
      return NativeError::kExists;
    default:
      return NativeError::kSystem;
  }
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
NativeFile::NativeFile(NativeFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_errno_(other.last_errno_) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    last_errno_ = other.last_errno_;
  }
  return *this;
}

NativeError NativeFile::Fail(int error) {
  last_errno_ = error;
  return NativeErrorFromErrno(error);
}

NativeError NativeFile::Open(const char* path, NativeAccess access, NativeDisposition disposition) {
  // The previous file is closed first, even if the arguments turn out to be bad and the open
  // fails.
  Close();
  int flags = O_CLOEXEC;
  switch (access) {
    case NativeAccess::kRead:
      flags |= O_RDONLY;
      break;
    case NativeAccess::kWrite:
      flags |= O_WRONLY;
      break;
    case NativeAccess::kReadWrite:
      flags |= O_RDWR;
      break;
    default:
      return Fail(EINVAL);
  }
  // The disposition is ignored for read-only access, so such an open can neither create nor
  // truncate a file.
  if (access != NativeAccess::kRead) {
    if (disposition == NativeDisposition::kCreateAlways) flags |= O_CREAT | O_TRUNC;
    if (disposition == NativeDisposition::kOpenAlways) flags |= O_CREAT;
  }
  if (!path) return Fail(EINVAL);
  // Checked after the arguments, so a call refused for those leaves the fault armed for the next
  // open.
  if (int injected = g_fail_open.exchange(0)) return Fail(injected);
  // Only a regular file: a FIFO in its place would block here for good.
  int fd = OpenRegularFile(path, flags, 0644);
  if (fd < 0) return Fail(errno);
  fd_ = fd;
  // Only a successful open clears the stored errno; later successful reads, writes and stats leave
  // an earlier failure in place.
  last_errno_ = 0;
  return NativeError::kNone;
}

NativeError NativeFile::Stat(NativeFileStat* out) {
  if (fd_ < 0 || !out) return Fail(EBADF);
  struct statx sx {};
  // AT_EMPTY_PATH makes statx examine the open descriptor itself, so a rename of the path in the
  // meantime does not matter.
  if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return Fail(errno);
  out->size = static_cast<int64_t>(sx.stx_size);
  // Asking for the birth time does not guarantee it; the returned mask tells whether the file
  // system supplied one.
  bool has_birth = (sx.stx_mask & STATX_BTIME) != 0;
  // The C library's time zone state is shared by every thread; the device
  // workers convert under one lock.
  static std::mutex zone_mutex;
  std::lock_guard<std::mutex> lock(zone_mutex);
  tzset();  // localtime_r does not look at TZ again by itself
  out->created = ToLocalDate(has_birth ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
  out->modified = ToLocalDate(sx.stx_mtime.tv_sec);
  out->accessed = ToLocalDate(sx.stx_atime.tv_sec);
  return NativeError::kNone;
}

NativeError NativeFile::ReadAt(void* buffer, std::size_t size, int64_t offset, std::size_t* done) {
  *done = 0;
  if (fd_ < 0) return Fail(EBADF);
  if (offset < 0) return Fail(EINVAL);
  // Counts calls, not system calls: one large read adds one, and so does a read that an injected
  // fault then fails.
  g_read_count.fetch_add(1, std::memory_order_relaxed);
  if (int injected = g_fail_read.exchange(0)) return Fail(injected);
  int64_t limit = g_short_read.exchange(-1);
  // With a limit of 10 and a size of 100 the loop stops at 10 and reports success, just as at the
  // end of a file.
  if (limit >= 0 && static_cast<uint64_t>(limit) < size) size = static_cast<std::size_t>(limit);
  auto* p = static_cast<char*>(buffer);
  // One pread may return less than asked, so the loop goes on until the size is reached or the
  // file ends. A size of 0x50000000 takes at least two calls, 0x40000000 and then 0x10000000.
  while (*done < size) {
    std::size_t n = size - *done;
    if (n > kMaxIo) n = kMaxIo;
    ssize_t r = ::pread(fd_, p + *done, n, static_cast<off_t>(offset + static_cast<int64_t>(*done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      // *done keeps the bytes moved before the error.
      return Fail(errno);
    }
    if (r == 0) break;  // end of file
    *done += static_cast<std::size_t>(r);
  }
  return NativeError::kNone;
}

NativeError NativeFile::WriteAt(const void* buffer, std::size_t size, int64_t offset, std::size_t* done) {
  *done = 0;
  if (fd_ < 0) return Fail(EBADF);
  if (offset < 0) return Fail(EINVAL);
  if (int injected = g_fail_write.exchange(0)) return Fail(injected);
  const auto* p = static_cast<const char*>(buffer);
  while (*done < size) {
    std::size_t n = size - *done;
    if (n > kMaxIo) n = kMaxIo;
    ssize_t w = ::pwrite(fd_, p + *done, n, static_cast<off_t>(offset + static_cast<int64_t>(*done)));
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    // A write that moves nothing ends the loop instead of spinning; the caller sees it as *done
    // below size.
    if (w == 0) break;
    *done += static_cast<std::size_t>(w);
  }
  return NativeError::kNone;
}

void NativeFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // the descriptor is gone even when close reports an error
    // Resetting to -1 makes a repeated Close harmless, such as the destructor's after an explicit
    // one.
    fd_ = -1;
  }
}

void FailNextNativeOpenForTesting(int error) { g_fail_open.store(error); }
void FailNextNativeReadForTesting(int error) { g_fail_read.store(error); }
void FailNextNativeWriteForTesting(int error) { g_fail_write.store(error); }
void ShortenNextNativeReadForTesting(std::size_t bytes) {
  // Capped because a larger value would turn negative in the cast and read as "no limit".
  g_short_read.store(bytes > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes));
}
uint64_t NativeReadCountForTesting() { return g_read_count.load(); }
void ResetNativeFaultsForTesting() {
  g_fail_open.store(0);
  g_fail_read.store(0);
  g_fail_write.store(0);
  g_short_read.store(-1);
  g_read_count.store(0);
}

}  // namespace platform
