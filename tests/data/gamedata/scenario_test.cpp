// Scenario loading, the save stream and the calendar.
#include "data/gamedata/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/gamedata/calendar.h"
#include "data/resources/game_config.h"
#include "data/resources/save_data_file.h"
#include "data/resources/scenario_file.h"
#include "platform/sj.h"
#include "tests/data/gamedata/gamedata_test_support.h"
#include "tests/support/sha256.h"
#include "tools/gamedata/gamedata_writers.h"

namespace {

using namespace gamedata_tools;
using orvex::test::GameDataFileTest;
using orvex::test::GameDataTest;
using orvex::test::ShownMessages;

// The length is passed on explicitly because records contain zero bytes, at which a plain C string
// would end.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Every table's records and count, and (optionally) both header blocks and
// the tables that the save stream does not carry.
std::string Snapshot(bool with_header_blocks, bool with_unsaved = true) {
  CGameData& gd = g_game_data;
  std::string s;
  // Takes the whole array, not just the records in use, so a stray write beyond a table's count
  // changes the snapshot too. The reference has to be stripped because decltype of a reference
  // parameter has no members to name.
  auto add = [&](auto& table) { s += Bytes(table.records(), std::remove_reference_t<decltype(table)>::kArrayBytes); };
  // For tables whose number of records varies. The count is added as text, so two tables with
  // equal bytes but different counts still differ.
  auto add_counted = [&](auto& table) {
    add(table);
    s += std::to_string(table.count()) + ";";
  };
  add(gd.m_city);
  add(gd.m_city_type);
  add(gd.m_district);
  s += Bytes(gd.m_force.records(), CForceElement::kArrayBytes);
  s += Bytes(gd.m_force.second_records(), CForceElement::kSecondArrayBytes);
  add(gd.m_gunzei);
  add(gd.m_item);
  add(gd.m_butai);
  add(gd.m_kingdom);
  add(gd.m_person);
  add(gd.m_rank);
  add(gd.m_action_unit);
  add(gd.m_house);
  add(gd.m_house_design);
  add_counted(gd.m_hisaku);
  add_counted(gd.m_heika);
  add(gd.m_result);
  add(gd.m_single_combat_card);
  add(gd.m_skill);
  add_counted(gd.m_tactics);
  add(gd.m_technology);
  add(gd.m_kaisou_data_kind);
  add(gd.m_kaisou_data);
  // Left out for the save round trip: these two tables would be empty after reading back and the
  // comparison would fail.
  if (with_unsaved) {
    add(gd.m_petition);
    add(gd.m_make_name);
  }
  add(gd.m_person_biography);
  add(gd.m_event_save_data);
  // Left out where a refused load has already replaced the header, as with a wrong scenario
  // number.
  if (with_header_blocks) {
    s += Bytes(gd.header(), CGameData::kHeaderBytes);
    s += Bytes(gd.progress(), CGameData::kProgressBytes);
  }
  // The hash keeps a failed comparison readable. It tells that something differs, not which table.
  return orvex::test::Sha256Hex(s);
}

std::string Filler(size_t size, int seed) {
  std::string s(size, '\0');
  // Neighbouring bytes differ by 7, so a copy shifted by one byte does not match, and the seed
  // moves the start: seed 1 gives 13, 20, 27, seed 2 gives 26, 33, 40. The pattern repeats after
  // 256 bytes.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 13) & 0xFF);
  return s;
}

// A small scenario: header, progress, a few records in most tables.
ScenarioWriter SmallScenario(int number) {
  ScenarioWriter w;
  // The number must equal the one passed to LoadScenario, or the file is refused. Start month 10
  // and the five elapsed months below carry the date over a year's end.
  w.SetRecord(149, 0, HeaderBuilder().ScenarioNumber(number).StartYear(300).StartMonth(10));
  w.SetRecord(137, 0, ProgressBuilder().ElapsedMonths(5).MatchSeed(0));
  w.SetRecord(146, 3, PersonBuilder::Blank(3).FamilyName("山田"_sj).GivenName("一"_sj).BirthYear(280));
  w.SetRecord(130, 1, CityBuilder().Id(1).Name("都"_sj).District(0).Governor(3));
  w.SetRecord(135, 2, ForceBuilder().OwnIndex(2).Ruler(3));
  w.SetRecordBytes(136, 2, Filler(184, 1));
  w.SetRecord(128, 4, ActionUnitBuilder().Kind(6).City(1));
  // The number of records written here becomes the table's count on loading: 69, 20 and 5 in these
  // three loops.
  for (int i = 0; i < 69; ++i) w.SetRecord(152, i, TacticBuilder().Id(i).Name("策"_sj).BaseTime(i));
  for (int i = 0; i < 20; ++i) w.SetRecord(140, i, HisakuBuilder().Id(i).Name("秘"_sj));
  for (int i = 0; i < 5; ++i) w.SetRecord(139, i, HeikaBuilder().Id(i).Name("兵"_sj));
  w.SetBlock(148, Filler(15360, 2));
  w.SetBlock(159, Filler(6800, 3));
  w.SetBlock(155, Filler(17600, 4));
  w.SetBlock(134, Filler(1016, 5));
  // Reports a mistake in building the file here rather than as a puzzling load failure later.
  // EXPECT is used because an ASSERT cannot return from a function that gives back a value.
  EXPECT_EQ(w.error(), "");
  return w;
}

class Scenario : public GameDataFileTest {
 protected:
  // The number n chooses just the file name. The number inside the header comes from the writer,
  // so the two can be made to disagree.
  void WriteScenario(int n, const ScenarioWriter& w) {
    WriteInstallFile("Scenario/Scenario" + std::to_string(n) + ".dat", w.Bytes());
  }
};

TEST_F(Scenario, LoadsTheTablesAndCounts) {
  WriteScenario(0, SmallScenario(0));
  ASSERT_EQ(LoadScenario(0), 1);
  EXPECT_EQ(g_game_data.m_tactics.count(), 69);
  EXPECT_EQ(g_game_data.m_hisaku.count(), 20);
  EXPECT_EQ(g_game_data.m_heika.count(), 5);
  EXPECT_EQ(GetScenarioNumber(), 0);
  EXPECT_EQ(GetStartYear(), 300);
  EXPECT_EQ(GetElapsedMonths(), 5);
  // Month 10 plus 5 is 15, which is month 3 of the next year, 301.
  EXPECT_EQ(GetGameMonth(), 3);
  EXPECT_EQ(GetGameYear(), 301);
  // Runs after loading and before the records are looked up. The counts and dates above are read
  // without it.
  g_game_data.LinkAll();
  ASSERT_NE(GetPerson(3), nullptr);
  EXPECT_TRUE(GetPerson(3)->IsValid());
  EXPECT_EQ(std::string(GetPersonName(GetPerson(3))), std::string("山田一"_sj));
  EXPECT_EQ(gamedata::force::Ruler::Get(GetForce(2)->record()), 3);
  EXPECT_EQ(Bytes(GetForce(2)->second(), 184), Filler(184, 1));
  EXPECT_EQ(gamedata::action_unit::Kind::Get(GetActionUnit(4)->record()), 6);
  // The file has no record for unit 5, and its kind is -1, not the 0 of a zeroed record.
  EXPECT_EQ(gamedata::action_unit::Kind::Get(GetActionUnit(5)->record()), -1);
  EXPECT_EQ(Bytes(g_game_data.m_result.records(), 15360), Filler(15360, 2));
  EXPECT_EQ(Bytes(g_game_data.m_petition.records(), 6800), Filler(6800, 3));
  EXPECT_NE(GetTactics(68), nullptr);
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(Scenario, IdsWithoutATableAreSkipped) {
  ScenarioWriter plain = SmallScenario(0);
  WriteScenario(0, plain);
  ASSERT_EQ(LoadScenario(0), 1);
  const std::string expected = Snapshot(true);

  // Without the reset, tables left from the first load could hide one that the second load failed
  // to fill.
  orvex::test::ResetGameData();
  ScenarioWriter extra = SmallScenario(0);
  for (int id : {131, 145, 154, 158, 127, 160, 0}) extra.SetBlock(id, Filler(64, id));
  // Puts an unknown id ahead of header block 149 and others behind it, so skipping is tested on
  // both sides.
  extra.SetOrder({131, 149, 145, 154, 158, 127, 160, 0});
  WriteScenario(0, extra);
  ASSERT_EQ(LoadScenario(0), 1);
  EXPECT_EQ(Snapshot(true), expected);
}

TEST_F(Scenario, SecondForceRecordsComeOnlyWithTheMainOnes) {
  ScenarioWriter w = SmallScenario(0);
  // Block 136 with the second records is still in the file. Without 135 it must have no effect, so
  // the array stays zero.
  w.RemoveBlock(135);
  WriteScenario(0, w);
  ASSERT_EQ(LoadScenario(0), 1);
  EXPECT_EQ(Bytes(g_game_data.m_force.second_records(), CForceElement::kSecondArrayBytes),
            std::string(CForceElement::kSecondArrayBytes, '\0'));
}

TEST_F(Scenario, CountsFollowTheBlockSize) {
  ScenarioWriter w = SmallScenario(0);
  // A count is the block size divided by the record size, rounded down: 480 / 96 is 5, and 398 /
  // 116 is 3 with 50 bytes dropped.
  w.SetBlock(139, Filler(480, 6));           // five branches
  w.SetBlock(140, Filler(116 * 3 + 50, 7));  // three plans and a remainder
  w.RemoveBlock(152);                        // no tactics
  WriteScenario(0, w);
  // 12 is neither 0 nor 69, so finding it afterwards proves that the load did not touch the count.
  g_game_data.m_tactics.set_count(12);
  ASSERT_EQ(LoadScenario(0), 1);
  EXPECT_EQ(g_game_data.m_heika.count(), 5);
  EXPECT_EQ(g_game_data.m_hisaku.count(), 3);
  EXPECT_EQ(g_game_data.m_tactics.count(), 12) << "an absent block leaves the table";
}

TEST_F(Scenario, AnotherScenarioNumberShowsTheMessageAndTouchesNoTable) {
  const std::string before = Snapshot(false);
  WriteScenario(0, SmallScenario(3));
  EXPECT_EQ(LoadScenario(0), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0],
            "ShowMessageAndWait " + std::string("無効なシナリオデータのため\n読み込めません"_sj) + " 1 0");
  // The header is stored before its number is checked, so the refused file's 3 remains. That is
  // why the snapshots in this test leave the header blocks out.
  EXPECT_EQ(GetScenarioNumber(), 3);
  EXPECT_EQ(Snapshot(false), before);
}

TEST_F(Scenario, MissingFileOrHeaderGivesZeroWithoutAMessage) {
  const std::string before = Snapshot(true);
  EXPECT_EQ(LoadScenario(0), 0);
  EXPECT_EQ(LoadScenario(-1), 0);
  EXPECT_EQ(Snapshot(true), before);

  ScenarioWriter w = SmallScenario(0);
  // With a file but no header the answer is the same 0 without a message, and no table is loaded,
  // as the tactics count shows.
  w.RemoveBlock(149);
  WriteScenario(0, w);
  EXPECT_EQ(LoadScenario(0), 0);
  EXPECT_TRUE(ShownMessages().empty());
  EXPECT_EQ(g_game_data.m_tactics.count(), 0);
}

TEST_F(Scenario, UnreadableProgressBlockStopsTheWalk) {
  ScenarioWriter w = SmallScenario(0);
  // A progress block that cannot be read fails the whole load, unlike the oversized tables in the
  // next test, which are passed over. One byte too many is enough.
  w.SetBlock(137, Filler(537, 8));  // larger than the progress block
  // The order fixes what has happened when the walk stops: officers in 146 are loaded, cities in
  // 130 and tactics in 152 are not.
  w.SetOrder({149, 146, 137, 130, 152});
  WriteScenario(0, w);
  // Drops earlier lines, so the last line below belongs to this load.
  TakeLog();
  EXPECT_EQ(LoadScenario(0), 0);
  g_game_data.LinkAll();
  EXPECT_TRUE(GetPerson(3)->IsValid()) << "read before the progress block";
  EXPECT_EQ(g_game_data.m_tactics.count(), 0) << "not reached";
  EXPECT_EQ(gamedata::city::Governor::Get(GetCity(1)->record()), 0);
  EXPECT_EQ(GetElapsedMonths(), 0);
  const std::vector<std::string> log = TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "block 137 too large\n");
}

