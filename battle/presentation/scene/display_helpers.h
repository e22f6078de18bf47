// Small display operations of the battle scene: the unit-kind icon of a
// unit's panel and card, and names shortened for narrow places.
#pragma once

#include <cstddef>
#include <cstdint>

namespace battle {

// The image part of a unit type's kind icon (types 0..4, army colour
// indices 0..3), the state's variant when `flag` is set; -1 outside.
int32_t GetUnitKindIconPart(int32_t unit_type, int32_t colour, int flag);

// Writes `format` with its "%s" replaced by the name into `out` (at most
// out_size - 1 bytes, always terminated): a name of more than 12 bytes is
// first cut to 10 bytes, never inside a double-byte character, and
// followed by "…".
void FormatShortenedName(const char* name, char* out, std::size_t out_size, const char* format);

}  // namespace battle
