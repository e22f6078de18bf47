// The result records of the game's service methods: each keeps the parts
// of one decoded reply after checking their sizes, so that a reply of the
// wrong shape never reaches the user record or the game's tables. Records
// are built on the call class's thread, handed to the window thread with
// WM_RPC_COMPLETED and freed there; they and their lists live in the online
// allocator (category 37).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "online/rpc/value.h"

namespace online {

// The game's decoder of an application reply: every member optional; a
// missing int stays 0, a missing or empty base64 leaves its bytes empty.
struct OrvexReply {
  int32_t rt = 0;
  int32_t sz = 0;
  int32_t po = 0;
  int32_t cd = 0;
  std::vector<uint8_t> dt;
  std::vector<uint8_t> ls;

  void Parse(const rpc::Value& value);
};

// The common face of the records (the destructor frees what the record
// owns).
class COrvexNetRecord {
 public:
  COrvexNetRecord() = default;
  COrvexNetRecord(const COrvexNetRecord&) = delete;
  COrvexNetRecord& operator=(const COrvexNetRecord&) = delete;
  virtual ~COrvexNetRecord() = default;
  // 1 accepted, 0 rejected.
  virtual int Read(const OrvexReply& reply) = 0;
};

// A fixed block copied only from a dt of exactly N bytes.
template <std::size_t N>
class CBlockRecord : public COrvexNetRecord {
 public:
  static constexpr std::size_t kBlockBytes = N;
  int Read(const OrvexReply& reply) override {
    if (reply.dt.size() != N) return 0;
    std::memcpy(block, reply.dt.data(), N);
    return 1;
  }
  uint8_t block[N] = {};
};

// A list of rows in the online allocator. Take() checks the count against
// the list bytes before anything is allocated.
class CRowList {
 public:
  CRowList() = default;
  CRowList(const CRowList&) = delete;
  CRowList& operator=(const CRowList&) = delete;
  ~CRowList() { Free(); }
  // False (the list left empty) for a negative count, a count whose rows
  // do not fill `ls` exactly, or a failed allocation.
  bool Take(int32_t count, std::size_t row_bytes, const std::vector<uint8_t>& ls);
  void Free();
  const uint8_t* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

 private:
  uint8_t* data_ = nullptr;
  std::size_t bytes_ = 0;
};

template <std::size_t Row>
class CListRecord : public COrvexNetRecord {
 public:
  static constexpr std::size_t kRowBytes = Row;
  int Read(const OrvexReply& reply) override { return ReadList(reply.sz, reply.ls); }
  int32_t count = 0;
  CRowList list;

 protected:
  int ReadList(int32_t n, const std::vector<uint8_t>& ls) {
    count = 0;
    if (!list.Take(n, Row, ls)) return 0;
    count = n;
    return 1;
  }
};

class COrvexNetInitData : public COrvexNetRecord {
 public:
  ~COrvexNetInitData() override;
  int Read(const OrvexReply& reply) override;
  const uint8_t* GetData() const { return data_; }
  const uint8_t* GetSecondBlock() const { return data_ + 528; }
  // The accessors trust the blob: run IsValidInitData first.
  int32_t GetTableCount(int i) const;
  const uint8_t* GetTable(int i) const;
  int32_t size = 0;

 private:
  uint8_t* data_ = nullptr;
};

class COrvexNetUserDataStatus : public CBlockRecord<8> {};
class COrvexNetUserData : public COrvexNetRecord {
 public:
  // 264 bytes: the block; empty: po and cd of the reply.
  int Read(const OrvexReply& reply) override;
  uint8_t block[264] = {};
  int32_t po = 0;
  int32_t cd = 0;
};
class COrvexNetUserData2 : public CBlockRecord<216> {};
class COrvexNetUserDetailData : public CBlockRecord<240> {};
class COrvexNetCustomize : public CBlockRecord<8> {};
class COrvexNetUserCard : public CListRecord<24> {};
class COrvexNetUserItem : public CListRecord<8> {};
class COrvexNetUserSecretPlan : public CListRecord<8> {
 public:
  int Read(const OrvexReply& reply) override;
  int32_t po = 0;
};
class COrvexNetUserParts : public CListRecord<16> {};
class COrvexNetUserCardGet : public CListRecord<8> {};
class COrvexNetDeck : public CBlockRecord<288> {};
class COrvexNetDeckforEdit : public CListRecord<24> {
 public:
  // The block only from a dt of exactly 96 bytes; else it keeps its bytes.
  int Read(const OrvexReply& reply) override;
  uint8_t block[96] = {};
};
class COrvexNetHistory : public COrvexNetRecord {
 public:
  static constexpr int kRows = 20;
  static constexpr std::size_t kRowBytes = 176;
  // count = sz clamped to 20 before ls is compared with it.
  int Read(const OrvexReply& reply) override;
  int32_t count = 0;
  uint8_t rows[kRows * kRowBytes] = {};
};
class COrvexNetHistoryDetail : public CBlockRecord<608> {};
class COrvexNetMatchMenu : public CBlockRecord<528> {};
class COrvexNetMakeUserMatchResult : public CBlockRecord<488> {};
class COrvexNetStartUserMatchResult : public CBlockRecord<8> {};
class COrvexNetEndUserMatchResult : public CBlockRecord<376> {};
class COrvexNetGetIsExistUserMatchResult : public CBlockRecord<4> {};
class COrvexNetRanking : public CListRecord<176> {
 public:
  // The header only from a dt of exactly 64 bytes; its first int32 is the
  // row count.
  int Read(const OrvexReply& reply) override;
  uint8_t header[64] = {};
};
class COrvexNetUseItemResult : public CBlockRecord<8> {};
class COrvexNetComposeUserCardResult : public CListRecord<24> {
 public:
  int Read(const OrvexReply& reply) override;
  uint8_t block[8] = {};
};

// The record class of a response kind, constructed empty in the online
// allocator; null for the kinds whose answer carries no record.
COrvexNetRecord* NewResultRecord(int kind);
void DeleteResultRecord(COrvexNetRecord* record);

// No record class → 0. Otherwise decodes the value (a struct), builds the
// kind's record and reads it: accepted → *out, 1; anything but a struct, or
// rejected → 0 with *why (when given) saying why.
int CreateResultRecord(int kind, const rpc::Value& value, COrvexNetRecord** out, std::string* why = nullptr);

// The getInitData blob: the two fixed blocks, eight (count, offset) pairs,
// then the tables.
inline constexpr std::size_t kInitEventBytes = 528;
inline constexpr std::size_t kInitConfigBytes = 184;
inline constexpr std::size_t kInitPairsOffset = 712;
inline constexpr std::size_t kInitTablesOffset = 776;
inline constexpr int kInitTableCount = 8;
// Row sizes of the eight tables in blob order; table 0 counts bytes.
inline constexpr std::size_t kInitTableRowBytes[kInitTableCount] = {1, 79, 152, 16, 60, 32, 41, 16};

// Size at least 776; every table with a count ≥ 0 and an offset ≥ 776 whose
// rows end within the blob (64-bit arithmetic).
bool IsValidInitData(const uint8_t* data, std::size_t size);

}  // namespace online
