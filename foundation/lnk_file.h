// CLnkFile: a keyed chunk container file. Its head holds a word that is not
// interpreted and the entry count N, followed by N + 1 little-endian block
// offsets; entry i lies from offset[i] up to offset[i + 1]. Entry 0 is the
// block-id table: N - 1 little-endian ids, id j naming entry j + 1. Every
// other entry is one block, scrambled with ScrambleBuffer under
// kScrambleSeed. Blocks are found by their id.
#pragma once

#include <cstdint>

#include "foundation/file.h"
#include "foundation/hvgl/memory_allocator.h"

// The allocator block tables come from (pool 5 once the program runs);
// null until start-up sets it, and no table can be read before that.
extern hvgl::IMemoryAllocator* g_data_file_allocator;

class CLnkFile : public CFile {
 public:
  // A container holds at most 256 blocks besides its block-id table.
  static constexpr int kMaxEntryCount = 257;
  static constexpr int kMaxBlockCount = kMaxEntryCount - 1;
  // What every block-id slot holds until a table is read.
  static constexpr uint32_t kUnreadBlockId = 255;

  CLnkFile();
  // Frees the block table, then closes the file.
  ~CLnkFile() override;

  // Reads the head at the current position and the N + 1 offsets after it
  // into a table from g_data_file_allocator. 1 on success. 0 when a read
  // fails or comes back short, N is outside 1..257, the offsets decrease or
  // lie past the end of the file, or the table cannot be allocated; the
  // table is then freed and the count is 0. A table read earlier is freed
  // first.
  int ReadBlockTable();
  // Gives the table back to its allocator and forgets the block ids.
  void FreeBlockTable();
  // After ReadBlockTable: reads the N - 1 ids of entry 0. 1 when all of them
  // arrived; 0 without a block table or when the read fails or comes back
  // short (the ids are then not to be trusted).
  int ReadBlockIdTable();

  // The entry (1..N - 1) of the first id-table position that holds `id`;
  // -1 when none.
  int FindBlock(int id) const;
  // The id at `position` (0..N - 2); -1 for any other position.
  int GetBlockId(int position) const;
  // The stored size of block `id`; 0 when it is absent or there is no table.
  uint32_t GetBlockSize(int id) const;
  // Reads block `id` whole into `buffer` (GetBlockSize(id) bytes) and
  // unscrambles it there. 1 when every byte arrived; 0 when the id is
  // absent (buffer untouched) or the read fails or comes back short.
  int ReadBlock(int id, void* buffer);

  int entry_count() const { return entry_count_; }
  // N + 1 offsets; null without a table.
  const uint32_t* block_offsets() const { return block_offsets_; }
  // The scenario this container was opened for; -1 for none and for the
  // tuning-constant file.
  int scenario_number() const { return scenario_number_; }

 protected:
  int32_t scenario_number_ = -1;

 private:
  int32_t entry_count_ = 0;
  uint32_t* block_offsets_ = nullptr;
  hvgl::IMemoryAllocator* table_allocator_ = nullptr;
  uint32_t block_ids_[kMaxBlockCount];
};
