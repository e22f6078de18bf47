// Writes the LINK sub-archives of image groups: the 32-byte header (bytes
// 20..31 zero), a sheet table whose entry 0 locates the one texture
// container holding every sheet (later entries locate their images inside
// it), the part table of {u16 x, y, w, h; u32 sheet} and the container.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mkdata/writers/hvtx_writer.h"

namespace mkdata {

struct SubArchivePart {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t w = 0;
  uint16_t h = 0;
  uint32_t sheet = 0;
};

// Empty when the container cannot be written (see WriteTextureContainer).
std::optional<std::string> WriteImageGroup(const std::vector<SubArchivePart>& parts,
                                           const std::vector<HvtxImage>& sheets, const HvtxOptions& options = {});

}  // namespace mkdata