TEST_F(Scenario, OversizedBlocksAreRefusedAndLogged) {
  ScenarioWriter w = SmallScenario(0);
  // One byte over for the cities, and a whole record of 264 bytes over for the officers. A refused
  // block is not copied in part: the table and its count stay as they were, and the load still
  // returns 1.
  w.SetBlock(130, Filler(5121, 9));
  w.SetBlock(152, Filler(257 * 168, 10));
  w.SetBlock(146, Filler(396000 + 264, 11));
  WriteScenario(0, w);
  g_game_data.m_tactics.set_count(2);
  const std::string persons = Bytes(g_game_data.m_person.records(), CPersonElement::kArrayBytes);
  TakeLog();
  EXPECT_EQ(LoadScenario(0), 1);
  EXPECT_EQ(g_game_data.m_tactics.count(), 2);
  EXPECT_EQ(Bytes(g_game_data.m_person.records(), CPersonElement::kArrayBytes), persons);
  EXPECT_EQ(Bytes(g_game_data.m_city.records(), 128), std::string(128, '\0'));
  EXPECT_EQ(g_game_data.m_hisaku.count(), 20) << "the others still load";
  const std::vector<std::string> log = TakeLog();
  for (const char* line : {"block 130 too large\n", "block 146 too large\n", "block 152 too large\n"}) {
    // Searched for rather than compared by position, so the test does not depend on the order of
    // the blocks.
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

TEST_F(Scenario, SaveStreamRoundTrips) {
  WriteScenario(0, SmallScenario(0));
  ASSERT_EQ(LoadScenario(0), 1);
  g_game_data.LinkAll();
  // Records the scenario does not load but the stream carries.
  g_game_data.m_person_biography.Record(199)[1023] = 0x42;
  g_game_data.m_kaisou_data.Record(7)[3] = 0x43;
  // Differs from the loaded 0, so the 5 found in m_current_scenario at the end must come from the
  // saved header.
  gamedata::header::ScenarioNumber::Set(g_game_data.header(), 5);
  const std::string expected = Snapshot(true, false);

  CSaveDataFile out;
  ASSERT_EQ(out.OpenWrite("save.bin", 0, FILE_LOC_INSTALL), 1);
  out.SetMode(kSaveModeWrite);
  g_game_data.WriteSave(&out);
  const uint32_t count = out.GetByteCount();
  const uint32_t sum = out.GetByteSum();
  out.Close();
  const uint32_t plain = 668 + 536 + 78000 + 36400 + 5120 + 640 + 2560 + 32000 + 7360 + 3360 + 9600 + 3680 + 18000 +
                         3552 + 396000 + 8528 + 15360 + 544 + 2720 + 5368 + 5600 + 27840 + 1016 + 204800;
  // Counted tables are written with just their records in use: 2320 + 480 + 11592 = 14392 bytes
  // here. The file size checked next shows that nothing else is added.
  EXPECT_EQ(count, plain + 20 * 116 + 5 * 96 + 69 * 168);
  EXPECT_EQ(tree_.ReadFile(std::string(orvex::test::kInstallFolder) + "save.bin").size(), count);

  // Read back into constructed tables with the same counts.
  orvex::test::ResetGameData();
  // Set before reading, because the stream was written for exactly these counts and the byte count
  // and sum below must match those of the writing side.
  g_game_data.m_tactics.set_count(69);
  g_game_data.m_hisaku.set_count(20);
  g_game_data.m_heika.set_count(5);
  g_game.m_current_scenario = CGame::kNoScenario;
  CSaveDataFile in;
  ASSERT_EQ(in.OpenRead("save.bin", 0, FILE_LOC_INSTALL), 1);
  in.SetMode(kSaveModeRead);
  g_game_data.ReadSave(&in);
  EXPECT_EQ(in.GetByteCount(), count);
  EXPECT_EQ(in.GetByteSum(), sum);
  in.Close();
  g_game_data.LinkAll();
  EXPECT_EQ(Snapshot(true, false), expected);
  EXPECT_EQ(g_game.m_current_scenario, 5);
  // g_game outlives the test, so the value is put back for the tests that follow.
  g_game.m_current_scenario = CGame::kNoScenario;
}

using Calendar = GameDataTest;

TEST_F(Calendar, AdvanceMonthSaturates) {
  // The stored month stays within 0 to 32767: the top value does not wrap, and -3 goes to 0 rather
  // than -2. The return value and the stored one must agree.
  const std::pair<int, int> cases[] = {{32767, 32767}, {-3, 0}, {0, 1}, {-32768, 0}, {32766, 32767}, {41, 42}};
  for (const auto& [from, to] : cases) {
    SetElapsedMonths(from);
    EXPECT_EQ(g_game_data.AdvanceMonth(), to) << from;
    EXPECT_EQ(GetElapsedMonths(), to) << from;
  }
}

TEST_F(Calendar, DatesFromTheHeaderAndTheMonthCount) {
  gamedata::header::StartYear::Set(g_game_data.header(), 300);
  gamedata::header::StartMonth::Set(g_game_data.header(), 10);
  SetElapsedMonths(3);
  EXPECT_EQ(GetGameMonth(), 1);
  EXPECT_EQ(GetGameYear(), 301);
  // 10 - 14 stays month -4 instead of wrapping to 8, and the year is not lowered.
  SetElapsedMonths(-14);  // remainders keep the dividend's sign
  EXPECT_EQ(GetGameMonth(), -4);
  EXPECT_EQ(GetGameYear(), 300);
  // Three months share a season, and month 12 joins 0 to 2 in season 0. For -4 the division by 3
  // truncates to -1.
  const std::pair<int, int> seasons[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {9, 3}, {11, 3}, {12, 0}, {-4, -1}};
  for (const auto& [month, season] : seasons) EXPECT_EQ(GetGameSeason(month), season) << month;
}

}  // namespace
