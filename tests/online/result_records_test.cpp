// The result records of the game's methods: which record each kind builds,
// what each accepts, malformed counts and the getInitData blob check.
#include "online/records/result_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "online/document/online_alloc.h"
#include "online/document/session_calls.h"
#include "online/rpc/xml_codec.h"
#include "tests/support/tree_paths.h"

namespace online {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is 1 + 13·i modulo 256 for the default seed, so Pattern(3) gives 1, 14, 27. As 13 is odd,
// the values repeat only after 256 bytes, so a copy that starts a few bytes off compares unequal,
// as does one left at zero.
Bytes Pattern(std::size_t size, uint8_t seed = 1) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

// Writes all six members even when dt or ls is empty, so a test that needs a member to be absent
// has to build its own struct, as the bare value in WhatTheRecordsKeep does.
rpc::Value Reply(int32_t sz, const Bytes& dt, const Bytes& ls, int32_t po = 0, int32_t cd = 0) {
  rpc::Value v = rpc::Value::Struct();
  v.AddInt("rt", 0);
  v.AddInt("sz", sz);
  v.AddInt("po", po);
  v.AddInt("cd", cd);
  v.AddBase64("dt", dt.data(), dt.size());
  v.AddBase64("ls", ls.data(), ls.size());
  return v;
}

// A heap of the test's own, so that category 37 can be counted.
class RecordHeap : public ::testing::Test {
 protected:
  // The order matters: the heap must be initialized before the online code is pointed at it, and
  // the baseline is read last so that whatever setup itself uses is not counted as a leak. The
  // heap works inside buffer_, which must not be resized after this.
  void SetUp() override {
    buffer_.resize(kHeapSize);
    heap_.Initialize(buffer_.data(), kHeapSize, 4, 4, 16);
    SetOnlineAllocatorForTesting(&heap_);
    baseline_ = Used();
  }
  void TearDown() override {
    // The RecordPtr locals of a test body are already destroyed when TearDown runs, so anything
    // above the baseline here was left behind. The count is read while the test heap is still
    // installed.
    EXPECT_EQ(Used(), baseline_) << "a record or list was not freed";
    SetOnlineAllocatorForTesting(nullptr);
  }
  int Used() const { return heap_.GetUsedSizeByTag(hvgl::kAllocCategoryGame); }

