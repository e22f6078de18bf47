/*
 * Stores and reloads game-data blocks in scrambled form, with both directions feeding the
 * scrambled bytes to one checksum routine.
 */
#include "data/resources/save_data_file.h"

#include <climits>
#include <cstring>

#include "foundation/block_scrambler.h"
#include "foundation/hvgl/memory_pools.h"

// Bytes are added as unsigned: 0xFF then 0x02 from zero give count 2 and sum 257. Splitting a
// block over several calls gives the same pair.
void AddSaveChecksum(uint32_t* count, uint32_t* sum, const void* data, uint32_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t total = *sum;
  for (uint32_t i = 0; i < length; ++i) total += bytes[i];
  *sum = total;
  *count += length;
}

void CSaveDataFile::AddToChecksum(const void* data, uint32_t length) {
  AddSaveChecksum(&m_byte_count, &m_byte_sum, data, length);
}

bool CSaveDataFile::WriteBlock(const void* data, uint32_t length) {
  if (m_mode != kSaveModeWrite) return false;
  if (length == 0) return true;
  if (length > INT_MAX) return false;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  // ScrambleBuffer works in place, so a copy keeps the caller's data unchanged.
  void* copy = g_memory_pool3.Alloc(static_cast<int>(length), &tag);
  if (!copy) return false;
  std::memcpy(copy, data, length);
  ScrambleBuffer(kScrambleSeed, length, copy);
  uint32_t done = 0;
  const bool ok = Write(copy, length, &done) != 0;
  // Counting done, not length, keeps a short write's checksum to the bytes reported written.
  if (ok) AddToChecksum(copy, done);
  g_memory_pool3.Free(copy);
  return ok && done == length;
}

bool CSaveDataFile::ReadBlock(void* data, uint32_t length) {
  if (m_mode != kSaveModeRead) return false;
  if (length == 0) return true;
  uint32_t done = 0;
  const bool ok = Read(data, length, &done) != 0;
  // This must come before the unscrambling, or the sum would not match the writer's.
  if (ok) AddToChecksum(data, done);
  // The buffer is the caller's for `length` bytes whatever arrived.
  ScrambleBuffer(kScrambleSeed, length, data);
  return ok && done == length;
}

CSaveDataFile g_save_data_files[kSaveDataFileCount];
