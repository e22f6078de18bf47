/*
 * Runs an update script line by line: it downloads files into a temp folder, starts programs among
 * them, and reports to a window by posted messages. CPatchScriptRequest owns the thread, whose
 * entry calls RunPatchScriptNow; that fills the shared RunnerState, lets Run execute the commands
 * and turns the result into one closing event. Cancelling goes through a flag and condition
 * variable in the same state. Because the state is process-wide, two scripts must not run at once.
 */
#include "online/update/patch_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "foundation/err_log.h"
#include "online/http/http_file.h"
#include "online/settings/profile_store.h"
#include "online/settings/proxy_settings.h"
#include "online/update/script_text.h"
#include "platform/frame_window.h"
#include "platform/message_queue.h"
#include "platform/private_temp_folder.h"
#include "platform/spawn_process.h"

namespace online {
namespace {

// Script results.
constexpr int kResultDone = 0;
constexpr int kResultCancelled = 1;
// Not an error, yet non-zero, so a successful EXEC ends the script and the lines after it are not
// run.
constexpr int kResultExecStarted = 2;
constexpr int kResultCannotStart = 3;
constexpr int kResultDownloadError = 4;
constexpr int kResultVerifyFailed = 5;
// Has no case of its own in RunPatchScriptNow's switch and so ends as kPatchEventBadScript.
constexpr int kResultBadLine = -1;

class HttpFileDownload final : public UpdateDownload {
 public:
  int Start(const std::string& url, const std::string& folder, platform::WindowHandle window, uint32_t message,
            int32_t size, uint32_t crc) override {
    // The target window and the expected size and CRC are in place before the transfer starts.
    file_.SetTarget(window, message);
    file_.SetExpected(size, crc);
    return file_.Start(url.c_str(), folder.c_str(), nullptr, 0);
  }
  int state() const override { return file_.state(); }
  int error_kind() const override { return file_.error_kind(); }
  int error_value() const override { return file_.error_value(); }
  bool IsBusy() const override { return file_.IsBusy(); }
  void Cancel() override { file_.Cancel(); }

 private:
  CHttpFile file_;
};

// Returns the start error, or 0 once the program was started; its exit status is not reported.
// `started` is called only in the waiting form, between the start and the wait.
int RealSpawn(const std::string& path, bool wait, const std::function<void()>& started) {
  platform::ProcessId id = 0;
  const int error = platform::StartProcess(path, &id);
  if (error != 0) return error;
  if (!wait) {
    // A child nobody waits for would remain as a zombie process after it ends.
    platform::ReapInBackground(id);
    return 0;
  }
  started();
  platform::WaitProcess(id);
  return 0;
}

std::mutex g_backends_mutex;
UpdateBackends g_backends;
std::atomic<bool> g_start_fails{false};

// Works on a copy taken under the lock, so a run keeps its backends even if the global ones are
// replaced meanwhile. Members left empty get the real implementation, which lets a test replace
// just one.
UpdateBackends CurrentBackends() {
  std::lock_guard<std::mutex> lock(g_backends_mutex);
  UpdateBackends b = g_backends;
  if (!b.make_download) b.make_download = [] { return std::make_unique<HttpFileDownload>(); };
  if (!b.spawn) b.spawn = &RealSpawn;
  if (!b.post) {
    b.post = [](platform::WindowHandle window, uint32_t message, int code, intptr_t value) {
      return platform::PostMessage(window, message, static_cast<uintptr_t>(code), value);
    };
  }
  if (!b.window_exists) b.window_exists = [](platform::WindowHandle window) { return platform::IsWindow(window); };
  return b;
}

// The runner's process-wide state: one script runs at a time.
struct RunnerState {
  std::mutex cancel_mutex;
  std::condition_variable cancel_cv;
  // Atomic because the download loop also reads it without cancel_mutex.
  std::atomic<int> cancel{0};
  int version = 0;
  int error_kind = 0;
  int error_value = 0;
  platform::WindowHandle window = platform::WindowHandle::kNone;
  uint32_t message = 0;
  std::string app;
  std::string tmp;
  std::string text_a;
  std::string text_b;
  // Plain names downloaded and verified in this run.
  std::set<std::string> verified;
};

RunnerState& State() {
  static RunnerState state;
  return state;
}

// Stops at one character so that the root "/" survives; "/opt/game//" becomes "/opt/game".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

class Run {
 public:
  Run(std::string_view script, const UpdateBackends& backends) : tokens_(script), backends_(backends) {}

