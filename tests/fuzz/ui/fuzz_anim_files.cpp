// The animation loaders from arbitrary bytes. The first byte picks one:
// 0 an animation definition for a 64 x 64 image, 1 an effect kind file,
// 2 a unit sheet; the rest is the file, read from a stream of exactly its
// size. Every loader must refuse or accept without reading or writing out
// of bounds and give every block back.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/hvgl/input_stream.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/test_allocator.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/effect_anime.h"

ORVEX_FUZZ_SEEDS {
  std::vector<uint32_t> sheet(8 * 8, 0xFFC020C0u);
  return {std::string(1, '\0') + mkdata::UnitAnimeResource(22), std::string(1, '\1') + mkdata::EffectKindResource(9),
          std::string(1, '\2') + mkdata::WriteUnitSheet(8, 8, sheet)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0] % 3;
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
