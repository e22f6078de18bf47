// The busy frame of BusyScene set up on a display manager of its own
// (1920x1080, headless presenter, a 96 MiB heap): the opaque background at
// key 0, the 300 placed pictures blended at keys 1..30 and the darkening
// effect at 128 (key 20). Draw() is one frame: the sprites and the effect
// into the back buffer, then the present. Benchmarks and callgrind counts
// that quote the busy frame beside their own frames build it from here.
//
// Sets the display-mode enumerator to the one 1920x1080 mode (the mode the
// widget runtime uses too) and leaves it set. Its display manager takes the
// sprites' draw target while it lives and gives the one it found back when
// it goes: a benchmark of another display manager in the same process
// (the widget rows after their anchors) keeps drawing into its own back
// buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/graphics/scenes.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "platform/frame_window.h"

namespace graphics_bench {

class BusyFrame {
 public:
  BusyFrame() : saved_target_(g_sprite_target) {
    static const BusyScene scene;
    heap_.Initialize(memory_.data(), static_cast<int>(memory_.size()), 4, 4, 16);
    SetDisplayModeEnumeratorForTesting([](const char*, uint32_t i, platform::DisplayMode* out) {
      if (i != 0) return false;
      *out = {BusyScene::kW, BusyScene::kH, 32, 60};
      return true;
    });
    manager_ = std::make_unique<COrvexDisplayManager>();
    // Headless even when an SDL row left a frame window behind.
    const char* presenter = std::getenv("ORVEX_PRESENTER");
    const std::string saved = presenter != nullptr ? presenter : "";
    setenv("ORVEX_PRESENTER", "headless", 1);
    manager_->Init(BusyScene::kW, BusyScene::kH, &heap_, nullptr);
    if (presenter != nullptr) {
      setenv("ORVEX_PRESENTER", saved.c_str(), 1);
    } else {
      unsetenv("ORVEX_PRESENTER");
    }
    Show(SurfaceOf(scene.background, BusyScene::kW, BusyScene::kH), 0, 0, 0, 0);
    std::vector<COrvexSurface*> pictures;
    for (const auto& p : scene.pictures) pictures.push_back(SurfaceOf(p, 64, 64));
    for (const BusyScene::Placed& p : scene.placed) Show(pictures[static_cast<size_t>(p.picture)], p.key, p.x, p.y, 2);
    screen()->m_effects[0].Start(0, 20, 128, 0);
  }
  ~BusyFrame() {
    for (auto& s : sprites_) {
      if (s->m_p_screen != nullptr) {
        COrvexSpriteManager* owner = s->m_p_screen;
        s->m_p_screen = nullptr;
        RemoveSpriteFromScreen(s.get(), owner);
      }
    }
    sprites_.clear();
    manager_.reset();
    surfaces_.clear();
    g_sprite_target = saved_target_;
  }
  BusyFrame(const BusyFrame&) = delete;
  BusyFrame& operator=(const BusyFrame&) = delete;

  COrvexDisplayManager* manager() const { return manager_.get(); }
  COrvexSpriteScreen* screen() const { return manager_->TopmostScreen(); }
  void Draw() const {
    DrawScreenSprites(screen());
    manager_->Present(platform::WindowHandle::kNone);
  }

 private:
  COrvexSurface* SurfaceOf(const std::vector<uint32_t>& pixels, int w, int h) {
    auto s = std::make_unique<COrvexSurface>();
    s->Create(w, h, &heap_);
    for (int y = 0; y < h; ++y) std::memcpy(s->m_pixels + y * s->m_pitch, &pixels[static_cast<size_t>(y) * w], w * 4);
    surfaces_.push_back(std::move(s));
    return surfaces_.back().get();
  }
  void Show(COrvexSurface* source, uint32_t z, int x, int y, int op) {
    auto sprite = std::make_unique<COrvexSprite>();
    SetupSprite(source, sprite.get(), z, nullptr, op);
    sprite->SetRectNonVirtual({x, y, source->m_width, source->m_height});
    sprite->SetVisible(true);
    AddSpriteToScreen(sprite.get(), screen());
    sprite->m_p_screen = screen();
    sprites_.push_back(std::move(sprite));
  }

  const SpriteDrawTarget saved_target_;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(96u << 20);
  hvgl::CMemoryAllocator heap_;
  std::unique_ptr<COrvexDisplayManager> manager_;
  std::vector<std::unique_ptr<COrvexSurface>> surfaces_;
  std::vector<std::unique_ptr<COrvexSprite>> sprites_;
};

}  // namespace graphics_bench
