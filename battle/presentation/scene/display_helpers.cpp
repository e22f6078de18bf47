/*
 * Computes icon part numbers and fits Shift-JIS names into a caller's buffer, keeping no state
 * between calls.
 */
#include "battle/presentation/scene/display_helpers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/sjis_string.h"
#include "platform/sj.h"

namespace battle {

int32_t GetUnitKindIconPart(int32_t unit_type, int32_t colour, int flag) {
  // Each type's row holds eight parts, two per colour with the flagged one second: type 2, colour
  // 3, flag set gives 2026 + 6 + 1 = 2033, right before type 1's row.
  static constexpr int32_t kRowStarts[5] = {2042, 2034, 2026, 2050, 2058};
  if (unit_type < 0 || unit_type > 4 || colour < 0 || colour > 3) return -1;
  return kRowStarts[unit_type] + 2 * colour + (flag != 0 ? 1 : 0);
}

void FormatShortenedName(const char* name, char* out, std::size_t out_size, const char* format) {
  if (out == nullptr || out_size == 0) return;
  std::string shown = name != nullptr ? name : "";
  if (shown.size() > 12) {
    char cut[16] = {};
    CopySjisStringBounded(shown.c_str(), cut, nullptr, 10);
    shown = std::string(cut) + "…"_sj;
  }
  std::string text = format != nullptr ? format : "%s";
  // Plain text replacement, not printf: only the first "%s" is filled.
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, shown);
  const std::size_t n = std::min(text.size(), out_size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace battle
