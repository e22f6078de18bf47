/*
 * Runs one HTTP GET on a worker thread and writes the body to a local file. StartDownload copies
 * the request into a Job and starts Run, which drives a libcurl multi handle; its header callback
 * asks the owner and creates the file, its write callback fills it. Those callbacks note in the
 * Job why they stopped, and Run turns that into one final callback. busy_ hands the Job between
 * caller and worker, while cancel_ and the mutex-guarded multi_ let another thread end the
 * transfer.
 */
#include "online/http/file_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "online/http/curl_layer.h"
#include "platform/net/resolve.h"

namespace online::http {
namespace {

// libcurl (and the resolver under it) wants a full-size stack.
constexpr std::size_t kWorkerStackSize = 1u << 20;
constexpr long kConnectTimeoutMs = 30000;
// A transfer slower than 1 byte a second for this long has stalled.
constexpr long kStallSeconds = 60;
// The longest single wait for network activity; a cancel wakes the wait sooner.
constexpr int kPollMs = 1000;

}  // namespace

// The request is held by value, so the caller's session_info is not needed once StartDownload
// returns. The Job outlives the libcurl handle, which keeps pointers to it and to loopback_only.
struct FileDownload::Job {
  FileDownload* owner = nullptr;
  std::string url;
  std::string local_path;
  int use_proxy = 0;
  std::string proxy_server;
  std::string proxy_user;
  std::string proxy_password;
  bool loopback_only = false;