  // 8 MiB, far above the largest list accepted here, 1001 rows of 24 bytes or 24024 bytes.
  static constexpr int kHeapSize = 8 << 20;
  Bytes buffer_;
  hvgl::CSafeMemoryAllocator heap_;
  int baseline_ = 0;
};

// Suite name as the ctest selection uses it.
using OnlineRecords = RecordHeap;

// Owns one record and hands it back through DeleteResultRecord, the counterpart of NewResultRecord
// and CreateResultRecord. Tests pass &r.p as the output argument, so p stays null when a reply is
// rejected and the destructor then passes null on. Do not copy one: both copies would delete the
// same record.
struct RecordPtr {
  COrvexNetRecord* p = nullptr;
  ~RecordPtr() { DeleteResultRecord(p); }
};

// Follows the path from method id to response kind to record type, without any reply. Several ids
// may share a type, as 22, 35 and 36 do.
TEST_F(OnlineRecords, KindToRecord) {
  const struct {
    int id;
    const std::type_info* type;  // null: no record
  } rows[] = {
      {10, &typeid(COrvexNetInitData)},
      {20, &typeid(COrvexNetUserDataStatus)},
      {21, nullptr},
      {22, &typeid(COrvexNetUserData)},
      {23, &typeid(COrvexNetUserData2)},
      {24, &typeid(COrvexNetUserDetailData)},
      {25, &typeid(COrvexNetCustomize)},
      {26, nullptr},
      {27, nullptr},
      {30, &typeid(COrvexNetUserCard)},
      {31, nullptr},
      {32, &typeid(COrvexNetUserItem)},
      {33, &typeid(COrvexNetUserSecretPlan)},
      {34, &typeid(COrvexNetUserParts)},
      {35, &typeid(COrvexNetUserData)},
      {36, &typeid(COrvexNetUserData)},
      {37, &typeid(COrvexNetUserCardGet)},
      {40, &typeid(COrvexNetDeck)},
      {41, &typeid(COrvexNetDeckforEdit)},
      {42, nullptr},
      {50, &typeid(COrvexNetHistory)},
      {51, &typeid(COrvexNetHistoryDetail)},
      {60, &typeid(COrvexNetMakeUserMatchResult)},
      {61, &typeid(COrvexNetMakeUserMatchResult)},
      {62, &typeid(COrvexNetUserSecretPlan)},
      {63, &typeid(COrvexNetStartUserMatchResult)},
      {64, &typeid(COrvexNetStartUserMatchResult)},
      {65, &typeid(COrvexNetEndUserMatchResult)},
      {66, &typeid(COrvexNetEndUserMatchResult)},
      {67, nullptr},
      {68, &typeid(COrvexNetGetIsExistUserMatchResult)},
      {70, &typeid(COrvexNetMatchMenu)},
      {71, nullptr},
      {72, &typeid(COrvexNetEndUserMatchResult)},
      {80, &typeid(COrvexNetRanking)},
      {90, nullptr},
      {91, &typeid(COrvexNetUseItemResult)},
      {92, &typeid(COrvexNetUseItemResult)},
      {93, &typeid(COrvexNetComposeUserCardResult)},
      {110, nullptr},
      {111, nullptr},
      {112, nullptr},
  };
  // Counts the named ids below 200. Together with the check that each row's id has a name, an
  // equal count means the table misses none in that range, so a newly added method fails here
  // until it gets a row.
  int named = 0;
  for (int id = 0; id < 200; ++id) named += GetMethodName(id) != nullptr ? 1 : 0;
  EXPECT_EQ(named, static_cast<int>(std::size(rows)));  // every method has a row
  for (const auto& row : rows) {
    // Has to stop the test on failure, because the messages below stream the name and a null one
    // cannot be printed.
    ASSERT_NE(GetMethodName(row.id), nullptr) << row.id;
    RecordPtr r{NewResultRecord(GetResponseKind(row.id))};
    if (row.type == nullptr) {
      EXPECT_EQ(r.p, nullptr) << GetMethodName(row.id);
    } else {
      ASSERT_NE(r.p, nullptr) << GetMethodName(row.id);
      // typeid compares the exact dynamic type. A dynamic_cast would also let a class derived from
      // the expected one pass.
      EXPECT_EQ(typeid(*r.p), *row.type) << GetMethodName(row.id);
    }
  }
  // The kinds without a record are the ones that finish without data.
  RecordPtr none{NewResultRecord(5)};
  EXPECT_EQ(none.p, nullptr);
}

// The first number of a row is the response kind, not the method id. Pairs of rows sit on either
// side of a limit: 8 bytes pass for a status and 7 fail, while two user cards need 2 × 24 = 48
// list bytes, so 47 fail. A history announcing 25 rows is accepted with 20 rows of data and
// refused with 25.
TEST_F(OnlineRecords, Acceptance) {
  const Bytes e;
  const struct {
    const char* what;
    int kind;
    int32_t sz;
    Bytes dt;
    Bytes ls;
    bool accepted;
    // These two come last and have defaults, so that rows which do not care about them can end at
    // the accepted flag.
    int32_t po = 0;
    int32_t cd = 0;
  } rows[] = {
      {"init data, empty dt", 6, 0, e, e, true},
      {"init data, any size", 6, 0, Pattern(900), e, true},
      {"status", 15, 0, Pattern(8), e, true},
      {"status, 7 bytes", 15, 0, Pattern(7), e, false},
      {"user data", 17, 0, Pattern(264), e, true},
      {"user data, 263 bytes", 17, 0, Pattern(263), e, false},
      {"play point, empty dt", 30, 0, e, e, true, 120, 7},
      {"play point, 10-byte dt", 30, 0, Pattern(10), e, false, 120, 7},
      {"user data 2", 18, 0, Pattern(216), e, true},
      {"user data 2, 264 bytes", 18, 0, Pattern(264), e, false},
      {"detail", 19, 0, Pattern(240), e, true},
      {"detail, empty", 19, 0, e, e, false},
      {"customize", 20, 0, Pattern(8), e, true},
      {"user cards", 25, 2, e, Pattern(48), true},
      {"user cards, short list", 25, 2, e, Pattern(47), false},
      {"user cards, none", 25, 0, e, e, true},
      {"user items", 27, 3, e, Pattern(24), true},
      {"secret plans", 28, 1, e, Pattern(8), true, 4},
      {"ready match", 57, 2, e, Pattern(8), false},
      {"parts", 29, 2, e, Pattern(32), true},
      {"card gets", 32, 1, e, Pattern(8), true},
      {"deck", 35, 0, Pattern(288), e, true},
      {"deck for edit, sz 0, 96-byte dt", 36, 0, Pattern(96), e, true},
      {"deck for edit, 95-byte dt keeps the block", 36, 1, Pattern(95), Pattern(24), true},
      {"history, sz 25 with 25 rows", 45, 25, e, Pattern(25 * 176), false},
      {"history, sz 25 with 20 rows", 45, 25, e, Pattern(20 * 176), true},
      {"history, sz 3", 45, 3, e, Pattern(3 * 176), true},
      {"history detail", 46, 0, Pattern(608), e, true},
      {"make match", 55, 0, Pattern(488), e, true},
      {"make match, 72 bytes", 56, 0, Pattern(72), e, false},
      {"start match", 58, 0, Pattern(8), e, true},
      {"end match", 60, 0, Pattern(376), e, true},
      {"end cpu match, 160 bytes", 67, 0, Pattern(160), e, false},
      {"open match", 63, 0, Pattern(4), e, true},
      {"match menu", 65, 0, Pattern(528), e, true},
      {"ranking, 60-byte dt, no rows", 75, 0, Pattern(60), e, true},
      {"ranking, 60-byte dt, one row", 75, 0, Pattern(60), Pattern(176), false},
      {"use item", 87, 0, Pattern(8), e, true},
      {"compose", 88, 1, Pattern(8), Pattern(24), true},
      {"compose, 9-byte dt", 88, 0, Pattern(9), e, true},
      {"compose, list short", 88, 2, Pattern(8), Pattern(24), false},
  };
  for (const auto& row : rows) {
    // Declared inside the loop so that an accepted record is freed before the next row takes its
    // own starting count.
    RecordPtr r;
    const int before = Used();
    EXPECT_EQ(CreateResultRecord(row.kind, Reply(row.sz, row.dt, row.ls, row.po, row.cd), &r.p), row.accepted ? 1 : 0)
        << row.what;
    // A rejection has two duties: the output pointer stays null, and whatever was allocated while
    // trying is given back. The second is checked per row so that the message names the row, which
    // the check in TearDown could not do.
    if (!row.accepted) {
      EXPECT_EQ(r.p, nullptr) << row.what;
      EXPECT_EQ(Used(), before) << row.what << ": a rejected record stays allocated";
    }
  }
}

// Acceptance only looks at the return value; here the contents are compared, above all where a
// reply is accepted although one of its parts is short or empty.
TEST_F(OnlineRecords, WhatTheRecordsKeep) {
  RecordPtr point;
  ASSERT_EQ(CreateResultRecord(30, Reply(0, {}, {}, 120, 7), &point.p), 1);
  auto* user = dynamic_cast<COrvexNetUserData*>(point.p);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->po, 120);
  EXPECT_EQ(user->cd, 7);
  // Bytes(264) is all zeros: with an empty dt the block is cleared rather than left uninitialized,
  // while po and cd still come from the reply.
  EXPECT_EQ(Bytes(user->block, user->block + 264), Bytes(264));

