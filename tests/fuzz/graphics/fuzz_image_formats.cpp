// The image loaders on arbitrary bytes. The first byte picks the loader:
//   0  a texture container into a new surface array (pool 4 over 8 MiB)
//   1  a single-image container into a 64x64 surface
//   2  a LINK sub-archive: ParseLinkSubArchive, then a group load (the
//      group from the second byte) and a lookup of each of its parts
// Every load must stay inside its buffers (ASan) and leave the pool's used
// size at its baseline once released.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/texture_container.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/writers/hvtx_writer.h"

namespace {

constexpr int kPoolSize = 8 << 20;

struct alignas(64) PoolBuffer {
  unsigned char bytes[kPoolSize];
};

// Pool 4 and an atlas record that live for the whole run.
struct Harness {
  Harness() : pool(std::make_unique<PoolBuffer>()), atlas(std::make_unique<ImagePartAtlas>()) {
    FUZZ_CHECK(g_memory_pool4.Initialize(pool->bytes, kPoolSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                         kMemoryPoolBucketCount));
    *atlas = ImagePartAtlas{};
    g_image_part_atlas = atlas.get();
    ResetImagePartAtlas();
  }
  std::unique_ptr<PoolBuffer> pool;
  std::unique_ptr<ImagePartAtlas> atlas;
};

Harness& GetHarness() {
  static Harness harness;
  return harness;
}

void FuzzArray(const uint8_t* data, size_t size) {
  hvgl::CByteArrayInputStream stream;
  FUZZ_CHECK(stream.Open(data, 0, static_cast<int>(size)));
  const int baseline = g_memory_pool4.GetUsedSize();
  COrvexSurface* array = nullptr;
  int count = 0;
  const int ok = LoadSurfaceArrayFromStream(&stream, &array, &count, &g_memory_pool4);
  if (ok) {
    FUZZ_CHECK(array != nullptr && count > 0);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(array[i].m_pixels != nullptr);
  }
  ReleaseSurfaceArray(&array, &count);
  FUZZ_CHECK(array == nullptr && count == 0);
  FUZZ_CHECK(g_memory_pool4.GetUsedSize() == baseline);
}

void FuzzSingle(const uint8_t* data, size_t size) {
  hvgl::CByteArrayInputStream stream;
  FUZZ_CHECK(stream.Open(data, 0, static_cast<int>(size)));
  const int baseline = g_memory_pool4.GetUsedSize();
  {
    COrvexSurface surface;
    FUZZ_CHECK(surface.Create(64, 64, &g_memory_pool4) == 1);
    LoadSurfaceFromStream(&stream, &surface);
  }
  FUZZ_CHECK(g_memory_pool4.GetUsedSize() == baseline);
}

void FuzzGroup(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int group = data[0] % kImageGroupCount;
  LinkSubArchive archive;
  if (ParseLinkSubArchive(data + 1, size - 1, &archive)) {
    // Every entry of both tables reads inside the data.
    for (uint32_t i = 0; i < archive.header.sheet_count; ++i) archive.Sheet(i);
    for (uint32_t i = 0; i < archive.header.part_count; ++i) archive.Part(i);
  }
  const int baseline = g_memory_pool4.GetUsedSize();
  if (LoadImageGroupFromSubArchive(group, data + 1, size - 1)) {
    const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(group)];
    for (int p = e.first_part; p <= e.last_part; ++p) {
      IntRect rect{};
      const COrvexSurface* sheet = GetImagePart(p, &rect);
      if (sheet != nullptr) FUZZ_CHECK(sheet->m_pixels != nullptr);
    }
    ReleaseImageGroup(group);
  }
  FUZZ_CHECK(g_image_part_atlas->sheets[group] == nullptr);
  FUZZ_CHECK(g_memory_pool4.GetUsedSize() == baseline);
}

std::string Container(int w, int h, int images, const char* version) {
  std::vector<mkdata::HvtxImage> list;
  for (int i = 0; i < images; ++i) {
    mkdata::HvtxImage image;
    image.width = w;
    image.height = h;
    image.extension_word = i == 0 ? 0x10000000u : 0;
    image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF102030u + static_cast<uint32_t>(i));
    list.push_back(image);
  }
  mkdata::HvtxOptions options;
  options.version = version;
  return mkdata::WriteTextureContainer(list, options).value_or("");
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds = {
      std::string(1, '\0') + Container(4, 2, 3, "0600"),
      std::string(1, '\0') + Container(1, 8, 2, "0200"),
      std::string(1, '\1') + Container(64, 64, 1, "0500"),
      std::string(1, '\1') + Container(2, 2, 2, "0400"),
  };
  for (int group : {2, 22, 105}) {
    seeds.push_back(std::string(1, '\2') + std::string(1, static_cast<char>(group)) +
                    mkdata::BuildImageGroupArchive(group).value_or(""));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GetHarness();
  if (size < 1 || size > (16u << 20)) return 0;
  switch (data[0]) {
    case 0:
      FuzzArray(data + 1, size - 1);
      break;
    case 1:
      FuzzSingle(data + 1, size - 1);
      break;
    case 2:
      FuzzGroup(data + 1, size - 1);
      break;
    default:
      break;
  }
  return 0;
}
