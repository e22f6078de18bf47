// For now the log is never open: opening it, the stamped lines and the file
// behind it come with the file classes. Until then every write is dropped,
// exactly as a log whose folder is missing drops it.
#include "foundation/err_log.h"

#include <mutex>
#include <string>

#include "platform/system_error.h"

CErrLogFile g_err_log;

namespace {

std::mutex g_tap_mutex;
std::function<void(const char*)> g_tap;

void Tap(const char* text) {
  std::function<void(const char*)> tap;
  {
    std::lock_guard<std::mutex> lock(g_tap_mutex);
    tap = g_tap;
  }
  if (tap) tap(text ? text : "");
}

}  // namespace

CErrLogFile::~CErrLogFile() { Close(); }

void CErrLogFile::Write(const char* text) { Tap(text); }

void CErrLogFile::WriteSystemError(int code) {
  std::string text = platform::SystemErrorText(code);
  Write(text.c_str());
}

bool CErrLogFile::IsOpen() const { return false; }

void CErrLogFile::Close() {}

void SetErrLogTapForTesting(std::function<void(const char*)> tap) {
  std::lock_guard<std::mutex> lock(g_tap_mutex);
  g_tap = std::move(tap);
}
