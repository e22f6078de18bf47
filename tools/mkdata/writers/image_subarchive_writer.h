// Writes the LINK sub-archives of image groups and image banks: the
// 32-byte header (bytes 20..31 zero), a sheet table of {u32 offset, u32
// size}, a part table of {u16 x, y, w, h; u32 sheet}, then the texture
// containers.
//
// A group has one container holding every sheet: sheet entry 0 locates it,
// later entries locate their images inside it. A bank has one
// single-image container per distinct picture, and entry k of both tables
// describes the bank's image k (entries may share a picture).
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

struct BankEntry {
  size_t picture = 0;   // index into the bank's pictures
  SubArchivePart part;  // sheet 0 on the picture's container
};

// Empty for a picture the container writer refuses or an entry naming a
// picture that does not exist.
std::optional<std::string> WriteImageBank(const std::vector<HvtxImage>& pictures,
                                          const std::vector<BankEntry>& entries);

}  // namespace mkdata