  int Execute() {
    RunnerState& s = State();
    s.version = 0;
    s.error_kind = 0;
    s.error_value = 0;
    s.verified.clear();
    s.tmp = UpdateFolder();
    // errno has to be picked up right here, before another call changes it; EACCES stands in when
    // the failure left it at 0. A missing folder doesn't end the script yet: Download reports it,
    // and a script with only VERSION lines still completes.
    tmp_error_ = s.tmp.empty() ? (errno != 0 ? errno : EACCES) : 0;
    // What earlier runs (of this process or an earlier one) left is removed.
    if (!s.tmp.empty()) platform::RemoveFilesIn(s.tmp);
    CRPCInstallInfo install;
    // The current folder is the default when no install path is stored.
    install.Load(CurrentFolder().c_str());
    s.app = WithoutTrailingSeparator(install.GetInstallPath());
    while (!tokens_.AtEnd()) {
      const int result = Command();
      if (result != 0) return result;
    }
    return kResultDone;
  }

 private:
  // The next argument; false (the line end consumed) when the line has none.
  bool Argument(std::string* out) { return tokens_.Next(out) == ScriptToken::kText; }

  // Runs one line and returns 0 to go on, or the result that ends the script.
  int Command() {
    std::string word;
    const ScriptToken kind = tokens_.Next(&word);
    if (kind != ScriptToken::kText) return 0;  // an empty line or the end
    int result;
    // True once a handler has consumed the line end, either by skipping the line or by running out
    // of arguments. Skipping again would swallow the following command.
    bool line_done = false;
    if (word == "HTTPGET") {
      result = HttpGet(&line_done);
    } else if (word == "EXEC" || word == "CALL") {
      result = StartProgram(word == "CALL", &line_done);
    } else if (word == "VERSION") {
      std::string number;
      result = kResultDone;
      if (!Argument(&number)) {
        // VERSION without a number is accepted: the version keeps its value and the script goes
        // on.
        line_done = true;
      } else if (int32_t version = 0; ParseScriptDecimal(number, &version)) {
        State().version = version;
      } else {
        // A version no 32-bit figure holds is no version of ours.
        g_err_log.Write(("update script refused: version " + number + "\n").c_str());
        result = kResultBadLine;
      }
    } else {
      result = kResultBadLine;
    }
    if (!line_done) tokens_.SkipLine();
    return result;
  }

  int HttpGet(bool* line_done) {
    std::string path, size, crc;
    if (!Argument(&path) || !Argument(&size) || !Argument(&crc)) {
      *line_done = true;
      return kResultBadLine;
    }
    // The rest of the line is dropped before the transfer, so extra arguments after the CRC are
    // ignored.
    tokens_.SkipLine();
    *line_done = true;
    int32_t expected = 0;
    if (!ParseScriptSize(size, &expected)) {
      g_err_log.Write(("update download refused: size " + size + " of " + path + "\n").c_str());
      return DownloadError(http::kErrorKindBadRequest, 0);
    }
    // The script's path brings the second slash of the scheme itself: for "/host/a.bin" the host
    // is "host" and the file "a.bin".
    return Download("http:/" + path, expected, ParseScriptHex(crc));
  }

  int DownloadError(int kind, int value) {
    State().error_kind = kind;
    State().error_value = value;
    return kResultDownloadError;
  }

  // Sleeps for at most poll_ms, but wakes at once when a cancel is signalled. The predicate keeps
  // a spurious wakeup from ending the wait.
  bool WaitPoll() {
    RunnerState& s = State();
    std::unique_lock<std::mutex> lock(s.cancel_mutex);
    return s.cancel_cv.wait_for(lock, std::chrono::milliseconds(backends_.poll_ms),
                                [&] { return s.cancel.load(std::memory_order_acquire) != 0; });
  }

