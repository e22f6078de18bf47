// Message operands over the sample scenario: one row per predicate, the
// text random, record fields with their colours and the field cut, printed
// through the program's column tables.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/scenario.h"
#include "data/messages/message_text.h"
#include "foundation/lnk_file.h"
#include "foundation/sjis_string.h"
#include "platform/sj.h"
#include "tests/data/messages/message_test_support.h"
#include "tools/datafiles/datafile_writers.h"
#include "tools/gamedata/sample_content.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"

namespace orvex::test {
namespace {

using Bind = std::function<void(MessageRequest*)>;

// Officers by id into person slots 0, 1, ... (-1 leaves a slot empty).
Bind Persons(std::vector<int> ids) {
  return [ids](MessageRequest* r) {
    for (size_t s = 0; s < ids.size(); ++s) {
      if (ids[s] >= 0) BindMessageObjectArg(r, static_cast<int>(s), GetPerson(ids[s]));
    }
  };
}
Bind Forces(std::vector<int> ids) {
  return [ids](MessageRequest* r) {
    for (size_t s = 0; s < ids.size(); ++s) {
      if (ids[s] >= 0) BindMessageObjectArg(r, static_cast<int>(s), GetForce(ids[s]));
    }
  };
}
Bind Number(int32_t v) {
  return [v](MessageRequest* r) { SetMessageNumberArgAt(r, 0, v); };
}

std::string Coloured(int colour, const std::string& text) {
  return "\x1B[" + std::to_string(colour) + "x" + text + "\x1B[0x";
}

// Scenario 0 of the sample set, loaded from a file as start-up loads it,
// and the manager with the program's column tables.
class MessagePredicateTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_data_file_allocator = &g_memory_pool5;
    const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
    ASSERT_EQ("", scenario.error());
    std::string error;
    tree_.WriteFile(std::string(kInstallFolder) + "Scenario/Scenario0.dat",
                    datafiles::ChunkContainerBytes(scenario.Chunks(), &error));
    ASSERT_EQ("", error);
    ASSERT_EQ(1, LoadScenario(0));
    LinkAllGameData();
    SetTextRandomStateForTesting(1);
  }
  void TearDown() override {
    DestroyMessageManager();
    g_data_file_allocator = nullptr;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    SetTextRandomStateForTesting(1);
    MessageTest::TearDown();
  }

  // Messages 0.. of file 0 from the bodies.
  void Load(const std::vector<std::string>& bodies) {
    std::string source;
    for (size_t i = 0; i < bodies.size(); ++i) source += "@" + std::to_string(i) + "\n" + bodies[i] + "\n";
    WriteSource(source);
    ASSERT_NE(nullptr, Create());
    SetMessageFieldTables({OfficerColumnTable, ArmyColumnTable, SecretPlanColumnTable, TechnologyColumnTable});
  }

  ScopedPool pool5_{g_memory_pool5, static_cast<size_t>(kMemoryPoolSizes[4])};
};

struct Row {
  const char* source;
  Bind bind;
  const char* expected;
};

