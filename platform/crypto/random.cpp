#include "platform/crypto/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace platform::crypto {

bool FillRandom(void* buffer, std::size_t length) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform::crypto
