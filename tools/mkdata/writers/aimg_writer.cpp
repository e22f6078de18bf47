/*
 * Serializes a grid of animation cells into one byte string: a 16-byte header, an offset/count
 * table, then the cells in table order, with options that can override single fields or cut the
 * result short.
 */
#include "tools/mkdata/writers/aimg_writer.h"

#include "tools/mkdata/writers/float_writer.h"

namespace mkdata {

std::string WriteAimg(uint32_t rows, uint32_t columns, const std::vector<std::vector<AimgCell>>& entries,
                      const AimgOptions& options) {
  std::string out = options.magic.substr(0, 4);
  out += options.version.substr(0, 4);
  PutLe32(out, options.rows.value_or(rows));
  PutLe32(out, options.columns.value_or(columns));
  const size_t base = 16 + 8 * entries.size();
  // Offsets count from the start of the output: two entries of 3 and 1 cells give 32 and 116.
  size_t next = base;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto offset = options.first_offset.find(i);
    const auto count = options.cell_count.find(i);
    PutLe32(out,
            static_cast<uint32_t>(offset != options.first_offset.end() ? offset->second : static_cast<int32_t>(next)));
    PutLe32(out, static_cast<uint32_t>(count != options.cell_count.end() ? count->second
                                                                         : static_cast<int32_t>(entries[i].size())));
    // Advances by the real 28-byte cells, so an overridden offset or count leaves later entries'
    // offsets unchanged.
    next += 28 * entries[i].size();
  }
  // Spans all entries, so first_u lands on the first cell written even after empty entries.
  bool first = true;
  for (const std::vector<AimgCell>& entry : entries) {
    for (const AimgCell& c : entry) {
      PutLe32(out, static_cast<uint32_t>(c.end_time));
      PutF32(out, first && options.first_u ? *options.first_u : c.u);
      first = false;
      for (float f : {c.v, c.w, c.h, c.pivot_u, c.pivot_v}) PutF32(out, f);
    }
  }
  TruncateAt(out, options.truncate_at);
  return out;
}

}  // namespace mkdata