// Persons of the sample: 0 rules force 0 (rank 0, born 240) and is married
// to 24; their children 36 (rank 37) and 48 (rank 49); 84 is 36's son; 1
// rules force 1; 30, 31, 32 are sworn brothers (31 and 32 born alike); 20
// likes 30 and dislikes 40; affinities 1: 0, 2: 10, 3: 75, 5: 149; 79 has
// no district; 950 is of the ids 900..999. The game date is the 8th month
// of 300.
TEST_F(MessagePredicateTest, OneRowPerPredicate) {
  const Row rows[] = {
      {"{= pred0(99)}", {}, "1"},
      {"{= pred0(num0)}", Number(-1), "0"},
      {"{= pred2}/{= pred3}/{= pred4}", {}, "300/2/8"},
      {"{= pred5}{= pred27}{= pred28}{= pred29}{= pred31}{= pred33}{= pred34}{= pred35}{= pred36}{= pred37}"
       "{= pred38}{= pred39}{= pred50}{= pred51}{= pred52}{= pred53}{= pred54}{= pred55}",
       {},
       "000000000000000000"},
      {"{= pred12(person0, person1)}{= pred13(person0, person1)}", Persons({0, 36}), "00"},
      {"{= pred6(person0, person1)}{= pred6(person1, person0)}{= pred6(person0, person2)}", Persons({0, 36, 84}),
       "110"},
      {"{= pred7(person0, person1)}{= pred7(person1, person0)}{= pred7(person0, person2)}", Persons({0, 24, 36}),
       "110"},
      {"{= pred8(person0, person1)}{= pred8(person0, person2)}", Persons({36, 48, 84}), "10"},
      {"{= pred9(person0, person1)}{= pred9(person0, person2)}", Persons({0, 1, 36}), "10"},
      {"{= pred10(person0, person1)}{= pred10(person0, person2)}", Persons({30, 31, 20}), "10"},
      {"{= pred11(person0, person1)}{= pred11(person1, person0)}{= pred11(person2, person1)}", Persons({0, 84, 36}),
       "100"},
      {"{= pred14(person0, person1)}{= pred14(person1, person0)}{= pred14(person2, person3)}{= pred14(person3, "
       "person2)}",
       Persons({0, 36, 31, 32}), "1011"},
      {"{= pred15(person1, person0)}{= pred15(person0, person1)}{= pred15(person2, person3)}", Persons({0, 36, 31, 32}),
       "100"},
      {"{= pred16(person0, person1)}{= pred16(person1, person0)}", Persons({0, 36}), "10"},
      {"{= pred17(person1, person0)}{= pred17(person0, person1)}", Persons({0, 36}), "10"},
      {"{= pred18(person0, person1)}{= pred18(person1, person0)}{= pred18(person1, person2)}"
       "{= pred18(person2, person1)}{= pred18(person0, person3)}",
       Persons({0, 36, 48, 1}), "10100"},
      {"{= pred19(person1, person0)}{= pred19(person0, person1)}{= pred19(person2, person1)}"
       "{= pred19(person1, person2)}{= pred19(person3, person0)}",
       Persons({0, 36, 48, 1}), "10100"},
      {"{= pred20(person0, person1)}{= pred20(person0, person2)}{= pred20(person0, person3)}", Persons({0, 36, 1, 79}),
       "100"},
      {"{= pred21(force0, force1)}/{= pred21(force0, force2)}/{= pred21(force1, force0)}", Forces({0, 1, 5}),
       "7/35/11"},
      // 84 is the ruler's grandson, 24 his wife; 79 serves no force.
      {"{= pred22(person0, person1)}{= pred22(person2, person3)}{= pred22(person0, person4)}{= pred22(person1, "
       "person5)}",
       Persons({84, 36, 24, 48, 1, 79}), "1100"},
      {"{= pred23(person0, person1)}{= pred23(person0, person2)}", Persons({20, 30, 40}), "10"},
      {"{= pred24(person0, person2)}{= pred24(person0, person1)}", Persons({20, 30, 40}), "10"},
      {"{= pred25(person0, person1)}/{= pred25(person0, person2)}/{= pred25(person0, person3)}", Persons({1, 3, 5, 2}),
       "74/0/10"},
      {"{= pred26}/{= pred30}", {}, "0/0"},
      {"{= pred32(person0)}{= pred32(person1)}{= pred32(person2)}", Persons({950, 12, 1300}), "100"},
      {"{= pred49(num0)}{= pred49(0)}", Number(-1), "01"},
      // A missing object operand gives 0; the operand after it is still
      // read, so the text goes on right after the predicate.
      {"[{= pred6(person5, person1)}][{= pred6(person1, person5)}][{= pred21(force5, force1)}]",
       [](MessageRequest* r) {
         Persons({-1, 36})(r);
         Forces({-1, 1})(r);
       },
       "[0][0][0]"},
      // A record of another kind in a person slot is no officer.
      {"{= pred20(person0, person1)}",
       [](MessageRequest* r) {
         SetMessageObjectArg(r, 0, 0, GetForce(0));
         BindMessageObjectArg(r, 1, GetPerson(0));
       },
       "0"},
  };
  std::vector<std::string> bodies;
  for (const Row& row : rows) bodies.push_back(row.source);
  Load(bodies);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].source);
    EXPECT_EQ(rows[i].expected, Text(static_cast<int32_t>(i), rows[i].bind));
  }
}

