// The LINK archive directory and the rules for reading one resource out of
// an archive, as pure functions over bytes (the archive code and its fuzz
// target share them).
//
// Head of an archive file (little-endian): "LINK", u32 entry count N, u32
// block size, u32 reserved; then N entries {u32 offset in blocks, u32 byte
// size}. Entry i holds the resource of local index i.
#pragma once

#include <cstddef>
#include <cstdint>

// Resource ids 0..1329 across both archives; RESOURCE_COUNT as an id means
// "none".
inline constexpr int RESOURCE_COUNT = 1330;
inline constexpr int kResourceArchiveCount = 2;
// Archive k holds ids kResourceBoundaries[k] .. kResourceBoundaries[k+1]-1.
inline constexpr int kResourceBoundaries[kResourceArchiveCount + 1] = {0, 502, 1330};
inline constexpr const char* kResourceArchiveNames[kResourceArchiveCount] = {"resfiles_00.bin", "resfiles_01.bin"};
// The entries each archive must have to cover its ids.
inline constexpr uint32_t kResourceArchiveMinEntries[kResourceArchiveCount] = {502, 828};

struct LinkDirectoryHead {
  uint32_t magic;
  uint32_t entry_count;
  uint32_t block_size;
  uint32_t reserved;
};
static_assert(sizeof(LinkDirectoryHead) == 16);

struct LinkDirectoryEntry {
  uint32_t offset_in_blocks;
  uint32_t byte_size;
};
static_assert(sizeof(LinkDirectoryEntry) == 8);

inline constexpr uint32_t kLinkMagic = 0x4B4E494C;  // "LINK"
inline constexpr size_t kLinkHeadSize = sizeof(LinkDirectoryHead);
inline constexpr size_t kLinkEntrySize = sizeof(LinkDirectoryEntry);

// Maps an id to its archive and local index; leaves both unchanged for an id
// outside 0..1329.
void LocateResource(int id, int* archive, int* local_index);

enum class LinkDirectoryStatus {
  kOk,
  kTooShort,  // the file cannot hold the 16-byte head
  kBadMagic,
  kTooFewEntries,  // N below the archive's minimum
  kPastEnd,        // 16 + 8N bytes do not fit in the file
  kZeroBlockSize,
};

struct LinkDirectoryCheck {
  LinkDirectoryStatus status;
  LinkDirectoryHead head;    // as read (zero when too short)
  uint64_t directory_bytes;  // 16 + 8N
};

// Checks the head of an archive file of `file_size` bytes; `bytes` holds at
// least min(16, file_size) bytes of its start.
LinkDirectoryCheck ParseLinkDirectory(const uint8_t* bytes, uint64_t file_size, uint32_t min_entries);

// Writes the reason a directory was refused, e.g.
// "resfiles_01.bin: 10 entries, needs 828"; returns buffer.
const char* DescribeLinkDirectoryFault(const LinkDirectoryCheck& check, const char* name, uint32_t min_entries,
                                       uint64_t file_size, char* buffer, size_t capacity);

// Where one resource lies in its archive file.
struct LinkResourceSpan {
  uint64_t start;  // byte offset in the file
  uint32_t size;
};

// Entry `index` of a checked directory image (16 + 8N bytes). False when the
// index is not below N or the resource would end beyond the file.
bool FindLinkResource(const uint8_t* directory, uint32_t index, uint64_t file_size, LinkResourceSpan* out);

// How many bytes a read of `size` at `position` inside a resource of
// `resource_size` bytes moves: 0 when the read is larger than the whole
// resource (it is refused) or starts at or past its end; otherwise cut at
// the resource's end.
uint32_t ClampResourceRead(uint32_t resource_size, uint32_t position, uint32_t size);
