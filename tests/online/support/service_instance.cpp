/*
 * Runs the service script as a child process and sends it control requests over a plain socket.
 * The constructor starts the child, waits for its report line and takes the HTTP port from it.
 * That port is also the sign of success: while it is 0, Control gives up at once. Stop ends the
 * child and lets go of it, and the destructor goes through Stop too.
 */
#include "tests/online/support/service_instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/loopback_hosts.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {

ServiceInstance::ServiceInstance(const std::string& state_dir, const std::string& files_dir, bool match_server) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  host_ = LoopbackHostText(0);
  std::vector<std::string> args{ORVEX_SERVICE_SCRIPT,
                                "--data",
                                sample ? sample : "",
                                "--state",
                                state_dir,
                                "--http",
                                host_ + ":0",
                                "--match",
                                match_server ? host_ + ":3594" : "off",
                                "--control",
                                "--end-with-stdin"};
  if (!files_dir.empty()) {
    args.push_back("--files");
    args.push_back(files_dir);
  }
  child_ = std::make_unique<ChildProcess>(ORVEX_PYTHON3, args);
  if (!child_->started()) return;
  const auto line = child_->Report(20000);
  if (!line) {
    std::fprintf(stderr, "service gave no ready line\n");
    return;
  }
  port_ = static_cast<int>(JsonNumber(*line, "http"));
}

ServiceInstance::~ServiceInstance() { Stop(); }

int ServiceInstance::pid() const { return child_ && child_->started() ? child_->pid() : 0; }

bool ServiceInstance::Stop() {
  bool ended = false;
  if (child_ && child_->started()) {
    child_->Signal(SIGTERM);
    ended = child_->Wait(5000) == 0;
  }
  // With the child gone, pid() answers 0 and a second Stop does nothing and returns false, so
  // stopping by hand before the destructor is fine.
  child_.reset();
  return ended;
}

std::string ServiceInstance::Control(const std::string& json) const {
  if (port_ == 0) return {};
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // "Connection: close" is what lets the read loop below run to the end of the stream instead of
    // working out the answer's length.
    const std::string request =
        "POST /control HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(json.size()) + "\r\n\r\n" + json;
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  // The body starts 4 bytes after the blank line is found. The status line is not looked at, so an
  // error answer's body is returned as well.
  const auto body = answer.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

}  // namespace orvex::test
