/*
 * Starts programs through posix_spawn and collects their end. Both StartProcess forms build a
 * null-terminated argument array and hand it to Spawn, which returns the error code itself instead
 * of leaving it in errno. The id then goes to WaitProcess or ReapInBackground, to one of them and
 * once, since the system may reuse an id that has been reaped.
 */
#include "platform/spawn_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

int Spawn(bool search_path, char* const* argv, ProcessId* id) {
  pid_t pid = 0;
  // The program begins with no signal blocked, whatever this thread blocks
  // (platform/quit_signals.h).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int error = search_path ? posix_spawnp(&pid, argv[0], nullptr, &attributes, argv, environ)
                                : posix_spawn(&pid, argv[0], nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return error;
  if (id != nullptr) *id = pid;
  return 0;
}

}  // namespace

int StartProcess(const std::string& path, ProcessId* id) {
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  return Spawn(false, argv, id);
}

int StartProcess(const std::vector<std::string>& argv, ProcessId* id) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  // The pointers borrow the strings' own buffers, which stay put because argv outlives the call.
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return Spawn(true, pointers.data(), id);
}

int WaitProcess(ProcessId id) {
  int status = 0;
  while (waitpid(id, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal also gives -1, like a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReapInBackground(ProcessId id) {
  std::thread([id] { WaitProcess(id); }).detach();
}

}  // namespace platform
