// The effect manager for one test, made over the running harness's pools
// and the sample tree's effect kinds; the one current before comes back
// after it.
#pragma once

#include "ui/sprites/effect_anime.h"

namespace battle::test {

struct ScopedEffects {
  EffectManagerState* before = CurrentEffectManager();
  EffectManagerState state;
  bool created = false;
  ScopedEffects() {
    EffectManagerState::Init(&state);
    created = CreateEffectManager() == 1;
  }
  ~ScopedEffects() {
    DestroyEffectManager();
    SetCurrentEffectManager(before);
  }
  ScopedEffects(const ScopedEffects&) = delete;
  ScopedEffects& operator=(const ScopedEffects&) = delete;
};

}  // namespace battle::test