  // Blocks the script's thread until the transfer ends or is cancelled, polling its state. On
  // success the file's name joins `verified`, which StartProgram requires.
  int Download(const std::string& url, int32_t size, uint32_t crc) {
    RunnerState& s = State();
    s.cancel.store(0, std::memory_order_release);
    DownloadUrl parts;
    if (!SplitDownloadUrl(url, &parts)) return DownloadError(http::kErrorKindBadRequest, 0);
    if (s.tmp.empty()) return DownloadError(http::kErrorKindLocal, tmp_error_);
    std::unique_ptr<UpdateDownload> file = backends_.make_download();
    if (file->Start(url, s.tmp, s.window, s.message, size, crc) == 0) {
      // A refused start may already carry its own error; otherwise it's reported as an aborted
      // connection.
      if (file->state() == kHttpFileError) return DownloadError(file->error_kind(), file->error_value());
      return DownloadError(http::kErrorKindNetwork, http::kNetConnectionAborted);
    }
    for (;;) {
      WaitPoll();
      // Error and verify failure are looked at before the cancel flag, so a transfer that failed
      // by the time of a cancel still reports its failure.
      const int state = file->state();
      if (state == kHttpFileError) return DownloadError(file->error_kind(), file->error_value());
      if (state == kHttpFileVerifyFailed) {
        s.error_kind = file->error_kind();
        s.error_value = file->error_value();
        return kResultVerifyFailed;
      }
      if (s.cancel.load(std::memory_order_acquire) != 0) {
        file->Cancel();
        return kResultCancelled;
      }
      const bool busy = file->IsBusy();
      // A verified file that is still busy keeps the loop going; the name is recorded only when
      // the transfer has let go of it.
      if (state == kHttpFileVerified && !busy) {
        s.verified.insert(parts.name);
        return kResultDone;
      }
      // The transfer ended without saying how.
      if (!busy && state != kHttpFileVerified) {
        return DownloadError(http::kErrorKindNetwork, http::kNetConnectionAborted);
      }
    }
  }

  // EXEC starts the program and ends the script; CALL waits for it and continues with the next
  // line.
  int StartProgram(bool call, bool* line_done) {
    std::string token;
    if (!Argument(&token)) {
      *line_done = true;
      return kResultBadLine;
    }
    RunnerState& s = State();
    // The checks below use the expanded name, since that is what gets joined to the folder.
    const std::string name = ExpandScriptVariables(token, s.tmp, s.app);
    const ProfileStore store("OrvexVS", "Hollowick");
    // Off unless the setting is exactly 1: a missing value reads as 0 and refuses the program.
    const bool allowed = store.ReadInt("Configs", "AllowUpdatePrograms", 0) == 1;
    if (!allowed || !IsPlainFileName(name) || s.verified.count(name) == 0 || s.tmp.empty()) {
      g_err_log.Write(("update program refused: " + name + "\n").c_str());
      return kResultCannotStart;
    }
    const std::string path = s.tmp + "/" + name;
    if (call) g_err_log.Write("execute patch\n");
    // The file needs execute permission to be started; 0700 grants it to the owner alone.
    if (chmod(path.c_str(), 0700) != 0) {
      g_err_log.Write(("update program refused: " + name + "\n").c_str());
      return kResultCannotStart;
    }
    // The game starts its update programs without parameters, so EXEC's
    // parameter text (MakeExecParameters of texts A and B) stays unused.
    const auto post_program = [&](int value) {
      if (backends_.window_exists(s.window)) backends_.post(s.window, s.message, kPatchEventProgram, value);
    };
    // CALL posts two program events, 0 once the program runs and 1 after it has ended. RealSpawn
    // never calls the callback for EXEC, whose start is told by the closing event instead.
    const int error = backends_.spawn(path, call, [&] { post_program(0); });
    if (error != 0) return kResultCannotStart;
    if (!call) return kResultExecStarted;
    post_program(1);
    return kResultDone;
  }

