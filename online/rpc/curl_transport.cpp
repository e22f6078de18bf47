// The exchanges over libcurl: one worker thread and one easy handle per
// transport, so the connection to the service is kept between exchanges.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "online/http/curl_layer.h"
#include "online/rpc/call_object.h"
#include "online/rpc/transport.h"
#include "platform/net/resolve.h"
#include "platform/thread.h"

namespace online::rpc {
namespace {

// A body of exactly 16 MiB still passes; one byte more ends the exchange.
constexpr std::size_t kMaxReply = 16u << 20;
constexpr long kDefaultConnectMs = 30000;
constexpr long kDefaultExchangeMs = 60000;
constexpr int kRetryPauseMs = 200;
// libcurl (and the TLS and resolver code under it) wants a full-size stack.
constexpr std::size_t kWorkerStackSize = 1u << 20;

// An upper limit for both time-outs, read anew for each exchange. Unset, non-numeric, zero and
// negative values give 0, which means no cap.
long TimeoutCap() {
  const char* text = std::getenv("ORVEX_RPC_TIMEOUT_MS");
  if (text == nullptr) return 0;
  const long v = std::strtol(text, nullptr, 10);
  return v > 0 ? v : 0;
}

// Callers hand over a job through job_ and cv_ under mutex_; the worker takes it, runs it on easy_
// without the lock and calls its callback. After construction the easy handle is used by the
// worker alone until Stop has joined it.
class CurlTransport final : public Transport {
 public:
  CurlTransport() {
    http::CurlGlobalInit();
    easy_ = curl_easy_init();
    loopback_only_ = platform::IsLoopbackOnly();
    // If the thread cannot be created, running_ stays false: Start then refuses each job and Stop
    // has nothing to join.
    if (thread_.Create(&CurlTransport::Entry, this, kWorkerStackSize)) {
      thread_.SetName("rpc transport");
      thread_.Resume();
      running_ = true;
    }
  }

  ~CurlTransport() override {
    // The worker must have ended before the handle it uses is cleaned up.
    Stop();
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
  }

  bool Start(HttpRequest request, Done done) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // job_ stays engaged while its exchange runs, so a second start is refused and not queued.
    if (stopping_ || !running_ || easy_ == nullptr || job_.has_value()) return false;
    job_.emplace(Job{std::move(request), std::move(done)});
    cv_.notify_all();
    return true;
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      // stopping_ wakes the waits on cv_, while cancel_ reaches a transfer in progress through
      // Progress, which runs without the mutex.
      cancel_.store(true, std::memory_order_release);
      cv_.notify_all();
    }
    // Joined outside the lock, because the worker needs mutex_ to notice the stop and leave.
    if (running_) thread_.Join();
  }

 private:
  struct Job {
    HttpRequest request;
    Done done;
  };

  static int Entry(void* argument) {
    static_cast<CurlTransport*>(argument)->Loop();
    return 0;
  }

