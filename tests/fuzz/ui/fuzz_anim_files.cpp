// The animation loaders from arbitrary bytes. The first byte picks one:
// 0 an animation definition for a 64 x 64 image, 1 an effect kind file,
// 2 a unit sheet (the rest is the file, read from a stream of exactly its
// size), 3 a frame skin drawn at a target rectangle (below). Every loader
// must refuse or accept without reading or writing out of bounds and give
// every block back.
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "data/resources/link_directory.h"
#include "data/resources/resource_archives.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/system.h"
#include "platform/memory.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/test_allocator.h"
#include "tools/common/tool_session.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/link_archive_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/frame_skins.h"

namespace {

// Mode 3's skins: the sample skins 168..194 in resource archives of their
// own under /tmp, opened once per process over a system object and a tool
// session (the file system and pool 1).
struct SkinArchives {
  SkinArchives() {
    std::string pattern = "/tmp/orvex-anim-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    const std::string folder = pattern + "/";
    setenv("ORVEX_INSTALL_DIR", folder.c_str(), 1);
    const hvgl::SystemParams params{0, 5, 0, 1, 0, 0, nullptr};
    FUZZ_CHECK(hvgl::CreateSystem(platform::ReserveMemory(kSystemSize), kSystemSize, &params) != nullptr);
    FUZZ_CHECK(session.Start());
    std::map<uint32_t, std::string> skins;
    for (int id = kFirstSkin; id < kFirstSkin + kSkinCount; ++id) {
      if (auto skin = mkdata::FrameSkinResource(id)) skins[static_cast<uint32_t>(id)] = *skin;
    }
    const auto files = mkdata::WriteResourceArchives(skins);
    std::ofstream(folder + kResourceArchiveNames[0], std::ios::binary) << files.first;
    std::ofstream(folder + kResourceArchiveNames[1], std::ios::binary) << files.second;
    FUZZ_CHECK(OpenResourceArchives() == 1);
  }
  static constexpr size_t kSystemSize = 8u << 20;
  static constexpr int kFirstSkin = 168, kSkinCount = 27;
  tools::ToolSession session{g_memory_pool1, 1 << 20};
};

int32_t Word(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// Mode 3's input: the skin (168 + byte % 27), a flags byte (bit 0: draw
// into an existing 64 x 48 surface instead of a new one of the target's
// size, whose sides are then cut to -1024..1024), then x, y, w and h as
// little-endian 32-bit words.
void DrawSkin(const uint8_t* data, size_t size, orvex::test::TestAllocator* allocator) {
  static SkinArchives archives;
  if (size < 18) return;
  const int id = SkinArchives::kFirstSkin + data[0] % SkinArchives::kSkinCount;
  const bool existing = (data[1] & 1) != 0;
  IntRect target{Word(data + 2), Word(data + 6), Word(data + 10), Word(data + 14)};
  COrvexSurface* slot = nullptr;
  if (existing) {
    const hvgl::AllocTag tag{};
    slot = static_cast<COrvexSurface*>(allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &tag));
    FUZZ_CHECK(slot != nullptr);
    new (slot) COrvexSurface();
    slot->m_allocator = allocator;
    FUZZ_CHECK(slot->Create(64, 48, allocator) == 1);
  } else {
    target.w %= 1025;
    target.h %= 1025;
  }
  const int drawn = DrawNineSliceFrame(&slot, id, target, allocator, existing ? 1 : 0);
  FUZZ_CHECK(existing || drawn == 0 || (slot->m_width == target.w && slot->m_height == target.h));
  FUZZ_CHECK(allocator->GuardsIntact());
  DeleteSurface(slot);
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<uint32_t> sheet(8 * 8, 0xFFC020C0u);
  // Skin 176 (a three-slice) at 20 x 8 in a new surface, and skin 191 (a
  // nine-slice) reaching past an existing surface's corner.
  const auto skin = [](uint8_t id, uint8_t flags, std::vector<int32_t> rect) {
    std::string bytes{'\3', static_cast<char>(id - 168), static_cast<char>(flags)};
    bytes.append(reinterpret_cast<const char*>(rect.data()), 4 * rect.size());
    return bytes;
  };
  return {std::string(1, '\0') + mkdata::UnitAnimeResource(22), std::string(1, '\1') + mkdata::EffectKindResource(9),
          std::string(1, '\2') + mkdata::WriteUnitSheet(8, 8, sheet), skin(176, 0, {0, 0, 20, 8}),
          skin(191, 1, {40, -10, 100, 90})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0] % 4;
  hvgl::CByteArrayInputStream stream;
  stream.Open(data + 1, 0, static_cast<int>(size - 1));
  orvex::test::TestAllocator allocator;
  switch (mode) {
    case 0: {
      COrvexSurface image;
      FUZZ_CHECK(image.Create(64, 64, &allocator) == 1);
      {
        COrvexAnime anime;
        if (anime.Load(&stream, &image, &allocator, static_cast<int64_t>(size - 1)) == 1) {
          for (uint32_t r = 0; r < anime.m_rows; ++r) {
            for (uint32_t c = 0; c < anime.m_columns; ++c) anime.FindCell(r, c, static_cast<int32_t>(r * 37), true);
          }
        }
      }
      image.Release();
      break;
    }
    case 1: {
      EffectKindDef def;
      COrvexSurface image;
      ReadEffectKind(&stream, &def, &image, &allocator);
      if (def.m_p_frames != nullptr) allocator.Free(def.m_p_frames);
      image.Release();
      break;
    }
    case 3:
      DrawSkin(data + 1, size - 1, &allocator);
      break;
    default: {
      COrvexSurface* sheet = ReadUnitSheet(&stream, &allocator, static_cast<int64_t>(size - 1));
      if (sheet != nullptr) {
        COrvexSurface small;
        FUZZ_CHECK(small.Create(sheet->m_width * 3 / 4 + 1, sheet->m_height * 3 / 4 + 1, &allocator) == 1);
        TintKeyColourImage(&small, small.m_width, small.m_height, sheet, {sheet->m_width, sheet->m_height}, 0x2080FF);
        small.Release();
        DeleteSurface(sheet);
      }
      break;
    }
  }
  FUZZ_CHECK(allocator.LiveBlocks() == 0);
  FUZZ_CHECK(allocator.GuardsIntact());
  return 0;
}