  ScriptTokenizer tokens_;
  // Refers to RunPatchScriptNow's local copy, which outlives the Run.
  const UpdateBackends& backends_;
  int tmp_error_ = 0;
};

}  // namespace

// Null brings the real backends back, as CurrentBackends fills the emptied members. A run in
// progress isn't affected.
void SetUpdateBackendsForTesting(const UpdateBackends* backends) {
  std::lock_guard<std::mutex> lock(g_backends_mutex);
  g_backends = backends != nullptr ? *backends : UpdateBackends{};
}

std::string UpdateFolder() {
  // Reset so that a stale errno isn't taken for the reason of a failure here.
  errno = 0;
  return platform::ReusedTempFolder("orvex-update");
}

void CancelRunningPatchScript() {
  RunnerState& s = State();
  {
    // Setting the flag under the mutex closes the gap between a waiter's test and its sleep;
    // without it the notify could be missed until the poll time is over.
    std::lock_guard<std::mutex> lock(s.cancel_mutex);
    s.cancel.store(1, std::memory_order_release);
  }
  s.cancel_cv.notify_all();
}

// Runs the script on the calling thread and returns the event it posted. An empty script returns
// -1 and posts nothing.
int RunPatchScriptNow(const std::string& script, platform::WindowHandle window, uint32_t message,
                      const std::string& text_a, const std::string& text_b) {
  if (script.empty()) return -1;
  const UpdateBackends backends = CurrentBackends();
  RunnerState& s = State();
  s.window = window;
  s.message = message;
  s.text_a = text_a.empty() ? std::string() : text_a;
  s.text_b = text_a.empty() ? std::string() : text_b;
  Run run(script, backends);
  const int result = run.Execute();
  int event = kPatchEventBadScript;
  intptr_t value = 0;
  switch (result) {
    case kResultDone:
      event = kPatchEventDone;
      value = s.version;
      break;
    case kResultCancelled:
      event = kPatchEventCancelled;
      break;
    case kResultExecStarted:
      event = kPatchEventExecStarted;
      break;
    case kResultCannotStart:
      event = kPatchEventCannotStart;
      break;
    case kResultDownloadError:
      // Network and local errors carry their error value; the other kinds carry the kind itself,
      // as a failed verification does.
      if (s.error_kind == http::kErrorKindNetwork) {
        event = kPatchEventNetworkError;
        value = s.error_value;
      } else if (s.error_kind == http::kErrorKindLocal) {
        event = kPatchEventLocalError;
        value = s.error_value;
      } else {
        event = kPatchEventDownloadError;
        value = s.error_kind;
      }
      break;
    case kResultVerifyFailed:
      event = kPatchEventVerifyFailed;
      value = s.error_kind;
      break;
    default:
      break;
  }
  backends.post(window, message, event, value);
  return event;
}

// ---------------------------------------------------------------------------
// CPatchScriptRequest

CPatchScriptRequest::CPatchScriptRequest(platform::WindowHandle window, uint32_t message, std::string script)
    : m_script(std::move(script)), m_window(window), m_message(message) {}

// The thread works on this object's members, so it must end before they go. Without a cancel this
// waits for the whole script.
CPatchScriptRequest::~CPatchScriptRequest() { Join(); }

// Good for one successful start: m_thread stays set after the thread ends, and a second call
// returns false. If Create fails it stays empty.
bool CPatchScriptRequest::Start(const std::string& text_a, const std::string& text_b) {
  if (m_thread || g_start_fails.load(std::memory_order_acquire)) return false;
  m_text_a = text_a;
  m_text_b = text_b;
  auto thread = std::make_unique<platform::Thread>();
  if (!thread->Create(&CPatchScriptRequest::Entry, this, 1u << 20)) return false;
  m_thread = std::move(thread);
  m_thread->SetName("update script");
  // Resumed last, with the texts and m_thread already set, because Entry reads the members without
  // a lock.
  m_thread->Resume();
  return true;
}

bool CPatchScriptRequest::IsRunning() const { return m_thread && m_thread->IsRunning(); }

void CPatchScriptRequest::Join() {
  if (m_thread) m_thread->Join();
}

// The event returned by the run is dropped here; the window learns it from the posted message.
int CPatchScriptRequest::Entry(void* argument) {
  auto* self = static_cast<CPatchScriptRequest*>(argument);
  RunPatchScriptNow(self->m_script, self->m_window, self->m_message, self->m_text_a, self->m_text_b);
  return 0;
}

void SetPatchStartFailureForTesting(bool fail) { g_start_fails.store(fail, std::memory_order_release); }
bool PatchStartFailsForTesting() { return g_start_fails.load(std::memory_order_acquire); }

}  // namespace online
