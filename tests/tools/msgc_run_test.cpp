// `msgc run` as a library over install folders: the tour's stated texts
// over the build tree's sample set, the texts start-up asks for, and the
// errors of arguments and folders.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "data/messages/message_manager.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_pools.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tools/msgc/msgc.h"
#include "tools/common/tool_session.h"
#include "tools/msgc/msgc_run.h"
#include "tests/support/tree_paths.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;

std::string SampleInstall() {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  return sample ? std::string(sample) + "/install" : "";
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MsgcRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE("", SampleInstall()) << "ORVEX_SAMPLE_DIR is not set";
    ASSERT_TRUE(std::filesystem::exists(SampleInstall() + "/Msg")) << "no sample messages in " << SampleInstall();
  }
  // Start sets the install folder; the test's own value comes back after.
  ScopedEnv install_{"ORVEX_INSTALL_DIR", nullptr};
};

TEST_F(MsgcRun, EveryTourMessageGivesItsExpectation) {
  const msgc::CompileOutput tour =
      msgc::Compile({{"tour.msg", ReadAll(std::filesystem::path(ORVEX_MSGC_SAMPLE_DIR) / "tour.msg")}});
  ASSERT_TRUE(tour.ok);
  msgc::RunSession session;
  std::string error;
  ASSERT_TRUE(session.Start(SampleInstall(), &error)) << error;
  int checked = 0;
  for (const msgc::MessageInfo& m : tour.messages) {
    std::string args, expect;
    bool has_expect = false;
    for (const msgc::Directive& d : m.directives) {
      if (d.keyword == "args") args = d.text;
      if (d.keyword == "expect") {
        expect = msgc::UnescapeExpectation(d.text);
        has_expect = true;
      }
    }
    if (!has_expect) continue;  // msgc_test pins that every message has one
    SCOPED_TRACE("message " + std::to_string(m.id) + " (tour.msg:" + std::to_string(m.line) + ")");
    // As a fresh `msgc run` sees the text random.
    SetTextRandomStateForTesting(1);
    std::string text;
    ASSERT_TRUE(session.Run(static_cast<int>(m.id), args, &text, &error)) << error;
    EXPECT_EQ(expect, msgc::RenderText(text));
    ++checked;
  }
  SetTextRandomStateForTesting(1);
  EXPECT_GE(checked, 30);
}

// A session in a process that already reads through the program's file
// system (a test run beside the display's resources) hands that root back
// when it ends; with none left, every later resource read fails.
TEST_F(MsgcRun, ASessionHandsBackTheFileSystemItFound) {
  tools::ToolSession program{g_memory_pool16, 1 << 16};
  ASSERT_TRUE(program.Start());
  hvgl::FileSystemRoot* const before = hvgl::GetFileSystemRoot();
  ASSERT_NE(before, nullptr);
  {
    msgc::RunSession session;
    std::string error, text;
    ASSERT_TRUE(session.Start(SampleInstall(), &error)) << error;
    ASSERT_TRUE(session.Run(5025, "", &text, &error)) << error;
    EXPECT_NE(hvgl::GetFileSystemRoot(), before) << "the session reads through its own root";
  }
  EXPECT_EQ(hvgl::GetFileSystemRoot(), before);
}

TEST_F(MsgcRun, StartUpTextsAreReadable) {
  msgc::RunSession session;
  std::string error;
  ASSERT_TRUE(session.Start(SampleInstall(), &error)) << error;
  std::vector<int> ids = {5025, 5075, 5130, 5144};
  for (int id = 6303; id <= 6311; ++id) ids.push_back(id);
  for (int id : ids) {
    SCOPED_TRACE(id);
    std::string text;
    ASSERT_TRUE(session.Run(id, "", &text, &error)) << error;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find("MessageID"));
  }
}

TEST_F(MsgcRun, ArgumentsAreCheckedWithClearMessages) {
  msgc::RunSession session;
  std::string error;
  ASSERT_TRUE(session.Start(SampleInstall(), &error)) << error;
  const struct {
    const char* args;
    const char* error;  // empty: accepted
  } cases[] = {
      {"person0=0 force1=1 district2=3 city8=39 army0=6 unit0=2 plan0=19 tech0=21 item0=0", ""},
      {"num0=-2147483648 num8=4294967295 str0=\xE6\x96\x87", ""},
      {"person0", "write kind<slot>=value"},
      {"=3", "write kind<slot>=value"},
      {"person9=0", "slot is a digit 0..8"},
      {"personx=0", "slot is a digit 0..8"},
      {"officer0=1", "unknown argument kind 'officer'"},
      {"person0=abc", "record id is not a number"},
      {"person0=500", "person 500 is not a record of the scenario"},
      {"person0=-1", "person -1 is not a record of the scenario"},
      {"army0=42", "army 42 is not a record"},
      {"plan0=20", "plan 20 is not a record"},
      {"num0=1x", "not a 32-bit number"},
      {"num0=4294967296", "not a 32-bit number"},
      {"str0=\xE2\x82\xAC", "not in CP932"},  // the euro sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string text;
    error.clear();
    const bool ok = session.Run(5025, c.args, &text, &error);
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
  }
}

