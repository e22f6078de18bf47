/*
 * Starts the desktop's opener on a URL; OpenUrl also hands the process on for reaping, so it
 * doesn't stay a zombie.
 */
#include "platform/open_url.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

std::string UrlOpener() {
  const char* named = std::getenv("ORVEX_URL_OPENER");
  // A variable set to empty text counts as unset.
  return named != nullptr && named[0] != '\0' ? named : "xdg-open";
}

int StartUrlOpener(const std::string& url, ProcessId* id) {
  const std::vector<std::string> argv = {UrlOpener(), url};
  const int error = StartProcess(argv, id);
  if (error != 0)
    std::fprintf(stderr, "cannot open %s with %s: %s\n", url.c_str(), argv[0].c_str(), std::strerror(error));
  return error;
}

int OpenUrl(const std::string& url) {
  ProcessId id = 0;
  const int error = StartUrlOpener(url, &id);
  // Without a started process there is no id to reap.
  if (error == 0) ReapInBackground(id);
  return error;
}

}  // namespace platform
