/*
 * Copies the options into a zeroed HWVS header, then appends the Ogg bytes after masking them in a
 * copy, so the caller's stream stays unchanged.
 */
#include "tools/mkdata/writers/sound/hwvs_writer.h"

#include <algorithm>
#include <cstring>

#include "sound/hvsl/hwvs_mask.h"
#include "sound/hvsl/vorbis_loader.h"

namespace mkdata {

std::string WrapHwvs(const std::string& ogg, const HwvsOptions& options) {
  hvsl::HwvsHeader h{};
  // A magic shorter than four bytes leaves zeros in the rest of the field.
  std::memcpy(h.magic, options.magic.data(), std::min<size_t>(4, options.magic.size()));
  h.dataSize = options.dataSize ? *options.dataSize : static_cast<uint32_t>(ogg.size());
  h.loopStart = options.loopStart;
  h.channelMask = options.channelMask;
  h.flags = options.noLoop ? 1u : 0u;
  std::string out(sizeof h, '\0');
  std::memcpy(out.data(), &h, sizeof h);
  std::string data = ogg;
  hvsl::ApplyHwvsMask(reinterpret_cast<uint8_t*>(data.data()), data.size(), 0);
  return out + data;
}

}  // namespace mkdata
