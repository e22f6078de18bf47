// One local game service for a test: orvexsvc.py on an ephemeral HTTP port
// of this process's own loopback address, with its state in a folder of
// its own, stopped by its pid when the object goes. It also ends by itself
// when this process ends, however (its standard input is this process's
// pipe).
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace orvex::test {

class ServiceInstance {
 public:
  // Starts the service on the sample tree $ORVEX_SAMPLE_DIR with its state
  // in `state_dir`, serving `files_dir` (when given) under /files/. ok()
  // tells whether its ready line came.
  // With `match_server` the match server listens on the same address, UDP
  // port 3594 (where the matching looks for it).
  explicit ServiceInstance(const std::string& state_dir, const std::string& files_dir = {}, bool match_server = false);
  ~ServiceInstance();

  bool ok() const { return port_ != 0; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  // POST /control with a JSON body; the JSON answer, or empty on failure.
  std::string Control(const std::string& json) const;
  // The service's process id, 0 when it did not start.
  int pid() const;
  // SIGTERM and the wait for the service's end (a SIGKILL after 5 s); true
  // when it ended by itself with exit 0.
  bool Stop();

 private:
  std::unique_ptr<ChildProcess> child_;
  std::string host_;
  int port_ = 0;
};

}  // namespace orvex::test
