/*
 * Loads the offset and id tables of a chunk container and uses them to find, measure and read
 * single blocks. ReadBlockTable has to succeed first, then ReadBlockIdTable. Lookups scan the ids
 * in order and turn position j into entry j + 1, whose own offset and the next one bound the
 * block.
 */
#include "foundation/lnk_file.h"

#include <algorithm>

#include "foundation/block_scrambler.h"
#include "foundation/byte_order.h"

hvgl::IMemoryAllocator* g_data_file_allocator = nullptr;

// Fills block_ids_, which has no initialiser of its own; with both pointers still null, nothing is
// freed.
CLnkFile::CLnkFile() { FreeBlockTable(); }

CLnkFile::~CLnkFile() { FreeBlockTable(); }

void CLnkFile::FreeBlockTable() {
  // The table goes back to the allocator it came from, even if g_data_file_allocator has changed
  // since.
  if (block_offsets_ && table_allocator_) table_allocator_->Free(block_offsets_);
  block_offsets_ = nullptr;
  table_allocator_ = nullptr;
  entry_count_ = 0;
  std::fill(std::begin(block_ids_), std::end(block_ids_), kUnreadBlockId);
}

int CLnkFile::ReadBlockTable() {
  FreeBlockTable();
  unsigned char head[8];
  uint32_t done = 0;
  if (!Read(head, sizeof(head), &done) || done != sizeof(head)) return 0;
  // Compared unsigned, so a negative count is refused with the huge ones.
  const uint32_t count = byte_order::LoadLe32(head + 4);
  // The limit also bounds the id arrays: 257 entries mean at most 256 ids, or 1024 bytes.
  if (count < 1 || count > kMaxEntryCount) return 0;

  hvgl::IMemoryAllocator* allocator = g_data_file_allocator;
  if (!allocator) return 0;
  const uint32_t table_bytes = (count + 1) * 4;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  auto* table = static_cast<uint32_t*>(allocator->Alloc(static_cast<int>(table_bytes), &tag));
  if (!table) return 0;

  bool ok = Read(table, table_bytes, &done) && done == table_bytes;
  if (ok) {
    const uint32_t file_size = GetSize();
    uint32_t previous = 0;
    for (uint32_t i = 0; ok && i <= count; ++i) {
      const uint32_t offset = byte_order::LoadLe32(reinterpret_cast<const unsigned char*>(table + i));
      // Sizes are later taken by unsigned subtraction, so a falling offset would wrap to a huge
      // size. Equal offsets pass: 100, 140, 140 gives entry 0 40 bytes and entry 1 none.
      ok = offset >= previous && offset <= file_size;
      table[i] = offset;
      previous = offset;
    }
  }
  if (!ok) {
    allocator->Free(table);
    return 0;
  }
  // Members are set only once every offset has passed, so a failure leaves the object without a
  // table.
  entry_count_ = static_cast<int32_t>(count);
  block_offsets_ = table;
  table_allocator_ = allocator;
  return 1;
}

int CLnkFile::ReadBlockIdTable() {
  if (!block_offsets_) return 0;
  const uint32_t bytes = static_cast<uint32_t>(entry_count_ - 1) * 4;
  // A lone entry is the id table itself, with no blocks to name.
  if (bytes == 0) return 1;
  // Seek answers 0 for a failure and for offset 0 alike; a table at 0 is
  // as good as any other once the read brings all of its bytes.
  const uint32_t start = block_offsets_[0];
  if (Seek(static_cast<int32_t>(start), 0) != start) return 0;
  unsigned char raw[kMaxBlockCount * 4];
  uint32_t done = 0;
  if (!Read(raw, bytes, &done) || done != bytes) return 0;
  for (int32_t j = 0; j < entry_count_ - 1; ++j) block_ids_[j] = byte_order::LoadLe32(raw + 4 * j);
  return 1;
}

int CLnkFile::FindBlock(int id) const {
  for (int32_t j = 0; j < entry_count_ - 1; ++j) {
    if (block_ids_[j] == static_cast<uint32_t>(id)) return j + 1;
  }
  return -1;
}

int CLnkFile::GetBlockId(int position) const {
  if (position < 0 || position > entry_count_ - 2) return -1;
  return static_cast<int>(block_ids_[position]);
}

uint32_t CLnkFile::GetBlockSize(int id) const {
  if (!block_offsets_) return 0;
  const int entry = FindBlock(id);
  if (entry < 0) return 0;
  // An entry is at most N - 1, so entry + 1 stays within the N + 1 offsets.
  return block_offsets_[entry + 1] - block_offsets_[entry];
}

int CLnkFile::ReadBlock(int id, void* buffer) {
  if (!block_offsets_ || !buffer) return 0;
  const int entry = FindBlock(id);
  if (entry < 0) return 0;
  const uint32_t start = block_offsets_[entry];
  const uint32_t size = block_offsets_[entry + 1] - start;
  // An empty block succeeds without a seek, leaving the buffer untouched.
  if (size == 0) return 1;
  uint32_t done = 0;
  const bool ok = Seek(static_cast<int32_t>(start), 0) == start && Read(buffer, size, &done) && done == size;
  // The buffer is the caller's for `size` bytes whatever arrived.
  ScrambleBuffer(kScrambleSeed, size, buffer);
  return ok ? 1 : 0;
}
