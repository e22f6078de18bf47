// Message requests: binding and setting arguments, the locked request path,
// requests made while a message runs (officer biographies), and the
// biographies of the sample set.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/gamedata/record_fields.h"
#include "platform/sj.h"
#include "tests/data/gamedata/gamedata_test_support.h"
#include "tests/data/messages/message_test_support.h"
#include "tools/gamedata/sample_content.h"

namespace orvex::test {
namespace {

using gamedata_tools::PersonBuilder;
namespace person = gamedata::person;

// A small officer table: row 0 the family and given name, row 1 the id,
// row 68 the biography, row 69 a text that asks for message 9 about the
// same officer (a request from inside every run it appears in).
const char* NameText(const CObject* o) {
  static char name[32];
  std::snprintf(name, sizeof(name), "%s%s", gamedata::ReadText<person::FamilyName>(o->record()),
                gamedata::ReadText<person::GivenName>(o->record()));
  return name;
}
int32_t IdValue(const CObject* o) { return person::Id::Get(o->record()); }
const char* BiographyText(const CObject* o) { return GetOfficerBiographyText(o); }
const char* RecursiveText(const CObject* o) {
  MessageRequest request;
  PrepareMessageRequest(&request, 9);
  BindMessageObjectArg(&request, 0, const_cast<CObject*>(o));
  return GetMessageText(&request);
}

constexpr int kFakeRows = 70;
const ListColumn* FakeOfficerTable(int n) {
  static const ListColumn* rows = [] {
    static ListColumn r[kFakeRows + 1] = {};
    r[0].m_text = NameText;
    r[1].m_value = IdValue;
    r[68].m_text = BiographyText;
    r[69].m_text = RecursiveText;
    r[kFakeRows].m_width = -1;
    return r;
  }();
  return n >= 0 && n <= kFakeRows ? &rows[n] : nullptr;
}

// Message sources are UTF-8 text.
const char* Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string Colour(int c, const std::string& text) { return "\x1B[" + std::to_string(c) + "x" + text + "\x1B[0x"; }

class MessageRequestTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    ResetGameData();
    SetOfficerBiographySource(GetMessageTextOfId);
  }
  void TearDown() override {
    ResetGameData();
    MessageTest::TearDown();
  }
  void Load(const std::string& source) {
    WriteSource(source);
    ASSERT_NE(nullptr, Create());
    SetMessageFieldTables({FakeOfficerTable, nullptr, nullptr, nullptr});
  }
  static CPerson* Officer(int id, const char* family, const char* given) {
    Put(g_game_data.m_person, id, PersonBuilder::Blank(id).FamilyName(family).GivenName(given));
    return GetPerson(id);
  }
};

