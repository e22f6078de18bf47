/*
 * Runs CFile against a real temporary tree and checks results, file contents and log lines
 * together. A table gives the folder that each location should lead to for each operation, and one
 * loop crosses that table with the four ways to open a file. To tell where an open landed, writes
 * are found by looking for the new file, and reads by a text in each folder's copy that names the
 * folder. The remaining tests cover seeking, closed files, a file system that is not installed,
 * time stamps and the release of handles.
 */
#include "foundation/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/foundation/file_class_test_support.h"

namespace {

using orvex::test::FileClassTest;
using orvex::test::Pattern;

// Where a file can land, relative to the temp tree (the working folder).
enum Where { kCwd, kInstall, kData, kSave, kUser, kLog, kOfficers, kScenario, kNowhere };
// Indexed by Where, so both lists must keep the same order.
constexpr const char* kFolders[] = {
    "",
    "install/",
    "install/DATA/",
    "documents/Hollowick/OrvexVS/SAVEDATA/",
    "documents/Hollowick/OrvexVS/",
    "documents/Hollowick/OrvexVS/LOG/",
    "documents/Brin/Lumra/TPrsn/",
    "documents/Hollowick/OrvexVS/SCENARIO/",
};
// kNowhere has no folder and stands last in Where, so its value, 8, is also the number of folders.
constexpr int kFolderCount = kNowhere;

struct LocationRow {
  int location;
  Where open_write;
  Where open_read;
  Where try_open;  // TryOpenReadWrite and TryOpenWrite
};

// One location can lead to different folders by operation: FILE_LOC_DATA writes to the working
// folder but reads from install/DATA/. The last two rows pass the plain numbers 10 and -1, which
// land in the working folder throughout.
constexpr LocationRow kLocationTable[] = {
    {FILE_LOC_INSTALL, kInstall, kInstall, kCwd},
    {FILE_LOC_DATA, kCwd, kData, kCwd},
    {FILE_LOC_SAVEDATA, kSave, kSave, kSave},
    {FILE_LOC_NONE3, kNowhere, kNowhere, kNowhere},
    {FILE_LOC_NONE4, kNowhere, kNowhere, kNowhere},
    {FILE_LOC_NONE5, kNowhere, kNowhere, kNowhere},
    {FILE_LOC_USER, kUser, kUser, kUser},
    {FILE_LOC_LOG, kLog, kCwd, kCwd},
    {FILE_LOC_OLD_OFFICERS, kOfficers, kOfficers, kOfficers},
    {FILE_LOC_SCENARIO, kScenario, kCwd, kScenario},
    {10, kCwd, kCwd, kCwd},
    {-1, kCwd, kCwd, kCwd},
};

enum class Op { kOpenWrite, kTryOpenWrite, kOpenRead, kTryOpenReadWrite };

class FileLocationTest : public FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    // The folders must exist beforehand, because opening a file for writing does not create its
    // folder.
    for (const char* folder : kFolders) tree_.MakeDir(folder);
  }

  std::string CellPath(int folder) const { return tree_.Path(std::string(kFolders[folder]) + "cell.bin"); }

  // The folders that hold cell.bin.
  std::vector<int> FoldersWithCell() const {
    std::vector<int> found;
    for (int i = 0; i < kFolderCount; ++i) {
      if (std::filesystem::exists(CellPath(i))) found.push_back(i);
    }
    return found;
  }

  static int Open(CFile& file, Op op, int location) {
    // The cast lets the table pass numbers such as 10 and -1 as locations.
    const auto loc = static_cast<FileLocation>(location);
    switch (op) {
      case Op::kOpenWrite:
        return file.OpenWrite("cell.bin", 0, loc);
      case Op::kTryOpenWrite:
        return file.TryOpenWrite("cell.bin", 0, loc);
      case Op::kOpenRead:
        return file.OpenRead("cell.bin", 0, loc);
      case Op::kTryOpenReadWrite:
        return file.TryOpenReadWrite("cell.bin", 0, loc);
    }
    return 0;
  }
};

