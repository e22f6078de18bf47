// Writes unit sheets: width, height and pixels, all as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mkdata {

// ---- Unit sheets: width, height, pixels (written as given).
std::string WriteUnitSheet(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

}  // namespace mkdata