TEST_F(MessagePredicateTest, SlotPredicatesOfEveryKind) {
  // Predicates 40..48: slot 0 empty, slot 1 bound.
  std::string body;
  const char* kinds[] = {"person", "force", "district", "city", "army", "unit", "plan", "tech", "item"};
  for (int k = 0; k < 9; ++k) {
    body += "{= pred" + std::to_string(40 + k) + "(" + kinds[k] + "0)}{= pred" + std::to_string(40 + k) + "(" +
            kinds[k] + "1)}|";
  }
  Load({body});
  EXPECT_EQ("01|01|01|01|01|01|01|01|01|", Text(0, [](MessageRequest* r) {
              for (CObject* o :
                   std::initializer_list<CObject*>{GetPerson(0), GetForce(0), GetDistrict(0), GetCity(0), GetGunzei(6),
                                                   GetButai(2), GetHisaku(0), GetTechnology(0), GetItem(0)}) {
                ASSERT_NE(nullptr, o);
                BindMessageObjectArg(r, 1, o);
              }
            }));
}

TEST_F(MessagePredicateTest, PredicatesOverChangedState) {
  Load({"{= pred21(force0, force1)}", "{= pred26}/{= pred30}"});
  // Force 9 stands at index 9 of force 0's table, then at 45 and -1
  // (outside 0..39).
  uint8_t* f9 = GetForce(9)->record();
  EXPECT_EQ("63", Text(0, Forces({0, 9})));
  for (int32_t index : {45, -1}) {
    gamedata::StoreLe32(f9, (gamedata::LoadLe32(f9) & ~0x7Fu) | (static_cast<uint32_t>(index) & 0x7Fu));
    EXPECT_EQ("0", Text(0, Forces({0, 9}))) << index;
  }
  // The age display mode (progress word 0, bits 19..21) and the scenario
  // number (the header's first byte).
  uint8_t* progress = g_game_data.progress();
  gamedata::StoreLe32(progress, (gamedata::LoadLe32(progress) & ~(7u << 19)) | (2u << 19));
  g_game_data.header()[0] = 3;
  EXPECT_EQ("2/3", Text(1));
}

TEST_F(MessagePredicateTest, TextRandomSequenceIsSharedAndAdvancesWhenSkipped) {
  Load({"{= pred1(6)},{= pred1(6)},{= pred1(6)}", "{= pred1(0)}", "{if 0 && pred1(6)}A{$}B{$}", "{= pred1(6)}"});
  // state 1 -> 1812445598: (27655) % 6 = 1.
  EXPECT_EQ("1,3,2", Text(0));
  SetTextRandomStateForTesting(1);
  EXPECT_EQ("0", Text(1));
  EXPECT_EQ(1812445598u, GetTextRandomState());
  SetTextRandomStateForTesting(1);
  EXPECT_EQ("B", Text(2));
  EXPECT_EQ(1812445598u, GetTextRandomState()) << "the skipped comparison still draws";
  // The voice picker draws from the same state.
  SetTextRandomStateForTesting(1);
  AdvanceTextRandom();
  EXPECT_EQ("3", Text(3));
}

