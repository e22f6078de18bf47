// CSaveDataFile: a file of game-data blocks, each stored scrambled with
// ScrambleBuffer under kScrambleSeed. Blocks carry no ids or lengths: their
// order and sizes are the format, known to the owner. While blocks go in or
// out, the file keeps a running byte count and byte sum over the bytes as
// stored (scrambled), both modulo 2^32, so a writer and a reader of the same
// blocks arrive at the same pair.
//
// The owner opens the file with the CFile operations, sets the mode
// (kSaveModeWrite or kSaveModeRead) and, when done, stores or compares the
// count and sum.
#pragma once

#include <cstdint>

#include "foundation/file.h"

inline constexpr int kSaveModeRead = 0;
inline constexpr int kSaveModeWrite = 1;
inline constexpr int kSaveModeIdle = 3;

// Adds `length` to *count and each byte (unsigned) to *sum, modulo 2^32.
void AddSaveChecksum(uint32_t* count, uint32_t* sum, const void* data, uint32_t length);

class CSaveDataFile : public CFile {
 public:
  // Closed, idle, count and sum 0.
  CSaveDataFile() = default;
  ~CSaveDataFile() override = default;

  // Writing mode only (else false). Scrambles a copy of the block, taken
  // from g_memory_pool3 (false, nothing written, when the pool has no room),
  // writes it, and adds the bytes written to the checksum. True when the
  // whole block was written; an empty block writes nothing and is true.
  bool WriteBlock(const void* data, uint32_t length);
  // Reading mode only (else false). Reads `length` bytes into data, adds the
  // bytes read (still scrambled) to the checksum, then unscrambles all
  // `length` bytes in place. True when the whole block arrived.
  bool ReadBlock(void* data, uint32_t length);
  // AddSaveChecksum over this file's count and sum.
  void AddToChecksum(const void* data, uint32_t length);

  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }
  uint32_t GetByteCount() const { return m_byte_count; }
  uint32_t GetByteSum() const { return m_byte_sum; }
  void ResetChecksum() {
    m_byte_count = 0;
    m_byte_sum = 0;
  }

 protected:
  uint32_t m_byte_count = 0;
  uint32_t m_byte_sum = 0;
  int32_t m_mode = kSaveModeIdle;
};

// The program's save files: static objects, constructed closed and idle and
// closed by the file's destructor at a normal exit. The save stream opens
// them as its files.
inline constexpr int kSaveDataFileCount = 30;
extern CSaveDataFile g_save_data_files[kSaveDataFileCount];
