// The tools given a folder, a FIFO or a missing file where a file belongs:
// a clear message and exit status 2, never an uncaught exception (or a
// blocked open).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace {

using orvex::test::TempTree;

const std::string kMsgc = std::string(ORVEX_BINARY_DIR) + "/tools/msgc/msgc";
const std::string kDatafile = std::string(ORVEX_BINARY_DIR) + "/tools/datafiles/datafile";
const std::string kBattleHeadless = std::string(ORVEX_BINARY_DIR) + "/tools/battle_headless/battle_headless";

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// Runs `command` in `dir` with a 20 s limit; standard error is kept.
Result RunTool(const std::string& dir, const std::string& command) {
  const std::string err_file = dir + "/stderr.txt";
  const std::string line = "cd '" + dir + "' && timeout -s KILL 20 " + command + " >/dev/null 2>'" + err_file + "'";
  const int raw = std::system(line.c_str());
  Result r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  if (FILE* f = std::fopen(err_file.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) r.err.append(buffer, n);
    std::fclose(f);
  }
  return r;
}

struct Command {
  const char* name;
  std::string line;  // "%s" stands for the input's path
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

class UnreadableInputs : public ::testing::TestWithParam<Command> {};

TEST_P(UnreadableInputs, ExitTwoWithAClearMessage) {
  TempTree tree;
  tree.MakeDir("work/folder.msg");
  ASSERT_EQ(mkfifo(tree.Path("work/fifo.ovx").c_str(), 0600), 0);
  struct Input {
    const char* what;
    const char* path;
    const char* says;
  } inputs[] = {{"the current folder", ".", "folder"},
                {"a folder named like a file", "folder.msg", "folder"},
                {"a FIFO", "fifo.ovx", "not a regular file"},
                {"a missing file", "missing.ovx", "no such file"}};
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.what);
    std::string command = GetParam().line;
    command.replace(command.find("%s"), 2, in.path);
    const Result r = RunTool(tree.Path("work"), command);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(in.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, UnreadableInputs,
                         ::testing::Values(Command{"DatafileSettingsDump", kDatafile + " settings dump %s"},
                                           Command{"DatafileSaveRead", kDatafile + " save read %s"},
                                           Command{"MsgcDump", kMsgc + " dump %s"},
                                           Command{"MsgcCoverage", kMsgc + " coverage %s"},
                                           Command{"MsgcCompile", kMsgc + " compile %s -o out"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chunk commands read through the program's file system, which refuses
// what is not a regular file: the same status.
TEST(UnreadableInputs, ChunkListOfAFolderOrFifo) {
  TempTree tree;
  tree.MakeDir("work/folder.bin");
  ASSERT_EQ(mkfifo(tree.Path("work/fifo.bin").c_str(), 0600), 0);
  for (const char* path : {"folder.bin", "fifo.bin"}) {
    SCOPED_TRACE(path);
    const Result r = RunTool(tree.Path("work"), kDatafile + " chunk list " + path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
  }
}

// battle_headless reads replays, scripts, setup records, facts, traces and
// dumps: a device, a FIFO or a file above its format's size is refused at
// once with the reason (it used to read /dev/zero until memory ran out and
// block on a FIFO), and a battle that does not open says why instead of
// pointing at a log it never opened.
TEST(BattleHeadlessInputs, RefusedWithTheReason) {
  TempTree tree;
  tree.MakeDir("work");
  ASSERT_EQ(mkfifo(tree.Path("work/fifo").c_str(), 0600), 0);
  // One byte above a replay's 676,172 (sparse: nothing is written).
  tree.WriteFile("work/big.OVX", "");
  ASSERT_EQ(truncate(tree.Path("work/big.OVX").c_str(), 676173), 0);
  tree.WriteFile("work/zero.btlsetup", std::string(20792, '\0'));
  const std::string script = "mode 0\ncommander 0\nmax-steps 10\n";
  tree.WriteFile("work/device.bscript", "setup /dev/zero\n" + script);
  tree.WriteFile("work/fifo.bscript", "setup fifo\n" + script);
  tree.WriteFile("work/zero.bscript", "setup zero.btlsetup\n" + script);
  const struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"replay /dev/zero", 1, "/dev/zero: not a regular file"},
      {"replay fifo", 1, "fifo: not a regular file"},
      {"replay missing.OVX", 1, "missing.OVX: No such file"},
      {"replay big.OVX", 1, "big.OVX: larger than 676172 bytes"},
      {"diff fifo big.OVX", 2, "fifo: not a regular file"},
      {"run fifo", 1, "fifo: not a regular file"},
      {"run device.bscript", 1, "setup record /dev/zero: not a regular file"},
      {"run fifo.bscript", 1, "setup record fifo: not a regular file"},
      {"run zero.bscript", 1, "zero.bscript: the battle did not open: bad map data 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunTool(tree.Path("work"), kBattleHeadless + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("see the error log"), std::string::npos) << r.err;
  }
}

}  // namespace
