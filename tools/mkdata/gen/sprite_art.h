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
// A unit sheet of set 0..5 (unpacked), 256 x 256: 32 x 32 figures in the
// 12 facings, each in five poses (stand, stride, weapon raised, thrust,
// fallen).
std::string UnitSheetResource(int set);
// An animation definition: 8 rows (the figures' sequences) x 12 columns
// (facings), 4 or 5 cells each over the unit sheet; the banner waves
// 215..217 one row of 12 directions, four frames of the whole image.
std::string UnitAnimeResource(int id);
// Effect kind 0..55 (unpacked).
std::string EffectKindResource(int kind);

}  // namespace mkdata
