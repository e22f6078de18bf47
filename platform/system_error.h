// The system's text for an error code.
#pragma once

#include <string>

namespace platform {

// The message for errno `code` (the current errno when 0), ending with "\n".
std::string SystemErrorText(int code);

}  // namespace platform