  RecordPtr deck;
  ASSERT_EQ(CreateResultRecord(36, Reply(0, Pattern(96), {}), &deck.p), 1);
  auto* edit = dynamic_cast<COrvexNetDeckforEdit*>(deck.p);
  EXPECT_EQ(edit->count, 0);
  // With sz 0 and an empty list, the 96 bytes of dt are still kept.
  EXPECT_EQ(Bytes(edit->block, edit->block + 96), Pattern(96));

  RecordPtr ranking;
  ASSERT_EQ(CreateResultRecord(75, Reply(0, Pattern(60), {}), &ranking.p), 1);
  auto* rank = dynamic_cast<COrvexNetRanking*>(ranking.p);
  EXPECT_EQ(rank->count, 0);
  // A 60-byte dt is not copied in part. The 64-byte header stays zero, and so the count is 0.
  EXPECT_EQ(Bytes(rank->header, rank->header + 64), Bytes(64));

  Bytes header(64);
  // The row count is a 32-bit integer in the first four bytes of the header, low byte first, so
  // this alone makes it 2. The list must then hold 2 × 176 = 352 bytes, while the sz of 99 in the
  // reply would ask for 17424.
  header[0] = 2;
  RecordPtr ranking2;
  ASSERT_EQ(CreateResultRecord(75, Reply(99, header, Pattern(352)), &ranking2.p), 1);
  rank = dynamic_cast<COrvexNetRanking*>(ranking2.p);
  EXPECT_EQ(rank->count, 2);  // the header's count, not sz
  EXPECT_EQ(Bytes(rank->list.data(), rank->list.data() + rank->list.bytes()), Pattern(352));

