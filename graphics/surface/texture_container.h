// Texture containers ("HVTX"): a header, a table of image offsets and a run
// of raw 32-bit images whose sides are powers of two, read from any input
// stream either into a new array of surfaces or into one existing surface.
//
// Container, little-endian, offsets from its first byte:
//   0  "HVTX"            4  version "0200".."0600"
//   8  u32 (unused)      12 u32 header size (start of the offset table)
//   16 u32 image count   20 versions "0500"/"0600": two u32 (unused)
//   header size: one u32 offset per image (skipped; images are read in order)
// Image: format byte 0x1?, byte 1 = 1, byte 2 = log2 width | log2 height << 4,
// byte 3 unused, u32 extension word (top nibble set in a "0600" container:
// a 12-byte extension follows), then width x height 0xAARRGGBB words.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IInputStream;
class IMemoryAllocator;
}  // namespace hvgl

struct ImageContainerHeader {
  uint8_t magic[4] = {};
  uint8_t version[4] = {};
  uint32_t word8 = 0;
  uint32_t header_size = 0;
  uint32_t image_count = 0;
  uint32_t extension[2] = {};  // extension[1] is 0 below "0500"
};

// Images per container the loaders accept.
inline constexpr uint32_t kMaxContainerImages = 65536;

// Reads and checks the header, then skips to the offset table. 1 or 0.
int ReadImageContainerHeader(hvgl::IInputStream* stream, ImageContainerHeader* header);
// Reads a whole container from the stream's position into a new surface
// array from `allocator`. Needs an empty holder (null, 0). 1 or 0; after a
// failure the holder may hold the surfaces made so far (ReleaseSurfaceArray).
int LoadSurfaceArrayFromStream(hvgl::IInputStream* stream, COrvexSurface** array, int* count,
                               hvgl::IMemoryAllocator* allocator);
// The images of the container, after the header and offset table.
int LoadImageContainerArray(hvgl::IInputStream* stream, const ImageContainerHeader& header, COrvexSurface** array,
                            int* count, hvgl::IMemoryAllocator* allocator);
// Reads a single-image container into a surface that already has planes.
int LoadSurfaceFromStream(hvgl::IInputStream* stream, COrvexSurface* surface);
// The image of a single-image container; the image's own size is not used.
int LoadImageContainerSingle(COrvexSurface* surface, hvgl::IInputStream* stream, const ImageContainerHeader& header);
// Reads width x height pixels into the colour plane, one row per pitch.
int ReadSurfacePixels(COrvexSurface* surface, hvgl::IInputStream* stream);
// Destroys the surfaces of an array made by LoadSurfaceArrayFromStream and
// frees the block; the holder becomes {null, 0}.
void ReleaseSurfaceArray(COrvexSurface** array, int* count);
