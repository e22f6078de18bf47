// Projectile kinds: speeds in field units per 100 ms (kind 8 is not a
// flying kind). Combat reads the flight times of kinds 0, 6, 7 and 9.
#pragma once

#include <cstdint>

namespace battle {

inline constexpr int kProjectileKinds = 10;
inline constexpr int32_t kProjectileSpeeds[kProjectileKinds] = {512, 768, 512, 768, 512, 768, 384, 128, INT32_MIN, 512};

inline constexpr int32_t ProjectileSpeed(int kind) {
  return kind >= 0 && kind < kProjectileKinds ? kProjectileSpeeds[kind] : 0;
}

}  // namespace battle
