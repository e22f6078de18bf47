// One instance per user, with real processes: the helper program is started
// as first and second instance and reports what it sees on stdout.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

extern char** environ;

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;

constexpr char kName[] = "HV_VENDARIKOSQX_FRAMEWINDOW";
constexpr int kTimeoutMs = 15000;

// A started helper with its stdout read line by line.
class Helper {
 public:
  Helper() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(ORVEX_INSTANCE_HELPER), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, ORVEX_INSTANCE_HELPER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Helper() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The next line, or nothing at the end of output or after the timeout.
  std::optional<std::string> Line(int timeout_ms = kTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return std::nullopt;
      char buf[256];
      ssize_t n = read(out_, buf, sizeof(buf));
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  void Signal(int sig) { kill(pid_, sig); }

  // Exit code, or -1 for a signal or a timeout.
  int Wait(int timeout_ms = kTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Ends a first instance with SIGTERM; returns the lines it still printed.
  std::vector<std::string> Finish() {
    Signal(SIGTERM);
    std::vector<std::string> lines;
    while (auto line = Line()) lines.push_back(*line);
    EXPECT_EQ(Wait(), 0);
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

// Sends raw bytes to the instance socket, as a stranger might.
void SendRaw(const std::string& bytes) {
  std::string path = platform::SingleInstanceSocketPath(kName);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << path;
  if (!bytes.empty()) {
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  close(fd);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(SingleInstanceTest, SecondStartExitsZeroAndRaisesTheFirstOnce) {
  TempTree tree;
  Helper first;
  ASSERT_EQ(first.Line(), "first");
  EXPECT_TRUE(Exists(tree.Path("runtime/HV_VENDARIKOSQX_FRAMEWINDOW.lock")));
  EXPECT_TRUE(Exists(tree.Path("runtime/HV_VENDARIKOSQX_FRAMEWINDOW.sock")));
  {
    Helper second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(), 0);
  }
  EXPECT_EQ(first.Line(), "raise");
  EXPECT_EQ(first.Finish(), (std::vector<std::string>{"quit"})) << "exactly one raise; SIGTERM ends the pump";
}

TEST(SingleInstanceTest, JunkOnTheSocketIsIgnored) {
  TempTree tree;
  Helper first;
  ASSERT_EQ(first.Line(), "first");
  for (const std::string& junk : {std::string(), std::string("raise"), std::string("RAISE\n"), std::string("raise\r\n"),
                                  std::string("raise\nraise\n"), std::string(64, 'x'), std::string("\0raise\n", 7)}) {
    SendRaw(junk);
  }
  // A real request after the junk: the listener takes connections in order,
  // so once it raises, every piece of junk has been read.
  SendRaw("raise\n");
  EXPECT_EQ(first.Line(), "raise");
  EXPECT_EQ(first.Finish(), (std::vector<std::string>{"quit"}));
}

TEST(SingleInstanceTest, AfterAKilledFirstANewStartTakesOver) {
  TempTree tree;
  {
    Helper first;
    ASSERT_EQ(first.Line(), "first");
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait(), -1);
  }
  EXPECT_TRUE(Exists(tree.Path("runtime/HV_VENDARIKOSQX_FRAMEWINDOW.sock"))) << "a stale socket stays behind";
  Helper next;
  ASSERT_EQ(next.Line(), "first");
  {
    Helper second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(), 0);
  }
  EXPECT_EQ(next.Line(), "raise") << "the socket was made anew";
  EXPECT_EQ(next.Finish(), (std::vector<std::string>{"quit"}));
}

TEST(SingleInstanceTest, SeparateRuntimeFoldersDoNotInterfere) {
  TempTree tree;
  tree.MakeDir("a");
  tree.MakeDir("b");
  std::optional<ScopedEnv> dir;
  dir.emplace("XDG_RUNTIME_DIR", tree.Path("a"));
  Helper in_a;
  ASSERT_EQ(in_a.Line(), "first");
  dir.reset();
  dir.emplace("XDG_RUNTIME_DIR", tree.Path("b"));
  Helper in_b;
  ASSERT_EQ(in_b.Line(), "first");
  {
    Helper second_b;
    EXPECT_EQ(second_b.Line(), "second");
    EXPECT_EQ(second_b.Wait(), 0);
  }
  EXPECT_EQ(in_b.Line(), "raise");
  EXPECT_EQ(in_a.Finish(), (std::vector<std::string>{"quit"}));
  EXPECT_EQ(in_b.Finish(), (std::vector<std::string>{"quit"}));
}

TEST(SingleInstanceTest, WithoutARuntimeFolderThePathsAreInTmpPerUser) {
  ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
  std::string uid = std::to_string(getuid());
  EXPECT_EQ(platform::SingleInstanceLockPath(kName), "/tmp/HV_VENDARIKOSQX_FRAMEWINDOW-" + uid + ".lock");
  EXPECT_EQ(platform::SingleInstanceSocketPath(kName), "/tmp/HV_VENDARIKOSQX_FRAMEWINDOW-" + uid + ".sock");
  ScopedEnv empty("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(platform::SingleInstanceLockPath(kName), "/tmp/HV_VENDARIKOSQX_FRAMEWINDOW-" + uid + ".lock");
}

TEST(SingleInstanceTest, InProcessHolderRaisesItsWindowAndReleases) {
  TempTree tree;
  platform::FakeDisplay display;
  ASSERT_TRUE(platform::RegisterWindowClass(kName, [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return platform::DefWindowProc(w, m, wp, lp);
  }, 0));
  platform::WindowHandle w = platform::CreateWindowEx(0, kName, "x", 0x92CA0000u, 0, 0, 640, 480);
  ASSERT_NE(w, platform::WindowHandle::kNone);
  ASSERT_EQ(platform::ClaimSingleInstance(kName), platform::InstanceClaim::kFirst);
  EXPECT_EQ(platform::ClaimSingleInstance(kName), platform::InstanceClaim::kFirst) << "held already";
  {
    Helper second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(), 0);
  }
  bool raised = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (!raised && std::chrono::steady_clock::now() < deadline) {
    platform::PlatformMessage m;
    while (platform::PeekMessage(&m)) raised |= m.message == platform::kInstanceRaiseMessage;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(display.Called("restore"));
  EXPECT_TRUE(display.Called("raise"));

  platform::ReleaseSingleInstance();
  EXPECT_FALSE(Exists(platform::SingleInstanceSocketPath(kName)));
  Helper after;
  EXPECT_EQ(after.Line(), "first") << "the lock was given back";
  EXPECT_EQ(after.Finish(), (std::vector<std::string>{"quit"}));
  platform::DestroyWindow(w);
}

TEST(SingleInstanceTest, UnusableRuntimeFolderIsReported) {
  ScopedEnv missing("XDG_RUNTIME_DIR", "/nonexistent/orvex-runtime");
  EXPECT_EQ(platform::ClaimSingleInstance(kName), platform::InstanceClaim::kUnavailable);
  EXPECT_EQ(platform::ClaimSingleInstance("a/b"), platform::InstanceClaim::kUnavailable);
}

}  // namespace