// A message that is not there is an error naming what is there, never an
// empty text.
TEST_F(MsgcRun, MissingMessagesAreErrors) {
  msgc::RunSession session;
  std::string error;
  ASSERT_TRUE(session.Start(SampleInstall(), &error)) << error;
  const struct {
    int id;
    const char* error;
  } cases[] = {
      {9999, "no message 9999: file 1 holds messages 5000 to "},
      {1999999999, "no message file of index 399999 is loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string text = "untouched";
    error.clear();
    EXPECT_FALSE(session.Run(c.id, "", &text, &error));
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    EXPECT_EQ(text, "untouched");
  }
  std::string text;
  EXPECT_TRUE(session.Run(5025, "", &text, &error)) << error;
}

// Ids around and inside one file's range: only a message that is there
// gives a text (an empty one the empty text); an id below or above the
// range, or one inside it that holds no message, is an error, and so is
// `msgc run` on it (exit 1, nothing on standard output).
TEST_F(MsgcRun, AbsentMessagesAroundAndInsideAFileRange) {
  TempTree tree;
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", "@5010\nA\n@5020\n\n@5030\nC\n"}});
  ASSERT_TRUE(out.ok);
  std::string image, error;
  ASSERT_TRUE(msgc::WriteMessageFile(out.files.at(1), false, &image, &error)) << error;
  tree.WriteFile("install/Msg/OVXMSG01.OVX", image);
  const struct {
    int id;
    const char* text;   // nullptr: an error
    const char* error;  // a part of it
  } cases[] = {
      {4999, nullptr, "no message file of index 0 is loaded"},
      {5000, nullptr, "file 1 holds messages 5000 to 5030, but has no entry for this one"},
      {5010, "A", ""},
      {5015, nullptr, "file 1 holds messages 5000 to 5030, but has no entry for this one"},
      {5020, "", ""},
      {5030, "C", ""},
      {5031, nullptr, "no message 5031: file 1 holds messages 5000 to 5030"},
      {9999, nullptr, "no message 9999: file 1 holds messages 5000 to 5030"},
  };
  msgc::RunSession session;
  ASSERT_TRUE(session.Start(tree.Path("install"), &error)) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string text = "untouched";
    error.clear();
    EXPECT_EQ(c.text != nullptr, session.Run(c.id, "", &text, &error)) << error;
    EXPECT_EQ(c.text ? c.text : "untouched", text);
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    const std::string stdout_file = tree.Path("stdout.txt");
    const std::string command = std::string(ORVEX_BINARY_DIR) + "/tools/msgc/msgc run --data " + tree.Path("install") +
                                " " + std::to_string(c.id) + " >" + stdout_file + " 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(c.text ? 0 : 1, WEXITSTATUS(status));
    EXPECT_EQ(c.text ? std::string(c.text) + "\n" : "", ReadAll(stdout_file));
  }
}

TEST_F(MsgcRun, FoldersWithoutMessagesOrGameData) {
  TempTree tree;
  std::string error;
  // No Msg folder at all.
  {
    msgc::RunSession session;
    EXPECT_FALSE(session.Start(tree.Path("install"), &error));
    EXPECT_NE(std::string::npos, error.find("no message file loads")) << error;
    std::string text;
    EXPECT_FALSE(session.Run(0, "", &text, &error));
  }
  // Messages only: numbers and strings work, records are refused.
  const msgc::CompileOutput out = msgc::Compile({{"t.msg", "@0\n{= num0}/{= str1}/{= pred40(person0)}\n"}});
  ASSERT_TRUE(out.ok);
  std::string image;
  ASSERT_TRUE(msgc::WriteMessageFile(out.files.at(0), false, &image, &error)) << error;
  tree.WriteFile("install/Msg/OVXMSG00.OVX", image);
  {
    msgc::RunSession session;
    ASSERT_TRUE(session.Start(tree.Path("install"), &error)) << error;
    std::string text;
    ASSERT_TRUE(session.Run(0, "num0=-5 str1=abc", &text, &error)) << error;
    EXPECT_EQ("4294967291/abc/0", text);
    EXPECT_FALSE(session.Run(0, "person0=0", &text, &error));
    EXPECT_NE(std::string::npos, error.find("need the game data")) << error;
  }
  // A scenario file that does not load.
  tree.WriteFile("install/Scenario/Scenario0.dat", std::string(300, 'x'));
  {
    msgc::RunSession session;
    EXPECT_FALSE(session.Start(tree.Path("install"), &error));
    EXPECT_NE(std::string::npos, error.find("Scenario0.dat does not load")) << error;
  }
}

}  // namespace
