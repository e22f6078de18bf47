/*
 * Builds animation files as byte strings, appending little-endian fields in file order and leaving
 * any disk access to the caller. Each writer lays out a fixed-size head, then its variable part,
 * and takes field values from the given overrides where they exist. An override changes only the
 * stored number, not the amount of data written, which is how a file can disagree with itself.
 * Cutting comes last, so it applies to the finished layout.
 */
#include "tools/mkdata/writers/anim_writers.h"

#include <cstring>

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {
namespace {

void PutF32(std::string& out, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  PutLe32(out, bits);
}

void Truncate(std::string& out, const std::optional<size_t>& at) {
  if (at && *at < out.size()) out.resize(*at);
}

}  // namespace

std::string WriteAimg(uint32_t rows, uint32_t columns, const std::vector<std::vector<AimgCell>>& entries,
                      const AimgOptions& options) {
  std::string out = options.magic.substr(0, 4);
  out += options.version.substr(0, 4);
  PutLe32(out, options.rows.value_or(rows));
  PutLe32(out, options.columns.value_or(columns));
  // Offsets count from the file start: 16 bytes of head plus 8 per entry. Entries of 1 and 2 cells
  // give base 32, offsets 32 and 60, and a file of 116 bytes.
  const size_t base = 16 + 8 * entries.size();
  size_t next = base;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto offset = options.first_offset.find(i);
    const auto count = options.cell_count.find(i);
    PutLe32(out,
            static_cast<uint32_t>(offset != options.first_offset.end() ? offset->second : static_cast<int32_t>(next)));
    PutLe32(out, static_cast<uint32_t>(count != options.cell_count.end() ? count->second
                                                                         : static_cast<int32_t>(entries[i].size())));
    // Advances by the real cell count even when this entry's fields were overridden, so later
    // entries still point at their own cells.
    next += 28 * entries[i].size();
  }
  bool first = true;
  for (const std::vector<AimgCell>& entry : entries) {
    for (const AimgCell& c : entry) {
      PutLe32(out, static_cast<uint32_t>(c.end_time));
      PutF32(out, first && options.first_u ? *options.first_u : c.u);
      // Cleared once for the whole file, so first_u reaches one cell only, even if leading entries
      // are empty.
      first = false;
      for (float f : {c.v, c.w, c.h, c.pivot_u, c.pivot_v}) PutF32(out, f);
    }
  }
  Truncate(out, options.truncate_at);
  return out;
}

std::string WriteEffectKind(const EffectKindFile& file) {
  std::string out;
  PutLe32(out, file.frame_count.value_or(static_cast<uint32_t>(file.frames.size())));
  PutF32(out, file.fps);
  PutF32(out, file.scale);
  PutLe32(out, file.flags);
  for (const EffectFrame& f : file.frames) {
    for (float v : {f.u, f.v, f.w, f.h, f.pivot_u, f.pivot_v}) PutF32(out, v);
  }
  PutLe32(out, static_cast<uint32_t>(file.width));
  PutLe32(out, static_cast<uint32_t>(file.height));
  for (uint32_t p : file.pixels) PutLe32(out, p);
  Truncate(out, file.truncate_at);
  return out;
}

std::string WriteUnitSheet(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  std::string out;
  PutLe32(out, static_cast<uint32_t>(width));
  PutLe32(out, static_cast<uint32_t>(height));
  for (uint32_t p : pixels) PutLe32(out, p);
  return out;
}

}  // namespace mkdata
