/*
 * Spawns a helper with its stdin and stdout on pipes, exchanges text with it, and picks fields out
 * of the JSON it prints. Bytes from the child gather in one buffer, from which Line cuts single
 * lines; Report calls Line until a JSON line turns up. A timeout becomes a steady-clock deadline
 * at the start of a call, so retries don't extend it. Wait sets the reaped flag that Signal and
 * the destructor check, because a pid may be reused once its child is reaped.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace orvex::test {

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  int in[2], out[2];
  // Close-on-exec keeps this process's pipe ends out of the child; if the child held the write end
  // of its own stdin, CloseStdin would never give it end of input. The copies dup2 makes below
  // don't carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<std::string> argv_text;
  argv_text.push_back(path);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once argv_text is complete, as a later push_back could move the
  // strings they point into.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& add : env) {
      // Comparing up to and including the '=' lets PATH=/x replace PATH=/bin but leaves PATHEXT
      // alone.
      if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child starts with no signal blocked and the stop signals at their
  // defaults, whatever this process does with them: a process that takes
  // SIGTERM on a thread of its own blocks it, and a child inheriting that
  // mask would never see the SIGTERM that stops it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held out[1], read would never report the end of output. After a failed
  // spawn, closing it also makes Line find the end at once.
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  in_ = in[1];
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

std::optional<std::string> ChildProcess::Line(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The buffer is searched before the clock is checked, so a line already read is returned even
    // with a timeout of 0.
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(out_);
      out_ = -1;
      // Output that ends without a newline still gives a last line; the next call finds out_ at -1
      // and returns nothing.
      if (!buffer_.empty()) {
        std::string rest;
        rest.swap(buffer_);
        return rest;
      }
      return std::nullopt;
    }
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> ChildProcess::Report(int timeout_ms, std::vector<std::string>* before) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // A spent deadline is passed as 0, so lines already buffered are still gone through.
    auto line = Line(static_cast<int>(left > 0 ? left : 0));
    if (!line) return std::nullopt;
    if (!line->empty() && (*line)[0] == '{') return line;
    if (before) before->push_back(*line);
  }
}

bool ChildProcess::Write(const std::string& text) {
  if (in_ < 0) return false;
  size_t at = 0;
  while (at < text.size()) {
    ssize_t n = write(in_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseStdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

int ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) return -1;
    // After a timeout the child is still unreaped, so Wait can be called again and the destructor
    // can still kill it.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reaped_ = true;
  if (WIFSIGNALED(status)) term_signal_ = WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string JsonField(const std::string& json, const std::string& key) {
  std::string rest = json;
  std::string name = key;
  for (;;) {
    size_t dot = name.find('.');
    std::string part = name.substr(0, dot);
    size_t at = rest.find("\"" + part + "\":");
    if (at == std::string::npos) return "";
    at += part.size() + 3;
    size_t end = at;
    if (rest[at] == '"') {
      end = rest.find('"', at + 1);
      if (end == std::string::npos) return "";
      if (dot == std::string::npos) return rest.substr(at + 1, end - at - 1);
      return "";
    }
    if (rest[at] == '{' || rest[at] == '[') {
      int depth = 0;
      for (end = at; end < rest.size(); ++end) {
        if (rest[end] == '{' || rest[end] == '[') ++depth;
        if (rest[end] == '}' || rest[end] == ']') {
          if (--depth == 0) break;
        }
      }
      std::string value = rest.substr(at, end - at + 1);
      if (dot == std::string::npos) return value;
      rest = value;
      name = name.substr(dot + 1);
      continue;
    }
    while (end < rest.size() && rest[end] != ',' && rest[end] != '}' && rest[end] != ']') ++end;
    return dot == std::string::npos ? rest.substr(at, end - at) : "";
  }
}

// A missing or empty field gives -1, the same as a reported -1. Parsing stops at the first
// character that is no digit, so 12.7 gives 12.
long long JsonNumber(const std::string& json, const std::string& key) {
  std::string v = JsonField(json, key);
  if (v.empty()) return -1;
  return std::strtoll(v.c_str(), nullptr, 10);
}

}  // namespace orvex::test
