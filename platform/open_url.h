// Opening an address in the desktop's viewer: the opener program ("xdg-open",
// or the one ORVEX_URL_OPENER names) started with the argument vector
// {opener, url}, never through a shell.
#pragma once

#include <string>

#include "platform/spawn_process.h"

namespace platform {

// The opener's name.
std::string UrlOpener();
// Starts the opener: 0 with its id, or the system error, logged as one line.
int StartUrlOpener(const std::string& url, ProcessId* id);
// Starts the opener and leaves it running (reaped when it ends); the
// result of StartUrlOpener.
int OpenUrl(const std::string& url);

}  // namespace platform
