/*
 * Keeps one container image in memory and decodes its first entry on request. Open borrows or
 * copies the image and sets the state both readers depend on; until it succeeds they return 0.
 * ReadEntry copies a plain entry directly, hands a packed one to Lw2Unpack, and zero-fills
 * whatever was not produced.
 */
#include "foundation/lw2_file.h"

#include <climits>
#include <cstring>

#include "foundation/hvgl/system.h"

CLw2MemFile::~CLw2MemFile() { Release(); }

void CLw2MemFile::Release() {
  if (owned_ && image_ && allocator_) allocator_->Free(const_cast<uint8_t*>(image_));
  image_ = nullptr;
  image_size_ = 0;
  owned_ = false;
  allocator_ = nullptr;
  entry_count_ = 0;
  header_ = {};
}

int CLw2MemFile::Open(hvgl::IMemoryAllocator* allocator, const void* image, uint32_t size, bool copy) {
  // Released before any check, so a failed Open leaves the object empty instead of holding the
  // former image.
  Release();
  const auto* bytes = static_cast<const uint8_t*>(image);
  const size_t count = Lw2EntryCount(bytes, size);
  if (count == 0) return 0;
  if (copy) {
    if (!allocator && hvgl::g_hvgl_system) allocator = hvgl::g_hvgl_system->allocator();
    if (!allocator || size > INT_MAX) return 0;
    const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
    void* block = allocator->Alloc(static_cast<int>(size), &tag);
    if (!block) return 0;
    std::memcpy(block, bytes, size);
    bytes = static_cast<const uint8_t*>(block);
    owned_ = true;
    allocator_ = allocator;
  }
  image_ = bytes;
  image_size_ = size;
  entry_count_ = count;
  // A nonzero count implies at least 284 bytes, so the 272-byte header is there to copy.
  std::memcpy(&header_, bytes, sizeof(header_));
  return 1;
}

int CLw2MemFile::GetFirstEntrySize() const {
  if (!image_ || entry_count_ == 0) return 0;
  const uint32_t unpacked = ReadLw2EntryRecord(image_, 0).unpacked_size;
  return unpacked > INT_MAX ? 0 : static_cast<int>(unpacked);
}

int CLw2MemFile::ReadEntry(void* out) {
  const int size = GetFirstEntrySize();
  if (size == 0 || out == nullptr) return 0;
  const Lw2EntryRecord record = ReadLw2EntryRecord(image_, 0);
  const size_t unpacked = record.unpacked_size;
  // An offset beyond the image is pulled back to its end so the subtraction below cannot wrap:
  // with 1000 bytes and offset 1200, available is 0.
  const size_t offset = record.data_offset < image_size_ ? record.data_offset : image_size_;
  const size_t available = image_size_ - offset;
  auto* dest = static_cast<uint8_t*>(out);
  size_t produced;
  if (record.stored_size == record.unpacked_size) {
    produced = unpacked < available ? unpacked : available;
    std::memcpy(dest, image_ + offset, produced);
  } else {
    const size_t stored = record.stored_size < available ? record.stored_size : available;
    produced = Lw2Unpack(image_ + offset, stored, header_.alphabet, dest, unpacked).produced;
  }
  if (produced < unpacked) {
    std::memset(dest + produced, 0, unpacked - produced);
    return 0;
  }
  return size;
}