TEST_F(FileLocationTest, EveryLocationAndOperationOpensInItsFolder) {
  struct OpCase {
    Op op;
    bool writes;
    // Pointer to the column of LocationRow that holds the expected folder for this operation.
    Where LocationRow::*where;
    const char* failure_line;  // logged for an empty name; null: not logged
  };
  // The name is empty in these failures because the location maps to no path, which leaves two
  // spaces in "open  to".
  const OpCase ops[] = {
      {Op::kOpenWrite, true, &LocationRow::open_write, "failed(err [-28]) to open  to write\n"},
      {Op::kTryOpenWrite, true, &LocationRow::try_open, nullptr},
      {Op::kOpenRead, false, &LocationRow::open_read, "failed(err [-28]) to open  to read\n"},
      {Op::kTryOpenReadWrite, false, &LocationRow::try_open, nullptr},
  };
  for (const OpCase& op : ops) {
    for (const LocationRow& row : kLocationTable) {
      SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(op.op) << ", location " << row.location);
      // Picks the cell for this pair: for kOpenRead and FILE_LOC_DATA it is open_read, which gives
      // kData, folder 2.
      const Where expected = row.*(op.where);
      // Starts from no cell.bin at all, so that after a write the only copy is the one just made.
      for (int i = 0; i < kFolderCount; ++i) std::filesystem::remove(CellPath(i));
      if (!op.writes) {
        // Every folder holds a cell.bin naming its folder.
        for (int i = 0; i < kFolderCount; ++i)
          tree_.WriteFile(std::string(kFolders[i]) + "cell.bin", "folder " + std::to_string(i));
      }
      // Empties the log, so that the lines compared below come from this open alone.
      TakeLog();

      CFile file;
      const int opened = Open(file, op.op, row.location);
      // Has to be handled before the code below uses expected as an index, since kNowhere lies one
      // past the end of kFolders.
      if (expected == kNowhere) {
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetHandle(), hvgl::kFileHandleClosedValue);
        std::vector<std::string> lines;
        if (op.failure_line) lines.push_back(op.failure_line);
        EXPECT_EQ(TakeLog(), lines);
        if (op.writes) {
          EXPECT_EQ(FoldersWithCell(), std::vector<int>{});
        }
        continue;
      }
      ASSERT_EQ(opened, 1);
      EXPECT_TRUE(file.IsOpen());
      EXPECT_EQ(TakeLog(), std::vector<std::string>{});
      if (op.writes) {
        uint32_t done = 0;
        EXPECT_EQ(file.Write("written", 7, &done), 1);
        EXPECT_EQ(done, 7u);
        EXPECT_EQ(file.Close(), 1);
        // Compares the whole list, so a second copy in a wrong folder fails as well as a missing
        // one.
        EXPECT_EQ(FoldersWithCell(), std::vector<int>{expected});
        EXPECT_EQ(tree_.ReadFile(std::string(kFolders[expected]) + "cell.bin"), "written");
      } else {
        char buffer[32] = {};
        uint32_t done = 0;
        EXPECT_EQ(file.Read(buffer, sizeof(buffer), &done), 1);
        // For folder 2 the text is "folder 2". Only done bytes are compared, as the read asks for
        // 32 and the file is shorter.
        EXPECT_EQ(std::string(buffer, done), "folder " + std::to_string(expected));
        // OpenRead gives read access only; TryOpenReadWrite also writes.
        EXPECT_EQ(file.Write("!", 1, nullptr), op.op == Op::kTryOpenReadWrite ? 1 : 0);
        EXPECT_EQ(file.Close(), 1);
      }
    }
  }
}

TEST_F(FileLocationTest, MissingFilesFailWithTheMappedPathInTheLog) {
  CFile file;
  EXPECT_EQ(file.OpenRead("missing.bin", 0, FILE_LOC_SAVEDATA), 0);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"failed(err [-28]) to open " + tree_.documents_dir() +
                                                "/Hollowick/OrvexVS/SAVEDATA/missing.bin to read\n"});
  // A read-write open does not create the file, and says nothing.
  EXPECT_EQ(file.TryOpenReadWrite("missing.bin", 0, FILE_LOC_SAVEDATA), 0);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
  EXPECT_FALSE(tree_.Exists("documents/Hollowick/OrvexVS/SAVEDATA/missing.bin"));
  // A write into a folder that does not exist names the full path.
  std::filesystem::remove_all(tree_.Path("documents/Hollowick/OrvexVS/LOG"));
  // Reuses the object after its failed opens, which must leave it closed and ready for another
  // try.
  EXPECT_EQ(file.OpenWrite("Orvex.log", 0, FILE_LOC_LOG), 0);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"failed(err [-28]) to open " + tree_.documents_dir() +
                                                "/Hollowick/OrvexVS/LOG/Orvex.log to write\n"});
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileClassTest, SeekReadAndTheClosedFile) {
  const std::string bytes = Pattern(120, 7);
  Write("seek.bin", bytes);
  CFile file;
  ASSERT_EQ(file.OpenRead("seek.bin", 0, FILE_LOC_SCENARIO), 1);
  EXPECT_EQ(file.GetSize(), 120u);

  struct SeekCase {
    int32_t offset;
    int origin;
    uint32_t expected;
  };
  // Order matters, as origin 1 counts from the position the row before left: 10, then 10 + 5 = 15,
  // then 15 - 20 is held at 0. Origin 2 counts from the end, where 120 + 10 is held at 120 and 120
  // - 20 gives 100.
  const SeekCase seeks[] = {
      {10, 0, 10}, {5, 1, 15}, {-20, 1, 0}, {0, 2, 120}, {10, 2, 120}, {-20, 2, 100},
  };
  for (const SeekCase& s : seeks) {
    SCOPED_TRACE(testing::Message() << s.offset << " from " << s.origin);
    EXPECT_EQ(file.Seek(s.offset, s.origin), s.expected);
  }
  // A read stops at the end of the file.
  char buffer[64];
  uint32_t done = 0;
  // The last seek left the position at 100 of 120, so a request for 30 bytes succeeds with 20.
  ASSERT_EQ(file.Read(buffer, 30, &done), 1);
  EXPECT_EQ(std::string(buffer, done), bytes.substr(100));
  // The start of the file reads as 0, like a failure, but the move is made.
  EXPECT_EQ(file.Seek(0, 0), 0u);
  // The count pointer may be null when the caller does not need the number.
  ASSERT_EQ(file.Read(buffer, 5, nullptr), 1);
  EXPECT_EQ(std::string(buffer, 5), bytes.substr(0, 5));
  EXPECT_EQ(file.Seek(1, 3), 0u);  // no such origin

  EXPECT_EQ(file.Close(), 1);
  // A closed file: every operation fails and changes nothing.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetHandle(), hvgl::kFileHandleClosedValue);
  EXPECT_EQ(file.Read(buffer, 5, &done), 0);
  EXPECT_EQ(file.Write(buffer, 5, &done), 0);
  EXPECT_EQ(file.Seek(0, 2), 0u);
  EXPECT_EQ(file.GetSize(), 0u);
  hvgl::FileDate date;
  // Filled with a non-zero pattern first, so the check below proves that GetTimeStamp clears the
  // date for a closed file instead of leaving it alone.
  std::memset(&date, 0x5A, sizeof(date));
  EXPECT_EQ(file.GetTimeStamp(&date), &date);
  EXPECT_EQ(date, hvgl::FileDate{});
}

