// The sample pictures and files of the sprite resources: frame skins,
// numeral fonts, unit sheets, animation definitions and effect kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mkdata {

// Skin ids 168..194 as texture containers; empty for other ids.
std::optional<std::string> FrameSkinResource(int id);
// Resource 2: the ten numeral strips.
std::optional<std::string> NumeralFontResource();
// A unit sheet of set 0..5 (unpacked), 256 x 256.
std::string UnitSheetResource(int set);
// An animation definition: 8 rows (directions) x 4 columns (motions),
// 4 to 6 cells each, over a 256 x 256 sheet of 32 x 32 cells; the banner
// waves 215..217 one row of 12 directions, four frames of the whole image.
std::string UnitAnimeResource(int id);
// Effect kind 0..55 (unpacked).
std::string EffectKindResource(int kind);

}  // namespace mkdata
