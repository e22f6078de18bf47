/*
 * Keeps one global table of numbered tuning constants and fills it from a block of the scenario
 * file. Loading zeroes the values, attaches a wrapper to each record, then reads the block into
 * the records and decodes it in place. Code elsewhere reads values by number or through the
 * wrappers, both backed by that table. A separate import path copies records from a memory blob
 * instead, without the decoding pass.
 */
#include "data/gamedata/adjust_param.h"

#include <cstring>

#include "data/resources/scenario_file.h"
#include "foundation/err_log.h"
#include "foundation/ring_strings.h"

using namespace gamedata;

CAdjustParamElement g_adjust_param;

void CAdjustParamElement::ResetTable() {
  for (CAdjustParam& w : m_items) w.Attach(nullptr);
  std::memset(m_records, 0, sizeof(m_records));
  m_count = 0;
}

void CAdjustParamElement::LinkWrappers() {
  for (int i = 0; i < kCapacity; ++i) m_items[i].Attach(Record(i));
}

CAdjustParamElement* GetAdjustParamElement() { return &g_adjust_param; }

CAdjustParam* GetAdjustParam(CAdjustParamElement* table, int index) {
  return table != nullptr ? table->Item(index) : nullptr;
}

// An out-of-range number gives 0, which a caller can't tell from a stored 0.
int32_t GetAdjustParamValue(int number) {
  if (number < 0 || number >= CAdjustParamElement::kCapacity) return 0;
  return adjust_param::Value::Get(g_adjust_param.Record(number));
}

bool ImportAdjustParam(size_t length, CAdjustParamElement* table, const void* blob) {
  if (table == nullptr) return false;
  // A length below the head wraps to a huge count, so the capacity check rejects it.
  const size_t n = (length - kAdjustParamBlobHead) / CAdjustParamElement::kRecordBytes;  // wraps when short
  if (n > static_cast<size_t>(CAdjustParamElement::kCapacity)) return false;
  if (blob == nullptr && n != 0) return false;
  const size_t bytes = length - kAdjustParamBlobHead;  // at most 3744 + 7
  // Trailing bytes short of a whole record pass the count check, so the copy is clamped: 3751
  // bytes after the head still copy only 3744.
  const size_t copy = bytes < CAdjustParamElement::kArrayBytes ? bytes : CAdjustParamElement::kArrayBytes;
  if (copy != 0) std::memcpy(table->records(), static_cast<const uint8_t*>(blob) + kAdjustParamBlobHead, copy);
  table->set_count(static_cast<int32_t>(n));
  return true;
}

// XORs the buffer with a key stream that depends only on the seed and count, so a second run
// restores the input.
uint32_t AdjustParamSecondPass(size_t count, void* buffer) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t state = kSecondPassSeed;
  size_t i = 0;
  while (i < count) {
    if (count - i >= 2) {
      state = state * kSecondPassMultiplier + kSecondPassIncrement;
      // The test bit picks a two-byte or one-byte step; either way the key comes from a further
      // advance. A last lone byte skips the test and advances once.
      if ((state >> kSecondPassTestBit) & 1u) {
        state = state * kSecondPassMultiplier + kSecondPassIncrement;
        const uint32_t key = state >> 16;
        p[i] = static_cast<uint8_t>(p[i] ^ key);
        p[i + 1] = static_cast<uint8_t>(p[i + 1] ^ (key >> 8));
        i += 2;
        continue;
      }
    }
    state = state * kSecondPassMultiplier + kSecondPassIncrement;
    const uint32_t key = state >> 16;
    p[i] = static_cast<uint8_t>(p[i] ^ key ^ (key >> 8));
    i += 1;
  }
  return state;
}

// The tuning-constant file.

void CAdjustParamElement::Link() { Load(); }

// Returns 1 only when the block was read and decoded. If the file doesn't open, the current values
// stay.
int CAdjustParamElement::Load() {
  CScenarioFile file;
  if (!file.OpenAdjustParam()) return 0;
  for (int i = 0; i < kCapacity; ++i) adjust_param::Value::Set(Record(i), 0);
  LinkWrappers();
  // A file without a usable block leaves the constants at 0: not loaded.
  return LoadScenarioBlock(&file);
}

int CAdjustParamElement::LoadScenarioBlock(CLnkFile* file) {
  if (file == nullptr || file->FindBlock(kBlockId) < 0) return 0;
  const uint32_t size = file->GetBlockSize(kBlockId);
  if (size != kArrayBytes) {
    g_err_log.Write(g_ring_strings.Format("block %d has %d bytes, not %d\n", kBlockId, static_cast<int>(size),
                                          static_cast<int>(kArrayBytes)));
    return 0;
  }
  if (file->ReadBlock(kBlockId, m_records) != 1) return 0;
  AdjustParamSecondPass(kArrayBytes, m_records);
  return 1;
}

int LinkAdjustParamTable() { return g_adjust_param.Load(); }
