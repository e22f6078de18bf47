// The settings file "sdata.ovx" over the program's file system: what is
// accepted, what is ignored and left alone, and that a failed save never
// damages the file already there.
#include "data/resources/system_data_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "data/resources/game_config_services.h"
#include "foundation/user_paths.h"
#include "platform/native_file.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/support/sha256.h"
#include "tools/datafiles/datafile_writers.h"

namespace {

using orvex::test::FileClassTest;
using orvex::test::Sha256Hex;

constexpr char kSaveFolder[] = "documents/Hollowick/OrvexVS/SAVEDATA/";
// A fixed digest of the default image, so a mistake made alike by the program and by
// SettingsFileBytes still fails the test that compares both.
constexpr char kDefaultImageSha256[] = "979470821cd81ff10e92f3b3c6722f6595b55c411ec2a86bba08b79c0f5a5c29";

std::string RecordBytes(const GameConfigRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

// A record unlike the defaults in every kind of field, reserved ones too.
GameConfigRecord CustomRecord(uint8_t salt) {
  // Starting from the defaults keeps the fields not set below at valid values.
  GameConfigRecord record = datafiles::DefaultSettingsRecord();
  // Ten characters and the NUL make 11 bytes; what follows them in login_id keeps its default.
  std::memcpy(record.login_id, "player-one", 11);
  // The salt lands here and, XORed with 0x5A, in the last reserved block: salt 4 gives 0x04 and
  // 0x5E. Records with different salts therefore differ only in reserved bytes, and a reader or
  // writer that drops those is caught.
  record.reserved_011[1] = salt;
  record.battle_speed = 2;
  record.bgm_volume = 35;
  record.revealed_officers[75] = 0x80;
  record.reserved_0d0[3] = -7;
  record.battle_view_option = 1;
  record.reserved_138[39] = static_cast<uint8_t>(salt ^ 0x5A);
  return record;
}

// Changes only the record held in memory. The file stays as it is until WriteSystemDataFile runs.
void SaveRecord(const GameConfigRecord& record) { SetSavedConfigRecord(&record); }

// Tests reach the file two ways: through the program's functions, and through tree_, which goes to
// the disk directly and so still works when the program has no file system.
class SettingsFileTest : public FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir(kSaveFolder);
    // The full path as the program builds it, needed to match log texts. FileName() names the same
    // file relative to the tree.
    path_ = GetSaveDataPath(kSystemDataFileName);
  }
  void TearDown() override {
    // The saved record outlives the fixture, so it goes back to the defaults for the next test.
    ResetSystemData();
    FileClassTest::TearDown();
  }

  std::string FileName() const { return std::string(kSaveFolder) + kSystemDataFileName; }
  std::string TempName() const { return std::string(kSaveFolder) + kSystemDataTempFileName; }
  std::string OnDisk() const { return tree_.ReadFile(FileName()); }

  static std::string SavedRecord() {
    GameConfigRecord record;
    GetSavedConfigRecord(&record);
    return RecordBytes(record);
  }

  std::string path_;
};
using settings_file = SettingsFileTest;

