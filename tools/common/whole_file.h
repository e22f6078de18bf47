// Reading a whole input file for a tool: a folder, a FIFO or device, an
// unreadable file or one that comes back shorter than its size is an error
// with a clear text, never an exception.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/regular_file.h"

namespace tools {

// The tools' exit status for an input that cannot be read.
inline constexpr int kUnreadableExitCode = 2;

// True with the bytes in *out; else false with the reason in *error.
inline bool ReadWholeFile(const std::string& path, std::string* out, std::string* error) {
  out->clear();
  const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) {
    const int e = errno;
    if (e == EISDIR) {
      *error = "is a folder, not a file";
    } else if (e == ENOENT) {
      *error = "no such file (or not a regular file)";
    } else {
      *error = std::string("cannot open: ") + std::strerror(e);
    }
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (done != out->size()) {
    *error = "short read: " + std::to_string(done) + " of " + std::to_string(out->size()) + " bytes";
    return false;
  }
  return true;
}

}  // namespace tools
