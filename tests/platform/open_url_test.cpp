// Opening an address: the opener gets exactly {opener, url} as its argument
// vector, whatever the address holds, and a missing opener is one line on
// the error stream.
#include "platform/open_url.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

// The recorder writes its argument count and each argument, NUL-ended.
std::string WriteRecorder(const TempTree& tree) {
  // This path is pasted between single quotes in the script, so it must not contain one itself.
  const std::string out = tree.Path("argv.bin");
  const std::string path = tree.WriteFile(
      "bin/recorder",
      "#!/bin/sh\n{ printf '%s\\0' \"$#\" \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out +
          "'\n");
  // The script is started as a program, which needs the execute bit.
  chmod(path.c_str(), 0755);
  return path;
}

// Each NUL ends one piece, so "1\0a\0" gives {"1", "a"}; empty pieces are kept and bytes after the
// last NUL are dropped.
std::vector<std::string> SplitNul(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    out.push_back(bytes.substr(start, end - start));
  return out;
}

TEST(OpenUrl, OpenerGetsExactlyItsNameAndTheAddress) {
  TempTree tree;
  const std::string recorder = WriteRecorder(tree);
  ScopedEnv opener("ORVEX_URL_OPENER", recorder);
  // A shell between caller and opener would split these at the blanks or expand $HOME, `id` and
  // *.html; arriving unchanged shows that none was involved.
  const std::string urls[] = {
      "file:///opt/orvex game/book/index.html",
      "file:///tmp/it's \"quoted\"; rm -rf $HOME `id` *.html",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    platform::ProcessId id = 0;
    ASSERT_EQ(platform::StartUrlOpener(url, &id), 0);
    // The recorder fills argv.bin while it runs, so the file may be read only after the wait.
    ASSERT_EQ(platform::WaitProcess(id), 0);
    // The leading "1" is $#, which does not count $0. The script's redirection truncates the file,
    // so the second round does not see the first one's record.
    EXPECT_EQ(SplitNul(tree.ReadFile("argv.bin")), (std::vector<std::string>{"1", recorder, url}));
  }
}

TEST(OpenUrl, OpenerNameIsLookedUpOnThePath) {
  TempTree tree;
  WriteRecorder(tree);
  // The tree's folder comes first so that a program of the same name elsewhere cannot be picked.
  ScopedEnv path("PATH", tree.Path("bin") + ":/usr/bin:/bin");
  ScopedEnv opener("ORVEX_URL_OPENER", "recorder");
  platform::ProcessId id = 0;
  ASSERT_EQ(platform::StartUrlOpener("file:///x", &id), 0);
  ASSERT_EQ(platform::WaitProcess(id), 0);
  // A script's $0 is the path the lookup found.
  EXPECT_EQ(SplitNul(tree.ReadFile("argv.bin")),
            (std::vector<std::string>{"1", tree.Path("bin/recorder"), "file:///x"}));
}

TEST(OpenUrl, MissingOpenerLogsOneLineAndReturns) {
  TempTree tree;
  ScopedEnv opener("ORVEX_URL_OPENER", tree.Path("no-such-opener"));
  ::testing::internal::CaptureStderr();
  const int error = platform::OpenUrl("file:///book/index.html");
  // Taking the text also ends the capture, so it comes before the checks.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error, 0);
  EXPECT_EQ(logged, "cannot open file:///book/index.html with " + tree.Path("no-such-opener") +
                        ": No such file or directory\n");
}

TEST(OpenUrl, EmptyArgumentVectorIsRefused) {
  // A marker value that shows the refused call leaves the id unwritten.
  platform::ProcessId id = -7;
  EXPECT_NE(platform::StartProcess(std::vector<std::string>{}, &id), 0);
  EXPECT_EQ(id, -7);
}

}  // namespace
}  // namespace orvex::test
