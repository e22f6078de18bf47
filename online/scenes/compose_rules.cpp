/*
 * Works out what a card composition will give and encodes the request for it. Rates and level
 * thresholds are read from the configuration's raw bytes on each call, with nothing cached.
 * PredictComposition ties the level functions together: it adds a gain, finds the level reached
 * and measures the progress inside that level's bounds.
 */
#include "online/scenes/compose_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/byte_order.h"
#include "graphics/widgets/card_compose.h"

namespace online {
namespace {

namespace uc = gamedata::net_user_card;
namespace nc = gamedata::net_config;

// The composition fields of the online configuration.
constexpr int kRarityTable = 12;  // 4 x 4 signed words [base rarity][material rarity]
constexpr int kSameOfficerPercent = 76;
constexpr int kLevelPercent = 80;
constexpr int kSerialBytes = 8;
constexpr int kLevels = 9;

uint32_t ConfigWord(int at) { return byte_order::LoadLe32(g_game_data.m_net_config.data() + at); }

// An index outside the table gives the nearest threshold.
int32_t Threshold(int index) {
  index = std::clamp(index, 0, nc::kThresholdCount - 1);
  return static_cast<int32_t>(ConfigWord(nc::kThresholds + 4 * index));
}

// Toward zero; a product past the int range (the service's values are
// not checked) stops at its end.
int32_t Truncate(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

int MasterOf(const CNetUserCard* card) { return uc::MasterIndex::Get(card->record()); }

}  // namespace

int32_t GetCompositionExp(const CNetUserCard* base, const CNetUserCard* material) {
  if (base == nullptr || material == nullptr || base->record() == nullptr || material->record() == nullptr) return 0;
  // The mask keeps both rarities inside the 4 by 4 table. Rows are 16 bytes, so base 2 with
  // material 1 reads the word at 12 + 32 + 4 = 48.
  const int base_rarity = GetUserCardRarity(base) & 3;
  const int material_rarity = GetUserCardRarity(material) & 3;
  int32_t v = static_cast<int32_t>(ConfigWord(kRarityTable + 16 * base_rarity + 4 * material_rarity));
  if (MasterOf(base) == MasterOf(material)) {
    // Truncating here affects the total: 25 at 150 percent becomes 37, and a level 3 material at
    // 80 percent then gives 88, not 90.
    v = Truncate(v * static_cast<double>(ConfigWord(kSameOfficerPercent)) / 100.0);
  }
  const double level = GetUserCardLevel(material);
  return Truncate(level * v * static_cast<double>(ConfigWord(kLevelPercent)) / 100.0);
}

// Reads all 100 slots, so the filled ones need not be together.
int CountComposeMaterials(const int32_t* slots) {
  int n = 0;
  for (int k = 0; k < kComposeMaterialSlots; ++k) n += slots[k] != -1 ? 1 : 0;
  return n;
}

size_t ComposeRequestSize(int n) { return kComposeRequestHeader + size_t{kSerialBytes} * static_cast<size_t>(n); }

void FillComposeRequest(uint8_t* out, const CNetUserCard* base, const CNetUserCard* const* materials, int n) {
  // Zeroing first means a null card leaves a serial of zeros in its place. With n = 2 the material
  // serials sit at bytes 16 and 24 of 32.
  std::memset(out, 0, ComposeRequestSize(n));
  if (base != nullptr) std::memcpy(out, base->record(), kSerialBytes);
  byte_order::StoreLe32(out + 8, 0xFFFFFFFFu);
  byte_order::StoreLe32(out + 12, static_cast<uint32_t>(n));
  for (int k = 0; k < n; ++k) {
    if (materials[k] != nullptr) std::memcpy(out + kComposeRequestHeader + kSerialBytes * k, materials[k]->record(), 8);
  }
}

int ComposeFusionResult(const CNetUserCard* base, const CNetUserCard* material) {
  if (base == nullptr || material == nullptr) return -1;
  return FindComposeResult(MasterOf(base), MasterOf(material));
}

CardLevelBounds LevelBoundsOf(int level) {
  level = std::clamp(level, 1, kLevels);
  // Level 5 runs from threshold 3 to threshold 4. An upper index past the table falls back to the
  // last threshold, which can make both bounds equal; LevelWidth then gives 1.
  const int32_t lower = level == 1 ? 0 : Threshold(level - 2);
  const int32_t upper = Threshold(std::min(level - 1, nc::kThresholdCount - 1));
  return {lower, upper};
}

int32_t LevelWidth(const CardLevelBounds& bounds) {
  // Thresholds come from the service unchecked: out of order they may
  // span more than the int range, in order they may span nothing.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{bounds.upper} - bounds.lower, 1, INT32_MAX));
}

ComposePrediction PredictComposition(const CNetUserCard* base, int32_t gain) {
  ComposePrediction p;
  if (base == nullptr) return p;
  const int32_t before = uc::Experience::Get(base->record());
  const int32_t cap = GetUserCardLevelExp(base);
  // Added in 64 bits so a large gain cannot overflow before the cap applies; a negative gain
  // counts as 0. The line after keeps a card already over its cap from losing experience: 500 with
  // a cap of 400 stays 500.
  p.experience = static_cast<int32_t>(std::min<int64_t>(int64_t{before} + std::max(gain, 0), cap));
  p.experience = std::max(p.experience, before);
  p.level_before = GetCardLevelForExp(before);
  p.level_after = GetCardLevelForExp(p.experience);
  const CardLevelBounds bounds = LevelBoundsOf(p.level_after);
  p.width = LevelWidth(bounds);
  p.in_level =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{std::min(p.experience, cap)} - bounds.lower, 0, p.width));
  p.at_cap = p.experience >= cap;
  return p;
}

}  // namespace online
