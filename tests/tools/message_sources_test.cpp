// The message sources mkdata generates: biographies from an officer table.
#include "tools/mkdata/kinds/message_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sj.h"
#include "tools/gamedata/record_builders.h"

namespace {

using gamedata_tools::PersonBuilder;

// Joins the officers' record bytes in the order given, with nothing between them. A builder that
// reports an error fails the test, but its bytes are still added and the test runs on.
std::string Table(const std::vector<PersonBuilder>& officers) {
  std::string table;
  for (const PersonBuilder& b : officers) {
    EXPECT_TRUE(b.ok()) << b.error();
    table += b.bytes();
  }
  return table;
}

PersonBuilder Named(int id, const char* family, const char* given) {
  return PersonBuilder::Blank(id).FamilyName(family).GivenName(given);
}

// Each named officer with a biography message gets one message naming him;
// edited and out-of-range officers and unnamed records get none.
TEST(MessageSources, BiographiesCompileAtTheOfficersIds) {
  // Officers 0, 950 and 1300 should yield messages 15000, 15780 and 15837. Officers 1005 and 1400
  // carry names but must be dropped, and record 12 has no name at all.
  const std::string table =
      Table({Named(0, "青木"_sj, "一"_sj), Named(950, "石川"_sj, "勇"_sj), Named(1300, "{", "@;"),
             Named(1005, "上野"_sj, "明"_sj), Named(1400, "森下"_sj, "楓"_sj), PersonBuilder::Blank(12)});
  std::vector<msgc::Source> sources;
  std::string error;
  ASSERT_TRUE(mkdata::BiographySources(table, &sources, &error)) << error;
  ASSERT_EQ(1u, sources.size());
  const msgc::CompileOutput out = msgc::Compile(sources);
  for (const msgc::Diagnostic& d : out.errors) ADD_FAILURE() << d.ToString();
  ASSERT_TRUE(out.ok);
  std::vector<uint32_t> ids;
  for (const msgc::MessageInfo& m : out.messages) ids.push_back(m.id);
  EXPECT_EQ((std::vector<uint32_t>{15000, 15780, 15837}), ids);
  ASSERT_EQ(1u, out.files.count(3));
  const std::string& file = out.files.at(3);
  // Family and given name are looked for joined, with nothing between them. The third name holds
  // marks such as { and @, which must come through the compiler as plain text.
  const char* const names[] = {"青木一"_sj, "石川勇"_sj, "{@;"};
  for (const char* name : names) EXPECT_NE(std::string::npos, file.find(name)) << name;
  EXPECT_EQ(std::string::npos, file.find("上野"_sj));
  EXPECT_EQ(std::string::npos, file.find("森下"_sj));
}

// A shared message id has to stop the making of the sources, with an error that names both
// officers and the id they meet on.
TEST(MessageSources, TwoOfficersOnOneBiographyIdFail) {
  // 750 and 800 both map to message 15750.
  const std::string table = Table({Named(750, "青木"_sj, "一"_sj), Named(800, "石川"_sj, "勇"_sj)});
  std::vector<msgc::Source> sources;
  std::string error;
  EXPECT_FALSE(mkdata::BiographySources(table, &sources, &error));
  EXPECT_NE(std::string::npos, error.find("750")) << error;
  EXPECT_NE(std::string::npos, error.find("800")) << error;
  EXPECT_NE(std::string::npos, error.find("15750")) << error;
}

TEST(MessageSources, TheSampleScenarioHasOneBiographyPerOfficer) {
  std::vector<msgc::Source> sources;
  std::string error;
  ASSERT_TRUE(mkdata::GeneratedMessageSources(&sources, &error)) << error;
  const msgc::CompileOutput out = msgc::Compile(sources);
  for (const msgc::Diagnostic& d : out.errors) ADD_FAILURE() << d.ToString();
  // The count is only a lower bound; compile errors are reported one by one before it.
  EXPECT_GT(out.messages.size(), 200u);
}

}  // namespace
