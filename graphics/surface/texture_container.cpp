/*
 * Parses texture containers from a stream, front to back. ReadImageContainerHeader leaves the
 * stream at the offset table; the two FromStream loaders skip that table and pass on to the array
 * or the single-image loader, which reads each image header and hands the pixels to
 * ReadSurfacePixels. The stream position is the state these steps share, so they have to run in
 * container order. A failure does not rewind the stream.
 */
#include "graphics/surface/texture_container.h"

#include <cstring>
#include <new>

#include "foundation/byte_order.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"

namespace {

constexpr hvgl::AllocTag kSurfaceArrayTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr uint32_t kBaseHeaderBytes = 20;
constexpr uint32_t kExtendedHeaderBytes = 28;
constexpr uint32_t kImageHeaderBytes = 8;
constexpr uint32_t kImageExtensionBytes = 12;

bool ReadExactly(hvgl::IInputStream* stream, uint8_t* buffer, uint32_t n) { return stream->Read(buffer, 0, n) == n; }

// The version field has no terminator, so exactly four bytes are compared.
bool VersionIs(const ImageContainerHeader& header, const char* version) {
  return std::memcmp(header.version, version, 4) == 0;
}

// Reads one image header and its optional extension; the log2 sides in
// *size_byte. False for a short read or a wrong format byte.
bool ReadImageHeader(hvgl::IInputStream* stream, const ImageContainerHeader& header, uint8_t* size_byte) {
  uint8_t bytes[kImageHeaderBytes];
  if (!ReadExactly(stream, bytes, kImageHeaderBytes)) return false;
  // Only the top nibble of the format byte counts: 0x10 to 0x1F pass.
  if ((bytes[0] >> 4) != 1 || bytes[1] != 1) return false;
  // The extension's content is not used, but it has to be consumed, or its 12 bytes would be taken
  // for the first three pixels.
  if ((byte_order::LoadLe32(bytes + 4) >> 28) != 0 && VersionIs(header, "0600")) {
    uint8_t extension[kImageExtensionBytes];
    if (!ReadExactly(stream, extension, kImageExtensionBytes)) return false;
  }
  *size_byte = bytes[2];
  return true;
}

}  // namespace

int ReadImageContainerHeader(hvgl::IInputStream* stream, ImageContainerHeader* header) {
  if (stream == nullptr || header == nullptr) return 0;
  uint8_t bytes[kExtendedHeaderBytes];
  if (!ReadExactly(stream, bytes, kBaseHeaderBytes)) return 0;
  if (std::memcmp(bytes, "HVTX", 4) != 0) return 0;
  // Filled locally and copied out at the end, so a refused header leaves the caller's struct
  // unchanged.
  ImageContainerHeader h;
  std::memcpy(h.magic, bytes, 4);
  std::memcpy(h.version, bytes + 4, 4);
  h.word8 = byte_order::LoadLe32(bytes + 8);
  h.header_size = byte_order::LoadLe32(bytes + 12);
  h.image_count = byte_order::LoadLe32(bytes + 16);
  uint32_t read = kBaseHeaderBytes;
  if (VersionIs(h, "0200") || VersionIs(h, "0300") || VersionIs(h, "0400")) {
    h.extension[1] = 0;
  } else if (VersionIs(h, "0500") || VersionIs(h, "0600")) {
    // Adds the last 8 bytes behind the 20 already in the buffer, which makes the offsets 20 and 24
    // below valid.
    if (!ReadExactly(stream, bytes + kBaseHeaderBytes, kExtendedHeaderBytes - kBaseHeaderBytes)) return 0;
    h.extension[0] = byte_order::LoadLe32(bytes + 20);
    h.extension[1] = byte_order::LoadLe32(bytes + 24);
    read = kExtendedHeaderBytes;
  } else {
    return 0;
  }
  // A header size below what was read wraps and skips to the end: the
  // reads that follow then fail.
  if (h.header_size != read) stream->Skip(h.header_size - read);
  *header = h;
  return 1;
}

int LoadSurfaceArrayFromStream(hvgl::IInputStream* stream, COrvexSurface** array, int* count,
                               hvgl::IMemoryAllocator* allocator) {
  if (stream == nullptr || array == nullptr || count == nullptr || allocator == nullptr) return 0;
  if (*array != nullptr || *count != 0) return 0;
  ImageContainerHeader header;
  if (!ReadImageContainerHeader(stream, &header)) return 0;
  // The upper limit also keeps the table size small: at most 65536 * 4 = 262144 bytes, so the
  // multiplication cannot wrap.
  if (header.image_count == 0 || header.image_count > kMaxContainerImages) return 0;
  const uint32_t table = header.image_count * 4;
  if (stream->Skip(table) != table) return 0;
  return LoadImageContainerArray(stream, header, array, count, allocator);
}

