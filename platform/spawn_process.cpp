#include "platform/spawn_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

int StartProcess(const std::string& path, ProcessId* id) {
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return error;
  if (id != nullptr) *id = pid;
  return 0;
}

int WaitProcess(ProcessId id) {
  int status = 0;
  while (waitpid(id, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReapInBackground(ProcessId id) {
  std::thread([id] { WaitProcess(id); }).detach();
}

}  // namespace platform
