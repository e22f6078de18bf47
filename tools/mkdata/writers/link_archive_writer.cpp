/*
 * Lays out block-aligned LINK archives, with one shared routine behind both public writers. These
 * pass index and pointer pairs, so resource bytes are copied only into the output, and the
 * caller's map must stay alive during the call. The table is reserved as zeros, filled in while
 * the data is appended, and finally patched with raw entries.
 */
#include "tools/mkdata/writers/link_archive_writer.h"

#include <stdexcept>
#include <vector>

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

namespace {

// Adds nothing on a boundary. With 2048-byte blocks, 5000 bytes get 1144 zeros and become 6144.
void PadToBlock(std::string& out, uint32_t block_size) {
  const size_t rem = out.size() % block_size;
  if (rem) out.append(block_size - rem, '\0');
}

// Predicts the size PadToBlock will produce; 0 stays 0, which suits empty resources as they take
// no block.
size_t RoundUp(size_t n, uint32_t block) { return (n + block - 1) / block * block; }

// The archive of the (index, bytes) pairs, ascending by index.
std::string LinkArchiveOf(const std::vector<std::pair<uint32_t, const std::string*>>& resources, uint32_t entry_count,
                          const LinkArchiveOptions& options) {
  // A block size of 0 becomes 1, as the code below divides by it.
  const uint32_t block = options.block_size ? options.block_size : 1;
  // The whole size up front: the archives run to hundreds of MiB, and
  // growing one by doubling copies it over and over.
  size_t total = RoundUp(16 + size_t{8} * entry_count, block);
  for (const auto& entry : resources) total += RoundUp(entry.second->size(), block);
  std::string out = options.magic.value_or("LINK");
  out.resize(4, '\0');
  out.reserve(total);
  PutLe32(out, options.count_field.value_or(entry_count));
  PutLe32(out, options.block_size_field.value_or(block));
  PutLe32(out, 0);
  const size_t table = out.size();
  out.append(size_t{8} * entry_count, '\0');
  // Data starts on a block boundary: 502 entries make a 4032-byte head and table, padded to 4096,
  // so the first resource is at block 2.
  PadToBlock(out, block);
  for (const auto& [index, bytes] : resources) {
    if (index >= entry_count) throw std::invalid_argument("resource index beyond the entry count");
    // Leaves the zeroed table entry as it is, so an empty resource looks the same as an absent
    // one.
    if (bytes->empty()) continue;
    // Exact, because the output was padded after the table and after each resource.
    const uint64_t blocks = out.size() / block;
    if (blocks > UINT32_MAX || bytes->size() > UINT32_MAX) throw std::invalid_argument("archive too large");
    SetLe32(out, table + 8 * index, static_cast<uint32_t>(blocks));
    SetLe32(out, table + 8 * index + 4, static_cast<uint32_t>(bytes->size()));
    out += *bytes;
    PadToBlock(out, block);
  }
  // Applied last so that they win over the real entries. The data itself stays where it is, and
  // indexes outside the table are ignored.
  for (const auto& [index, entry] : options.raw_entries) {
    if (index >= entry_count) continue;
    SetLe32(out, table + 8 * index, entry.first);
    SetLe32(out, table + 8 * index + 4, entry.second);
  }
  return out;
}

}  // namespace

std::string WriteLinkArchive(const std::map<uint32_t, std::string>& resources, uint32_t entry_count,
                             const LinkArchiveOptions& options) {
  std::vector<std::pair<uint32_t, const std::string*>> entries;
  entries.reserve(resources.size());
  for (const auto& [index, bytes] : resources) entries.emplace_back(index, &bytes);
  return LinkArchiveOf(entries, entry_count, options);
}

std::pair<std::string, std::string> WriteResourceArchives(const std::map<uint32_t, std::string>& by_id) {
  std::vector<std::pair<uint32_t, const std::string*>> first;
  std::vector<std::pair<uint32_t, const std::string*>> second;
  for (const auto& [id, bytes] : by_id) {
    if (id < 502) {
      first.emplace_back(id, &bytes);
    } else if (id < 1330) {
      // The second archive numbers from zero: id 502 becomes 0 and id 1329 becomes 827.
      second.emplace_back(id - 502, &bytes);
    } else {
      throw std::invalid_argument("resource id beyond 1329");
    }
  }
  // The tables keep their full 502 and 828 entries even when ids are absent.
  return {LinkArchiveOf(first, 502, {}), LinkArchiveOf(second, 828, {})};
}

}  // namespace mkdata
