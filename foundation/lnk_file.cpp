#include "foundation/lnk_file.h"

hvgl::IMemoryAllocator* g_data_file_allocator = nullptr;

namespace {

uint32_t LoadLittleEndian32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

CLnkFile::~CLnkFile() { FreeBlockTable(); }

void CLnkFile::FreeBlockTable() {
  if (block_offsets_ && table_allocator_) table_allocator_->Free(block_offsets_);
  block_offsets_ = nullptr;
  table_allocator_ = nullptr;
  entry_count_ = 0;
}

int CLnkFile::ReadBlockTable() {
  FreeBlockTable();
  unsigned char head[8];
  uint32_t done = 0;
  if (!Read(head, sizeof(head), &done) || done != sizeof(head)) return 0;
  // Compared unsigned, so a negative count is refused with the huge ones.
  const uint32_t count = LoadLittleEndian32(head + 4);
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
      const uint32_t offset = LoadLittleEndian32(reinterpret_cast<const unsigned char*>(table + i));
      ok = offset >= previous && offset <= file_size;
      table[i] = offset;
      previous = offset;
    }
  }
  if (!ok) {
    allocator->Free(table);
    return 0;
  }
  entry_count_ = static_cast<int32_t>(count);
  block_offsets_ = table;
  table_allocator_ = allocator;
  return 1;
}
