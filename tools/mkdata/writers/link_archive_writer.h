// Writes LINK resource archives: a 16-byte head ("LINK", entry count,
// block size, 0), one {offset in blocks, byte size} entry per local index,
// then every resource on a block boundary, zero-padded to whole blocks.
// Indexes without data get the entry {0, 0}.
//
// The options bend the layout so tests can build malformed archives in
// code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace mkdata {

inline constexpr uint32_t kLinkBlockSize = 2048;

struct LinkArchiveOptions {
  std::optional<std::string> magic;                               // 4 bytes written instead of "LINK"
  std::optional<uint32_t> count_field;                            // written as N instead of the real count
  std::optional<uint32_t> block_size_field;                       // written instead of the block size used
  uint32_t block_size = kLinkBlockSize;                           // the layout's block size (>= 1)
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> raw_entries;  // index -> {offset in blocks, size}
};

// `resources` maps local index -> bytes; every index must be below
// entry_count.
std::string WriteLinkArchive(const std::map<uint32_t, std::string>& resources, uint32_t entry_count,
                             const LinkArchiveOptions& options = {});

// The program's two archives from a resource id -> bytes map (ids 0..1329):
// first "resfiles_00.bin" (ids 0..501), then "resfiles_01.bin" (502..1329).
std::pair<std::string, std::string> WriteResourceArchives(const std::map<uint32_t, std::string>& by_id);

}  // namespace mkdata
