// Tuning constants: the file with its second pass, the service blob and the
// lookup.
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/resources/scenario_file.h"
#include "foundation/block_scrambler.h"
#include "tests/data/gamedata/gamedata_test_support.h"
#include "tests/support/sha256.h"
#include "tools/gamedata/gamedata_writers.h"

namespace {

using gamedata_tools::AdjustParamValues;
using orvex::test::SetConstant;
using adjust_param = orvex::test::GameDataTest;
using adjust_param_file = orvex::test::GameDataFileTest;

// The loop variable is unsigned so that a byte such as 0xB5 gives the indices 11 and 5; a signed
// char could make c >> 4 negative.
std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(adjust_param_second_pass, KnownAnswers) {
  // A null pointer is accepted when the length is 0, and the call still returns a fixed number.
  EXPECT_EQ(AdjustParamSecondPass(0, nullptr), 0x3D7A9C21u);

  std::string one(1, '\0');
  EXPECT_EQ(AdjustParamSecondPass(1, one.data()), 0xD96C055Au);
  EXPECT_EQ(Hex(one), "b5");

  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += static_cast<char>(i);
  EXPECT_EQ(AdjustParamSecondPass(16, sixteen.data()), 0x4E7CC396u);
  EXPECT_EQ(Hex(sixteen), "86 20 71 37 32 12 7a 00 90 f0 97 64 32 9f 67 3d");

  // 3744 bytes is the whole table, 468 records of 8 bytes. The digest checks all of them without
  // listing them.
  std::string zeros(3744, '\0');
  EXPECT_EQ(AdjustParamSecondPass(zeros.size(), zeros.data()), 0xADE7EA16u);
  EXPECT_EQ(orvex::test::Sha256Hex(zeros), "983de77c578495698d8ba67d3d0ff64c0d52705356864e2d4778def4e0688c9a");

  // Twice restores the bytes; it differs from the block scrambler.
  std::string back = zeros;
  AdjustParamSecondPass(back.size(), back.data());
  EXPECT_EQ(back, std::string(3744, '\0'));
  std::string other(3744, '\0');
  // Runs on the same zero bytes as the second pass above, so a difference in the output is a
  // difference between the two transforms.
  ScrambleBuffer(kScrambleSeed, other.size(), other.data());
  EXPECT_NE(other, zeros);
}

TEST_F(adjust_param, ValueLookupIsBoundedByTheTable) {
  SetConstant(0, 11);
  SetConstant(467, -9);
  const std::pair<int, int32_t> cases[] = {{0, 11}, {467, -9}, {468, 0}, {-1, 0}, {100000, 0}, {INT_MIN, 0}};
  for (const auto& [number, value] : cases) EXPECT_EQ(GetAdjustParamValue(number), value) << number;
  // The pointer lookup answers null for a bad number, whereas GetAdjustParamValue answers 0, which
  // a caller cannot tell from a stored 0.
  EXPECT_EQ(GetAdjustParam(GetAdjustParamElement(), 468), nullptr);
  EXPECT_EQ(GetAdjustParam(GetAdjustParamElement(), -1), nullptr);
  ASSERT_NE(GetAdjustParam(GetAdjustParamElement(), 467), nullptr);
  // The wrapper points at the table's own record and not at a copy, so later changes to the table
  // show through it.
  EXPECT_EQ(GetAdjustParam(GetAdjustParamElement(), 467)->record(), g_adjust_param.Record(467));
}

TEST_F(adjust_param, ServiceBlobs) {
  struct Case {
    const char* what;
    std::string blob;
    bool taken;
    int32_t count;
  };
  // One record more than the table's 468, the smallest count that does not fit.
  std::vector<std::pair<int32_t, int32_t>> all(469, {0, 5});
  const Case cases[] = {
      {"two records", gamedata_tools::TuningBlob({{0, 100}, {1, 200}}), true, 2},
      {"head only", gamedata_tools::TuningBlob({}), true, 0},
      {"469 records", gamedata_tools::TuningBlob(all), false, -1},
      {"shorter than the head", std::string(10, '\x07'), false, -1},
      {"partial record", gamedata_tools::TuningBlob({{0, 100}}) + "abc", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvex::test::ResetGameData();
    for (int i = 0; i < 468; ++i) SetConstant(i, 1000 + i);
    // A count of -1 makes a refused blob visible: it must leave the count alone, while an accepted
    // blob without records sets it to 0.
    g_adjust_param.set_count(-1);
    EXPECT_EQ(ImportAdjustParam(c.blob.size(), &g_adjust_param, c.blob.data()), c.taken);
    EXPECT_EQ(g_adjust_param.count(), c.count);
    if (c.count == 2) {
      EXPECT_EQ(GetAdjustParamValue(0), 100);
      EXPECT_EQ(GetAdjustParamValue(1), 200);
      // Records beyond the blob keep their earlier values; an import overwrites the front of the
      // table and does not clear the rest.
      EXPECT_EQ(GetAdjustParamValue(2), 1002);
    } else if (c.count == 1) {
      EXPECT_EQ(GetAdjustParamValue(0), 100);
      // The three bytes after the record reach record 1's key, not its value.
      EXPECT_EQ(GetAdjustParamValue(1), 1001);
    } else {
      // Reached by the refused blobs and by the blob with a head alone. In each case no value may
      // have changed, so a refusal must happen before the first write.
      for (int i = 0; i < 468; ++i) ASSERT_EQ(GetAdjustParamValue(i), 1000 + i) << i;
    }
  }
}

AdjustParamValues SampleValues() {
  AdjustParamValues v{};
  // Values run from -700 to 701 in steps of 3 and skip 0, the answer for a missing value, so a
  // record that was not loaded stands out.
  for (int i = 0; i < 468; ++i) v[static_cast<size_t>(i)] = i * 3 - 700;
  return v;
}

TEST_F(adjust_param_file, FileGivesTheWrittenValues) {
  const AdjustParamValues values = SampleValues();
  WriteInstallFile("AdjustParam/AdjustParam.dat", gamedata_tools::AdjustParamFileBytes(values));
  EXPECT_EQ(LinkAdjustParamTable(), 1);
  for (int i = 0; i < 468; ++i) {
    ASSERT_EQ(GetAdjustParamValue(i), values[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(gamedata::adjust_param::Key::Get(g_adjust_param.Record(i)), i);
  }
  // Loading from the file fills all 468 records yet leaves the count at 0, unlike
  // ImportAdjustParam, which sets it. The count therefore does not tell whether the file was
  // loaded.
  EXPECT_EQ(g_adjust_param.count(), 0);

  // Undoing only the block scrambler does not give the values: the second
  // pass is there.
  CScenarioFile file;
  ASSERT_EQ(file.OpenAdjustParam(), 1);
  std::string block(3744, '\0');
  ASSERT_EQ(file.ReadBlock(127, block.data()), 1);
  EXPECT_NE(block, gamedata_tools::AdjustParamRecords(values));
  AdjustParamSecondPass(block.size(), block.data());
  EXPECT_EQ(block, gamedata_tools::AdjustParamRecords(values));
}

TEST_F(adjust_param_file, FilesThatGiveNoValues) {
  std::string records = gamedata_tools::AdjustParamRecords(SampleValues());
  // Applies the second pass as a valid file would have it, so that the block number or the size is
  // the one thing wrong in the cases below.
  AdjustParamSecondPass(records.size(), records.data());
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    const char* log;
  };
  const Case cases[] = {
      {"no file", "", "failed(err"},
      {"no block 127", datafiles::ChunkContainerBytes({{126, records}}), nullptr},
      {"3743 bytes", datafiles::ChunkContainerBytes({{127, records.substr(0, 3743)}}), "block 127 has 3743 bytes"},
      {"3752 bytes", datafiles::ChunkContainerBytes({{127, records + std::string(8, '\0')}}), "block 127 has 3752"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvex::test::ResetGameData();
    for (int i = 0; i < 468; ++i) SetConstant(i, 77);
    // Removes the file that an earlier case or run may have left, since the first case needs it to
    // be absent.
    std::remove(InstallPath("AdjustParam/AdjustParam.dat").c_str());
    if (!c.file.empty()) WriteInstallFile("AdjustParam/AdjustParam.dat", c.file);
    // Empties the log, so that the lines read after the load belong to this case.
    TakeLog();
    const int opened = LinkAdjustParamTable();
    // None of these files holds a usable block: none counts as loaded.
    EXPECT_EQ(opened, 0);
    // Without a file nothing changes; with one every value is 0.
    for (int i = 0; i < 468; ++i) ASSERT_EQ(GetAdjustParamValue(i), c.file.empty() ? 77 : 0) << i;
    const std::vector<std::string> log = TakeLog();
    if (c.log != nullptr) {
      ASSERT_FALSE(log.empty());
      EXPECT_NE(log.back().find(c.log), std::string::npos) << log.back();
    } else {
      // A container without block 127 fails silently: the return value of 0 is the sole sign,
      // while a wrong size or a missing file also leaves a log line.
      EXPECT_TRUE(log.empty());
    }
  }
}

}  // namespace