TEST_F(FileClassTest, WithoutAFileSystemEveryOperationFails) {
  Write("here.bin", "abc");
  // Only the registration is taken away; root_ itself stays alive and is registered again below,
  // after which the same CFile object can open files.
  hvgl::SetFileSystemRootForSystem(nullptr);
  CFile file;
  EXPECT_EQ(file.OpenRead("here.bin", 0, FILE_LOC_SCENARIO), 0);
  EXPECT_EQ(file.OpenWrite("new.bin", 0, FILE_LOC_DATA), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(tree_.Exists("new.bin"));
  hvgl::SetFileSystemRootForSystem(root_);
  EXPECT_EQ(file.OpenRead("here.bin", 0, FILE_LOC_SCENARIO), 1);
}

TEST_F(FileClassTest, TimeStampIsTheModifiedDate) {
  const std::string path = Write("dated.bin", "x");
  // Written 400 days ago, so it differs from the creation and change dates.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  CFile file;
  ASSERT_EQ(file.OpenRead("dated.bin", 0, FILE_LOC_SCENARIO), 1);
  hvgl::FileInfo info;
  // Asks the root for the same handle's dates, so the expected value does not depend on a
  // conversion made in the test.
  ASSERT_EQ(root_->GetInfo(file.GetHandle(), &info), 0);
  hvgl::FileDate date{};
  file.GetTimeStamp(&date);
  EXPECT_EQ(date, info.modified);
  EXPECT_NE(date, info.created);
  // Rules out a match between two blank dates.
  EXPECT_NE(date.year, 0);
}

TEST_F(FileClassTest, OpeningAnOpenFileGivesItsHandleBack) {
  // Far more opens than the file system has handles.
  Write("again.bin", "again");
  CFile file;
  // Three times the handle count: if a second open on the same object kept the old handle, the
  // table would run out and an open would fail. The two calls alternate so that both ways of
  // opening are covered, and both locations lead to the working folder.
  for (int i = 0; i < 3 * root_->handle_count(); ++i) {
    const int opened =
        i % 2 ? file.OpenRead("again.bin", 0, FILE_LOC_LOG) : file.TryOpenReadWrite("again.bin", 0, FILE_LOC_DATA);
    ASSERT_EQ(opened, 1) << i;
  }
  // Sixteen more files are held at once while the first is still open, so the loop above cannot
  // have used up the handles.
  CFile others[16];
  for (CFile& other : others) EXPECT_EQ(other.OpenRead("again.bin", 0, FILE_LOC_LOG), 1);
}

TEST_F(FileClassTest, DestructorClosesTheFile) {
  Write("kept.bin", "kept");
  hvgl::FileHandle handle = 0;
  {
    CFile file;
    ASSERT_EQ(file.OpenRead("kept.bin", 0, FILE_LOC_LOG), 1);
    // Copied out because the object is gone after the block, and the root is then asked about the
    // old value.
    handle = file.GetHandle();
  }
  EXPECT_EQ(root_->GetState(handle, nullptr), 0);
}

}  // namespace
