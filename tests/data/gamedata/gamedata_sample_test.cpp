// The build tree's sample set (ORVEX_SAMPLE_DIR) through the program's own
// loaders: the tuning constants and scenario 0 as start-up loads them
// (InitGameConfig, ResetToInitialScenario), the
// service's blobs through their imports, then every rule on every record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/scenario.h"
#include "data/gamedata/tactic_rules.h"
#include "data/resources/game_config_services.h"
#include "foundation/byte_order.h"
#include "tests/data/gamedata/gamedata_test_support.h"
#include "tests/data/gamedata/rule_sweep.h"
#include "ui/lists/columns/officer_columns.h"
#include "tools/gamedata/sample_content.h"

namespace {

// An unset variable and one set to nothing both come back as the empty string, and SetUp skips the
// test on that. The null check has to stay, since building a std::string from a null pointer is
// undefined.
std::string SampleDir() {
  const char* dir = std::getenv("ORVEX_SAMPLE_DIR");
  return dir != nullptr ? dir : "";
}

// A file that cannot be opened gives an empty string and no error here, so a missing blob shows up
// only in the checks made on the data. Binary mode keeps the record bytes from being altered by
// line-end conversion.
std::string ReadService(const std::string& name) {
  std::ifstream in(SampleDir() + "/service/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// sample_install_ is a member, so the variable is set while the fixture is constructed, before
// SetUp runs and before a test body calls a loader.
class GamedataSample : public orvex::test::GameDataFileTest {
 protected:
  // The base goes first because gtest runs TearDown even after a skip, and that TearDown checks
  // and detaches the two memory pools which the base SetUp initialises.
  void SetUp() override {
    GameDataFileTest::SetUp();
    if (SampleDir().empty()) GTEST_SKIP() << "ORVEX_SAMPLE_DIR is not set";
  }
  // The sample's install folder instead of the temp tree's.
  orvex::test::ScopedEnv sample_install_{"ORVEX_INSTALL_DIR", SampleDir() + "/install/"};
};

TEST_F(GamedataSample, LoadsThroughTheStartUpPath) {
  tree_.MakeDir("documents/Hollowick/OrvexVS/SAVEDATA/");
  // Start from no scenario, so that the 0 expected below must have been set by InitGameConfig and
  // cannot be left over from an earlier test.
  g_game.m_current_scenario = CGame::kNoScenario;
  InitGameConfig();
  EXPECT_EQ(g_game.m_current_scenario, 0);
  // As before every start menu.
  EXPECT_EQ(ResetToInitialScenario(), 1);
  // SetUp resets the doubles, so an empty list means that none of the loading steps above put up a
  // message.
  EXPECT_TRUE(orvex::test::ShownMessages().empty());

  int valid = 0;
  for (int i = 0; i < CPersonElement::kCapacity; ++i) valid += GetPerson(i)->IsValid();
  // The figures are printed before the checks, so the log has them even when an ASSERT further
  // down ends the test early.
  std::printf("valid officers: %d\n", valid);
  std::printf("tactics %d, plans %d, branches %d\n", g_game_data.m_tactics.count(), g_game_data.m_hisaku.count(),
              g_game_data.m_heika.count());
  std::printf("constants:");
  for (int n : {206, 210, 211, 212, 224, 267, 287, 288, 289, 290, 291})
    std::printf(" %d=%d", n, GetAdjustParamValue(n));
  std::printf("\n");

  // On top of the generated officers come 22 more: 12 edited, 9 foreign and the single officer
  // 950.
  EXPECT_EQ(valid, gamedata_tools::kSampleOfficerCount + 12 + 9 + 1) << "edited, foreign and officer 950";
  EXPECT_EQ(g_game_data.m_tactics.count(), 69);
  EXPECT_EQ(g_game_data.m_hisaku.count(), 20);
  EXPECT_EQ(g_game_data.m_heika.count(), 5);
  const gamedata_tools::AdjustParamValues values = gamedata_tools::SampleAdjustParamValues();
  // Loaded values are held against the generator's own table. ASSERT stops at the first difference
  // and names its number, where EXPECT could print 468 failures.
  for (int n = 0; n < 468; ++n) ASSERT_EQ(GetAdjustParamValue(n), values[static_cast<size_t>(n)]) << n;
  // These two are literals, so they still catch a change that alters the generator and the file
  // together.
  EXPECT_EQ(GetAdjustParamValue(206), 15);
  EXPECT_EQ(GetAdjustParamValue(291), 500);
  EXPECT_EQ(GetScenarioNumber(), 0);
  EXPECT_EQ(GetStartYear(), 300);
  EXPECT_EQ(GetElapsedMonths(), 5);

  // Known records of the sample.
  EXPECT_EQ(GetPersonLeadership(GetPerson(9)), 17) << "30/5 injured";
  EXPECT_EQ(GetPersonLeadership(GetPerson(10)), 1) << "1/0 injured";
  EXPECT_EQ(GetPersonItemBonus(GetPerson(11), 0), 8);
  EXPECT_EQ(GetPersonItemBonus(GetPerson(12), 1), 0);
  EXPECT_TRUE(PersonHasSkill(GetPerson(13), 25));
  EXPECT_EQ(GetAffinityDistance(GetPerson(1), GetPerson(5)), 0);
  EXPECT_EQ(GetAffinityDistance(GetPerson(1), GetPerson(3)), 74);
  EXPECT_EQ(GetAffinityDistance(GetPerson(2), GetPerson(4)), 70);
  EXPECT_EQ(FindSwornBrother(GetPerson(1001)), 1003);
  EXPECT_EQ(GetPersonCommandTroops(GetPerson(43)), 30000) << "kind-3 force with the troop flag";
  int amount = 0;
  EXPECT_EQ(GetPersonTreatment(GetPerson(40), &amount), 0);
  // Looked at before the next calls, which are handed the same variable.
  EXPECT_EQ(amount, 2);
  EXPECT_EQ(GetPersonTreatment(GetPerson(41), &amount), 2);
  EXPECT_EQ(GetPersonTreatment(GetPerson(42), &amount), 1);
  EXPECT_TRUE(IsPersonRuler(GetPerson(0)));
  EXPECT_TRUE(IsPersonOfUserForce(GetPerson(0)));
  EXPECT_TRUE(IsPersonSuperiorTo(GetPerson(0), GetPerson(50)));
  int v[3];
  EXPECT_EQ(GetActionUnitFacilities(GetActionUnit(6), v), 3);
  EXPECT_EQ(GetActionUnitFacilities(GetActionUnit(5), v), 0);
  EXPECT_EQ(GetActionUnitFacilities(GetActionUnit(11), v), 0);

  // The single-combat cards the duels deal: card i of class i; classes 0..2
  // beat the next one in a cycle, classes 3..7 have no matchups.
  for (int i = 0; i < 8; ++i) {
    const uint8_t* r = GetSingleCombatCard(i)->record();
    // Fatal, because the loads below read through this pointer.
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(byte_order::LoadLe32(r), static_cast<uint32_t>(i)) << i;
    for (int c = 0; c < 3; ++c) {
      // Worked for i = 1: c = 2 is (1 + 1) % 3 and gives 10, c = 0 is (1 + 2) % 3 and gives -10, c
      // = 1 is the class itself and gives 0. The matchups are three little-endian words from
      // offset 16, cast to signed because a loss is stored as a negative number.
      const int32_t want = i >= 3 ? 0 : c == (i + 1) % 3 ? 10 : c == (i + 2) % 3 ? -10 : 0;
      EXPECT_EQ(static_cast<int32_t>(byte_order::LoadLe32(r + 16 + 4 * c)), want) << i << " against " << c;
    }
  }

  // The sweep has to run while the scenario is still loaded. Its checksum is printed and not
  // compared with a stored value.
  const uint64_t sum = orvex::test::SweepGameData(50);
  std::printf("rule sweep checksum %llu\n", static_cast<unsigned long long>(sum));
  // The fixture's reset does not name g_game, so the test puts the scenario number back itself.
  // ResetGameConfig comes before TearDown, which expects pools 5 and 3 to report no used bytes.
  g_game.m_current_scenario = CGame::kNoScenario;
  ResetGameConfig();
}

TEST_F(GamedataSample, ServiceBlobsImport) {
  // The three start-up steps are called one by one here, without InitGameConfig. They are fatal
  // because the imports and the name lookups below work on the tables they fill.
  ASSERT_EQ(LinkAdjustParamTable(), 1);
  ASSERT_EQ(LoadScenario(0), 1);
  LinkAllGameData();
  const std::string tuning = ReadService("CAdjustParamElement.bin");
  // This import takes the length first, then the table, then the data, unlike the table imports
  // below.
  ASSERT_TRUE(ImportAdjustParam(tuning.size(), &g_adjust_param, tuning.data()));
  // Constant 206 is 15 in the install folder's table, as the start-up test checks, so 20 proves
  // that the service's value replaced it.
  EXPECT_EQ(GetAdjustParamValue(206), 20);
  EXPECT_EQ(GetAdjustParamValue(210), 50);

  const std::string tactics = ReadService("CTacticsElement.bin");
  const std::string plans = ReadService("CHisakuElement.bin");
  const std::string branches = ReadService("CHeikaElement.bin");
  EXPECT_TRUE(ImportTacticMaster(&g_game_data.m_tactics, tactics.data(), tactics.size(), 69));
  EXPECT_TRUE(ImportHisakuMaster(&g_game_data.m_hisaku, plans.data(), plans.size(), 20));
  EXPECT_TRUE(ImportHeikaMaster(&g_game_data.m_heika, branches.data(), branches.size(), 5));
  EXPECT_EQ(gamedata::tactic::VerticalRadius::Get(GetTactics(3)->record()), 113);
  EXPECT_EQ(std::string(gamedata::ReadText<gamedata::hisaku::Name>(GetHisaku(7)->record())), "Plan7");

  auto import = [](auto fn, auto* table, const std::string& file) {
    const std::string data = ReadService(file);
    using Table = std::remove_reference_t<decltype(*table)>;
    // The record count comes from the file size, so a blob of 12 records gives 12 without a
    // literal here. The division drops a partial record at the end, and an empty file gives 0.
    return fn(table, data.data(), data.size(), static_cast<int32_t>(data.size() / Table::kRecordBytes));
  };
  using Cards = bool (*)(CNetCardElement*, const void*, size_t, int32_t);
  using Composes = bool (*)(CNetComposeElement*, const void*, size_t, int32_t);
  using UserParts = bool (*)(CNetUserPartsElement*, const void*, size_t, int32_t);
  using Gets = bool (*)(CNetUserCardGetElement*, const void*, size_t, int32_t);
  using UserItems = bool (*)(CNetUserItemElement*, const void*, size_t, int32_t);
  CGameData& gd = g_game_data;
  EXPECT_TRUE(import(static_cast<Cards>(&ImportNetCards), &gd.m_net_card, "CNetCardElement.bin"));
  EXPECT_TRUE(import(&ImportNetItems, &gd.m_net_item, "CNetItemElement.bin"));
  EXPECT_TRUE(import(&ImportNetParts, &gd.m_net_parts, "CNetPartsElement.bin"));
  // ImportNetComposes and ImportNetUserCardGets each exist for two table types. An overloaded name
  // cannot be passed to an auto parameter, so the cast picks the overload.
  EXPECT_TRUE(import(static_cast<Composes>(&ImportNetComposes), &gd.m_net_compose, "CNetComposeElement.bin"));
  EXPECT_TRUE(import(static_cast<UserParts>(&ImportNetComposes), &gd.m_net_user_parts, "CNetUserPartsElement.bin"));
  EXPECT_TRUE(import(&ImportNetUserCards, &gd.m_net_user_card, "CNetUserCardElement.bin"));
  EXPECT_TRUE(import(static_cast<Gets>(&ImportNetUserCardGets), &gd.m_net_user_card_get, "CNetUserCardGetElement.bin"));
  EXPECT_TRUE(import(static_cast<UserItems>(&ImportNetUserCardGets), &gd.m_net_user_item, "CNetUserItemElement.bin"));
  EXPECT_TRUE(import(&ImportNetHistory, &gd.m_net_history, "CNetHistoryElement.bin"));
  const std::string plans_owned = ReadService("CNetUserHisakuElement.bin");
  // The count of 5 and the selected plan 7 are arguments of the call and not part of the blob.
  EXPECT_TRUE(ImportNetUserHisaku(&gd.m_net_user_hisaku, plans_owned.data(), plans_owned.size(), 5, 7));
  const std::string ranking = ReadService("CNetRankingElement.bin");
  // No count is passed: the ranking blob opens with the player's own entry, which carries it.
  EXPECT_TRUE(ImportNetRanking(&gd.m_net_ranking, ranking.data(), ranking.size()));
  // The first pair fixes the element type and the other braces are converted to it, so a function
  // added to this list must have the same signature.
  for (const auto& [file, copy] : {std::pair{"CNetEvent.bin", &ImportNetEvent},
                                   {"CNetConfig.bin", &ImportNetConfig},
                                   {"CNetUser.bin", &ImportNetUser},
                                   {"CNetUser2.bin", &ImportNetUser2},
                                   {"CNetDeck.bin", &ImportNetDeck}}) {
    const std::string data = ReadService(file);
    EXPECT_TRUE(copy(data.data(), data.size())) << file;
  }
  EXPECT_EQ(gd.m_net_card.count(), 200);
  EXPECT_EQ(gd.m_net_ranking.count(), 3);
  // The player plate wears an owned part of each slot's kind (plate kind 1
  // at 134, background kind 2 at 136, avatar kind 3 at 138): the record
  // panel draws all three.
  const uint8_t* profile = gd.m_net_user.data();
  for (const auto& [at, kind] : {std::pair{134, 1}, {136, 2}, {138, 3}}) {
    SCOPED_TRACE(at);
    // Two bytes, low one first: 0x2C then 0x01 gives 44 + 256 = 300. The shift binds tighter than
    // the |, so no parentheses are needed.
    const int worn = profile[at] | profile[at + 1] << 8;
    const CNetParts* part = GetNetParts(worn);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(gamedata::net_parts::Kind::Get(part->record()), kind);
    bool owned = false;
    for (int k = 0; k < gd.m_net_user_parts.count(); ++k) {
      // The number worn is used twice, to look the part up in the parts master and here as the
      // PartId sought among the player's own parts.
      owned |= gamedata::net_user_parts::PartId::Get(gd.m_net_user_parts.Record(k)) == worn;
    }
    EXPECT_TRUE(owned);
  }
  // Item names sit in their own field, so every offer panel has a caption.
  ASSERT_EQ(gd.m_net_item.count(), 12);
  // The count was asserted just above, so each index used here lies inside the table. Position,
  // ItemId and the digits in the name must agree: record 7 has id 7 and the name NetItem7.
  for (int i = 0; i < 12; ++i) {
    const uint8_t* item = GetNetItem(&gd.m_net_item, i)->record();
    EXPECT_EQ(gamedata::net_item::ItemId::Get(item), i);
    EXPECT_EQ(std::string(gamedata::ReadText<gamedata::net_item::Name>(item)), "NetItem" + std::to_string(i));
  }
  // Card 5 is the second of the sample player's deck; it names its officer.
  EXPECT_EQ(std::string(GetNetCardName(GetNetCard(5))), std::string(PersonFullNameText(GetPerson(5))));
  // The level thresholds come from the CNetConfig.bin imported above, so this also shows that the
  // sample's config was taken.
  EXPECT_EQ(GetCardLevelForExp(3600), 9);
  for (int i = 0; i < gd.m_net_user_card.count(); ++i) {
    const CNetUserCard* card = GetNetUserCard(i);
    EXPECT_GE(GetUserCardLevel(card), 1);
    // The officer id is read through the card's master, which must exist: without one the result
    // would be -1. It equals the index because these masters are numbered like their officers.
    EXPECT_EQ(GetUserCardOfficerId(card), gamedata::net_user_card::MasterIndex::Get(card->record()));
  }
  const std::string full = ReadService("CNetRankingElement150.bin");
  // A block announcing 150 entries is accepted but leaves rows and count alone, so the 3 is still
  // that of the earlier ranking import. This step has to follow it.
  EXPECT_TRUE(ImportNetRanking(&gd.m_net_ranking, full.data(), full.size()));
  EXPECT_EQ(gd.m_net_ranking.count(), 3);
  std::printf("online sweep checksum %llu\n", static_cast<unsigned long long>(orvex::test::SweepOnlineTables()));
}

// A card stands for one officer: the card pages and the battle read the
// card master's name, reading and face, the war council the officer's
// record. Every card of the sample carries what its officer's record says.
TEST_F(GamedataSample, EveryCardNamesItsOfficerAsTheOfficerRecordDoes) {
  ASSERT_EQ(LinkAdjustParamTable(), 1);
  ASSERT_EQ(LoadScenario(0), 1);
  LinkAllGameData();
  const std::string cards = ReadService("CNetCardElement.bin");
  ASSERT_TRUE(ImportNetCards(&g_game_data.m_net_card, cards.data(), cards.size(),
                             static_cast<int32_t>(cards.size() / gamedata::net_card::kBytes)));
  // Fatal, since with an empty table the loop below would pass without comparing a card.
  ASSERT_EQ(g_game_data.m_net_card.count(), gamedata_tools::kSampleCardCount);
  using namespace gamedata;
  for (int c = 0; c < g_game_data.m_net_card.count(); ++c) {
    SCOPED_TRACE(c);
    const uint8_t* card = GetNetCard(c)->record();
    // The officer is found through the card's OfficerId field, not through the card's position c.
    const CPerson* officer = GetPerson(net_card::OfficerId::Get(card));
    ASSERT_NE(officer, nullptr);
    ASSERT_TRUE(officer->IsValid());
    const uint8_t* person_record = officer->record();
    // Both sides are made into std::string so that the characters are compared, even where a
    // reader returns a pointer.
    EXPECT_EQ(std::string(ReadText<net_card::FamilyName>(card)),
              std::string(ReadText<person::FamilyName>(person_record)));
    EXPECT_EQ(std::string(ReadText<net_card::GivenName>(card)),
              std::string(ReadText<person::GivenName>(person_record)));
    // The two name parts were compared field by field; this checks the functions that join them,
    // one on the card side and one on the officer side.
    EXPECT_EQ(std::string(GetNetCardName(GetNetCard(c))), std::string(PersonFullNameText(officer)));
    EXPECT_EQ(std::string(ReadText<net_card::Reading>(card)), std::string(GetPersonNameReading(officer)));
    // Cast to int so that the two fields compare and print as plain numbers whatever their stored
    // width.
    EXPECT_EQ(static_cast<int>(net_card::FaceId::Get(card)), static_cast<int>(person::Face::Get(person_record)));
  }
}

}  // namespace