int LoadImageContainerArray(hvgl::IInputStream* stream, const ImageContainerHeader& header, COrvexSurface** array,
                            int* count, hvgl::IMemoryAllocator* allocator) {
  if (stream == nullptr || array == nullptr || count == nullptr || allocator == nullptr) return 0;
  // Checked here as well, because this loader can be called directly with a header that was read
  // earlier.
  if (*array != nullptr || *count != 0) return 0;
  if (header.image_count == 0 || header.image_count > kMaxContainerImages) return 0;
  const int n = static_cast<int>(header.image_count);
  const int64_t bytes = int64_t{n} * static_cast<int64_t>(sizeof(COrvexSurface));
  void* block = allocator->Alloc(static_cast<int>(bytes), &kSurfaceArrayTag);
  if (block == nullptr) return 0;
  auto* surfaces = static_cast<COrvexSurface*>(block);
  // Constructs the whole array before any image is read, so that ReleaseSurfaceArray can destroy
  // all n surfaces after a failure part way. The stored allocator is what that function later
  // finds in surfaces[0].
  for (int i = 0; i < n; ++i) {
    new (&surfaces[i]) COrvexSurface();
    surfaces[i].m_allocator = allocator;
  }
  *array = surfaces;
  *count = n;
  // The holder is already filled, so a return from this loop leaves the array with the caller:
  // images before i are loaded, and those after it have no planes yet.
  for (int i = 0; i < n; ++i) {
    uint8_t size_byte = 0;
    if (!ReadImageHeader(stream, header, &size_byte)) return 0;
    // The low nibble is the log2 width and the high one the log2 height: 0x89 gives 1 << 9 = 512
    // by 1 << 8 = 256. The largest nibble, 15, gives 32768, which Create still checks against its
    // own limit.
    const int width = 1 << (size_byte & 15);
    const int height = 1 << (size_byte >> 4);
    if (!surfaces[i].Create(width, height, allocator)) return 0;
    if (!ReadSurfacePixels(&surfaces[i], stream)) return 0;
  }
  return 1;
}

int LoadSurfaceFromStream(hvgl::IInputStream* stream, COrvexSurface* surface) {
  if (stream == nullptr || surface == nullptr) return 0;
  ImageContainerHeader header;
  if (!ReadImageContainerHeader(stream, &header)) return 0;
  // A count of 0 passes here but is refused by LoadImageContainerSingle, which takes exactly one
  // image.
  if (header.image_count > kMaxContainerImages) return 0;
  const uint32_t table = header.image_count * 4;
  if (stream->Skip(table) != table) return 0;
  return LoadImageContainerSingle(surface, stream, header);
}

int LoadImageContainerSingle(COrvexSurface* surface, hvgl::IInputStream* stream, const ImageContainerHeader& header) {
  if (surface == nullptr || stream == nullptr || header.image_count != 1) return 0;
  uint8_t size_byte = 0;
  if (!ReadImageHeader(stream, header, &size_byte)) return 0;
  // The surface's sides decide how much is read, so they should match the image: a 64-wide image
  // read into a 128-wide surface would put two image rows into each surface row.
  return ReadSurfacePixels(surface, stream);
}

int ReadSurfacePixels(COrvexSurface* surface, hvgl::IInputStream* stream) {
  if (surface == nullptr || stream == nullptr || surface->m_pixels == nullptr) return 0;
  if (surface->m_width <= 0 || surface->m_height <= 0) return 0;
  auto* plane = reinterpret_cast<uint8_t*>(surface->m_pixels);
  // Marked before the reads: a read that fails part way has written too.
  surface->MarkWritten();
  const uint64_t row_bytes = uint64_t{static_cast<uint32_t>(surface->m_width)} * 4;
  // Without padding the rows are contiguous and one read fills the plane: 512 by 256 takes 2048 *
  // 256 = 524288 bytes.
  if (surface->m_width == surface->m_pitch) {
    const uint64_t total = row_bytes * static_cast<uint32_t>(surface->m_height);
    return ReadExactly(stream, plane, static_cast<uint32_t>(total)) ? 1 : 0;
  }
  // Narrow images: each row lands at the start of its pitch.
  const uint64_t pitch_bytes = uint64_t{static_cast<uint32_t>(surface->m_pitch)} * 4;
  // With a width of 4 and a pitch of 16, row 2 starts at byte 64 * 2 = 128 and takes 16 bytes; the
  // rest of the pitch is not written.
  for (int y = 0; y < surface->m_height; ++y) {
    if (!ReadExactly(stream, plane + pitch_bytes * static_cast<uint32_t>(y), static_cast<uint32_t>(row_bytes))) {
      return 0;
    }
  }
  return 1;
}

void ReleaseSurfaceArray(COrvexSurface** array, int* count) {
  if (array == nullptr || count == nullptr || *array == nullptr || *count == 0) return;
  COrvexSurface* surfaces = *array;
  // Fetched before the destructors run, since Release nulls m_allocator.
  hvgl::IMemoryAllocator* allocator = surfaces[0].m_allocator;
  if (allocator == nullptr) {
    *count = 0;
    return;
  }
  // The surfaces were made with placement new, so they are destroyed by hand. Each destructor
  // gives back its planes, and only then can the block that holds the objects be freed.
  for (int i = 0; i < *count; ++i) surfaces[i].~COrvexSurface();
  allocator->Free(surfaces);
  *array = nullptr;
  *count = 0;
}
