// The method table, the session requests as written on the wire, and the
// decoders of the session replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "online/document/online_alloc.h"
#include "online/document/session_calls.h"
#include "online/rpc/xml_codec.h"

namespace online {
namespace {

// Checks names and kinds against one hand-written table. A named id from 20 up has kind id - 5 (24
// gives 19, 110 gives 105), while id 10 departs from that with 6. Ids without a name, among them
// -1 and 113, the number after the last named id, give a null name and kind 5.
TEST(MethodTable, EveryIdHasItsNameAndKind) {
  const struct {
    int id;
    const char* name;  // without the prefix; null = none
    int kind;
  } rows[] = {
      {0, nullptr, 5},
      {10, "getInitData", 6},
      {11, nullptr, 5},
      {20, "getUserDataStatus", 15},
      {21, "createUserData", 16},
      {22, "getUserData", 17},
      {23, "getUserData2", 18},
      {24, "getUserDetailData", 19},
      {25, "getUserCustomize", 20},
      {26, "changeUserCustomize", 21},
      {27, "deleteActMatchFlag", 22},
      {30, "getUserCard", 25},
      {31, "removeUserCard", 26},
      {32, "getUserItem", 27},
      {33, "getUserSecretPlan", 28},
      {34, "getUserParts", 29},
      {35, "getUserPlayPoint", 30},
      {36, "getUserQuestbayCoin", 31},
      {37, "getUserCardGet", 32},
      {40, "getUserDeck", 35},
      {41, "getUserDeckforEdit", 36},
      {42, "editUserDeck", 37},
      {50, "getUserHistory", 45},
      {51, "getUserHistoryDetail", 46},
      {60, "makeUserMatch", 55},
      {61, "makeUserMatchConfirm", 56},
      {62, "readyUserMatch", 57},
      {63, "startUserMatch", 58},
      {64, "startUserMatchConfirm", 59},
      {65, "endUserMatch", 60},
      {66, "endUserMatchConfirm", 61},
      {67, "cancelUserMatch", 62},
      {68, "getIsExistUserMatch", 63},
      {70, "getMatchMenu", 65},
      {71, "startCpuMatch", 66},
      {72, "endCpuMatch", 67},
      {80, "getUserRanking", 75},
      {90, "buyItem", 85},
      {91, "useItem", 86},
      {92, "spendItem", 87},
      {93, "composeUserCard", 88},
      {110, "UploadConnectInfo", 105},
      {111, "ReportHarassment", 106},
      {112, "ReportDisconnect", 107},
      {113, nullptr, 5},
      {-1, nullptr, 5},
  };
  int named = 0;
  for (const auto& row : rows) {
    const char* name = GetMethodName(row.id);
    if (row.name == nullptr) {
      EXPECT_EQ(name, nullptr) << row.id;
    } else {
      // This has to stop the test rather than merely note the failure: the next line builds a
      // std::string from the pointer, which is undefined for null.
      ASSERT_NE(name, nullptr) << row.id;
      EXPECT_EQ(std::string(name), std::string("orvex.") + row.name);
      ++named;
    }
    EXPECT_EQ(GetResponseKind(row.id), row.kind) << row.id;
  }
  // Counts the rows that went through the named branch, so a row dropped from the table or given a
  // null name by mistake is noticed even though the loop itself would still pass.
  EXPECT_EQ(named, 42);
}

// Returns the XML of one value by writing a whole call with the method name m and cutting off the
// envelope. The cut goes by the lengths of head and tail, not by their text, so both literals must
// match what WriteMethodCall writes, character for character, or the rows below compare shifted
// text.
std::string Param(const rpc::Value& v) {
  const std::string call = rpc::WriteMethodCall("m", v);
  const std::string head = "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params><param>";
  return call.substr(head.size(), call.size() - head.size() - std::string("</param></params></methodCall>").size());
}

// Pins which members a request leaves out. A null password, a null ac, an empty wn list and an
// empty level list each drop their member, and so does a -1 in pc or pl. A -1 in sc is treated
// differently by the two requests that carry levels: negotiation writes it, authentication omits
// it.
TEST(SessionRequests, OmissionRules) {
  const std::vector<PatchLevel> one = {{1028001, 0, 1}};
  // In negotiation these become {sc -1, pl 3} and {sc -1}, two entries. In authentication the
  // first shrinks to {pl 3} and the second has no member left, so it is dropped from the array;
  // when it is the sole level, pd itself goes too.
  const std::vector<PatchLevel> odd = {{-1, -1, 3}, {-1, -1, -1}};
  const struct {
    const char* what;
    rpc::Value value;
    const char* xml;
  } rows[] = {
      {"negotiation", MakeNegotiationRequest(one),
       "<value><struct><member><name>pd</name><value><array><data><value><struct><member><name>pc</name><value><int>"
       "1028001</int></value></member><member><name>sc</name><value><int>0</int></value></member><member><name>pl"
       "</name><value><int>1</int></value></member></struct></value></data></array></value></member></struct>"
       "</value>"},
      {"negotiation without levels", MakeNegotiationRequest({}), "<value><struct></struct></value>"},
      {"negotiation keeps sc -1", MakeNegotiationRequest(odd),
       "<value><struct><member><name>pd</name><value><array><data><value><struct><member><name>sc</name><value>"
       "<int>-1</int></value></member><member><name>pl</name><value><int>3</int></value></member></struct></value>"
       "<value><struct><member><name>sc</name><value><int>-1</int></value></member></struct></value></data></array>"
       "</value></member></struct></value>"},
      {"authentication without password and sc -1", MakeAuthenticationRequest("test1", nullptr, odd),
       "<value><struct><member><name>id</name><value><string>test1</string></value></member><member><name>pd</name>"
       "<value><array><data><value><struct><member><name>pl</name><value><int>3</int></value></member></struct>"
       "</value></data></array></value></member></struct></value>"},
      {"authentication whose only level has no member", MakeAuthenticationRequest("test1", "pass1", {{-1, -1, -1}}),
       "<value><struct><member><name>id</name><value><string>test1</string></value></member><member><name>pw</name>"
       "<value><string>pass1</string></value></member></struct></value>"},
      {"login", MakeLoginRequest("srv-b", {7, 11}),
       "<value><struct><member><name>ac</name><value><string>srv-b</string></value></member><member><name>wn</name>"
       "<value><array><data><value><int>7</int></value><value><int>11</int></value></data></array></value></member>"
       "</struct></value>"},
      {"login without ac and wn", MakeLoginRequest(nullptr, {}), "<value><struct></struct></value>"},
      {"app call", MakeAppCallRequest(-1, "\x01", 1),
       "<value><struct><member><name>dt</name><value><base64>AQ==</base64></value></member></struct></value>"},
  };
  // Compares the complete text, so the order of the members is pinned along with their presence.
  for (const auto& row : rows) EXPECT_EQ(Param(row.value), row.xml) << row.what;
}

// The separator is the full four characters newline, ^, p, newline; "\n^p b" lacks the closing
// newline and stays part of the text. A separator at the end yields a last empty text, yet an
// empty string yields no text at all instead of one empty one.
TEST(SessionReplies, NoticeSplit) {
  const struct {
    const char* what;
    rpc::Value mg;
    std::vector<std::string> texts;
  } rows[] = {
      {"two texts", rpc::Value::String("a\n^p\nb"), {"a", "b"}},
      {"ends with the separator", rpc::Value::String("a\n^p\n"), {"a", ""}},
      {"one text", rpc::Value::String("only"), {"only"}},
      {"empty", rpc::Value::String(""), {}},
      {"not a separator", rpc::Value::String("a\n^p b"), {"a\n^p b"}},
  };
  for (const auto& row : rows) EXPECT_EQ(SplitNotices(&row.mg), row.texts) << row.what;
  // A reply without mg is passed as a null pointer and counts as having no notices.
  EXPECT_TRUE(SplitNotices(nullptr).empty());
}

// Builds one entry of a pd list. A null ps leaves the member out, which is not the same as an
// empty one: the record skips an entry that lacks ps but keeps one whose ps is "".
rpc::Value Item(int pc, int sc, int pl, const char* ps, int fr) {
  rpc::Value v = rpc::Value::Struct();
  v.AddInt("pc", pc);
  v.AddInt("sc", sc);
  v.AddInt("pl", pl);
  if (ps != nullptr) v.AddString("ps", ps);
  v.AddInt("fr", fr);
  return v;
}

TEST(SessionReplies, NegotiationRecord) {
  CNetNegotiationData rec;
  rpc::Value no_ok = rpc::Value::Struct();
  no_ok.AddString("mg", "x");
  // The list and the notice are well formed here, so the empty record checked below results from
  // the missing ok alone: nothing of a refused reply may be left in the record.
  no_ok.AddArray("pd").Append(Item(1, 0, 2, "s", 1));
  EXPECT_FALSE(rec.Read(no_ok));
  EXPECT_EQ(rec.ok, 0);
  EXPECT_TRUE(rec.items.empty());
  EXPECT_TRUE(rec.notices.empty());

  rpc::Value reply = rpc::Value::Struct();
  // Any value but 0 or 1 would do: the record is expected to reduce 5 to 1, so callers can compare
  // ok with 1.
  reply.AddInt("ok", 5);
  // The reference is valid until reply gets its next member, so the three entries go in before mg
  // is added.
  rpc::Value& pd = reply.AddArray("pd");
  pd.Append(Item(1028001, 0, 2, nullptr, 1));  // lacks ps: skipped
  pd.Append(Item(1028001, 0, 2, "", 0));
  pd.Append(Item(1028001, 0, 3, "HTTPGET a", 0));
  reply.AddString("mg", "n1\n^p\nn2");
  ASSERT_TRUE(rec.Read(reply));
  EXPECT_EQ(rec.ok, 1);
  ASSERT_EQ(rec.items.size(), 2u);
  // The one entry with fr 1 is the one skipped for lacking ps, so it must not count as a forced
  // update either.
  EXPECT_FALSE(rec.HasForcedUpdate());
  ASSERT_TRUE(rec.HasUpdate());
  // Two entries remain, pl 2 with an empty script and pl 3 with "HTTPGET a". The empty script must
  // not be returned as the answer.
  EXPECT_STREQ(rec.FindUpdateScript(), "HTTPGET a");
  EXPECT_TRUE(rec.HasNotices());
  std::vector<std::string> notices;
  rec.CopyNotices(&notices);
  EXPECT_EQ(notices, (std::vector<std::string>{"n1", "n2"}));
}

// Reads a reply that has wn and ac but neither pd nor mg. The absent lists are no error: Read
// succeeds and leaves them empty, so HasUpdate is false.
TEST(SessionReplies, AuthenticationRecord) {
  rpc::Value reply = rpc::Value::Struct();
  reply.AddArray("wn").AppendInt(7);
  rpc::Value& ac = reply.AddArray("ac");
  // Builds one server entry; without et the record drops the entry but still accepts the reply, as
  // it does for an update item without ps.
  auto entry = [](int st, bool with_et) {
    rpc::Value e = rpc::Value::Struct();
    e.AddInt("pc", 1028001);
    e.AddInt("ax", 1);
    e.AddString("ac", "srv");
    e.AddInt("st", st);
    if (with_et) e.AddString("et", "19");
    return e;
  };
  ac.Append(entry(5, true));
  ac.Append(entry(1, false));  // lacks et: skipped
  ac.Append(entry(-1, true));
  CNetAuthData rec;
  ASSERT_TRUE(rec.Read(reply));
  ASSERT_EQ(rec.servers.size(), 2u);
  // The stored st is not the raw number: 5 comes out as 2, while -1 is kept. Index 1 is the third
  // entry sent, because the one without et left no gap.
  EXPECT_EQ(rec.servers[0].st, 2);
  EXPECT_EQ(rec.servers[1].st, -1);
  EXPECT_EQ(rec.wn, (OnlineVector<int32_t>{7}));
  EXPECT_TRUE(rec.notices.empty());
  EXPECT_FALSE(rec.HasUpdate());
}

TEST(SessionReplies, ForcedUpdateLooksAtEveryItemAndNothingBeyond) {
  CNetAuthData rec;
  rec.items.resize(3);  // exactly sized: ASan catches a read past the end
  rec.items.shrink_to_fit();
  rec.items[2].ps = "late";
  // Item 2 has a script but is not forced, so having a script is not enough.
  EXPECT_EQ(rec.FindForcedUpdateScript(), nullptr);
  rec.items[2].fr = 1;
  EXPECT_STREQ(rec.FindForcedUpdateScript(), "late");
  // Items 1 and 2 are now both forced. The search ends at item 1 and returns null for its empty
  // script; it does not go on to "late" in item 2.
  rec.items[1].fr = 1;  // the first forced one has no script
  EXPECT_EQ(rec.FindForcedUpdateScript(), nullptr);
}

TEST(SessionReplies, FaultLoginAndAppRecords) {
  CNetFaultData fault;
  rpc::Value f = rpc::Value::Struct();
  f.AddInt("faultCode", -1002);
  // With faultCode alone the read fails, and code is -1 rather than the -1002 that was present, so
  // a half-read fault cannot pass for a real one.
  EXPECT_FALSE(fault.Read(f));
  EXPECT_EQ(fault.code, -1);
  f.AddString("faultString", "wrong");
  ASSERT_TRUE(fault.Read(f));
  EXPECT_EQ(fault.code, -1002);
  EXPECT_EQ(fault.text, "wrong");

  CNetLoginData login;
  // The login reply is a bare string, not a struct with members.
  ASSERT_TRUE(login.Read(rpc::Value::String("welcome")));
  EXPECT_EQ(login.text, "welcome");

  CNetAppRPCData app;
  rpc::Value a = rpc::Value::Struct();
  a.AddInt("fn", 3);
  EXPECT_FALSE(app.Read(a));
  a.AddInt("rt", 0);
  // The length is passed separately because the data is binary and may contain zero bytes.
  a.AddBase64("dt", "\x01\x02", 2);
  ASSERT_TRUE(app.Read(a));
  EXPECT_EQ(app.fn, 3);
  EXPECT_EQ(app.dt, (std::vector<uint8_t>{1, 2}));
}

// A reply with many entries of every list, as the service might send.
rpc::Value LargeAuthenticationReply(int count) {
  rpc::Value reply = rpc::Value::Struct();
  // Each list is filled before the next is added (a reference into the
  // struct lasts until its next member).
  rpc::Value& pd = reply.AddArray("pd");
  for (int i = 0; i < count; ++i) {
    rpc::Value item = rpc::Value::Struct();
    item.AddInt("pc", 1028001);
    item.AddInt("sc", i);
    item.AddInt("pl", 2);
    item.AddString("ps", "script");
    item.AddInt("fr", 0);
    pd.Append(item);
  }
  rpc::Value& wn = reply.AddArray("wn");
  for (int i = 0; i < count; ++i) wn.AppendInt(i);
  rpc::Value& ac = reply.AddArray("ac");
  for (int i = 0; i < count; ++i) {
    rpc::Value e = rpc::Value::Struct();
    e.AddInt("pc", 1028000);
    e.AddInt("ax", i);
    e.AddString("ac", "srv");
    e.AddInt("st", 1);
    e.AddString("et", "19");
    ac.Append(e);
  }
  std::string mg = "notice";
  // Starts at 1 because the first notice is already in mg: count notices need count - 1
  // separators, 63 for a count of 64.
  for (int i = 1; i < count; ++i) mg += "\n^p\nnotice";
  reply.AddString("mg", mg.data(), mg.size());
  return reply;
}

// The records' lists take their storage from the online allocator, and
// give it all back; a full allocator leaves a reply to the plain heap
// rather than failing it.
TEST(SessionRecords, ListsLiveOnTheOnlineAllocator) {
  constexpr int kCount = 64;
  const rpc::Value reply = LargeAuthenticationReply(kCount);
  const struct {
    const char* what;
    int heap_size;
    // Whether the lists must be found in the online allocator; if not, the reply must still be
    // read completely.
    bool lists_on_heap;
  } rows[] = {
      {"room for every list", 1 << 20, true},
      {"a heap too small for them", 4096, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Declared before the allocator that works inside it, so it is destroyed after it.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(row.heap_size));
    hvgl::CSafeMemoryAllocator heap;
    ASSERT_TRUE(heap.Initialize(buffer.data(), row.heap_size, 4, 4, 16));
    SetOnlineAllocatorForTesting(&heap);
    // Usage is measured against this value, taken before the record exists, so whatever the
    // allocator already counts under the tag does not matter.
    const int baseline = heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame);
    CNetAuthData* rec = NewOnline<CNetAuthData>();
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->Read(reply));
    ASSERT_EQ(rec->servers.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(rec->items.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(rec->wn.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(rec->notices.size(), static_cast<std::size_t>(kCount));
    // ax was filled with the running index, so 63 here shows that the last entry arrived and in
    // its place.
    EXPECT_EQ(rec->servers.back().ax, kCount - 1);
    const std::size_t lists =
        kCount * (sizeof(ServerEntry) + sizeof(UpdateItem) + sizeof(int32_t) + sizeof(std::string));
    const int used = heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame) - baseline;
    if (row.lists_on_heap) {
      // A lower bound, not an equality: a vector may reserve more than its size and the allocator
      // may add its own overhead.
      EXPECT_GE(static_cast<std::size_t>(used), sizeof(CNetAuthData) + lists);
    } else {
      EXPECT_LT(used, row.heap_size);
    }
    // Copies the client keeps come from the same allocator.
    {
      // The inner scope destroys this copy before the usage is compared with the baseline again;
      // otherwise its storage would look like a leak.
      OnlineVector<ServerEntry> servers;
      rec->CopyServerEntries(&servers);
      EXPECT_EQ(servers.size(), static_cast<std::size_t>(kCount));
      if (row.lists_on_heap) {
        EXPECT_GT(heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame) - baseline, used);
      }
    }
    // Must run while the allocator is still installed and alive, since the record and its lists
    // may have storage in it.
    DeleteOnline(rec);
    EXPECT_EQ(heap.GetUsedSizeByTag(hvgl::kAllocCategoryGame), baseline);
    // Uninstalls the allocator before it and its buffer go out of scope at the end of this pass.
    SetOnlineAllocatorForTesting(nullptr);
  }
}

}  // namespace
}  // namespace online
