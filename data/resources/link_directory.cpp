/*
 * Answers four questions about a LINK archive without doing any I/O: which archive an id falls in,
 * whether a directory head is usable, where a resource lies, and how much of a read fits.
 * ParseLinkDirectory has to pass first, because FindLinkResource takes the entry count and block
 * size straight from the image. Sizes from the file are widened to 64 bits before they are
 * multiplied.
 */
#include "data/resources/link_directory.h"

#include <cstdio>

#include "foundation/byte_order.h"

void LocateResource(int id, int* archive, int* local_index) {
  for (int k = 0; k < kResourceArchiveCount; ++k) {
    // Ranges are half open: id 600 misses 0..501 and matches 502..1329, giving archive 1 and local
    // index 98.
    if (id >= kResourceBoundaries[k] && id < kResourceBoundaries[k + 1]) {
      if (archive) *archive = k;
      if (local_index) *local_index = id - kResourceBoundaries[k];
      return;
    }
  }
}

LinkDirectoryCheck ParseLinkDirectory(const uint8_t* bytes, uint64_t file_size, uint32_t min_entries) {
  LinkDirectoryCheck check{LinkDirectoryStatus::kTooShort, {}, 0};
  if (bytes == nullptr || file_size < kLinkHeadSize) return check;
  check.head = {byte_order::LoadLe32(bytes), byte_order::LoadLe32(bytes + 4), byte_order::LoadLe32(bytes + 8),
                byte_order::LoadLe32(bytes + 12)};
  // In 32 bits, N = 0x20000000 would make 8N wrap to 0 and slip past the kPastEnd test.
  check.directory_bytes = kLinkHeadSize + uint64_t{kLinkEntrySize} * check.head.entry_count;
  // The first failed test decides the status, and the magic comes first because the other fields
  // mean nothing without it.
  if (check.head.magic != kLinkMagic) {
    check.status = LinkDirectoryStatus::kBadMagic;
  } else if (check.head.entry_count < min_entries) {
    check.status = LinkDirectoryStatus::kTooFewEntries;
  } else if (check.directory_bytes > file_size) {
    check.status = LinkDirectoryStatus::kPastEnd;
  } else if (check.head.block_size == 0) {
    check.status = LinkDirectoryStatus::kZeroBlockSize;
  } else {
    check.status = LinkDirectoryStatus::kOk;
  }
  return check;
}

const char* DescribeLinkDirectoryFault(const LinkDirectoryCheck& check, const char* name, uint32_t min_entries,
                                       uint64_t file_size, char* buffer, size_t capacity) {
  if (capacity == 0) return buffer;
  const unsigned long long size = file_size;
  switch (check.status) {
    case LinkDirectoryStatus::kOk:
      std::snprintf(buffer, capacity, "%s: ok", name);
      break;
    case LinkDirectoryStatus::kTooShort:
      std::snprintf(buffer, capacity, "%s: %llu bytes, too short for a directory", name, size);
      break;
    case LinkDirectoryStatus::kBadMagic:
      std::snprintf(buffer, capacity, "%s: not a LINK archive", name);
      break;
    case LinkDirectoryStatus::kTooFewEntries:
      std::snprintf(buffer, capacity, "%s: %u entries, needs %u", name, check.head.entry_count, min_entries);
      break;
    case LinkDirectoryStatus::kPastEnd:
      std::snprintf(buffer, capacity, "%s: directory of %u entries runs past the end (%llu bytes)", name,
                    check.head.entry_count, size);
      break;
    case LinkDirectoryStatus::kZeroBlockSize:
      std::snprintf(buffer, capacity, "%s: block size 0", name);
      break;
  }
  return buffer;
}

bool FindLinkResource(const uint8_t* directory, uint32_t index, uint64_t file_size, LinkResourceSpan* out) {
  if (directory == nullptr) return false;
  const uint32_t count = byte_order::LoadLe32(directory + 4);
  const uint32_t block_size = byte_order::LoadLe32(directory + 8);
  if (index >= count) return false;
  const uint8_t* entry = directory + kLinkHeadSize + kLinkEntrySize * index;
  const uint64_t start = uint64_t{byte_order::LoadLe32(entry)} * block_size;
  const uint32_t size = byte_order::LoadLe32(entry + 4);
  // Testing start first keeps the subtraction from wrapping. With a 10000-byte file and start
  // 6144, sizes up to 3856 pass.
  if (start > file_size || size > file_size - start) return false;
  if (out) *out = {start, size};
  return true;
}

uint32_t ClampResourceRead(uint32_t resource_size, uint32_t position, uint32_t size) {
  // For a 100-byte resource, 20 bytes at position 90 become 10, while a request for 101 is refused
  // at any position.
  if (size > resource_size || position >= resource_size) return 0;
  const uint32_t left = resource_size - position;
  return size < left ? size : left;
}
