// A helper program started as a child process, its stdin and stdout piped
// to the test, and the one-line JSON reports the helpers print.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace orvex::test {

class ChildProcess {
 public:
  // Starts `path` with `args`; `env` entries ("NAME=value") are added to the
  // test's own environment. started() tells whether the spawn worked.
  ChildProcess(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next stdout line, or nothing at the end of output or after the timeout.
  std::optional<std::string> Line(int timeout_ms);
  // Whether the child's stdout has ended (every line of it read).
  bool output_ended() const { return out_ < 0 && buffer_.empty(); }
  // Lines until one starting with '{' (the report) or the timeout; the
  // lines before it are kept in `before`.
  std::optional<std::string> Report(int timeout_ms, std::vector<std::string>* before = nullptr);
  bool Write(const std::string& text);
  void CloseStdin();
  void Signal(int sig);
  // Exit code; -1 after a signal or when the timeout passed.
  int Wait(int timeout_ms);
  // The signal that ended the child, 0 if none.
  int term_signal() const { return term_signal_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int term_signal_ = 0;
  std::string buffer_;
};

// The raw text of a top-level (or nested, "a.b") field of a one-line JSON
// object: a number, a string without its quotes, or a bracketed value.
std::string JsonField(const std::string& json, const std::string& key);
long long JsonNumber(const std::string& json, const std::string& key);

}  // namespace orvex::test