  RecordPtr history;
  ASSERT_EQ(CreateResultRecord(45, Reply(3, {}, Pattern(3 * 176)), &history.p), 1);
  auto* h = dynamic_cast<COrvexNetHistory*>(history.p);
  EXPECT_EQ(h->count, 3);
  EXPECT_EQ(Bytes(h->rows, h->rows + 3 * 176), Pattern(3 * 176));

  RecordPtr plans;
  ASSERT_EQ(CreateResultRecord(28, Reply(1, {}, Pattern(8), 5), &plans.p), 1);
  EXPECT_EQ(dynamic_cast<COrvexNetUserSecretPlan*>(plans.p)->po, 5);

  RecordPtr init;
  ASSERT_EQ(CreateResultRecord(6, Reply(0, {}, {}), &init.p), 1);
  EXPECT_EQ(dynamic_cast<COrvexNetInitData*>(init.p)->size, 0);
  // With no data there is no buffer at all, so callers have to look at size before reading through
  // the pointer.
  EXPECT_EQ(dynamic_cast<COrvexNetInitData*>(init.p)->GetData(), nullptr);

  // A missing member counts as 0 or empty; an empty value builds nothing.
  rpc::Value bare = rpc::Value::Struct();
  bare.AddInt("rt", 0);
  RecordPtr cards;
  // Without sz and ls the reply reads as zero rows with an empty list, which is consistent and
  // therefore accepted.
  EXPECT_EQ(CreateResultRecord(25, bare, &cards.p), 1);
  RecordPtr nothing;
  EXPECT_EQ(CreateResultRecord(25, rpc::Value(), &nothing.p), 0);
  EXPECT_EQ(nothing.p, nullptr);
}

// Uses a plain pointer instead of RecordPtr because the deletion is the step under test and the
// count has to be read after it.
TEST_F(OnlineRecords, DestroyingAComposeResultFreesItsList) {
  const int before = Used();
  COrvexNetRecord* r = nullptr;
  ASSERT_EQ(CreateResultRecord(88, Reply(40, Pattern(8), Pattern(40 * 24)), &r), 1);
  // At least 40 × 24 = 960 bytes more. The bound is not exact because the record itself also takes
  // space.
  EXPECT_GE(Used(), before + 40 * 24);
  DeleteResultRecord(r);
  EXPECT_EQ(Used(), before);
}

