/*
 * Turns a decoded reply value into the record that belongs to its response kind.
 * CreateResultRecord picks the class by number, OrvexReply::Parse pulls the named members out of
 * the struct, and the record's Read copies what it accepts. A record whose Read does not return 1
 * is deleted, so the caller ends up with a filled record or null. Rows pass through CRowList,
 * which owns one allocation. The init blob is copied whole at any size; its inner counts and
 * offsets are checked separately by IsValidInitData, which has to pass before the table accessors
 * are used.
 */
#include "online/records/result_records.h"

#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "online/document/online_alloc.h"

namespace online {
namespace {

// A missing member leaves *out alone, so the caller must have stored the default beforehand.
void ReadInt(const rpc::Value& value, const char* name, int32_t* out) {
  const rpc::Value* member = value.Member(name);
  if (member != nullptr) member->AsInt(out);
}

void ReadBytes(const rpc::Value& value, const char* name, std::vector<uint8_t>* out) {
  out->clear();
  const rpc::Value* member = value.Member(name);
  if (member == nullptr || member->BinarySize() == 0) return;
  out->assign(member->BinaryData(), member->BinaryData() + member->BinarySize());
}

template <class T>
COrvexNetRecord* Make() {
  return NewOnline<T>();
}

}  // namespace

void OrvexReply::Parse(const rpc::Value& value) {
  // Zeroed first because ReadInt writes nothing for a missing member; a reused reply would
  // otherwise keep old numbers.
  rt = sz = po = cd = 0;
  if (value.kind() != rpc::Kind::kStruct) {
    dt.clear();
    ls.clear();
    return;
  }
  ReadInt(value, "rt", &rt);
  ReadInt(value, "sz", &sz);
  ReadInt(value, "po", &po);
  ReadInt(value, "cd", &cd);
  ReadBytes(value, "dt", &dt);
  ReadBytes(value, "ls", &ls);
}

// The old rows are freed before any check, so a rejected call leaves the list empty, not as it
// was. With 24-byte rows, a count of 3 is accepted only when ls holds exactly 72 bytes.
bool CRowList::Take(int32_t count, std::size_t row_bytes, const std::vector<uint8_t>& ls) {
  Free();
  // Must come before the cast below, which would turn -1 into a huge unsigned count.
  if (count < 0) return false;
  // 64-bit product: a count of 2^29 rows of 24 bytes must not wrap to 0.
  const uint64_t want = static_cast<uint64_t>(count) * row_bytes;
  if (want != ls.size()) return false;
  // Zero rows with an empty ls succeed without an allocation, so data() is null after a successful
  // Take.
  if (want == 0) return true;
  data_ = static_cast<uint8_t*>(OnlineAlloc(static_cast<std::size_t>(want)));
  if (data_ == nullptr) return false;
  std::memcpy(data_, ls.data(), ls.size());
  bytes_ = ls.size();
  return true;
}

// Resetting the pointer lets Free run again, from Take or the destructor, without freeing the same
// block twice.
void CRowList::Free() {
  if (data_ != nullptr) OnlineFree(data_);
  data_ = nullptr;
  bytes_ = 0;
}

COrvexNetInitData::~COrvexNetInitData() {
  if (data_ != nullptr) OnlineFree(data_);
}

// An empty dt is accepted and leaves a null blob with size 0; only a failed allocation returns 0.
// The contents are not looked at here.
int COrvexNetInitData::Read(const OrvexReply& reply) {
  if (data_ != nullptr) OnlineFree(data_);
  data_ = nullptr;
  size = 0;
  if (reply.dt.empty()) return 1;
  data_ = static_cast<uint8_t*>(OnlineAlloc(reply.dt.size()));
  if (data_ == nullptr) return 0;
  std::memcpy(data_, reply.dt.data(), reply.dt.size());
  size = static_cast<int32_t>(reply.dt.size());
  return 1;
}

// Each pair is a count followed by its offset. Pair 2 sits at 712 + 16 = 728, with its offset at
// 732; the eight pairs end at 776, where the tables may begin.
int32_t COrvexNetInitData::GetTableCount(int i) const {
  return byte_order::LoadLeI32(data_ + kInitPairsOffset + 8 * i);
}

// The stored offset counts from the start of the blob, not from the end of the pairs.
const uint8_t* COrvexNetInitData::GetTable(int i) const {
  return data_ + byte_order::LoadLeI32(data_ + kInitPairsOffset + 8 * i + 4);
}

// Accepts two shapes. A dt of 264 bytes fills the block and leaves po and cd alone; an empty dt
// does the reverse. Any other length is rejected.
int COrvexNetUserData::Read(const OrvexReply& reply) {
  if (reply.dt.size() == sizeof block) {
    std::memcpy(block, reply.dt.data(), sizeof block);
    return 1;
  }
  if (!reply.dt.empty()) return 0;
  po = reply.po;
  cd = reply.cd;
  return 1;
}

int COrvexNetUserSecretPlan::Read(const OrvexReply& reply) {
  po = reply.po;
  return ReadList(reply.sz, reply.ls);
}

// A dt of another length does not reject the reply; the result depends on the list alone.
int COrvexNetDeckforEdit::Read(const OrvexReply& reply) {
  if (reply.dt.size() == sizeof block) std::memcpy(block, reply.dt.data(), sizeof block);
  return ReadList(reply.sz, reply.ls);
}

int COrvexNetHistory::Read(const OrvexReply& reply) {
  count = 0;
  if (reply.sz < 0) return 0;
  // The clamp also keeps the copy inside rows. An sz of 25 becomes 20, and ls must then be exactly
  // 20 * 176 = 3520 bytes.
  const int32_t n = reply.sz < kRows ? reply.sz : kRows;
  if (static_cast<uint64_t>(n) * kRowBytes != reply.ls.size()) return 0;
  if (n > 0) std::memcpy(rows, reply.ls.data(), reply.ls.size());
  count = n;
  return 1;
}

int COrvexNetRanking::Read(const OrvexReply& reply) {
  if (reply.dt.size() == sizeof header) std::memcpy(header, reply.dt.data(), sizeof header);
  // The count comes from the header, not from sz. In a new record the header is all zero, so
  // without a 64-byte dt the count is 0 and only an empty ls passes.
  return ReadList(byte_order::LoadLeI32(header), reply.ls);
}

int COrvexNetComposeUserCardResult::Read(const OrvexReply& reply) {
  if (reply.dt.size() == sizeof block) std::memcpy(block, reply.dt.data(), sizeof block);
  return ReadList(reply.sz, reply.ls);
}

// Kinds that share a class get the same size checks. An unlisted kind gives null, which
// CreateResultRecord reports as 0 without a reason.
COrvexNetRecord* NewResultRecord(int kind) {
  switch (kind) {
    case 6:
      return Make<COrvexNetInitData>();
    case 15:
      return Make<COrvexNetUserDataStatus>();
    case 17:
    case 30:
    case 31:
      return Make<COrvexNetUserData>();
    case 18:
      return Make<COrvexNetUserData2>();
    case 19:
      return Make<COrvexNetUserDetailData>();
    case 20:
      return Make<COrvexNetCustomize>();
    case 25:
      return Make<COrvexNetUserCard>();
    case 27:
      return Make<COrvexNetUserItem>();
    case 28:
    case 57:
      return Make<COrvexNetUserSecretPlan>();
    case 29:
      return Make<COrvexNetUserParts>();
    case 32:
      return Make<COrvexNetUserCardGet>();
    case 35:
      return Make<COrvexNetDeck>();
    case 36:
      return Make<COrvexNetDeckforEdit>();
    case 45:
      return Make<COrvexNetHistory>();
    case 46:
      return Make<COrvexNetHistoryDetail>();
    case 55:
    case 56:
      return Make<COrvexNetMakeUserMatchResult>();
    case 58:
    case 59:
      return Make<COrvexNetStartUserMatchResult>();
    case 60:
    case 61:
    case 67:
      return Make<COrvexNetEndUserMatchResult>();
    case 63:
      return Make<COrvexNetGetIsExistUserMatchResult>();
    case 65:
      return Make<COrvexNetMatchMenu>();
    case 75:
      return Make<COrvexNetRanking>();
    case 86:
    case 87:
      return Make<COrvexNetUseItemResult>();
    case 88:
      return Make<COrvexNetComposeUserCardResult>();
    default:
      return nullptr;
  }
}

void DeleteResultRecord(COrvexNetRecord* record) { DeleteOnline(record); }

int CreateResultRecord(int kind, const rpc::Value& value, COrvexNetRecord** out, std::string* why) {
  *out = nullptr;
  // Built before the value is examined, so a kind without a record leaves *why untouched. From
  // here on, each failing path has to delete the record itself.
  COrvexNetRecord* record = NewResultRecord(kind);
  if (record == nullptr) return 0;  // a kind without a record
  OrvexReply reply;
  if (value.IsEmpty() || value.kind() != rpc::Kind::kStruct) {
    if (why != nullptr) *why = "not its answer's shape: " + rpc::Describe(value);
    DeleteResultRecord(record);
    return 0;
  }
  reply.Parse(value);
  if (record->Read(reply) != 1) {
    if (why != nullptr) *why = "its record's checks failed (kind " + std::to_string(kind) + ")";
    DeleteResultRecord(record);
    return 0;
  }
  *out = record;
  return 1;
}

bool IsValidInitData(const uint8_t* data, std::size_t size) {
  // The size test protects the loop, which reads pairs up to byte 775.
  if (data == nullptr || size < kInitTablesOffset) return false;
  for (int i = 0; i < kInitTableCount; ++i) {
    const int32_t count = byte_order::LoadLeI32(data + kInitPairsOffset + 8 * i);
    const int32_t offset = byte_order::LoadLeI32(data + kInitPairsOffset + 8 * i + 4);
    // Both values must be known to be non-negative before the unsigned casts below.
    if (count < 0 || offset < static_cast<int32_t>(kInitTablesOffset)) return false;
    // Table 1 has 79-byte rows: a count of 10 at offset 776 ends at 776 + 790 = 1566, so the blob
    // needs at least 1566 bytes.
    const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * kInitTableRowBytes[i];
    if (end > size) return false;
  }
  return true;
}

}  // namespace online
