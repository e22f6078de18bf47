// The tuning constants: 468 numbered integers that the battle, card and
// online rules read by number (GetAdjustParamValue). They are loaded at
// start-up from "AdjustParam\AdjustParam.dat" (block 127, stored under the
// block scrambler and a second pass of this table's own) and replaced in
// part or whole by the service's tuning blob (ImportAdjustParam).
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/gamedata/game_objects.h"
#include "data/gamedata/record_layouts.h"

class CAdjustParam : public CTypedObject<32> {};

class CAdjustParamElement : public CElement {
 public:
  static constexpr int kCapacity = 468;
  static constexpr int kRecordBytes = gamedata::adjust_param::kBytes;
  static constexpr size_t kArrayBytes = static_cast<size_t>(kCapacity) * kRecordBytes;  // 3744
  static constexpr int kBlockId = 127;

  CAdjustParamElement() = default;

  // Loads the file: opens it (nothing changes when that fails), zeroes the
  // values, links the wrappers, reads block 127 and closes the file.
  void Link() override;
  // Link's steps; 1 when the file was opened, 0 when not.
  int Load();
  // Reads block 127 and undoes the second pass. A block of any size other
  // than 3744 bytes is refused and logged; the values then stay as they are.
  int LoadScenarioBlock(CLnkFile* file) override;

  CAdjustParam* Item(int i) { return i >= 0 && i < kCapacity ? &m_items[i] : nullptr; }
  uint8_t* Record(int i) { return m_records + static_cast<size_t>(i) * kRecordBytes; }
  const uint8_t* Record(int i) const { return m_records + static_cast<size_t>(i) * kRecordBytes; }
  uint8_t* records() { return m_records; }
  int32_t count() const { return m_count; }
  void set_count(int32_t count) { m_count = count; }

  // The state right after construction: wrappers detached, values and count
  // zero.
  void ResetTable();
  void LinkWrappers();

 private:
  CAdjustParam m_items[kCapacity];
  uint8_t m_records[kArrayBytes] = {};
  int32_t m_count = 0;
};

extern CAdjustParamElement g_adjust_param;

CAdjustParamElement* GetAdjustParamElement();
// Loads the tuning constants (the table's Link) at start-up; 1 when the
// file was opened, 0 when not.
int LinkAdjustParamTable();
// The wrapper of constant `index`, null outside 0..467.
CAdjustParam* GetAdjustParam(CAdjustParamElement* table, int index);
// The value of constant `number`; 0 outside 0..467.
int32_t GetAdjustParamValue(int number);

// The tuning blob of the service: a 24-byte head, then up to 468 records of
// 8 bytes. n := (length - 24) / 8 on the unsigned difference; n > 468 (a
// blob shorter than the head included) changes nothing. Otherwise the
// records after the head replace records 0..n-1 and count := n. True when
// the blob was taken.
inline constexpr size_t kAdjustParamBlobHead = 24;
bool ImportAdjustParam(size_t length, CAdjustParamElement* table, const void* blob);

// The second pass over block 127: an in-place XOR with a keystream of its
// own (the block scrambler's steps with other constants). Applying it twice
// restores the bytes. Returns the generator's final state, which nothing
// keeps.
inline constexpr uint32_t kSecondPassMultiplier = 747796405u;  // 0x2C9277B5
inline constexpr uint32_t kSecondPassIncrement = 2891336453u;  // 0xAC564B05
inline constexpr uint32_t kSecondPassSeed = 0x3D7A9C21u;
inline constexpr int kSecondPassTestBit = 22;  // bit 6 of the upper half
uint32_t AdjustParamSecondPass(size_t count, void* buffer);