// The large counts are chosen so that a 32-bit product of count and row size would look harmless.
// 2^29 × 24 is 3 × 2^32, 2^30 × 16 is 4 × 2^32 and 2^28 × 176 is 11 × 2^32, so each would wrap to
// 0 and match the empty list. The size has to be worked out in a wider type, or the count bounded
// first.
TEST_F(OnlineRecords, MalformedCounts) {
  Bytes huge_header(64);
  const int32_t minus5 = -5;
  const int32_t two28 = 1 << 28;
  const struct {
    const char* what;
    int kind;
    int32_t sz;
    Bytes dt;
    Bytes ls;
    bool accepted;
  } rows[] = {
      {"sz -1", 25, -1, {}, {}, false},
      {"sz -1 on a history", 45, -1, {}, {}, false},
      {"sz 2^29 with 24-byte rows and no list", 25, 1 << 29, {}, {}, false},
      {"sz 2^29 on a compose result", 88, 1 << 29, Pattern(8), {}, false},
      {"sz 2^30 with 16-byte rows", 29, 1 << 30, {}, {}, false},
      {"sz INT32_MAX", 32, INT32_MAX, {}, {}, false},
      {"ranking count -5",
       75,
       0,
       [&] {
         Bytes h(64);
         std::memcpy(h.data(), &minus5, 4);
         return h;
       }(),
       {},
       false},
      {"ranking count 2^28",
       75,
       0,
       [&] {
         Bytes h(64);
         std::memcpy(h.data(), &two28, 4);
         return h;
       }(),
       {},
       false},
      {"sz 1001 with its rows", 25, 1001, {}, Pattern(1001 * 24), true},
  };
  for (const auto& row : rows) {
    // The peak is reset for each row, since otherwise a high mark left by an earlier row would
    // hide a large allocation made by this one.
    heap_.ResetPeakUsedSize();
    const int peak_before = heap_.GetPeakUsedSize();
    RecordPtr r;
    EXPECT_EQ(CreateResultRecord(row.kind, Reply(row.sz, row.dt, row.ls), &r.p), row.accepted ? 1 : 0) << row.what;
    // The accepted row is left out because its 24024 bytes of list rightly exceed the allowance of
    // 8192.
    if (!row.accepted) {
      // Nothing beyond the record itself was ever allocated.
      EXPECT_LE(heap_.GetPeakUsedSize(), peak_before + 8192) << row.what;
    }
  }
}

// The getInitData blob: the two blocks, eight (count, offset) pairs, tables.
Bytes InitBlob(const std::vector<std::pair<int32_t, std::size_t>>& tables) {
  // The second number of each input pair is the table's length in bytes, not its offset; offsets
  // are worked out here. The vector needs at least kInitTableCount entries.
  Bytes blob(kInitTablesOffset);
  for (std::size_t i = 0; i < kInitTablesOffset; ++i) blob[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < kInitTableCount; ++i) {
    const int32_t count = tables[static_cast<std::size_t>(i)].first;
    // Must be read before the resize below: the current end of the blob is where this table
    // starts. The tables thus follow one another without gaps, the first at kInitTablesOffset.
    const int32_t offset = static_cast<int32_t>(blob.size());
    std::memcpy(blob.data() + kInitPairsOffset + 8 * i, &count, 4);
    std::memcpy(blob.data() + kInitPairsOffset + 8 * i + 4, &offset, 4);
    blob.resize(blob.size() + tables[static_cast<std::size_t>(i)].second);
  }
  return blob;
}

// Changes one pair and leaves the size of the blob alone, so a pair can be made to disagree with
// the data behind it.
void SetPair(Bytes* blob, int table, int32_t count, int32_t offset) {
  std::memcpy(blob->data() + kInitPairsOffset + 8 * table, &count, 4);
  std::memcpy(blob->data() + kInitPairsOffset + 8 * table + 4, &offset, 4);
}