TEST_F(MessagePredicateTest, FieldRowsAndTheirColours) {
  struct Field {
    const char* kind;
    int row;
    ListColumnTableFn table;
    int colour;  // -1 none
  };
  const Field fields[] = {
      {"person", 0, OfficerColumnTable, 1},    {"person", 1, OfficerColumnTable, -1},
      {"person", 2, OfficerColumnTable, 1},    {"person", 3, OfficerColumnTable, 1},
      {"person", 4, OfficerColumnTable, 1},    {"person", 5, OfficerColumnTable, 1},
      {"person", 6, OfficerColumnTable, 1},    {"person", 7, OfficerColumnTable, -1},
      {"person", 12, OfficerColumnTable, -1},  {"person", 97, OfficerColumnTable, 6},
      {"person", 113, OfficerColumnTable, 1},  {"person", 112, OfficerColumnTable, -1},
      {"army", 0, ArmyColumnTable, 2},         {"army", 1, ArmyColumnTable, 1},
      {"army", 2, ArmyColumnTable, -1},        {"army", 6, ArmyColumnTable, 6},
      {"army", 7, ArmyColumnTable, 6},         {"plan", 0, SecretPlanColumnTable, 17},
      {"plan", 11, SecretPlanColumnTable, -1}, {"tech", 0, TechnologyColumnTable, 18},
      {"tech", 2, TechnologyColumnTable, -1},
  };
  std::vector<std::string> bodies;
  for (const Field& f : fields) bodies.push_back(std::string("{= ") + f.kind + "0." + std::to_string(f.row) + "}");
  // Codes below 0x20, 0x20 (row -18), the extended rows 116 + 3 and
  // 116 + 100, and secret-plan row 13 (a blank pair row).
  bodies.push_back("[{= person0.f31}][{= person0.f32}][{= person0.x(3)}][{= person0.x(100)}][{= plan0.13}]");
  Load(bodies);
  // Officer 0 leads army 6; plan 0 and technology 0.
  CObject* objects[] = {GetPerson(0), GetGunzei(6), GetHisaku(0), GetTechnology(0)};
  const Bind bind = [&objects](MessageRequest* r) {
    for (CObject* o : objects) BindMessageObjectArg(r, 0, o);
  };
  for (size_t i = 0; i < std::size(fields); ++i) {
    const Field& f = fields[i];
    SCOPED_TRACE(std::string(f.kind) + " row " + std::to_string(f.row));
    const ListColumn* column = f.table(f.row);
    ASSERT_NE(nullptr, column);
    CObject* o = objects[f.table == OfficerColumnTable      ? 0
                         : f.table == ArmyColumnTable       ? 1
                         : f.table == SecretPlanColumnTable ? 2
                                                            : 3];
    const std::string text = column->m_text(o);
    ASSERT_LE(text.size() + 10, 63u) << "a row whose text is cut does not show its colour here";
    std::string expected = f.colour >= 0 ? Coloured(f.colour, text) : text;
    if (expected.empty()) expected = std::to_string(static_cast<uint32_t>(column->m_value(o)));
    EXPECT_EQ(expected, Text(static_cast<int32_t>(i), bind));
  }
  // Officer 3 has skill 3, officer 0 not (its text is empty: the value).
  EXPECT_EQ("[0][0][0][0][0]", Text(static_cast<int32_t>(std::size(fields)), bind));
  EXPECT_EQ(std::string("[0][0][") + OfficerColumnTable(119)->m_text(GetPerson(3)) + "][0][0]",
            Text(static_cast<int32_t>(std::size(fields)), [](MessageRequest* r) {
              BindMessageObjectArg(r, 0, GetPerson(3));
              BindMessageObjectArg(r, 0, GetHisaku(0));
            }));
  EXPECT_STRNE("", OfficerColumnTable(119)->m_text(GetPerson(3)));
}

