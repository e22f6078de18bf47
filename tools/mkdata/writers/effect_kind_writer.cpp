/*
 * Serializes an effect kind in one pass: a 16-byte head, 24 bytes per frame, the two sides, then
 * the pixels. Two frames and 16 pixels give 16 + 48 + 8 + 64 = 136 bytes before any cut.
 */
#include "tools/mkdata/writers/effect_kind_writer.h"

#include "tools/mkdata/writers/float_writer.h"

namespace mkdata {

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
  TruncateAt(out, file.truncate_at);
  return out;
}

}  // namespace mkdata
