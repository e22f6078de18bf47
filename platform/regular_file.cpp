/*
 * Opens a file without blocking, then checks its kind through the descriptor, so the file checked
 * is the one returned.
 */
#include "platform/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int OpenRegularFile(const char* path, int flags, int mode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A FIFO opened for writing without a reader.
    if (errno == ENXIO) errno = ENOENT;
    return -1;
  }
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = ENOENT;
  } else if (!(flags & O_NONBLOCK)) {
    // Only the open had to be non-blocking; a caller that passed O_NONBLOCK itself keeps it.
    int now = fcntl(fd, F_GETFL);
    if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    // Set after close, which may change errno.
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace platform
