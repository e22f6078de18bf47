/*
 * Follows g_err_log through opening, writing and closing, and compares the resulting file byte for
 * byte under a fake clock. OpenErrorLog truncates the file and writes an "Opend" line, and Close
 * adds a last line. Each text passes two ways: to the file, stamped, if the log is open, and to
 * the fixture's tap, unstamped, in either case. Tests therefore use LogText() for what was stored
 * and TakeLog() for what was attempted.
 */
#include "foundation/err_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/user_paths.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"

namespace {

using orvex::test::FakeClock;
using orvex::test::FileClassTest;
using orvex::test::kLogFolder;
using orvex::test::ScopedEnv;

constexpr char kStamp[] = "03/14 21:07:05\t";

// The log object is shared by the whole process. The base TearDown closes it, so a test that stops
// early leaves no open log to the next.
class ErrLogTest : public FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    // Opening the log does not create this folder, so the opens below would fail without it.
    tree_.MakeDir(kLogFolder);
    // Gives kStamp; the year and the last two values do not show in it.
    clock_.SetLocalTime({2026, 3, 14, 21, 7, 5, 250, 6});
  }

  std::string LogText() const { return tree_.ReadFile(std::string(kLogFolder) + "Orvex.log"); }
  bool LogExists() const { return tree_.Exists(std::string(kLogFolder) + "Orvex.log"); }

  FakeClock clock_;
};

TEST_F(ErrLogTest, StampedLinesFromOpendToClose) {
  OpenErrorLog();
  ASSERT_TRUE(g_err_log.IsOpen());
  g_err_log.Write("OpenMainWindow\n");
  clock_.SetLocalTime({2026, 12, 1, 9, 5, 0, 0, 2});
  g_err_log.Write("sound setting = 1\n");
  g_err_log.Close();
  EXPECT_FALSE(g_err_log.IsOpen());
  const std::string expected =
      "03/14 21:07:05\tOpend\n"
      "03/14 21:07:05\tOpenMainWindow\n"
      "12/01 09:05:00\tsound setting = 1\n"
      "12/01 09:05:00\tClose\n";
  EXPECT_EQ(LogText(), expected);
  // Writes after the close are dropped; a second close writes nothing.
  g_err_log.Write("late\n");
  g_err_log.Close();
  EXPECT_EQ(LogText(), expected);
  // The tap saw every text, open or not.
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{"Opend\n", "OpenMainWindow\n", "sound setting = 1\n", "Close\n", "late\n"}));
}

TEST_F(ErrLogTest, EachOpenTruncatesTheLog) {
  OpenErrorLog();
  g_err_log.Write("first run, a long line that the second run must not leave behind\n");
  g_err_log.Close();
  OpenErrorLog();
  g_err_log.Write("second run\n");
  // Opening an open log closes it first.
  OpenErrorLog();
  g_err_log.Write("third run\n");
  g_err_log.Close();
  // The second run is missing altogether, its "Close" line too, because the third open closed the
  // log and then truncated it.
  EXPECT_EQ(LogText(), std::string(kStamp) + "Opend\n" + kStamp + "third run\n" + kStamp + "Close\n");
}

TEST_F(ErrLogTest, NothingIsWrittenWhileTheLogIsClosed) {
  g_err_log.Write("before open\n");
  g_err_log.WriteSystemError(ENOENT);
  EXPECT_FALSE(LogExists());

  // Without a LOG folder the open fails, says so to the (closed) log, and
  // the folder is not created.
  std::filesystem::remove_all(tree_.Path(kLogFolder));
  // Drops the earlier texts, so the comparison below covers only the failed open and the write
  // after it.
  TakeLog();
  OpenErrorLog();
  EXPECT_FALSE(g_err_log.IsOpen());
  g_err_log.Write("no folder\n");
  EXPECT_FALSE(tree_.Exists(kLogFolder));
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"failed(err [-28]) to open " + tree_.documents_dir() +
                                                     "/Hollowick/OrvexVS/LOG/Orvex.log to write\n",
                                                 "no folder\n"}));
}

TEST_F(ErrLogTest, TextWithoutLineEndContinuesTheLine) {
  OpenErrorLog();
  g_err_log.Write("part one, ");
  g_err_log.Write("part two\n");
  g_err_log.Write("");
  g_err_log.Write(nullptr);
  g_err_log.Close();
  // The stamp belongs to each Write call, not to each line. The empty and the null text add a bare
  // stamp each, which puts three stamps before "Close".
  EXPECT_EQ(LogText(), std::string(kStamp) + "Opend\n" + kStamp + "part one, " + kStamp + "part two\n" + kStamp +
                           kStamp + kStamp + "Close\n");
}

TEST_F(ErrLogTest, SystemErrorTextIsOneEntry) {
  OpenErrorLog();
  g_err_log.WriteSystemError(ENOENT);
  g_err_log.Close();
  // WriteSystemError adds the line end itself.
  EXPECT_EQ(LogText(), std::string(kStamp) + "Opend\n" + kStamp + std::strerror(ENOENT) + "\n" + kStamp + "Close\n");
}

TEST_F(ErrLogTest, OverlongDocumentsFolderGivesEmptyPathsAndFailedOpens) {
  ScopedEnv documents("ORVEX_DOCUMENTS_DIR", "/" + std::string(1099, 'd'));
  EXPECT_STREQ(GetLogPath("Orvex.log"), "");
  EXPECT_STREQ(GetSaveDataPath("sdata.ovx"), "");
  TakeLog();
  OpenErrorLog();
  EXPECT_FALSE(g_err_log.IsOpen());
  CFile file;
  EXPECT_EQ(file.OpenRead("sdata.ovx", 0, FILE_LOC_SAVEDATA), 0);
  // The path is empty, hence the two spaces in a row.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"failed(err [-28]) to open  to write\n",
                                                 "failed(err [-28]) to open  to read\n"}));
}

}  // namespace