// Each broken blob is a copy of the valid one with a single pair changed, so a rejection can only
// come from that pair. That is why the valid blob is asserted first.
TEST_F(OnlineRecords, InitDataCheck) {
  std::vector<std::pair<int32_t, std::size_t>> sizes;
  for (int i = 0; i < kInitTableCount; ++i) {
    const int32_t n = i == 0 ? 40 : 2;
    sizes.emplace_back(n, static_cast<std::size_t>(n) * kInitTableRowBytes[i]);
  }
  const Bytes good = InitBlob(sizes);
  ASSERT_TRUE(IsValidInitData(good.data(), good.size()));

  Bytes offset775 = good;
  // The count is 0, so no row would be read; the offset alone must cause the rejection, as it lies
  // one byte inside the part before the tables.
  SetPair(&offset775, 3, 0, 775);
  Bytes past_end = good;
  // Table 7 has 16-byte rows, so two of them need 32 bytes. Starting at size - 31 they end at size
  // + 1, one byte too far; the next case starts at size - 32 and ends exactly at the end, which is
  // allowed.
  SetPair(&past_end, 7, 2, static_cast<int32_t>(good.size() - 2 * 16 + 1));
  Bytes exact_end = good;
  SetPair(&exact_end, 7, 2, static_cast<int32_t>(good.size() - 2 * 16));
  Bytes negative = good;
  SetPair(&negative, 2, -1, 776);
  Bytes huge_l = good;
  SetPair(&huge_l, 0, INT32_MAX, 776);
  Bytes wrap = good;
  // The true product is far beyond the blob, but its low 32 bits read as a signed number are
  // -536870912, which would put the end of the table before its start and pass a plain upper
  // bound.
  SetPair(&wrap, 1, 1 << 29, 776);  // 2^29 × 79 would wrap in 32 bits
  Bytes negative_offset = good;
  SetPair(&negative_offset, 4, 0, -8);
  const struct {
    const char* what;
    Bytes blob;
    bool valid;
  } rows[] = {
      {"empty", {}, false},
      {"775 bytes", Bytes(good.begin(), good.begin() + 775), false},
      {"776 bytes, all tables empty", InitBlob(std::vector<std::pair<int32_t, std::size_t>>(8, {0, 0})), true},
      {"an offset of 775", offset775, false},
      {"offset + count * row = size + 1", past_end, false},
      {"offset + count * row = size", exact_end, true},
      {"a negative count", negative, false},
      {"a negative offset", negative_offset, false},
      {"table 0 with L = 2^31 - 1", huge_l, false},
      {"a count that wraps in 32 bits", wrap, false},
      {"valid", good, true},
  };
  for (const auto& row : rows) {
    // The empty case passes a null pointer with size 0, so the size has to be checked before any
    // byte is read.
    EXPECT_EQ(IsValidInitData(row.blob.empty() ? nullptr : row.blob.data(), row.blob.size()), row.valid) << row.what;
  }
}

}  // namespace
}  // namespace online