TEST_F(settings_file, MissingFileIsCreatedWithTheDefaultImage) {
  // A record that is not the default, so that finding the defaults afterwards proves the read
  // replaced it.
  SaveRecord(CustomRecord(1));
  // False means that no stored settings were loaded; the defaults are in memory and, for a missing
  // file, already on disk.
  EXPECT_FALSE(ReadSystemDataFile());
  EXPECT_EQ(SavedRecord(), RecordBytes(datafiles::DefaultSettingsRecord()));

  const std::string written = OnDisk();
  // A 16-byte header and a 352-byte record.
  EXPECT_EQ(written.size(), 368u);
  EXPECT_EQ(Sha256Hex(written), kDefaultImageSha256);
  EXPECT_EQ(written, datafiles::SettingsFileBytes(datafiles::DefaultSettingsRecord()));
  EXPECT_FALSE(tree_.Exists(TempName()));
  const auto log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The error number
  // is left open.
  EXPECT_EQ(log[0].rfind("failed(err [", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("]) to open " + path_ + " to read\n"), std::string::npos) << log[0];

  // The next start finds it.
  EXPECT_TRUE(ReadSystemDataFile());
  EXPECT_EQ(SavedRecord(), RecordBytes(datafiles::DefaultSettingsRecord()));
  EXPECT_TRUE(TakeLog().empty());
}

// A file that is there but cannot be used: the defaults are taken, the log
// says why, and the file is kept as sdata.ovx.bad (replacing an older one)
// so that the next save does not destroy it.
TEST_F(settings_file, ShortOrForeignFilesAreKeptAsideWithTheReason) {
  // An acceptable file to begin with, so each damaged case is refused for its one change alone.
  const std::string good = datafiles::SettingsFileBytes(CustomRecord(2));
  std::string foreign_header = good;
  // Byte 14 is the last character before the header's NUL, and byte 15 is the NUL itself; together
  // the two cases show that the comparison runs to the very end of the header.
  foreign_header[14] = 'X';
  std::string unterminated_header = good;
  unterminated_header[15] = ' ';
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"367 bytes", good.substr(0, 367), "shorter than a settings record; 367 of 368 bytes"},
      {"a foreign header", foreign_header, "header is not a settings file's; 368 of 368 bytes"},
      {"a header without its NUL", unterminated_header, "header is not a settings file's"},
      {"the header alone", good.substr(0, 16), "shorter than a settings record; 16 of 368"},
      {"an empty file", std::string(), "shorter than a settings record; 0 of 368"},
  };
  const std::string aside = std::string(kSaveFolder) + kSystemDataSetAsideFileName;
  // The first case must replace this file, and each later case the one its predecessor left.
  tree_.WriteFile(aside, "an older damaged file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.WriteFile(FileName(), c.bytes);
    SaveRecord(CustomRecord(3));
    EXPECT_FALSE(ReadSystemDataFile());
    EXPECT_EQ(SavedRecord(), RecordBytes(datafiles::DefaultSettingsRecord()));
    // The file is moved, not copied, and no default file takes its place yet. That differs from a
    // missing file, which is created during the read.
    EXPECT_FALSE(tree_.Exists(FileName()));
    ASSERT_TRUE(tree_.Exists(aside));
    EXPECT_EQ(tree_.ReadFile(aside), c.bytes);
    EXPECT_FALSE(tree_.Exists(TempName()));
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("sdata.ovx is not usable"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(c.reason), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("kept as "), std::string::npos) << log[0];
    // The next save writes a new file and leaves the kept one alone.
    WriteSystemDataFile();
    // The defaults taken by the failed read are what this save stores, not the salt 3 record set
    // before it.
    EXPECT_EQ(OnDisk(), datafiles::SettingsFileBytes(datafiles::DefaultSettingsRecord()));
    EXPECT_EQ(tree_.ReadFile(aside), c.bytes);
  }
}

