// The HTTP download library: one GET of one URL into one new local file per
// object, on a worker thread of the object's own. The object learns how the
// transfer goes through four callbacks, all on that thread:
//   response  the headers have ended (status, Content-Length or 0); an
//             answer of -1 refuses the transfer before any byte is written;
//   progress  bytes written so far (after each block);
//   finished  the whole body is in the file;
//   error     (kind, value): kNetwork with a classic network code, kLocal
//             with errno, kRefused with the status, kBadRequest with 0.
// Every accepted start ends with exactly one finished or error; IsBusy stays
// true until that last callback has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/http/net_codes.h"
#include "platform/thread.h"

namespace online::http {

// Error kinds of the error callback.
inline constexpr int kErrorKindRefused = 2;
inline constexpr int kErrorKindBadRequest = 3;
inline constexpr int kErrorKindLocal = 6;
inline constexpr int kErrorKindNetwork = 100;

class FileDownload {
 public:
  // What to fetch and how to reach it.
  class session_info {
   public:
    virtual ~session_info() = default;
    virtual std::string host() const = 0;
    virtual uint16_t port() const = 0;
    virtual std::string path() const = 0;  // without its leading "/"
    virtual int use_proxy() const = 0;     // 0 system, 1 direct, 3 named proxy
    virtual std::string proxy_server() const = 0;
    virtual std::string proxy_user() const = 0;
    virtual std::string proxy_password() const = 0;
    virtual int option_count() const = 0;
    virtual void copy_options(std::vector<int32_t>* ids, std::vector<int32_t>* values) const = 0;
  };

  explicit FileDownload(int flags);
  virtual ~FileDownload();  // cancels and waits for the worker
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  // Starts the download into `local_path` (created new, mode 0600; an
  // existing file of that name is replaced, never followed). `text` and
  // `value` are unused. False when the object is busy or the worker cannot
  // start; then no callback follows.
  bool StartDownload(const session_info& info, const std::string& local_path, const std::string& text, int32_t value);
  bool IsBusy() const { return busy_.load(std::memory_order_acquire); }
  // Stops the transfer: no further progress; it ends with an error.
  void CancelDownload();

 protected:
  // Cancels the transfer and waits for the worker: a derived class calls it
  // in its destructor, before its handlers go.
  void StopAndWait();

  virtual int ResponseCallback(int status, int32_t total) = 0;
  virtual int ProgressCallback(uint32_t bytes) = 0;
  virtual int FinishedCallback() = 0;
  virtual int ErrorCallback(int kind, int value) = 0;

 private:
  struct Job;
  static int Entry(void* argument);
  void Run();

  int flags_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
  std::unique_ptr<platform::Thread> thread_;  // the last start's worker
  std::mutex mutex_;                          // guards multi_ against the cancel
  void* multi_ = nullptr;                     // the running transfer's multi handle
  std::unique_ptr<Job> job_;
};

}  // namespace online::http
