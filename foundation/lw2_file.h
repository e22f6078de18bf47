// CLw2MemFile: the first entry of an LW2 container image held in memory
// (format: foundation/lw2_codec.h). The CFile base is kept for the file
// family's sake; its handle is never used.
#pragma once

#include <cstdint>

#include "foundation/file.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/lw2_codec.h"

class CLw2MemFile : public CFile {
 public:
  CLw2MemFile() = default;
  // Frees an owned copy through the allocator it came from.
  ~CLw2MemFile() override;

  // Takes the image: with `copy`, a copy from `allocator` (the system
  // allocator when null; tag category 37) that this object owns, else the
  // caller's bytes, which must outlive the object. 1 when the image holds
  // at least one entry; 0 otherwise (nothing is kept, nothing allocated).
  int Open(hvgl::IMemoryAllocator* allocator, const void* image, uint32_t size, bool copy);
  // The unpacked size of the first entry; 0 without an image, without
  // entries, or when it exceeds INT32_MAX.
  int GetFirstEntrySize() const;
  // Decodes the first entry into `out`, which holds GetFirstEntrySize()
  // bytes. Returns that size when every byte was produced; otherwise 0,
  // with what was not produced zero-filled.
  int ReadEntry(void* out);

  size_t entry_count() const { return entry_count_; }
  const Lw2Header& header() const { return header_; }

 private:
  void Release();

  Lw2Header header_{};
  size_t entry_count_ = 0;
  const uint8_t* image_ = nullptr;
  uint32_t image_size_ = 0;
  bool owned_ = false;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
};