  // Transfer state (worker thread only).
  int fd = -1;
  bool responded = false;
  int refused_status = 0;
  int local_error = 0;
  bool handler_stopped = false;
  uint64_t bytes = 0;
  CURL* easy = nullptr;
};

FileDownload::FileDownload(int flags) : flags_(flags) { CurlGlobalInit(); }

// By now a derived class's handlers are gone, so the derived destructor must already have stopped
// the worker; this second call then finds no thread.
FileDownload::~FileDownload() { StopAndWait(); }

void FileDownload::StopAndWait() {
  CancelDownload();
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
}

bool FileDownload::StartDownload(const session_info& info, const std::string& local_path, const std::string&, int32_t) {
  if (busy_.load(std::memory_order_acquire)) return false;
  // busy_ is cleared as the worker's last step, so a thread left here is finished or about to
  // return. It is joined before its Job is replaced.
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
  auto job = std::make_unique<Job>();
  job->owner = this;
  job->url = "http://" + info.host() + ":" + std::to_string(info.port()) + "/" + info.path();
  job->local_path = local_path;
  job->use_proxy = info.use_proxy();
  job->proxy_server = info.proxy_server();
  job->proxy_user = info.proxy_user();
  job->proxy_password = info.proxy_password();
  job->loopback_only = platform::IsLoopbackOnly();
  job_ = std::move(job);
  // Both flags are set before the worker runs. Set later, busy_ could overwrite the worker's own
  // final false and stay true, and a cancel could be lost.
  cancel_.store(false, std::memory_order_release);
  busy_.store(true, std::memory_order_release);
  auto thread = std::make_unique<platform::Thread>();
  if (!thread->Create(&FileDownload::Entry, this, kWorkerStackSize)) {
    busy_.store(false, std::memory_order_release);
    job_.reset();
    return false;
  }
  thread_ = std::move(thread);
  thread_->SetName("http download");
  thread_->Resume();
  return true;
}

// The flag is set before the wake-up, so a worker that has not yet published multi_ still sees it
// at its loop test. The lock keeps the multi handle alive during the wake-up, because Run clears
// multi_ under the same lock before freeing it.
void FileDownload::CancelDownload() {
  cancel_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

int FileDownload::Entry(void* argument) {
  static_cast<FileDownload*>(argument)->Run();
  return 0;
}

void FileDownload::Run() {
  Job& job = *job_;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (easy == nullptr || multi == nullptr) {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    ErrorCallback(kErrorKindNetwork, kNetConnectionAborted);
    busy_.store(false, std::memory_order_release);
    return;
  }
  job.easy = easy;

  // The end of the headers: the response callback decides, then the file is
  // created (so a refused answer leaves nothing behind).
  auto header = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* j = static_cast<Job*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    // libcurl hands over one header line per call; the blank line marks the end of the headers.
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    curl_easy_getinfo(j->easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer such as 100 has a blank line of its own; the final headers are still to
    // come.
    if (status >= 100 && status < 200) return n;  // an interim answer
    curl_off_t length = 0;
    curl_easy_getinfo(j->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An unknown length (-1) becomes 0, and a length of 3000000000 is capped at 2147483647.
    const int32_t total = length > 0 ? static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length) : 0;
    j->responded = true;
    if (j->owner->ResponseCallback(static_cast<int>(status), total) == -1) {
      j->refused_status = static_cast<int>(status);
      // Returning less than n makes libcurl abort the transfer; the reason stays in the Job for
      // Run to report.
      return 0;
    }
    // The old name is removed first because O_EXCL refuses any existing entry, links included. A
    // name that was not there is no error.
    if (unlink(j->local_path.c_str()) != 0 && errno != ENOENT) {
      j->local_error = errno;
      return 0;
    }
    j->fd = open(j->local_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (j->fd < 0) {
      j->local_error = errno;
      return 0;
    }
    return n;
  };
  auto write = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* j = static_cast<Job*>(user);
    const size_t n = size * count;
    if (j->fd < 0) return 0;
    size_t done = 0;
    while (done < n) {
      // A write may take only part of the block, so the loop goes on from the bytes already
      // stored.
      const ssize_t w = ::write(j->fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        j->local_error = errno;
        return 0;
      }
      done += static_cast<size_t>(w);
    }
    j->bytes += n;
    if (j->owner->ProgressCallback(static_cast<uint32_t>(j->bytes)) != 0) {
      j->handler_stopped = true;
      return 0;
    }
    return n;
  };
  // libcurl calls this even while no data moves; a nonzero result aborts the transfer from inside
  // curl_multi_perform.
  auto progress = +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
    return static_cast<FileDownload*>(user)->cancel_.load(std::memory_order_acquire) ? 1 : 0;
  };

  curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
  // Keeps libcurl from using signals for timeouts, which would affect the whole process and not
  // just this thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  // A redirect is not followed; its status goes to the response callback like that of any other
  // answer.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  SetCurlConnection(easy, &job.loopback_only, job.use_proxy, job.proxy_server, job.proxy_user, job.proxy_password);
  curl_multi_add_handle(multi, easy);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = multi;
  }
  CURLcode result = CURLE_OK;
  bool ended = false;
  while (!cancel_.load(std::memory_order_acquire)) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      ended = true;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        ended = true;
      }
    }
    // No running transfer and no completion message leaves ended false, which is reported as an
    // aborted connection below.
    if (ended || running == 0) break;
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  {
    // Must come before the cleanup, so that CancelDownload cannot wake a freed handle.
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = nullptr;
  }
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  job.easy = nullptr;
  if (job.fd >= 0) {
    // A delayed write error may show only at close, so it counts as a local error unless an
    // earlier one is already noted.
    if (close(job.fd) != 0 && job.local_error == 0) job.local_error = errno;
    job.fd = -1;
  }

  // The noted causes come before libcurl's result, since a callback that stops the transfer
  // appears there only as a general failure. A cancel that arrives after the last byte but before
  // this test still ends in an error.
  if (job.refused_status != 0) {
    ErrorCallback(kErrorKindRefused, job.refused_status);
  } else if (job.local_error != 0) {
    ErrorCallback(kErrorKindLocal, job.local_error);
  } else if (cancel_.load(std::memory_order_acquire) || job.handler_stopped) {
    ErrorCallback(kErrorKindNetwork, kNetConnectionAborted);
  } else if (!ended) {
    ErrorCallback(kErrorKindNetwork, kNetConnectionAborted);
  } else if (result != CURLE_OK) {
    ErrorCallback(kErrorKindNetwork, MapCurlError(result));
  } else if (!job.responded) {
    ErrorCallback(kErrorKindNetwork, kNetInvalidResponse);
  } else {
    FinishedCallback();
  }
  // Comes after the final callback, so an object that is no longer busy has no callback running
  // and its Job may be replaced.
  busy_.store(false, std::memory_order_release);
}

}  // namespace online::http