TEST_F(MessagePredicateTest, FieldOperandsOutsideTheTablesOrOfAnotherKind) {
  Load({"[{= person0.x(num0)}][{= person1.0}][{= army0.0}]"});
  EXPECT_EQ("[0][0][0]", Text(0, [](MessageRequest* r) {
              BindMessageObjectArg(r, 0, GetPerson(0));
              SetMessageNumberArgAt(r, 0, INT32_MAX);  // row 116 + INT32_MAX
              // The last troop unit and a force where an officer and an army
              // belong.
              SetMessageObjectArg(r, 0, 1, GetButai(1299));
              SetMessageObjectArg(r, 4, 0, GetForce(0));
            }));
  // The same slots with records of their kinds.
  const std::string text = Text(0, [](MessageRequest* r) {
    BindMessageObjectArg(r, 0, GetPerson(0));
    SetMessageNumberArgAt(r, 0, INT32_MAX);
    BindMessageObjectArg(r, 1, GetPerson(36));
    BindMessageObjectArg(r, 0, GetGunzei(6));
  });
  EXPECT_EQ("[0][" + Coloured(1, "浜田健"_sj) + "][" + Coloured(2, std::string("青木一"_sj) + "勢"_sj) + "]", text);
}

// A coloured field text longer than the 63 bytes of the field buffer: the
// cut keeps whole characters and the closing escape.
const char* LongName(const CObject*) {
  // 'a' puts the 35 double-byte characters on odd offsets: 71 bytes.
  static const std::string text =
      std::string("a") + "武武武武武武武武武武武武武武武武武武武武武武武武武武武武武武武武武武武"_sj;
  return text.c_str();
}
int32_t Seven(const CObject*) { return 7; }
const ListColumn kLongRows[] = {
    {0, 0, 80, "", LongName, nullptr, nullptr, Seven, nullptr, 0},
    {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
const ListColumn* LongTable(int n) { return n >= 0 && n <= 1 ? &kLongRows[n] : nullptr; }

TEST_F(MessagePredicateTest, LongColouredFieldIsCutOnACharacter) {
  Load({"{= person0.0}|{= plan0.0}|{= person0.1}"});
  SetMessageFieldTables({LongTable, nullptr, LongTable, nullptr});
  const std::string text = Text(0, [](MessageRequest* r) {
    BindMessageObjectArg(r, 0, GetPerson(0));
    BindMessageObjectArg(r, 0, GetHisaku(0));
  });
  const size_t bar = text.find('|');
  ASSERT_NE(std::string::npos, bar);
  const std::string person = text.substr(0, bar);
  // ESC "[1x" + 'a' + 27 double-byte characters (55 bytes) + ESC "[0x".
  EXPECT_EQ(std::string("\x1B[1x") + std::string(LongName(nullptr)).substr(0, 55) + "\x1B[0x", person);
  EXPECT_LE(person.size(), 63u);
  // Colour 17 takes one byte more: one character less.
  EXPECT_EQ("|" + std::string("\x1B[17x") + std::string(LongName(nullptr)).substr(0, 53) + "\x1B[0x" + "|0",
            text.substr(bar));
}

TEST(ColourMessageText, WrapsColours0To35AndCutsOnACharacter) {
  EXPECT_STREQ("\x1B[0xab\x1B[0x", ColourMessageText(0, "ab"));
  EXPECT_STREQ("\x1B[35xab\x1B[0x", ColourMessageText(35, "ab"));
  EXPECT_STREQ("ab", ColourMessageText(36, "ab"));
  EXPECT_STREQ("ab", ColourMessageText(-1, "ab"));
  EXPECT_EQ(nullptr, ColourMessageText(1, nullptr));
  // 300 bytes: at most 246 of them, whole characters.
  std::string long_text = "a";
  while (long_text.size() < 300) long_text += "武"_sj;
  const std::string out = ColourMessageText(2, long_text.c_str());
  EXPECT_EQ(std::string("\x1B[2x") + long_text.substr(0, 245) + "\x1B[0x", out);
}

}  // namespace
}  // namespace orvex::test
