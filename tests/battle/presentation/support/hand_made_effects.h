// An effect manager made by hand for the shown battle's tests, which have
// no effect kinds in their archives: every kind one whole-image frame at
// 10 fps over an empty picture, its pools' slots bound. The manager that
// was current comes back at its end.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ui/sprites/effect_anime.h"

namespace battle::test {

class HandMadeEffects {
 public:
  HandMadeEffects() {
    previous_ = SetCurrentEffectManager(nullptr);
    EffectManagerState::Init(&state_);
    for (EffectKindDef& k : kinds_) {
      k.m_header = {1, 10, 1, 0};
      k.m_p_frames = &frame_;
    }
    state_.m_p_kinds = kinds_;
    state_.m_p_images = images_;
    for (int p = 0; p < kEffectPoolCount; ++p) {
      pools_[p] = std::make_unique<CEffectAnime[]>(static_cast<std::size_t>(kEffectPoolSizes[p]));
      state_.m_pools[p] = pools_[p].get();
      for (int i = 0; i < kEffectPoolSizes[p]; ++i)
        pools_[p][static_cast<std::size_t>(i)].Bind(&images_[0], &kinds_[0]);
    }
  }
  ~HandMadeEffects() { SetCurrentEffectManager(previous_); }
  HandMadeEffects(const HandMadeEffects&) = delete;
  HandMadeEffects& operator=(const HandMadeEffects&) = delete;

  // The active slots of pool 0.
  std::vector<const CEffectAnime*> Active() const {
    std::vector<const CEffectAnime*> out;
    for (int i = 0; i < kEffectPoolSizes[0]; ++i)
      if (pools_[0][static_cast<std::size_t>(i)].m_active != 0) out.push_back(&pools_[0][static_cast<std::size_t>(i)]);
    return out;
  }

 private:
  EffectManagerState state_;
  EffectManagerState* previous_ = nullptr;
  EffectFrameDef frame_{0, 0, 1, 1, 0.5f, 0.5f};
  EffectKindDef kinds_[kEffectKindCount];
  COrvexSurface images_[2 * kEffectKindCount];
  std::unique_ptr<CEffectAnime[]> pools_[kEffectPoolCount];
};

}  // namespace battle::test
