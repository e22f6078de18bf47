// Shared pieces of the sprite widget tests: a battle view provider over a
// test allocator and pixel access.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/surface.h"
#include "tests/support/test_allocator.h"
#include "ui/sprites/battle_view.h"

namespace orvex::test {

class FakeBattleView final : public BattleViewProvider {
 public:
  hvgl::IMemoryAllocator* Allocator() override { return allocator; }
  bool EffectsSuppressed() override { return suppressed; }
  IntSize MapImageSize(int view) override { return sizes[view == 1 ? 1 : 0]; }
  IntPoint MapScrollOrigin() override { return origin; }

  hvgl::IMemoryAllocator* allocator = nullptr;
  bool suppressed = false;
  IntSize sizes[2] = {{0, 0}, {0, 0}};
  IntPoint origin{0, 0};
};

// Installs the provider for one scope.
class ScopedBattleView {
 public:
  explicit ScopedBattleView(BattleViewProvider* provider) : previous_(SetBattleViewProvider(provider)) {}
  ~ScopedBattleView() { SetBattleViewProvider(previous_); }
  ScopedBattleView(const ScopedBattleView&) = delete;
  ScopedBattleView& operator=(const ScopedBattleView&) = delete;

 private:
  BattleViewProvider* previous_;
};

inline uint32_t PixelAt(const COrvexSurface* s, int x, int y) {
  return s->m_pixels[static_cast<size_t>(y) * static_cast<size_t>(s->m_pitch) + static_cast<size_t>(x)];
}

}  // namespace orvex::test
