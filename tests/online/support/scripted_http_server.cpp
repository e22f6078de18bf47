/*
 * Runs a small HTTP server on a loopback address, with one background thread that takes
 * connections one at a time. For each connection it reads a request, records it, asks the script
 * for an answer, sends that and closes. The recorded list is shared with callers under a mutex,
 * and a stop flag ends the loops.
 */
#include "tests/online/support/scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/loopback_hosts.h"

namespace orvex::test {

ScriptedHttpServer::ScriptedHttpServer(Script script) : script_(std::move(script)) {
  host_ = LoopbackHostText(kLoopbackHostCount - 1);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = LoopbackHost(kLoopbackHostCount - 1);
  socklen_t len = sizeof addr;
  // The port in addr is still zero, so bind lets the kernel choose a free one and getsockname
  // reads it back. On failure fd_ becomes -1 and no thread starts.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // The order matters: the thread polls fd_, so it must be told to stop and joined before the
  // descriptor is closed.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

std::vector<ScriptedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

ScriptedAnswer ScriptedHttpServer::Answer(int status, const std::string& body, const std::string& headers,
                                          int64_t length) {
  // A length of zero or more overrides the real size: body "abc" with length 10 declares 10 bytes
  // but carries 3. Extra headers must each end in CRLF, as the blank line follows directly.
  const int64_t declared = length >= 0 ? length : static_cast<int64_t>(body.size());
  return {"HTTP/1.1 " + std::to_string(status) +
          " X\r\nConnection: close\r\nContent-Length: " + std::to_string(declared) + "\r\n" + headers + "\r\n" + body};
}

void ScriptedHttpServer::Serve() {
  while (!stop_.load()) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms timeout bounds how long an idle server takes to notice the stop flag.
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Handle(client);
    close(client);
  }
}

void ScriptedHttpServer::Handle(int client) {
  std::string in;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  while (!stop_.load()) {
    if (head_end == std::string::npos) {
      head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const char* cl = strcasestr(in.c_str(), "\r\nContent-Length:");
        // The match must lie before the blank line, so body text cannot supply the length. 17
        // skips the CRLF and "Content-Length:"; without that header the length stays 0.
        if (cl != nullptr && cl < in.c_str() + head_end) length = std::strtoul(cl + 17, nullptr, 10);
      }
    }
    // With head_end 80 and length 20, reading ends at 104 bytes, 4 being the blank line.
    if (head_end != std::string::npos && in.size() >= head_end + 4 + length) break;
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    in.append(buffer, static_cast<std::size_t>(n));
  }
  if (head_end == std::string::npos) return;
  ScriptedRequest request;
  request.head = in.substr(0, head_end);
  request.body = in.substr(head_end + 4, length);
  const std::size_t space = request.head.find(' ');
  request.method = request.head.substr(0, space);
  // For "POST /rpc HTTP/1.1" the spaces are at 4 and 9, giving 4 characters from index 5.
  request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
  {
    // The lock is released before the script runs, so a script may call requests() and will find
    // this request there.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  const ScriptedAnswer answer = script_(request);
  const auto send_all = [&](const char* data, std::size_t size) {
    while (size > 0 && !stop_.load()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
      // an error instead of SIGPIPE.
      const ssize_t n = send(client, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent_ += static_cast<uint64_t>(n);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return size == 0;
  };
  if (!send_all(answer.bytes.data(), answer.bytes.size())) return;
  // The buffer still holds request bytes, so it is cleared to make the filler zeros. A filler of
  // 150000 goes out as 65536, 65536 and 18928.
  std::memset(buffer, 0, sizeof buffer);
  for (uint64_t left = answer.filler; left > 0;) {
    const std::size_t chunk = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
    if (!send_all(buffer, chunk)) return;
    left -= chunk;
  }
}

}  // namespace orvex::test
