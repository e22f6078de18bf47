// The result dispatcher: every kind's answer lands byte for byte in the user
// record or in the game's tables, the kinds without data succeed without a
// record, and rejected or failed answers change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "online/client/online_client.h"
#include "online/client/online_ui.h"
#include "online/records/result_records.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/scripted_online_ui.h"

namespace online {
namespace {

using Bytes = std::vector<uint8_t>;
using orvex::test::FakeTransportScope;
using orvex::test::ScriptedOnlineUi;

// Byte i is seed + i * 29 modulo 256, so Pattern(3, 1) is 1, 30, 59. As 29 is odd, no value comes
// back within 256 bytes, and a copy that is shifted or cut short shows up in the comparison.
Bytes Pattern(std::size_t size, uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 29);
  return b;
}

Bytes Int32(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Builds an answer with rt fixed at 0 and cd at 3. dt carries a single block, ls the packed rows
// and sz their number; po is a plain integer that kinds 28 and 57 store as the selected plan and
// kinds 30 and 31 as the point value.
rpc::Value Reply(int32_t sz, const Bytes& dt, const Bytes& ls, int32_t po = 0) {
  rpc::Value v = rpc::Value::Struct();
  v.AddInt("rt", 0);
  v.AddInt("sz", sz);
  v.AddInt("po", po);
  v.AddInt("cd", 3);
  v.AddBase64("dt", dt.data(), dt.size());
  v.AddBase64("ls", ls.data(), ls.size());
  return v;
}

// Copies count() * kRecordBytes bytes starting at Record(0), which relies on the table keeping its
// rows back to back. With a count of 0 the result is empty.
template <class Table>
Bytes Rows(const Table* table) {
  const uint8_t* first = table->Record(0);
  return Bytes(first, first + static_cast<std::size_t>(table->count()) * Table::kRecordBytes);
}

template <class Record>
Bytes Single(const Record& record) {
  return Bytes(record.data(), record.data() + Record::kRecordBytes);
}

// N is deduced from the array type, so the whole field is compared. If a field's size differs from
// the expected pattern, the vectors differ in length and the test fails.
template <std::size_t N>
Bytes Block(const uint8_t (&block)[N]) {
  return Bytes(block, block + N);
}

// The first argument is taken by value, so appending to it leaves the caller's bytes as they were.
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives an empty vector both when ORVEX_SAMPLE_DIR is unset and when the file cannot be opened.
// Callers can't tell these from an empty file, so a test that needs the samples has to check for
// data itself.
Bytes ReadSample(const char* name) {
  const char* dir = std::getenv("ORVEX_SAMPLE_DIR");
  Bytes out;
  if (dir == nullptr) return out;
  FILE* f = std::fopen((std::string(dir) + "/service/" + name).c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out;
}

// The getInitData blob of the sample, as the service builds it.
Bytes SampleInitBlob(int32_t counts[kInitTableCount]) {
  static const char* const kFiles[kInitTableCount] = {
      "CAdjustParamElement.bin", "CNetCardElement.bin", "CNetItemElement.bin",  "CHisakuElement.bin",
      "CTacticsElement.bin",     "CHeikaElement.bin",   "CNetPartsElement.bin", "CNetComposeElement.bin"};
  Bytes blob = ReadSample("CNetEvent.bin");
  // The resize pads a short sample with zeros or cuts a long one, so the config always starts at
  // kInitEventBytes.
  blob.resize(kInitEventBytes);
  Bytes config = ReadSample("CNetConfig.bin");
  config.resize(kInitConfigBytes);
  blob = Join(blob, config);
  // Zero-fills up to the first table. The loop below writes its count and offset pairs into this
  // space, so it has to exist before the loop starts.
  blob.resize(kInitTablesOffset);
  for (int i = 0; i < kInitTableCount; ++i) {
    const Bytes table = ReadSample(kFiles[i]);
    counts[i] = static_cast<int32_t>(table.size() / kInitTableRowBytes[i]);
    // Taken before the table is appended, so it is the position of the table's first byte. Pair i
    // is eight bytes, the row count and then this offset; for table 2 they lie at kInitPairsOffset
    // + 16 and + 20.
    const auto offset = static_cast<int32_t>(blob.size());
    std::memcpy(blob.data() + kInitPairsOffset + 8 * i, &counts[i], 4);
    std::memcpy(blob.data() + kInitPairsOffset + 8 * i + 4, &offset, 4);
    blob = Join(blob, table);
  }
  return blob;
}

// The client, the game data and the adjust table are process-wide, so they are reset both before
// and after a test; otherwise rows imported by one test would show up in the next one's counts.
class OnlineDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOnlineClientForTesting();
    g_game_data.ResetToConstructedState();
    g_adjust_param.ResetTable();
    SetOnlineUi(&ui_);
    user_ = std::make_unique<OnlineUserRecord>();
    std::memset(user_.get(), 0, sizeof *user_);
    GetOrvexNet().m_user = user_.get();
  }
  void TearDown() override {
    // The user record and the scripted UI are fixture members and die after TearDown. The global
    // client must let go of both pointers here, or it would keep pointing at freed objects.
    GetOrvexNet().m_user = nullptr;
    ResetOnlineClientForTesting();
    SetOnlineUi(nullptr);
    g_game_data.ResetToConstructedState();
    g_adjust_param.ResetTable();
  }
  // Builds the kind's record from the reply and dispatches it; the step
  // flags after it.
  int Dispatch(int kind, const rpc::Value& reply) {
    COrvexNetRecord* record = nullptr;
    EXPECT_EQ(CreateResultRecord(kind, reply, &record), 1) << kind;
    COrvexNet& net = GetOrvexNet();
    // Cleared first so that the returned flags come from this one answer. The tests read 3 as an
    // answer taken and 1 as a failed one.
    net.m_step_flags = 0;
    net.OnAppRpcResult(kind, true, record, nullptr);
    // The record stays the caller's and is deleted before the tests look at the results, so
    // whatever they then find must have been copied out during the dispatch.
    DeleteResultRecord(record);
    return net.m_step_flags;
  }
  // Delivers a failed call: no record, just a fault. The fault lives on this function's stack, so
  // the dispatcher may use it during the call but not keep its address.
  int Fail(int kind, int32_t code) {
    CNetFaultData fault;
    fault.code = code;
    COrvexNet& net = GetOrvexNet();
    net.m_step_flags = 0;
    net.OnAppRpcResult(kind, false, nullptr, &fault);
    return net.m_step_flags;
  }

  FakeTransportScope transports_;
  ScriptedOnlineUi ui_;
  std::unique_ptr<OnlineUserRecord> user_;
};

TEST_F(OnlineDispatch, EveryKindLandsWhereItBelongs) {
  OnlineUserRecord& u = *user_;
  // The 64-byte own entry for kind 75. It opens with the integer 2, while that row's sz is 0, so
  // the ranking rows are expected although sz announces none.
  const Bytes hdr = Join(Int32(2), Pattern(60, 9));
  const struct {
    int kind;
    int32_t sz;
    Bytes dt;
    Bytes ls;
    int32_t po;
    // Called after the dispatch, so it reads the state the answer left behind. Kinds that fill two
    // places, such as 36 and 88, join both into one byte string.
    std::function<Bytes()> landed;
    Bytes expected;
  } rows[] = {
      {15, 0, Pattern(8, 1), {}, 0, [&] { return Block(u.data_status); }, Pattern(8, 1)},
      {17, 0, Pattern(264, 2), {}, 0, [] { return Single(g_game_data.m_net_user); }, Pattern(264, 2)},
      {18, 0, Pattern(216, 3), {}, 0, [] { return Single(g_game_data.m_net_user2); }, Pattern(216, 3)},
      {19, 0, Pattern(240, 4), {}, 0, [&] { return Block(u.detail_data); }, Pattern(240, 4)},
      {20, 0, Pattern(8, 5), {}, 0, [&] { return Block(u.customize); }, Pattern(8, 5)},
      {25, 3, {}, Pattern(72, 6), 0, [] { return Rows(GetNetUserCardElement()); }, Pattern(72, 6)},
      {27, 2, {}, Pattern(16, 7), 0, [] { return Rows(GetNetUserItemElement()); }, Pattern(16, 7)},
      {28,
       2,
       {},
       Pattern(16, 8),
       5,
       [] { return Join(Int32(GetNetUserHisakuElement()->selected_plan()), Rows(GetNetUserHisakuElement())); },
       Join(Int32(5), Pattern(16, 8))},
      {57,
       1,
       {},
       Pattern(8, 9),
       -1,
       [] { return Join(Int32(GetNetUserHisakuElement()->selected_plan()), Rows(GetNetUserHisakuElement())); },
       Join(Int32(-1), Pattern(8, 9))},
      {29, 2, {}, Pattern(32, 10), 0, [] { return Rows(GetNetUserPartsElement()); }, Pattern(32, 10)},
      {30, 0, {}, {}, 120, [&] { return Int32(u.point_value); }, Int32(120)},
      {31, 0, {}, {}, 77, [&] { return Int32(u.point_value); }, Int32(77)},
      {32, 2, {}, Pattern(16, 11), 0, [] { return Rows(GetNetUserCardGetElement()); }, Pattern(16, 11)},
      {35, 0, Pattern(288, 12), {}, 0, [] { return Single(g_game_data.m_net_deck); }, Pattern(288, 12)},
      {36, 1, Pattern(96, 13), Pattern(24, 14), 0,
       [&] { return Join(Block(u.deck_for_edit), Rows(GetNetUserCardElement())); },
       Join(Pattern(96, 13), Pattern(24, 14))},
      {45, 2, {}, Pattern(352, 15), 0, [] { return Rows(GetNetHistoryElement()); }, Pattern(352, 15)},
      {46, 0, Pattern(608, 16), {}, 0, [&] { return Block(u.battle_detail); }, Pattern(608, 16)},
      {55, 0, Pattern(488, 17), {}, 0, [&] { return Block(u.match_result); }, Pattern(488, 17)},
      {56, 0, Pattern(488, 18), {}, 0, [&] { return Block(u.match_result); }, Pattern(488, 18)},
      {58, 0, Pattern(8, 19), {}, 0, [&] { return Block(u.match_key); }, Pattern(8, 19)},
      {59, 0, Pattern(8, 20), {}, 0, [&] { return Block(u.match_key); }, Pattern(8, 20)},
      {60, 0, Pattern(376, 21), {}, 0, [&] { return Block(u.battle_result); }, Pattern(376, 21)},
      {61, 0, Pattern(376, 22), {}, 0, [&] { return Block(u.battle_result); }, Pattern(376, 22)},
      {67, 0, Pattern(376, 23), {}, 0, [&] { return Block(u.battle_result); }, Pattern(376, 23)},
      {63, 0, Int32(1), {}, 0, [&] { return Int32(u.open_match_flag); }, Int32(1)},
      {65, 0, Pattern(528, 24), {}, 0, [&] { return Block(u.match_menu); }, Pattern(528, 24)},
      {75, 0, hdr, Pattern(352, 25), 0,
       [] {
         const CNetRankingElement* r = GetNetRankingElement();
         return Join(Bytes(r->own_entry(), r->own_entry() + 64), Rows(r));
       },
       Join(hdr, Pattern(352, 25))},
      {86, 0, Pattern(8, 26), {}, 0, [&] { return Block(u.item_result); }, Pattern(8, 26)},
      {87, 0, Pattern(8, 27), {}, 0, [&] { return Block(u.item_result); }, Pattern(8, 27)},
      {88, 2, Pattern(8, 28), Pattern(48, 29), 0,
       [&] { return Join(Block(u.compose_result), Rows(GetNetUserCardElement())); },
       Join(Pattern(8, 28), Pattern(48, 29))},
  };
  // Nothing is reset between rows, and several kinds share a target, so the check has to follow
  // its own dispatch at once. The differing seeds expose stale data. Kind 25 leaves 72 bytes of
  // card rows and kind 36 then expects just 24, which shows that rows are replaced and not
  // appended.
  for (const auto& row : rows) {
    EXPECT_EQ(Dispatch(row.kind, Reply(row.sz, row.dt, row.ls, row.po)), 3) << row.kind;
    EXPECT_EQ(row.landed(), row.expected) << "kind " << row.kind;
  }
  EXPECT_TRUE(ui_.Notices().empty());
}

// Kind 60 also writes into the user data: the first 160 bytes of the 376-byte result replace those
// of the 264-byte record, and the remaining 104 bytes keep what was imported before.
TEST_F(OnlineDispatch, EndOfAMatchOverwritesTheOwnSideOfTheUserData) {
  const Bytes user = Pattern(264, 40);
  ASSERT_TRUE(ImportNetUser(user.data(), user.size()));
  const Bytes result = Pattern(376, 41);
  EXPECT_EQ(Dispatch(60, Reply(0, result, {})), 3);
  const Bytes now = Single(g_game_data.m_net_user);
  EXPECT_EQ(Bytes(now.begin(), now.begin() + 160), Bytes(result.begin(), result.begin() + 160));
  EXPECT_EQ(Bytes(now.begin() + 160, now.end()), Bytes(user.begin() + 160, user.end()));
}

TEST_F(OnlineDispatch, InitDataImportsTheSampleTables) {
  int32_t counts[kInitTableCount];
  const Bytes blob = SampleInitBlob(counts);
  // Without sample files the tables are empty and the blob ends exactly at kInitTablesOffset, so
  // the test stops here instead of comparing zeros with zeros.
  ASSERT_GT(blob.size(), kInitTablesOffset);
  ASSERT_TRUE(IsValidInitData(blob.data(), blob.size()));
  EXPECT_EQ(Dispatch(6, Reply(0, blob, {})), 3);
  // The count in the blob is not the number of entries for this table: 24 is taken off and the
  // rest divided by 8, so a count of 64 would stand for 5 entries.
  EXPECT_EQ(g_adjust_param.count(), (counts[0] - 24) / 8);
  EXPECT_EQ(GetNetCardElement()->count(), counts[1]);
  EXPECT_EQ(GetNetItemElement()->count(), counts[2]);
  EXPECT_EQ(GetHisakuElement()->count(), counts[3]);
  EXPECT_EQ(GetTacticsElement()->count(), counts[4]);
  EXPECT_EQ(GetHeikaElement()->count(), counts[5]);
  EXPECT_EQ(GetNetPartsElement()->count(), counts[6]);
  EXPECT_EQ(GetNetComposeElement()->count(), counts[7]);
  EXPECT_EQ(Single(g_game_data.m_net_event), Bytes(blob.begin(), blob.begin() + 528));
  EXPECT_EQ(Single(g_game_data.m_net_config), Bytes(blob.begin() + 528, blob.begin() + 712));
  EXPECT_GT(counts[1], 0);
}

TEST_F(OnlineDispatch, ABadInitBlobChangesNothing) {
  int32_t counts[kInitTableCount];
  Bytes blob = SampleInitBlob(counts);
  // The blob's size is the first offset outside it, the smallest value that puts the table's start
  // past the end.
  const auto past = static_cast<int32_t>(blob.size());
  std::memcpy(blob.data() + kInitPairsOffset + 8 * 2 + 4, &past, 4);  // the item table starts past the end
  const Bytes event_before = Single(g_game_data.m_net_event);
  EXPECT_EQ(Dispatch(6, Reply(0, blob, {})), 1);
  EXPECT_EQ(Single(g_game_data.m_net_event), event_before);
  // The card table comes before the damaged item table in the blob and is still empty, so the
  // pairs must be checked before the first import and not one by one along the way.
  EXPECT_EQ(GetNetCardElement()->count(), 0);
  EXPECT_EQ(g_adjust_param.count(), 0);
  // An empty blob is a record, but not data to import.
  EXPECT_EQ(Dispatch(6, Reply(0, {}, {})), 1);
}

// The first answer stores two rows of 24 bytes. The second brings 1001 rows and is still reported
// as 3, so the flags alone don't tell that the import was turned down; the old 48 bytes do.
TEST_F(OnlineDispatch, ACountBeyondTheImportersLimitKeepsTheTable) {
  EXPECT_EQ(Dispatch(25, Reply(2, {}, Pattern(48, 50))), 3);
  EXPECT_EQ(Dispatch(25, Reply(1001, {}, Pattern(1001 * 24, 51))), 3);
  EXPECT_EQ(Rows(GetNetUserCardElement()), Pattern(48, 50));
}

TEST_F(OnlineDispatch, AnswersWithoutRecordsAndFaults) {
  for (const int kind : {16, 21, 22, 26, 37, 62, 66, 85, 105, 106, 107}) {
    COrvexNet& net = GetOrvexNet();
    net.m_step_flags = 0;
    net.OnAppRpcResult(kind, true, nullptr, nullptr);
    EXPECT_EQ(net.m_step_flags, 3) << kind;
  }
  // A kind with data but no record (its answer was refused): failed, with the
  // failed call's notice.
  std::vector<std::string> notices;
  for (const int kind : {6, 15, 17, 25, 60, 88}) {
    COrvexNet& net = GetOrvexNet();
    net.m_step_flags = 0;
    net.OnAppRpcResult(kind, true, nullptr, nullptr);
    EXPECT_EQ(net.m_step_flags, 1) << kind;
    notices.push_back("notice 6172 12152");
  }
  EXPECT_EQ(ui_.Notices(), notices);
  const Bytes user = Pattern(264, 60);
  ASSERT_TRUE(ImportNetUser(user.data(), user.size()));
  // Fault -1003 on kind 17 counts as success and leaves the stored user data alone, whereas -1002
  // on the same kind is a failure.
  EXPECT_EQ(Fail(17, -1003), 3);
  EXPECT_EQ(Single(g_game_data.m_net_user), user);
  EXPECT_EQ(Fail(17, -1002), 1);
  EXPECT_EQ(ui_.Notices(), notices);  // getUserData fails silently
  EXPECT_EQ(Fail(25, -1056), 1);
  EXPECT_EQ(Fail(25, 402), 1);
  // The second number is built from the fault code: -1056 becomes 31056 (30000 + 1056) and 402
  // becomes 20402 (20000 + 402). The first number differs between the two as well.
  notices.push_back("notice 6158 31056");
  notices.push_back("notice 6167 20402");
  EXPECT_EQ(ui_.Notices(), notices);
}

}  // namespace
}  // namespace online
