// The update-script runner: one script at a time on a thread of its own.
// It downloads files into the private update folder ($tmp), checks each
// file's size and CRC-32, starts update programs where the user allows it,
// and reports to a window as posted messages (message id, event, value):
//
//   0 version   the script ran to its end     5 errno  local file error
//   1 0         EXEC started a program        6 code   network error
//   2 0         unknown word, missing arg     7 kind   other download error
//   3 0         download cancelled            8 code   verification failed
//   4 0         EXEC/CALL could not start     9 total  a download started
//  10 bytes     download progress            11 0/1    CALL's program runs/ended
//
// Events 0-8 are final: a non-empty script posts exactly one of them, an
// empty one nothing. EXEC and CALL start only a plain name the same run
// downloaded and verified, and only with "Configs"/"AllowUpdatePrograms" 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/thread.h"
#include "platform/window_types.h"

namespace online {

// Final events.
inline constexpr int kPatchEventDone = 0;
inline constexpr int kPatchEventExecStarted = 1;
inline constexpr int kPatchEventBadScript = 2;
inline constexpr int kPatchEventCancelled = 3;
inline constexpr int kPatchEventCannotStart = 4;
inline constexpr int kPatchEventLocalError = 5;
inline constexpr int kPatchEventNetworkError = 6;
inline constexpr int kPatchEventDownloadError = 7;
inline constexpr int kPatchEventVerifyFailed = 8;
// Progress events.
inline constexpr int kPatchEventDownloadStarted = 9;
inline constexpr int kPatchEventProgress = 10;
inline constexpr int kPatchEventProgram = 11;

// One download as the runner sees it (a CHttpFile unless a test puts its
// own in place).
class UpdateDownload {
 public:
  virtual ~UpdateDownload() = default;
  // 1 when started; else the state tells why (2 with kind and value).
  virtual int Start(const std::string& url, const std::string& folder, platform::WindowHandle window, uint32_t message,
                    int32_t size, uint32_t crc) = 0;
  virtual int state() const = 0;
  virtual int error_kind() const = 0;
  virtual int error_value() const = 0;
  virtual bool IsBusy() const = 0;
  virtual void Cancel() = 0;
};

// What the runner reaches the world through. Empty members keep the real
// ones.
struct UpdateBackends {
  std::function<std::unique_ptr<UpdateDownload>()> make_download;
  // Starts a program (0 or the system error); with `wait`, calls `started`
  // once it runs and returns after its end.
  std::function<int(const std::string& path, bool wait, const std::function<void()>& started)> spawn;
  // Posts to the target window; false when it has gone.
  std::function<bool(platform::WindowHandle, uint32_t message, int code, intptr_t value)> post;
  std::function<bool(platform::WindowHandle)> window_exists;
  // The download wait's polling period.
  uint32_t poll_ms = 500;
};

// Tests: the backends of every later run (null restores the real ones).
void SetUpdateBackendsForTesting(const UpdateBackends* backends);

// Runs a script on the calling thread with the runner's rules, posting its
// events; the final event's code, or -1 when nothing was posted (an empty
// script). The runner thread's body.
int RunPatchScriptNow(const std::string& script, platform::WindowHandle window, uint32_t message,
                      const std::string& text_a = {}, const std::string& text_b = {});

// Raises the cancel flag of the running script's download.
void CancelRunningPatchScript();

// The folder downloads go to ($tmp), made on first use; empty when it
// cannot be made.
std::string UpdateFolder();

class CPatchScriptRequest {
 public:
  CPatchScriptRequest(platform::WindowHandle window, uint32_t message, std::string script);
  virtual ~CPatchScriptRequest();  // waits for the thread

  // Starts the thread with texts A and B of EXEC; false when it cannot run.
  bool Start(const std::string& text_a, const std::string& text_b);
  bool IsRunning() const;
  void Join();

  std::string m_script;
  platform::WindowHandle m_window;
  uint32_t m_message;

 private:
  static int Entry(void* argument);
  std::string m_text_a;
  std::string m_text_b;
  std::unique_ptr<platform::Thread> m_thread;
};

// Tests: the next runner starts fail (a thread that cannot be made).
void SetPatchStartFailureForTesting(bool fail);
bool PatchStartFailsForTesting();

}  // namespace online
