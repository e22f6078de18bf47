// One instance per user, with real processes: the helper program is started
// as first and second instance and reports what it sees on stdout.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/instance_helper_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::Helper;
using orvex::test::ScopedEnv;
using orvex::test::TempTree;

// Must be the name the helper claims, since these tests find its lock and socket only through
// paths built from it.
constexpr char kName[] = "HV_VENDARIKOSQX_FRAMEWINDOW";
// Sends raw bytes to the instance socket, as a stranger might.
void SendRaw(const std::string& bytes) {
  std::string path = platform::SingleInstanceSocketPath(kName);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address starts zeroed and at most size - 1 bytes are copied, so the path stays terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << path;
  // With an empty string the listener sees a connection that closes without a single byte.
  if (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the peer into a failed check here, instead of a
    // SIGPIPE that would end the whole test program.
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
    // The second helper has exited before the first one's output is read, so its request was
    // already sent.
    Helper second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(), 0);
  }
  EXPECT_EQ(first.Line(), "raise");
  // Finish returns the lines still unread. A second raise would stand before "quit" and break the
  // comparison.
  EXPECT_EQ(first.Finish(), (std::vector<std::string>{"quit"})) << "exactly one raise; SIGTERM ends the pump";
}

TEST(SingleInstanceTest, JunkOnTheSocketIsIgnored) {
  TempTree tree;
  Helper first;
  ASSERT_EQ(first.Line(), "first");
  // Each entry differs from "raise\n" in one way: no bytes, no newline, capitals, a carriage
  // return, a repeat, length, or a leading zero byte. The last needs its explicit length 7,
  // because the constructor would otherwise stop at the zero and give an empty string.
  for (const std::string& junk : {std::string(), std::string("raise"), std::string("RAISE\n"), std::string("raise\r\n"),
                                  std::string("raise\nraise\n"), std::string(64, 'x'), std::string("\0raise\n", 7)}) {
    SendRaw(junk);
  }
  // A real request after the junk: the listener takes connections in order,
  // so once it raises, every piece of junk has been read.
  SendRaw("raise\n");
  EXPECT_EQ(first.Line(), "raise");
  // Had any junk raised the window, the line read above would have been that raise, and the real
  // one would be left over here.
  EXPECT_EQ(first.Finish(), (std::vector<std::string>{"quit"}));
}

TEST(SingleInstanceTest, AfterAKilledFirstANewStartTakesOver) {
  TempTree tree;
  {
    Helper first;
    ASSERT_EQ(first.Line(), "first");
    // SIGKILL can't be caught, so the helper has no chance to remove its socket file. The kernel
    // drops its file lock when the process ends, which lets the next start become first.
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
  // An optional lets the first override be undone before the second is set. The running helper is
  // unaffected, because a process keeps the environment it was started with.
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
  // No "raise" may be left over here: the request made in folder b must not reach the holder in
  // folder a.
  EXPECT_EQ(in_a.Finish(), (std::vector<std::string>{"quit"}));
  EXPECT_EQ(in_b.Finish(), (std::vector<std::string>{"quit"}));
}

TEST(SingleInstanceTest, ARuntimeFolderLongerThanASocketAddressWorksAlike) {
  TempTree tree;
  // This part alone is 8 + 60 + 1 + 60 = 129 characters, more than the 108 bytes Linux has for a
  // socket path. The assertion below confirms it for the full path.
  const std::string deep = "runtime/" + std::string(60, 'a') + "/" + std::string(60, 'b');
  tree.MakeDir(deep);
  ScopedEnv dir("XDG_RUNTIME_DIR", tree.Path(deep));
  ASSERT_GT(platform::SingleInstanceSocketPath(kName).size(), sizeof(sockaddr_un::sun_path));
  Helper first;
  ASSERT_EQ(first.Line(), "first");
  EXPECT_TRUE(Exists(tree.Path(deep + "/HV_VENDARIKOSQX_FRAMEWINDOW.sock")));
  {
    Helper second;
    EXPECT_EQ(second.Line(), "second");
    EXPECT_EQ(second.Wait(), 0);
  }
  EXPECT_EQ(first.Line(), "raise");
  EXPECT_EQ(first.Finish(), (std::vector<std::string>{"quit"}));
}

TEST(SingleInstanceTest, ARaiseRequestNobodyTakesIsReported) {
  TempTree tree;
  // The lock is held here, and nobody listens on the socket.
  const int lock = open(platform::SingleInstanceLockPath(kName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  // A flock belongs to the open file description, so while this descriptor stays open the helper
  // process can't take the lock and must act as a second instance.
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  Helper second;
  EXPECT_EQ(second.Line(), "unanswered");
  EXPECT_EQ(second.Wait(), 1);
  close(lock);
}

TEST(SingleInstanceTest, WithoutARuntimeFolderThePathsAreInTmpPerUser) {
  ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
  std::string uid = std::to_string(getuid());
  EXPECT_EQ(platform::SingleInstanceLockPath(kName), "/tmp/HV_VENDARIKOSQX_FRAMEWINDOW-" + uid + ".lock");
  EXPECT_EQ(platform::SingleInstanceSocketPath(kName), "/tmp/HV_VENDARIKOSQX_FRAMEWINDOW-" + uid + ".sock");
  // An empty variable must give the same paths as an unset one. The two overrides are undone in
  // reverse order when the test ends.
  ScopedEnv empty("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(platform::SingleInstanceLockPath(kName), "/tmp/HV_VENDARIKOSQX_FRAMEWINDOW-" + uid + ".lock");
}

TEST(SingleInstanceTest, UnusableRuntimeFolderIsReported) {
  ScopedEnv missing("XDG_RUNTIME_DIR", "/nonexistent/orvex-runtime");
  EXPECT_EQ(platform::ClaimSingleInstance(kName), platform::InstanceClaim::kUnavailable);
  EXPECT_EQ(platform::ClaimSingleInstance("a/b"), platform::InstanceClaim::kUnavailable);
}

}  // namespace
