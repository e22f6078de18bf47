// CLnkFile: a keyed chunk container file. Its head holds a word that is not
// interpreted and the entry count N, followed by N + 1 little-endian block
// offsets; entry i lies from offset[i] up to offset[i + 1].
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

  CLnkFile() = default;
  // Frees the block table, then closes the file.
  ~CLnkFile() override;

  // Reads the head at the current position and the N + 1 offsets after it
  // into a table from g_data_file_allocator. 1 on success. 0 when a read
  // fails or comes back short, N is outside 1..257, the offsets decrease or
  // lie past the end of the file, or the table cannot be allocated; the
  // table is then freed and the count is 0. A table read earlier is freed
  // first.
  int ReadBlockTable();
  // Gives the table back to its allocator.
  void FreeBlockTable();

  int entry_count() const { return entry_count_; }
  // N + 1 offsets; null without a table.
  const uint32_t* block_offsets() const { return block_offsets_; }

 private:
  int32_t entry_count_ = 0;
  uint32_t* block_offsets_ = nullptr;
  hvgl::IMemoryAllocator* table_allocator_ = nullptr;
};
