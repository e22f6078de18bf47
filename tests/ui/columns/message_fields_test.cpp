// Message fields printed through the column tables, as start-up connects
// them.
#include <cstring>

#include "data/gamedata/game_data.h"
#include "platform/sj.h"
#include "tests/data/messages/message_test_support.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"

namespace orvex::test {
namespace {

// Checks that message fields take their text from the registered column tables. The fixture resets
// the game data after the base set-up and writes one officer into record 7. The test then writes a
// message source, creates the messages, registers the tables and compares the printed text, first
// with nothing bound and then with that officer in slot 2, the slot that the person2 fields name.
class MessageFieldTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    auto b = gamedata_tools::PersonBuilder::Blank(7);
    b.FamilyName("川"_sj).GivenName("誠"_sj).Reading("かわせい"_sj).Status(3);
    // Stops before the copy, so a failed build leaves the record as reset.
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(g_game_data.m_person.Record(7), b.bytes().data(), b.size());
  }
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    MessageTest::TearDown();
  }
};

TEST_F(MessageFieldTest, FieldsPrintThroughTheTables) {
  WriteSource(
      "@0\n[{= person0.0}]|{= person2.0}|{= person2.x(3)}|{= person2.f31}|{= person2.f32}|{= pred40(person2)}\n");
  ASSERT_NE(nullptr, Create());
  SetMessageFieldTables({OfficerColumnTable, ArmyColumnTable, SecretPlanColumnTable, TechnologyColumnTable});
  // With no officer bound, each field prints 0.
  EXPECT_EQ("[0]|0|0|0|0|0", Text(0));
  const std::string name = std::string("\x1B[1x") + "川誠"_sj + "\x1B[0x";
  // x(3) names row 119, the skill column 3: the officer lacks it.
  EXPECT_EQ("[0]|" + name + "|0|0|0|1", Text(0, [](MessageRequest* r) { BindMessageObjectArg(r, 2, GetPerson(7)); }));
}

}  // namespace
}  // namespace orvex::test
