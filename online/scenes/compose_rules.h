// The rules of the card composition: the experience a material gives a
// base card, the request the service takes, the fusion check, the
// predicted level, and the inputs of the fusion and reinforcement
// animations. Everything reads the owned-card table and the online
// configuration as they stand.
//
// Window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class CNetUserCard;
class CView;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

inline constexpr int kComposeMaterialSlots = 100;
inline constexpr int kComposeRequestHeader = 16;
inline constexpr uint32_t kComposeAnimeZ = 0x10001000;

// The experience one material gives the base: the rarity table entry,
// times the same-officer percentage for the same master, times the
// material's level and the level percentage, each step truncated; 0 when
// either card is missing.
int32_t GetCompositionExp(const CNetUserCard* base, const CNetUserCard* material);

// The slots that hold a material (not -1).
int CountComposeMaterials(const int32_t* slots);
// 16 + 8 n bytes.
size_t ComposeRequestSize(int n);
// The base serial, -1, n, then the n material serials; `out` holds
// ComposeRequestSize(n) bytes.
void FillComposeRequest(uint8_t* out, const CNetUserCard* base, const CNetUserCard* const* materials, int n);

// The recipe's result master for the pair of owned cards, -1 when none.
int ComposeFusionResult(const CNetUserCard* base, const CNetUserCard* material);

// The experience a card of `level` (1..9) starts at and the experience
// that leaves it (the last threshold at level 9).
struct CardLevelBounds {
  int32_t lower;
  int32_t upper;
};
CardLevelBounds LevelBoundsOf(int level);
// upper - lower, at least 1.
int32_t LevelWidth(const CardLevelBounds& bounds);

// The prediction the composition shows for a base card and a gain.
struct ComposePrediction {
  int32_t experience = 0;  // min(before + gain, cap)
  int level_before = 1;
  int level_after = 1;
  int32_t in_level = 0;  // experience inside level_after
  int32_t width = 1;     // width of level_after
  bool at_cap = false;   // the new experience reaches the cap threshold
};
ComposePrediction PredictComposition(const CNetUserCard* base, int32_t gain);

// The inputs of the fusion animation (filled before the compose call,
// which replaces the owned-card table).
struct FusionAnimeParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  uint32_t z = kComposeAnimeZ;
  int32_t base_card = -1;
  IntPoint base_at{};
  int32_t material_card = -1;
  IntPoint material_at{};
  int32_t result_card = -1;
  CView* view = nullptr;
};

class COnlineSceneComposeView;

// The inputs of the reinforcement animation.
struct ReinforceAnimeParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  uint32_t z = kComposeAnimeZ;
  int32_t base_card = -1;
  IntPoint base_at{};
  int32_t material_cards[3] = {-1, -1, -1};
  IntPoint material_at{};
  COnlineSceneComposeView* view = nullptr;
  int32_t experience_before = 0;
  int32_t experience_after = 0;  // already capped
  int32_t cap = 0;
};

}  // namespace online
