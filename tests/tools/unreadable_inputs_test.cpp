// The tools given a folder, a FIFO or a missing file where a file belongs:
// a clear message and exit status 2, never an uncaught exception (or a
// blocked open).
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

using orvex::test::TempTree;

const std::string kMsgc = std::string(ORVEX_BINARY_DIR) + "/tools/msgc/msgc";
const std::string kDatafile = std::string(ORVEX_BINARY_DIR) + "/tools/datafiles/datafile";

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

}  // namespace