bool SameBytes(const MessageRequest& a, const MessageRequest& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST_F(MessageRequestTest, BindAndSetKeepToTheirKindsAndSlots) {
  Load("@1\n{= person2.0}|{= person2.1}|{= str0}|{= num0}|{= num1}\n");
  CPerson* officer = Officer(21, "青木"_sj, "一"_sj);
  MessageRequest request;
  PrepareMessageRequest(&request, 1);
  const MessageRequest blank = request;

  // A tactic is no kind a message reads; slots outside 0..8 are ignored.
  CTactics tactic;
  std::string tactic_record(168, '\0');
  tactic.Attach(reinterpret_cast<uint8_t*>(tactic_record.data()));
  BindMessageObjectArg(&request, 0, &tactic);
  BindMessageObjectArg(&request, 0, nullptr);
  for (int slot : {9, -1, 100, INT_MIN}) {
    BindMessageObjectArg(&request, slot, officer);
    SetMessageStringArg(&request, slot, "x");
    SetMessageNumberArgAt(&request, slot, 5);
    for (int kind : {0, 8}) SetMessageObjectArg(&request, kind, slot, officer);
    EXPECT_EQ(nullptr, GetMessageObjectArg(&request, 0, slot));
    EXPECT_EQ(nullptr, GetMessageStringArg(&request, slot));
    EXPECT_EQ(0, GetMessageNumberArg(&request, slot));
  }
  SetMessageObjectArg(&request, 9, 0, officer);
  SetMessageObjectArg(&request, -1, 0, officer);
  EXPECT_TRUE(SameBytes(blank, request));

  // Number 0 only.
  SetMessageNumberArg(&request, 7);
  EXPECT_EQ(7, request.number[0]);
  for (int i = 1; i < kMessageArgSlots; ++i) EXPECT_EQ(0, request.number[i]) << i;

  BindMessageObjectArg(&request, 2, officer);
  EXPECT_EQ(officer, GetMessageObjectArg(&request, 0, 2));
  SetMessageStringArg(&request, 0, "abc");
  EXPECT_EQ(Colour(1, "青木一"_sj) + "|21|abc|7|0", Text(1, [&](MessageRequest* r) { *r = request; }));
}

TEST_F(MessageRequestTest, StringsAreCutToSixtyThreeBytesOnACharacterBoundary) {
  Load("@1\n[{= str0}]\n");
  struct Case {
    std::string text;
    size_t stored;
  } const cases[] = {
      {std::string(80, 'a'), 63},
      {std::string(63, 'a'), 63},
      // The 63rd and 64th bytes are one character: it does not fit.
      {std::string(62, 'a') + "あ"_sj, 62},
      {std::string(61, 'a') + "あ"_sj, 63},
      {std::string(70, '\x82'), 62},
  };
  for (const Case& c : cases) {
    MessageRequest request;
    PrepareMessageRequest(&request, 1);
    SetMessageStringArg(&request, 3, "old text");
    SetMessageStringArg(&request, 3, c.text.c_str());
    EXPECT_EQ(c.stored, std::strlen(request.string[3])) << c.text;
    EXPECT_EQ(c.text.substr(0, c.stored), request.string[3]);
    // The copy into the manager keeps it whole.
    MessageRequest copy;
    CopyMessageRequest(&request, &copy);
    EXPECT_STREQ(request.string[3], copy.string[3]);
    SetMessageStringArg(&request, 0, c.text.c_str());
    EXPECT_EQ("[" + c.text.substr(0, c.stored) + "]", GetMessageText(&request));
  }
  MessageRequest request;
  PrepareMessageRequest(&request, 1);
  SetMessageStringArg(&request, 0, "x");
  SetMessageStringArg(&request, 0, nullptr);
  // An empty string prints as the operand's value.
  EXPECT_EQ("[0]", std::string(GetMessageText(&request)));
}

TEST_F(MessageRequestTest, RequestsDoNotSeeEachOthersArguments) {
  Load("@1\n{= num0}|{= num8}|{= str0}|[{= person0.0}]\n");
  CPerson* officer = Officer(3, "上野"_sj, "勇"_sj);
  EXPECT_EQ("5|6|x|[" + Colour(1, "上野勇"_sj) + "]", Text(1, [&](MessageRequest* r) {
              SetMessageNumberArg(r, 5);
              SetMessageNumberArgAt(r, 8, 6);
              SetMessageStringArg(r, 0, "x");
              BindMessageObjectArg(r, 0, officer);
            }));
  EXPECT_EQ("0|0|0|[0]", Text(1));
  // A direct GetText runs with the manager's own request, cleared after
  // every run.
  EXPECT_EQ("0|0|0|[0]", std::string(g_message_manager->GetText(1)));
}

TEST_F(MessageRequestTest, NoneIdAndNoManagerGiveEmptyTextWithoutRunning) {
  Load("@1\nfirst {= num0}\n@2\nsecond\n");
  MessageRequest request;
  PrepareMessageRequest(&request, 1);
  SetMessageNumberArg(&request, 4);
  const char* first = GetMessageText(&request);
  ASSERT_STREQ("first 4", first);
  const uint32_t random = GetTextRandomState();

  MessageRequest none;
  PrepareMessageRequest(&none, 2);
  ClearMessageRequest(&none);
  SetMessageNumberArg(&none, 9);
  EXPECT_STREQ("", GetMessageText(&none));
  EXPECT_STREQ("", g_message_manager->GetRequestText(nullptr));
  // Nothing ran: the last text and the manager's request are as they were.
  EXPECT_STREQ("first 4", first);
  EXPECT_EQ(1, g_message_manager->own_request()->id);
  EXPECT_EQ(0, g_message_manager->own_request()->number[0]);
  EXPECT_EQ(random, GetTextRandomState());

  DestroyMessageManager();
  EXPECT_STREQ("", GetMessageText(&request));
  EXPECT_STREQ("", GetMessageTextOfId(15000));
}

// Row 68 prints the biography: a request made while the outer message
// runs. The biography sees none of the outer arguments, and what the outer
// message prints after it still reads its own.
TEST_F(MessageRequestTest, BiographyFieldIsANestedRequest) {
  Load(
      Utf8(u8"@1\n{= person0.68}|{= person1.0}|{= num0}|{= str0}|{= person0.68}\n"
           u8"@15021\n{= person0.0}{= num0}{= str0}伝記\n"
           u8"@15787\n他{= person0.68}\n"));
  CPerson* twenty_one = Officer(21, "青木"_sj, "一"_sj);
  CPerson* twenty_two = Officer(22, "石川"_sj, "二郎"_sj);
  Officer(900, "上野"_sj, "明"_sj);
  const std::string text = Text(1, [&](MessageRequest* r) {
    BindMessageObjectArg(r, 0, twenty_one);
    BindMessageObjectArg(r, 1, twenty_two);
    SetMessageNumberArg(r, 7);
    SetMessageStringArg(r, 0, "s");
  });
  EXPECT_EQ("000伝記|"_sj + Colour(1, "石川二郎"_sj) + "|7|s|" + "000伝記"_sj, text);
  EXPECT_EQ("000伝記"_sj, std::string(GetOfficerBiographyText(twenty_one)));
  // A biography without a message, and one whose message prints a field of
  // an empty slot.
  EXPECT_EQ("", std::string(GetOfficerBiographyText(twenty_two)));
  EXPECT_EQ("他0"_sj, std::string(GetOfficerBiographyText(GetPerson(900))));
  // After the nested runs the manager's request is cleared as after any run.
  EXPECT_EQ(nullptr, g_message_manager->own_request()->object[0][0]);
  EXPECT_EQ(0, g_message_manager->run_level());
}

// A field whose text asks for a message about the same officer nests runs
// without end; the fifth level gives "" and every level above it ends
// normally with its own arguments.
TEST_F(MessageRequestTest, NestedRequestsStopAtTheFifthLevel) {
  Load("@1\n<{= person0.69}>{= num0}\n@9\n({= person0.69}){= person0.1}\n");
  CPerson* officer = Officer(5, "青木"_sj, "一"_sj);
  EXPECT_EQ("<((((0)5)5)5)5>3", Text(1, [&](MessageRequest* r) {
              BindMessageObjectArg(r, 0, officer);
              SetMessageNumberArg(r, 3);
            }));
  EXPECT_EQ(0, g_message_manager->run_level());
  EXPECT_EQ("<0>0", Text(1));
}

// The sample set: every officer of the sample scenario that has a
// biography message gets a text with his name from the sample's message
// files.
TEST_F(MessageRequestTest, EverySampleOfficerHasABiography) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(nullptr, sample);
  const std::string msg = std::string(sample) + "/install/Msg";
  if (!std::filesystem::exists(msg)) GTEST_SKIP() << "no sample messages at " << msg;
  for (const auto& e : std::filesystem::directory_iterator(msg)) {
    std::ifstream in(e.path(), std::ios::binary);
    WriteMessageFile(e.path().filename().string(),
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  ASSERT_NE(nullptr, Create());
  SetMessageFieldTables({FakeOfficerTable, nullptr, nullptr, nullptr});

  const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
  const std::string* officers = scenario.Block(146);
  ASSERT_NE(nullptr, officers);
  ASSERT_EQ(static_cast<size_t>(CPersonElement::kCapacity * person::kBytes), officers->size());
  std::memcpy(g_game_data.m_person.Record(0), officers->data(), officers->size());
  int checked = 0;
  for (int i = 0; i < CPersonElement::kCapacity; ++i) {
    const CPerson* p = GetPerson(i);
    if (!p->IsValid() || OfficerBiographyMessageId(person::Id::Get(p->record())) < 0) continue;
    SCOPED_TRACE(i);
    const std::string name = NameText(p);
    const std::string text = GetOfficerBiographyText(p);
    EXPECT_NE(std::string::npos, text.find(name)) << text;
    EXPECT_GT(text.size(), name.size());
    EXPECT_EQ(std::string::npos, text.find("MessageID")) << text;
    ++checked;
  }
  EXPECT_GE(checked, gamedata_tools::kSampleOfficerCount);
}

}  // namespace
}  // namespace orvex::test
