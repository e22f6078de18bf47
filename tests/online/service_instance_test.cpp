#include "tests/online/support/service_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

// Blocks SIGTERM and SIGINT on this thread while it lives, as a program
// that takes its quit signals on a thread of its own does.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Whether process `pid` still runs (a zombie nobody reaped has ended).
bool Running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

bool EndsWithin(int pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (Running(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(ChildProcessSignals, AChildTakesSigtermThatItsStarterBlocks) {
  StopSignalsBlocked blocked;
  ChildProcess child("/bin/sleep", {"30"});
  ASSERT_TRUE(child.started());
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(5000), -1);
  EXPECT_EQ(child.term_signal(), SIGTERM);
}

TEST(ServiceInstanceLife, StopEndsTheServiceInOrderWhenTheStarterBlocksSigterm) {
  TempTree tree;
  StopSignalsBlocked blocked;
  ServiceInstance service(tree.Path("state"));
  ASSERT_TRUE(service.ok());
  EXPECT_TRUE(service.Stop());
}

// A starter that ends at once (std::_Exit, a SIGKILL) runs no destructor:
// the service must not outlive it.
TEST(ServiceInstanceLife, TheServiceEndsWithTheProcessThatStartedIt) {
  TempTree tree;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    close(report[0]);
    StopSignalsBlocked blocked;
    ServiceInstance service(tree.Path("state"));
    const int pid = service.pid();
    const bool written = service.ok() && write(report[1], &pid, sizeof pid) == sizeof pid;
    std::_Exit(written ? 0 : 1);
  }
  close(report[1]);
  int pid = 0;
  const bool got = read(report[0], &pid, sizeof pid) == sizeof pid;
  close(report[0]);
  int status = 0;
  waitpid(starter, &status, 0);
  ASSERT_TRUE(got) << "the service did not start in the starter";
  ASSERT_GT(pid, 0);
  const bool ended = EndsWithin(pid, 10);
  if (!ended) kill(pid, SIGKILL);
  EXPECT_TRUE(ended) << "the service " << pid << " outlived the process that started it";
}

}  // namespace
}  // namespace orvex::test