TEST_F(settings_file, SavedRecordRoundTripsWithItsReservedBytes) {
  const GameConfigRecord record = CustomRecord(4);
  SaveRecord(record);
  WriteSystemDataFile();
  EXPECT_EQ(OnDisk(), datafiles::SettingsFileBytes(record));
  EXPECT_FALSE(tree_.Exists(TempName()));

  // Without this reset the record would still be in memory, and a read that loaded nothing could
  // pass.
  ResetSystemData();
  EXPECT_EQ(SavedRecord(), RecordBytes(datafiles::DefaultSettingsRecord()));
  ASSERT_TRUE(ReadSystemDataFile());
  EXPECT_EQ(SavedRecord(), RecordBytes(record));

  // Bytes after the image do not make a file foreign.
  tree_.WriteFile(FileName(), datafiles::SettingsFileBytes(CustomRecord(5)) + "tail");
  ASSERT_TRUE(ReadSystemDataFile());
  EXPECT_EQ(SavedRecord(), RecordBytes(CustomRecord(5)));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(settings_file, FailedSaveKeepsTheOldFileAndIsLogged) {
  const std::string old = datafiles::SettingsFileBytes(CustomRecord(6));
  const GameConfigRecord next = CustomRecord(7);
  struct Case {
    const char* what;
    // Runs directly before the save because it arms a failure for the next native call only.
    // Captureless lambdas convert to this plain pointer.
    void (*inject)();
    // The two ends are matched separately because the middle varies. A failed write names the
    // settings file itself, while a failed open names the temporary file.
    std::string log_start;
    std::string log_end;
  };
  const Case cases[] = {
      {"the write fails", [] { platform::FailNextNativeWriteForTesting(EIO); },
       "failed(err [" + std::to_string(hvgl::FS_ERR_SYSTEM) + "]) to write ", path_ + "\n"},
      {"the temporary file cannot be created", [] { platform::FailNextNativeOpenForTesting(EACCES); }, "failed(err [",
       "]) to open " + std::string(GetSaveDataPath(kSystemDataTempFileName)) + " to write\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.WriteFile(FileName(), old);
    // Old and new differ in their salts, 6 and 7, so finding the old bytes on disk shows that no
    // part of the new record got there.
    SaveRecord(next);
    c.inject();
    WriteSystemDataFile();
    EXPECT_EQ(OnDisk(), old);
    EXPECT_FALSE(tree_.Exists(TempName()));
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(c.log_start, 0), 0u) << log[0];
    EXPECT_TRUE(log[0].ends_with(c.log_end)) << log[0];

    // Nothing is stuck: the next save goes through.
    WriteSystemDataFile();
    // The failed save did not drop the record from memory, so saving again needs no new SaveRecord
    // call.
    EXPECT_EQ(OnDisk(), datafiles::SettingsFileBytes(next));
  }
}

TEST_F(settings_file, WithoutTheFileSystemTheDefaultsStay) {
  tree_.WriteFile(FileName(), datafiles::SettingsFileBytes(CustomRecord(8)));
  hvgl::SetFileSystemRootForSystem(nullptr);
  SaveRecord(CustomRecord(9));
  EXPECT_FALSE(ReadSystemDataFile());
  EXPECT_EQ(SavedRecord(), RecordBytes(datafiles::DefaultSettingsRecord()));
  // The unreachable file is neither set aside nor overwritten with the defaults, so its settings
  // are still there for a later read.
  EXPECT_EQ(OnDisk(), datafiles::SettingsFileBytes(CustomRecord(8)));
  hvgl::SetFileSystemRootForSystem(root_);
}

// Has its own suite name because googletest does not allow TEST and TEST_F in one suite.
TEST(settings_file_header, ComparesSixteenBytes) {
  // Fifteen characters and the NUL fill the 16 compared bytes; a[16] is one extra byte to vary.
  char a[17] = "VENDARIKOSQX   ";
  EXPECT_TRUE(IsSame16Bytes(a, kSystemDataHeader));
  a[15] = 'x';
  EXPECT_FALSE(IsSame16Bytes(a, kSystemDataHeader));
  a[15] = '\0';
  a[16] = 'x';  // past the header
  EXPECT_TRUE(IsSame16Bytes(a, kSystemDataHeader));
  a[0] = 'v';
  EXPECT_FALSE(IsSame16Bytes(a, kSystemDataHeader));
}

TEST(settings_file_dump, ListsEveryFieldUnderItsName) {
  GameConfigRecord record = datafiles::DefaultSettingsRecord();
  // Seven bytes with the NUL. The dump must escape the quote and the control byte 0x01 but pass
  // 0x82 and 0xA0 through unchanged.
  std::memcpy(record.login_id, "id\"\x82\xa0\x01", 7);
  record.battle_toggles = 0x5;
  record.reserved_0d0[1] = -2;
  std::string text;
  std::string error;
  ASSERT_TRUE(datafiles::DumpSettingsFile(datafiles::SettingsFileBytes(record), &text, &error));
  // Offsets count from the start of the record, not of the file: scroll speed at 0x018 lies at
  // file byte 0x028, behind the 16-byte header.
  for (const char* line : {
           "0x000 remembered login id = \"id\\\"\x82\xa0\\x01\"\n",
           "0x011 reserved = 00 00 00\n",
           "0x018 scroll speed = 1\n",
           "0x038 music (BGM) volume = 100\n",
           "0x0C8 death in battle = 1\n",
           "0x0D0 reserved = 0 -2 0 0\n",
           "0x0FC battle command-window toggles = 0x00000005\n",
           "0x130 council toggle = 1\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  size_t lines = 0;
  // The comparison adds 1 for each line end and 0 otherwise.
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 49u);

  const std::string good = datafiles::SettingsFileBytes(record);
  EXPECT_FALSE(datafiles::DumpSettingsFile(good.substr(0, 367), &text, &error));
  EXPECT_NE(error.find("367"), std::string::npos);
  EXPECT_FALSE(datafiles::DumpSettingsFile("X" + good.substr(1), &text, &error));
}

}  // namespace