  void Loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || job_.has_value(); });
        if (stopping_) return;
        // Moves the content out but leaves job_ engaged, which marks the transport as occupied.
        job = std::move(*job_);
      }
      HttpResult result = Run(job.request);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Freed before the callback: CallObject clears its busy flag at the end of that callback,
        // and a start made right afterwards must not find the old job here.
        job_.reset();
        if (stopping_) return;  // a cancelled exchange reports nothing
      }
      job.done(std::move(result));
    }
  }

  // Cancellable pause between connection attempts; false when stopping.
  bool Pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the predicate's value, so a stop cuts the pause short and gives false.
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
  }

  struct Reply {
    std::string body;
    std::string token;
    std::string location;
    bool oversized = false;
  };

  // A return value smaller than n makes libcurl abort the transfer; the oversized flag lets Run
  // tell this from other write errors.
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const size_t n = size * count;
    if (reply->body.size() + n > kMaxReply) {
      reply->oversized = true;
      return 0;
    }
    reply->body.append(data, n);
    return n;
  }

  // Called for each header line, with data that is not zero-terminated. Names are lowered before
  // comparing, since HTTP header names ignore case.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {  // a new answer (after a 100 Continue)
      // Drops what an interim answer carried, so token and location come from the last answer
      // alone.
      reply->token.clear();
      reply->location.clear();
      return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (name == "x-ps-session") reply->token.assign(value);
    if (name == "location") reply->location.assign(value);
    return n;
  }

  // A non-zero result makes libcurl abort the transfer, which is how Stop ends a running exchange
  // early.
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlTransport*>(user)->cancel_.load(std::memory_order_acquire) ? 1 : 0;
  }

  // Builds the URL and headers once, then tries until an answer arrives or an error other than a
  // failed connection. A retry_count of 3 gives at most three attempts with two pauses of 200 ms.
  HttpResult Run(const HttpRequest& request) {
    const SessionInfo& info = request.info;
    const long cap = TimeoutCap();
    long connect_ms = info.timeout_ms > 0 ? info.timeout_ms : kDefaultConnectMs;
    long exchange_ms = kDefaultExchangeMs;
    // The ids and values are parallel lists; an id without a value is ignored, and the last
    // positive time-out wins.
    for (std::size_t i = 0; i < info.option_ids.size() && i < info.option_values.size(); ++i) {
      if (info.option_ids[i] == kOptionExchangeTimeout && info.option_values[i] > 0)
        exchange_ms = info.option_values[i];
    }
    // The cap only shortens: with the defaults and a cap of 5000 both limits become 5000. They
    // apply to each attempt, not to the whole series.
    if (cap > 0) {
      connect_ms = std::min(connect_ms, cap);
      exchange_ms = std::min(exchange_ms, cap);
    }
    const std::string url = "http://" + info.host + ":" + std::to_string(info.port) + "/" + info.path;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-PS-App: " + request.app_header).c_str());
    if (!request.session_token.empty()) {
      headers = curl_slist_append(headers, ("X-PS-Session: " + request.session_token).c_str());
    }
    if (request.kind == ExchangeKind::kSend)
      headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    // An empty value removes the Expect header libcurl may add by itself, which would have it wait
    // for a 100 Continue before a larger body.
    headers = curl_slist_append(headers, "Expect:");

    const int attempts = std::max(1, info.retry_count);
    HttpResult result;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      // When a stop ends the pause, the result still holds the previous error, but Loop discards
      // it.
      if (attempt > 0 && !Pause(kRetryPauseMs)) break;
      Reply reply;
      // The reset also clears the options, so they are all set again for each attempt.
      curl_easy_reset(easy_);  // keeps the open connection
      curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
      // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with
      // several threads.
      curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy_, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
      // A 302 must come back as an answer, because CallObject checks the target and reports it.
      curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      // libcurl does not copy this body; the request stays alive in Loop until Run returns. The
      // explicit size also makes an empty body a valid POST.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
      curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
      curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, exchange_ms);
      curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransport::Write);
      curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &reply);
      curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransport::Header);
      curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &reply);
      // libcurl calls the progress function only when this is 0, and cancelling depends on it.
      curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransport::Progress);
      curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
      http::SetCurlConnection(easy_, &loopback_only_, info.use_proxy, info.proxy_server, info.proxy_user,
                              info.proxy_password);
      const CURLcode code = curl_easy_perform(easy_);
      // Starts clean, so the result describes the last attempt alone.
      result = HttpResult{};
      if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        result.status = static_cast<int>(status);
        result.body = std::move(reply.body);
        result.session_token = std::move(reply.token);
        result.location = std::move(reply.location);
        break;
      }
      result.error = reply.oversized ? kNetInvalidResponse : http::MapCurlError(code);
      // Only a connection that never opened is tried again.
      if (code != CURLE_COULDNT_CONNECT) break;
    }
    // The list is shared by the attempts and must outlive the last transfer.
    curl_slist_free_all(headers);
    return result;
  }

  CURL* easy_ = nullptr;
  bool loopback_only_ = false;
  platform::Thread thread_;
  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::optional<Job> job_;
};

}  // namespace

std::unique_ptr<Transport> MakeCurlTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace online::rpc
