/*
 * Builds LINK sub-archives around texture containers made by WriteTextureContainer. The containers
 * are produced first because the sheet table needs their sizes and positions, though it is written
 * ahead of them. Every offset counts from the start of the sub-archive, and both writers return
 * nothing if a container is refused.
 */
#include "tools/mkdata/writers/image_subarchive_writer.h"

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

std::optional<std::string> WriteImageGroup(const std::vector<SubArchivePart>& parts,
                                           const std::vector<HvtxImage>& sheets, const HvtxOptions& options) {
  const std::optional<std::string> container = WriteTextureContainer(sheets, options);
  if (!container) return std::nullopt;
  const auto sheet_count = static_cast<uint32_t>(sheets.size());
  const auto part_count = static_cast<uint32_t>(parts.size());
  const uint32_t sheet_table = 32;
  // With 2 sheets and 3 parts the part table starts at 32 + 16 = 48 and the container at 48 + 36 =
  // 84.
  const uint32_t part_table = sheet_table + 8 * sheet_count;
  const uint32_t container_at = part_table + 12 * part_count;
  std::string out = "LINK";
  PutLe32(out, sheet_count);
  PutLe32(out, sheet_table);
  PutLe32(out, part_count);
  PutLe32(out, part_table);
  out.append(12, '\0');
  // Entry 0: the whole container; entry i: image i inside it (the offsets
  // are read back from the container's own offset table).
  const bool extended = options.version == "0500" || options.version == "0600";
  // Follows the container writer's default header sizes, since the offset table comes right after
  // the header. The two must change together.
  const uint32_t table_at = options.header_size.value_or(extended ? 28 : 20);
  for (uint32_t i = 0; i < sheet_count; ++i) {
    if (i == 0) {
      PutLe32(out, container_at);
      PutLe32(out, static_cast<uint32_t>(container->size()));
      continue;
    }
    uint32_t offset = 0;
    const size_t at = table_at + 4 * size_t{i};
    // The bound covers a container cut short by truncate_at: a table slot that is not wholly there
    // leaves the offset 0.
    for (int b = 0; b < 4 && at + 4 <= container->size(); ++b) {
      offset |= uint32_t{static_cast<uint8_t>((*container)[at + static_cast<size_t>(b)])} << (8 * b);
    }
    // An 8-byte image header plus 4 bytes per pixel, so 4 x 4 gives 72. The product is taken in 64
    // bits because large sides would overflow int.
    const uint64_t bytes =
        8 + uint64_t{4} * static_cast<uint64_t>(sheets[i].width) * static_cast<uint64_t>(sheets[i].height);
    // The container's own offsets start at its first byte, so its position is added to make them
    // relative to the sub-archive.
    PutLe32(out, container_at + offset);
    PutLe32(out, static_cast<uint32_t>(bytes));
  }
  for (const SubArchivePart& p : parts) {
    out.push_back(static_cast<char>(p.x & 0xFF));
    out.push_back(static_cast<char>(p.x >> 8));
    out.push_back(static_cast<char>(p.y & 0xFF));
    out.push_back(static_cast<char>(p.y >> 8));
    out.push_back(static_cast<char>(p.w & 0xFF));
    out.push_back(static_cast<char>(p.w >> 8));
    out.push_back(static_cast<char>(p.h & 0xFF));
    out.push_back(static_cast<char>(p.h >> 8));
    PutLe32(out, p.sheet);
  }
  out += *container;
  return out;
}

std::optional<std::string> WriteImageBank(const std::vector<HvtxImage>& pictures,
                                          const std::vector<BankEntry>& entries) {
  std::vector<std::string> containers;
  // Each picture is packed once, however many entries use it.
  for (const HvtxImage& picture : pictures) {
    std::optional<std::string> c = WriteTextureContainer({picture});
    if (!c) return std::nullopt;
    containers.push_back(std::move(*c));
  }
  const auto count = static_cast<uint32_t>(entries.size());
  const uint32_t sheet_table = 32;
  const uint32_t part_table = sheet_table + 8 * count;
  std::vector<uint32_t> container_at;
  // Containers follow both tables back to back. With 3 entries and two 1 x 1 pictures of 44 bytes
  // each, they start at 56 + 36 = 92 and at 136.
  uint32_t at = part_table + 12 * count;
  for (const std::string& c : containers) {
    container_at.push_back(at);
    at += static_cast<uint32_t>(c.size());
  }
  std::string out = "LINK";
  PutLe32(out, count);
  PutLe32(out, sheet_table);
  PutLe32(out, count);
  PutLe32(out, part_table);
  out.append(12, '\0');
  for (const BankEntry& e : entries) {
    // Must precede the indexing below; the partly built output is dropped.
    if (e.picture >= containers.size()) return std::nullopt;
    PutLe32(out, container_at[e.picture]);
    PutLe32(out, static_cast<uint32_t>(containers[e.picture].size()));
  }
  // Same order as the sheet table, so that entry k of both tables belongs together.
  for (const BankEntry& e : entries) {
    for (uint16_t v : {e.part.x, e.part.y, e.part.w, e.part.h}) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>(v >> 8));
    }
    PutLe32(out, e.part.sheet);
  }
  // Must keep the order in which container_at was computed.
  for (const std::string& c : containers) out += c;
  return out;
}

}  // namespace mkdata
