// The sprite resources: frame skins 168..194, the numeral fonts
// (resource 2), the unit sheets 9..14 with their animation definitions
// 22..27 and the banner waves 215..217, and the 56 effect kinds (90..141,
// 144..147). With --fuzz-seeds the effect kinds also seed fuzz_anim_files.
#include <filesystem>

#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"

namespace {

bool WriteFrameSkins(mkdata::Context& ctx) {
  for (int id = 168; id <= 194; ++id) {
    const std::optional<std::string> bytes = mkdata::FrameSkinResource(id);
    if (!bytes || !ctx.ClaimResource(static_cast<uint32_t>(id), *bytes, /*packed=*/false)) return false;
  }
  return true;
}

bool WriteNumeralFonts(mkdata::Context& ctx) {
  const std::optional<std::string> bytes = mkdata::NumeralFontResource();
  return bytes && ctx.ClaimResource(2, *bytes, /*packed=*/false);
}

bool WriteUnitAnimations(mkdata::Context& ctx) {
  for (int set = 0; set < 6; ++set) {
    if (!ctx.ClaimResource(static_cast<uint32_t>(9 + set), mkdata::UnitSheetResource(set), /*packed=*/true)) {
      return false;
    }
  }
  for (int id : {22, 23, 24, 25, 26, 27, 215, 216, 217}) {
    if (!ctx.ClaimResource(static_cast<uint32_t>(id), mkdata::UnitAnimeResource(id), /*packed=*/false)) return false;
  }
  return true;
}

bool WriteEffectSeeds(mkdata::Context& ctx) {
  if (ctx.fuzz_seeds_dir().empty()) return true;
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_anim_files";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // The first byte picks the loader: 0 definition, 1 effect kind, 2 sheet.
  std::vector<uint32_t> sheet(16 * 16, 0xFFC020C0u);
  return ctx.WriteFile(dir + "/000-anime", std::string(1, '\0') + mkdata::UnitAnimeResource(22)) &&
         ctx.WriteFile(dir + "/001-effect", std::string(1, '\1') + mkdata::EffectKindResource(3)) &&
         ctx.WriteFile(dir + "/002-sheet", std::string(1, '\2') + mkdata::WriteUnitSheet(16, 16, sheet));
}

bool WriteEffectKinds(mkdata::Context& ctx) {
  for (int kind = 0; kind < 56; ++kind) {
    const int id = kind < 52 ? 90 + kind : 144 + (kind - 52);
    if (!ctx.ClaimResource(static_cast<uint32_t>(id), mkdata::EffectKindResource(kind), /*packed=*/true)) {
      return false;
    }
  }
  return WriteEffectSeeds(ctx);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("frame-skins", 450, WriteFrameSkins);
ORVEX_MKDATA_PRODUCER("numeral-fonts", 450, WriteNumeralFonts);
ORVEX_MKDATA_PRODUCER("unit-animations", 450, WriteUnitAnimations);
ORVEX_MKDATA_PRODUCER("effect-kinds", 450, WriteEffectKinds);
