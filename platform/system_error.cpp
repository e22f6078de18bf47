#include "platform/system_error.h"

#include <string.h>

#include <cerrno>

namespace platform {

std::string SystemErrorText(int code) {
  if (code == 0) code = errno;
  char buffer[256];
  // The GNU form: returns either the buffer or a static text.
  const char* text = strerror_r(code, buffer, sizeof(buffer));
  std::string out = text ? text : "";
  out += '\n';
  return out;
}

}  // namespace platform