namespace online {
namespace {

// A file that cannot be opened gives the same result as an empty one. Callers that need the file
// must check for content themselves.
Bytes ReadAll(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out;
}

// Tries the block sizes from left to right and stops at the first CBlockRecord<N> the record turns
// out to be. When none fits it returns false and leaves out as it was. The size is part of the
// type, so each candidate needs its own cast.
template <std::size_t... N>
bool BlockOf(COrvexNetRecord* r, Bytes* out) {
  return (([&] {
            auto* b = dynamic_cast<CBlockRecord<N>*>(r);
            if (b != nullptr) *out = Bytes(b->block, b->block + N);
            return b != nullptr;
          }()) ||
          ...);
}

// Works like BlockOf, but the parameter is the size of one row, and the number of bytes copied
// comes from the list itself.
template <std::size_t... Row>
bool ListOf(COrvexNetRecord* r, Bytes* out) {
  return (([&] {
            auto* l = dynamic_cast<CListRecord<Row>*>(r);
            if (l != nullptr) *out = Bytes(l->list.data(), l->list.data() + l->list.bytes());
            return l != nullptr;
          }()) ||
          ...);
}

// The dt and ls parts a record kept, as bytes (empty where it keeps none).
void Kept(COrvexNetRecord* r, Bytes* dt, Bytes* ls) {
  dt->clear();
  ls->clear();
  if (auto* init = dynamic_cast<COrvexNetInitData*>(r)) {
    *dt = Bytes(init->GetData(), init->GetData() + init->size);
  } else if (auto* user = dynamic_cast<COrvexNetUserData*>(r)) {
    *dt = Bytes(user->block, user->block + sizeof user->block);
  } else if (auto* history = dynamic_cast<COrvexNetHistory*>(r)) {
    *ls = Bytes(history->rows, history->rows + history->count * COrvexNetHistory::kRowBytes);
  } else if (auto* edit = dynamic_cast<COrvexNetDeckforEdit*>(r)) {
    *dt = Bytes(edit->block, edit->block + sizeof edit->block);
  } else if (auto* rank = dynamic_cast<COrvexNetRanking*>(r)) {
    *dt = Bytes(rank->header, rank->header + sizeof rank->header);
  } else if (auto* compose = dynamic_cast<COrvexNetComposeUserCardResult*>(r)) {
    *dt = Bytes(compose->block, compose->block + sizeof compose->block);
  } else {
    // A block record whose size is missing from this list leaves dt empty and then fails the
    // comparison with the service's bytes, so a new size has to be added here.
    BlockOf<4, 8, 216, 240, 288, 376, 488, 528, 608>(r, dt);
  }
  // Runs for every record, since some, such as a ranking or a compose result, keep a list beside
  // their block. Without a match ls is left untouched, which preserves the rows copied above for a
  // history.
  ListOf<8, 16, 24, 176>(r, ls);
}

// The inverse of GetMethodName for ids below 200. The service lists its methods without the first
// six characters of the names in the table, hence the + 6. Returns -1 for an unknown name, which
// the caller catches by requiring an id above 0.
int MethodId(const std::string& name) {
  for (int id = 0; id < 200; ++id) {
    const char* m = GetMethodName(id);
    if (m != nullptr && name == m + 6) return id;
  }
  return -1;
}

// The service's canonical replies (tools/service/svc/blobs.py write_golden),
// made at run time from its seed: each decodes into its record with the
// very bytes the service wrote.
TEST_F(OnlineRecords, GoldenRepliesOfTheService) {
  const std::string dir = ::testing::TempDir() + "/online_golden";
  // The command changes into the service directory so that Python finds the svc package there. The
  // list of names goes beside the output directory, not into it, because the shell opens the
  // redirection before the module runs, when that directory may not exist yet.
  const std::string command = std::string("cd '") + ORVEX_SOURCE_DIR + "/tools/service' && '" + ORVEX_PYTHON3 +
                              "' -m svc.blobs '" + dir + "' > '" + dir + ".list'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes list = ReadAll(dir + ".list");
  std::vector<std::string> methods;
  std::string line;
  // Splits the output into one method name per line and skips blank lines. A name is added only
  // when its newline is reached.
  for (const uint8_t c : list) {
    if (c == '\n') {
      if (!line.empty()) methods.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // Guards against a run that proves nothing: with an empty list the loop below would check no
  // reply and the test would still pass.
  ASSERT_GE(methods.size(), 30u);
  for (const auto& method : methods) {
    // Has to outlive the parse below, which is given only a view of these bytes.
    const Bytes xml = ReadAll(dir + "/" + method + ".xml");
    rpc::Response response;
    ASSERT_TRUE(
        rpc::ReadMethodResponse(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()), &response))
        << method;
    // A reply can be well-formed XML and still carry a fault instead of a result, so parsing alone
    // is not enough.
    ASSERT_TRUE(response.is_result) << method;
    const int id = MethodId(method);
    ASSERT_GT(id, 0) << method;
    RecordPtr r;
    ASSERT_EQ(CreateResultRecord(GetResponseKind(id), response.value, &r.p), 1) << method;
    Bytes dt, ls;
    Kept(r.p, &dt, &ls);
    const Bytes want_dt = ReadAll(dir + "/" + method + ".dt");
    const Bytes want_ls = ReadAll(dir + "/" + method + ".ls");
    // A user data record always exposes its full 264-byte block, so an empty dt has to be compared
    // with zeros instead of with an empty vector.
    if (dynamic_cast<COrvexNetUserData*>(r.p) != nullptr && want_dt.empty()) {
      EXPECT_EQ(dt, Bytes(264)) << method;  // play point and coin answer po only
    } else {
      EXPECT_EQ(dt, want_dt) << method;
    }
    EXPECT_EQ(ls, want_ls) << method;
  }
}

}  // namespace
}  // namespace online
