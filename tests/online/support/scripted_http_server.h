// A scripted HTTP server on one of this process's loopback addresses: each
// request is read whole and answered by the test's function, then the
// connection closes. The answer is sent as it stands, followed by `filler`
// zero bytes (a body longer than anything declared), stopped early when the
// client goes away.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvex::test {

struct ScriptedRequest {
  std::string method;  // "POST"
  std::string path;    // "/ps-rpc"
  std::string head;    // the request line and headers
  std::string body;
};

struct ScriptedAnswer {
  std::string bytes;    // status line, headers and body as sent
  uint64_t filler = 0;  // zero bytes sent after them
};

class ScriptedHttpServer {
 public:
  using Script = std::function<ScriptedAnswer(const ScriptedRequest&)>;
  explicit ScriptedHttpServer(Script script);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  // Bytes sent so far in all answers.
  uint64_t sent() const { return sent_.load(); }
  std::vector<ScriptedRequest> requests() const;

  // "HTTP/1.1 <status> X" with Content-Length (unless `length` is given as
  // something else) and `headers` ("Name: value\r\n" lines).
  static ScriptedAnswer Answer(int status, const std::string& body, const std::string& headers = {},
                               int64_t length = -1);

 private:
  void Serve();
  void Handle(int client);

  Script script_;
  std::string host_;
  int port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  mutable std::mutex mutex_;
  std::vector<ScriptedRequest> requests_;
  std::thread thread_;
};

}  // namespace orvex::test
