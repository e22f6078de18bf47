// The object model of the game records: record wrappers (CObject) and
// record tables (CElement).
//
// A table holds a fixed number of records in one contiguous byte array in
// file layout, and one wrapper per record; Link points wrapper i at record
// i, and a record's index is its id. Nothing is allocated: loading and
// saving are block copies of whole arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CLnkFile;
class CSaveDataFile;

// A record wrapper: the pointer to its record (null until its table is
// linked) and the kind's type code.
class CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  virtual int GetTypeCode() const = 0;
  // True unless the kind says otherwise; false for a wrapper not yet linked.
  virtual bool IsValid() const { return m_record != nullptr; }

  uint8_t* record() const { return m_record; }
  void Attach(uint8_t* record) { m_record = record; }

 protected:
  // Wrappers are never deleted on their own.
  ~CObject() = default;

 private:
  uint8_t* m_record = nullptr;
};

template <int Code>
class CTypedObject : public CObject {
 public:
  static constexpr int kTypeCode = Code;
  int GetTypeCode() const override { return Code; }
};

// A record table. The slots are empty unless a table fills them.
class CElement {
 public:
  CElement() = default;
  CElement(const CElement&) = delete;
  CElement& operator=(const CElement&) = delete;

  // Points every wrapper at its record.
  virtual void Link() {}
  // Reads the table's block(s) from an open scenario container.
  virtual int LoadScenarioBlock(CLnkFile* /*file*/) { return 0; }
  // Writes / reads the record array as save block(s).
  virtual void WriteSave(CSaveDataFile* /*file*/) {}
  virtual void ReadSave(CSaveDataFile* /*file*/) {}
  // Per-month hook.
  virtual int AdvanceMonth() { return 0; }

 protected:
  ~CElement() = default;
};

// Block transfers shared by the tables (scenario.cpp).
namespace gamedata {
// Reads block `id` whole into `records` when it fits `capacity_bytes`: 1
// when every byte arrived, 0 when the block is absent or the read failed,
// -1 when the block is larger than the array (refused and logged; the array
// is untouched).
int ReadTableBlock(CLnkFile* file, int id, void* records, size_t capacity_bytes);
// The same for a counted table: count := block size / record size, then the
// read. A refused block leaves the count too.
int ReadCountedTableBlock(CLnkFile* file, int id, void* records, int record_bytes, int capacity, int32_t* count);
void WriteSaveRecords(CSaveDataFile* file, const void* data, size_t bytes);
void ReadSaveRecords(CSaveDataFile* file, void* data, size_t bytes);
}  // namespace gamedata

// A table of N records of Bytes bytes. Block is the scenario block id (0 for
// none); Saved says whether the save stream carries the table.
template <class W, int N, int Bytes, int Block, bool Saved>
class CRecordTable : public CElement {
 public:
  using Wrapper = W;
  static constexpr int kCapacity = N;
  static constexpr int kRecordBytes = Bytes;
  static constexpr int kBlockId = Block;
  static constexpr bool kSaved = Saved;
  static constexpr size_t kArrayBytes = static_cast<size_t>(N) * Bytes;

  void Link() override { LinkRecords(); }
  int LoadScenarioBlock(CLnkFile* file) override {
    if constexpr (Block != 0) {
      return gamedata::ReadTableBlock(file, Block, m_records, kArrayBytes);
    } else {
      return 0;
    }
  }
  void WriteSave(CSaveDataFile* file) override {
    if constexpr (Saved) gamedata::WriteSaveRecords(file, m_records, kArrayBytes);
  }
  void ReadSave(CSaveDataFile* file) override {
    if constexpr (Saved) gamedata::ReadSaveRecords(file, m_records, kArrayBytes);
  }

  // Wrapper i for 0 <= i < N, else null; no count test.
  W* Item(int i) { return i >= 0 && i < N ? &m_items[i] : nullptr; }
  uint8_t* Record(int i) { return m_records + static_cast<size_t>(i) * Bytes; }
  const uint8_t* Record(int i) const { return m_records + static_cast<size_t>(i) * Bytes; }
  uint8_t* records() { return m_records; }
  const uint8_t* records() const { return m_records; }

  // Wrappers detached, records zero.
  void ResetTable() {
    for (W& w : m_items) w.Attach(nullptr);
    std::memset(m_records, 0, kArrayBytes);
  }

 protected:
  void LinkRecords() {
    for (int i = 0; i < N; ++i) m_items[i].Attach(Record(i));
  }

  W m_items[N];
  uint8_t m_records[kArrayBytes];
};

// A table that keeps a record count; its getters also require index < count.
template <class W, int N, int Bytes, int Block, bool Saved>
class CCountedTable : public CRecordTable<W, N, Bytes, Block, Saved> {
  using Base = CRecordTable<W, N, Bytes, Block, Saved>;

 public:
  int LoadScenarioBlock(CLnkFile* file) override {
    if constexpr (Block != 0) {
      return gamedata::ReadCountedTableBlock(file, Block, this->m_records, Bytes, N, &m_count);
    } else {
      return 0;
    }
  }
  // The save stream carries the first `count` records.
  void WriteSave(CSaveDataFile* file) override {
    if constexpr (Saved) gamedata::WriteSaveRecords(file, this->m_records, SavedBytes());
  }
  void ReadSave(CSaveDataFile* file) override {
    if constexpr (Saved) gamedata::ReadSaveRecords(file, this->m_records, SavedBytes());
  }

  // Wrapper i for 0 <= i < min(count, N), else null.
  W* Counted(int i) { return i >= 0 && i < m_count && i < N ? &this->m_items[i] : nullptr; }

  int32_t count() const { return m_count; }
  void set_count(int32_t count) { m_count = count; }

  void ResetTable() {
    Base::ResetTable();
    m_count = 0;
  }

 protected:
  size_t SavedBytes() const {
    const int32_t n = m_count < 0 ? 0 : (m_count > N ? N : m_count);
    return static_cast<size_t>(n) * Bytes;
  }

  int32_t m_count = 0;
};

// A wrapper that holds its one record inline.
template <int Code, int Bytes>
class CSingleRecord : public CTypedObject<Code> {
 public:
  static constexpr int kRecordBytes = Bytes;
  CSingleRecord() { this->Attach(m_data); }
  void Clear() { std::memset(m_data, 0, Bytes); }
  uint8_t* data() { return m_data; }
  const uint8_t* data() const { return m_data; }

 private:
  uint8_t m_data[Bytes] = {};
};
