#include "tools/mkdata/writers/link_archive_writer.h"

#include <stdexcept>

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

namespace {

void PadToBlock(std::string& out, uint32_t block_size) {
  const size_t rem = out.size() % block_size;
  if (rem) out.append(block_size - rem, '\0');
}

}  // namespace

std::string WriteLinkArchive(const std::map<uint32_t, std::string>& resources, uint32_t entry_count,
                             const LinkArchiveOptions& options) {
  const uint32_t block = options.block_size ? options.block_size : 1;
  std::string out = options.magic.value_or("LINK");
  out.resize(4, '\0');
  PutLe32(out, options.count_field.value_or(entry_count));
  PutLe32(out, options.block_size_field.value_or(block));
  PutLe32(out, 0);
  const size_t table = out.size();
  out.append(size_t{8} * entry_count, '\0');
  PadToBlock(out, block);
  for (const auto& [index, bytes] : resources) {
    if (index >= entry_count) throw std::invalid_argument("resource index beyond the entry count");
    if (bytes.empty()) continue;
    const uint64_t blocks = out.size() / block;
    if (blocks > UINT32_MAX || bytes.size() > UINT32_MAX) throw std::invalid_argument("archive too large");
    SetLe32(out, table + 8 * index, static_cast<uint32_t>(blocks));
    SetLe32(out, table + 8 * index + 4, static_cast<uint32_t>(bytes.size()));
    out += bytes;
    PadToBlock(out, block);
  }
  for (const auto& [index, entry] : options.raw_entries) {
    if (index >= entry_count) continue;
    SetLe32(out, table + 8 * index, entry.first);
    SetLe32(out, table + 8 * index + 4, entry.second);
  }
  return out;
}

std::pair<std::string, std::string> WriteResourceArchives(const std::map<uint32_t, std::string>& by_id) {
  std::map<uint32_t, std::string> first;
  std::map<uint32_t, std::string> second;
  for (const auto& [id, bytes] : by_id) {
    if (id < 502) {
      first.emplace(id, bytes);
    } else if (id < 1330) {
      second.emplace(id - 502, bytes);
    } else {
      throw std::invalid_argument("resource id beyond 1329");
    }
  }
  return {WriteLinkArchive(first, 502), WriteLinkArchive(second, 828)};
}

}  // namespace mkdata
