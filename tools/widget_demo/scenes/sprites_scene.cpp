// The sprites scene: skins 168, 171, 176, 177 and 191 at two sizes each;
// digit displays in the ten numeral fonts and three alignments; two bars
// with numbers counting up; unit set 0 in its eight variants walking;
// effects of several kinds playing over a scrolling field (a battle view of
// the scene's own), where a click plays effect kind 1 at the click point;
// and the loading indicator's strip at the bottom. The loading scene shows
// only the indicator over a darkened backdrop. Both step on the clock, one
// step per window tick.
#include <array>
#include <memory>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/bar_with_number.h"
#include "ui/sprites/battle_view.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/frame_skins.h"
#include "ui/sprites/loading_view.h"
#include "ui/sprites/sprite_support.h"

namespace widget_scenes {

namespace {

// Below the effects' z keys (768 and up), so that they draw over the scene.
constexpr uint32_t kWindowZ = 0x100;
constexpr int32_t kWindowId = 0x7800;
constexpr IntRect kField{960, 560, 920, 320};
constexpr int kBarPart = 1323;
constexpr int kSkinIds[5] = {168, 171, 176, 177, 191};
constexpr int kFieldKinds[8] = {0, 2, 8, 9, 16, 17, 24, 40};

// The scene's battle: a heap of its own for the fonts and unit images.
class SceneBattleView final : public BattleViewProvider {
 public:
  static constexpr int kHeapSize = 48 << 20;
  SceneBattleView() : buffer_(new unsigned char[kHeapSize]) {
    ok_ = heap_.Initialize(buffer_.get(), kHeapSize, 4, 4, 16);
  }
  ~SceneBattleView() override { heap_.Detach(); }
  hvgl::IMemoryAllocator* Allocator() override { return ok_ ? &heap_ : nullptr; }
  IntSize MapImageSize(int view) override { return view == 0 ? IntSize{2048, 1024} : IntSize{1024, 512}; }

 private:
  std::unique_ptr<unsigned char[]> buffer_;
  hvgl::CMemoryAllocator heap_;
  bool ok_ = false;
};

// Ticks the scene's step once a frame.
class SteppingWindow final : public SceneWindow {
 public:
  SteppingWindow(EventSink sink, std::function<void()> step) : SceneWindow(std::move(sink)), step_(std::move(step)) {}
  void Tick(float seconds) override {
    step_();
    SceneWindow::Tick(seconds);
  }

 private:
  std::function<void()> step_;
};

COrvexSurface* Backdrop(int w, int h, uint32_t top, uint32_t bottom) {
  COrvexSurface* s = NewOwnSurface(g_p_display_manager->m_p_allocator, {w, h});
  if (s == nullptr) return nullptr;
  for (int y = 0; y < h; ++y) {
    const uint32_t t = static_cast<uint32_t>(y * 255 / (h > 1 ? h - 1 : 1));
    uint32_t c = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t a = (top >> shift) & 0xFF;
      const uint32_t b = (bottom >> shift) & 0xFF;
      c |= ((a * (255 - t) + b * t) / 255) << shift;
    }
    s->FillRect({0, y, w, 1}, c);
  }
  return s;
}

class SpritesScene final : public Scene {
 public:
  SpritesScene(int w, int h, EventSink sink)
      : window_(
            [this, sink = std::move(sink)](const ViewEvent& e) {
              if (sink) sink(e);
              OnWindowEvent(e);
            },
            [this] { Step(); }) {
    allocator_ = g_p_display_manager->m_p_allocator;
    previous_view_ = SetBattleViewProvider(&view_);
    LoadImageGroup(kLoadingImageGroup);
    // The scene's own numeral fonts and effect manager; the program's come
    // back when it closes.
    previous_fonts_ = CurrentNumeralFonts();
    previous_effects_ = CurrentEffectManager();
    NumeralFontTable::Init(&fonts_);
    LoadNumeralFonts();
    EffectManagerState::Init(&effects_);
    effects_made_ = CreateEffectManager();
    units_.LoadUnitAnimes(view_.Allocator(), 1, 1, 0, 0);
    CreateLoadingView();
    start_ms_ = platform::Clock::NowMs();
    Build(w, h);
  }
  ~SpritesScene() override {
    window_.Close();
    for (PictureView& v : skins_) DetachChildView(&window_, &v);
    for (PictureView& v : skins_) v.ReleaseGraphics();
    for (DigitSprites& d : digits_) d.Release();
    for (CBarWithNumber& b : bars_) b.ReleaseSprite();
    for (COrvexSprite& s : walkers_) LeaveSpriteScreen(&s);
    StopAllEffects();
    DestroyEffectManager();
    if (g_p_loading_view != nullptr) {
      HideLoadingView(g_p_loading_view);
      DestroyLoadingView();
    }
    units_.ReleaseUnitAnimes();
    ReleaseNumeralFonts();
    ReleaseImageGroup(kLoadingImageGroup);
    window_.ReleaseGraphics();
    DeleteSurface(background_);
    SetCurrentEffectManager(previous_effects_);
    SetCurrentNumeralFonts(previous_fonts_);
    SetBattleViewProvider(previous_view_);
  }
  CWindow* window() override { return &window_; }

 private:
  void Build(int w, int h) {
    window_.Setup(allocator_, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    background_ = Backdrop(w, h, 0xFF203040u, 0xFF101820u);
    window_.SetSpriteSource(background_, {0, 0, w, h});
    // The field the effects play over.
    background_->FillRect(kField, 0xFF304828u);
    for (int x = kField.x; x < kField.x + kField.w; x += 64)
      background_->FillRect({x, kField.y, 1, kField.h}, 0xFF3C5834u);

    // Skins, each at two sizes.
    int x = 40;
    for (int i = 0; i < 5; ++i) {
      const int id = kSkinIds[i];
      for (int size = 0; size < 2; ++size) {
        const IntSize box = id == 177 ? IntSize{24 + 24 * size, 120 + 80 * size}
                                      : IntSize{140 + 100 * size, id == 176 ? 8 : (id == 191 ? 120 : 48) + 40 * size};
        COrvexSurface* s = nullptr;
        if (DrawNineSliceFrame(&s, id, {0, 0, box.w, box.h}, allocator_, 0) == 0) continue;
        skins_[2 * i + size].Show(s, {x, 40 + 130 * size, box.w, box.h}, 0x7810 + 2 * i + size, &window_);
      }
      x += id == 177 ? 70 : 260;
    }

    // The ten fonts in the three alignments: 3 places, value 7, 42, 905 by
    // column.
    for (int font = 0; font < kNumeralFontCount; ++font) {
      for (int align = 0; align < 3; ++align) {
        DigitSpritesParams p;
        p.m_font = font;
        p.m_spacing = 1;
        p.m_digit_count = 3;
        p.m_z = static_cast<int32_t>(kWindowZ + 10);
        p.m_p_owner = &window_;
        p.m_x = 60 + 150 * align;
        p.m_y = 330 + 38 * font;
        DigitSprites& d = digits_[static_cast<size_t>(3 * font + align)];
        if (d.Create(p, align, allocator_) == 1) d.SetValue(align == 0 ? 7 : align == 1 ? 42 : 905);
      }
    }

    // Two bars counting up.
    for (int i = 0; i < 2; ++i) {
      BarWithNumberParams p;
      p.m_gauge_part = kBarPart;
      p.m_segment_w = 16;
      p.m_length = 300;
      p.m_maximum = 1000;
      p.m_gauge_x = 0;
      p.m_gauge_y = 0;
      p.m_digit_font = i == 0 ? 2 : 8;
      p.m_digit_spacing = 1;
      p.m_digit_x = 320;
      p.m_digit_y = 8;
      p.m_digit_count = 4;
      p.m_p_parent = &window_;
      p.m_id = 0x7830 + i;
      p.m_rect_x = 560;
      p.m_rect_y = 340 + 80 * i;
      p.m_rect_w = 480;
      p.m_rect_h = 48;
      p.m_z = static_cast<int32_t>(kWindowZ + 20);
      p.m_p_allocator = allocator_;
      if (bars_[i].Setup(p) == 1) bars_[i].SetValue(0);
    }

    // Unit set 0, its eight variants.
    for (int v = 0; v < 8; ++v) {
      COrvexSprite& s = walkers_[v];
      COrvexSurface* image = units_.m_p_images != nullptr ? units_.m_p_images[v] : nullptr;
      if (image == nullptr) continue;
      SetupSprite(image, &s, kWindowZ + 30, &window_, 4 * kBlitOpNormal + kAlphaBlend);
      s.SetVisible(true);
      AttachToTopmostScreen(&s);
    }

    // 64 looping effects over the field: the eight kinds by column, eight
    // rows of them.
    if (effects_made_ == 1) {
      for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < 8; ++i) {
          PlayEffectAnime(kFieldKinds[i], {kField.x + 60 + 110 * i + 20 * (row % 2), kField.y + 24 + 38 * row}, 0, 1,
                          0);
        }
      }
    }

    // The indicator's strip at the bottom, without the darkening.
    if (g_p_loading_view != nullptr) {
      LayoutLoadingView(g_p_loading_view);
      g_p_loading_view->AttachSprites();
      g_p_loading_view->SetVisible(true);
    }
    window_.Open();
    Step();
  }

  // One frame: the clock's time since the scene opened drives everything.
  void Step() {
    const uint32_t now = platform::Clock::NowMs();
    const uint32_t t = now - start_ms_;
    const uint32_t ms = now - last_ms_;
    last_ms_ = now;
    for (int i = 0; i < 2; ++i) bars_[i].SetValue(static_cast<int>((t / 4 + 250 + 300 * i) % 1001));
    for (int v = 0; v < 8; ++v) {
      if (units_.m_p_animes == nullptr || walkers_[v].m_blit.m_p_source == nullptr) continue;
      const AnimeCell* c = units_.m_p_animes[v].FindCell(2, 0, static_cast<int32_t>(t), true);
      if (c == nullptr) continue;
      const int x = 1180 + 90 * v + static_cast<int>(t / 20 % 60);
      walkers_[v].SetRectNonVirtual({x - c->m_offset_x, 320 - c->m_offset_y, c->m_w, c->m_h});
      SetSpriteSource(&walkers_[v], {c->m_x, c->m_y, c->m_w, c->m_h});
    }
    // The field scrolls a pixel every 32 ms of the scene's time, so that a
    // clock standing still holds the picture still.
    const auto scroll = static_cast<int32_t>(t / 32);
    if (effects_made_ == 1 && ms < 1000) TickEffects(scroll - scrolled_, static_cast<int32_t>(ms), 0);
    scrolled_ = scroll;
    if (g_p_loading_view != nullptr) DrawLoadingFrame(g_p_loading_view);
  }

  void OnWindowEvent(const ViewEvent& e) {
    if (e.m_type != kViewEventClick || e.m_id != kWindowId) return;
    if (e.m_x < kField.x || e.m_x >= kField.x + kField.w || e.m_y < kField.y || e.m_y >= kField.y + kField.h) return;
    PlayEffectAnime(1, {e.m_x, e.m_y}, 0, 0, 0);
  }

  SteppingWindow window_;
  SceneBattleView view_;
  BattleViewProvider* previous_view_ = nullptr;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  COrvexSurface* background_ = nullptr;
  NumeralFontTable fonts_;
  NumeralFontTable* previous_fonts_ = nullptr;
  EffectManagerState* previous_effects_ = nullptr;
  EffectManagerState effects_;
  int effects_made_ = 0;
  COrvexAnimeManager units_;
  std::array<PictureView, 10> skins_;
  std::array<DigitSprites, 30> digits_;
  std::array<CBarWithNumber, 2> bars_;
  std::array<COrvexSprite, 8> walkers_;
  uint32_t start_ms_ = 0;
  uint32_t last_ms_ = 0;
  int32_t scrolled_ = 0;
};

class LoadingScene final : public Scene {
 public:
  LoadingScene(int w, int h, EventSink sink)
      : window_(std::move(sink), [] {
          if (g_p_loading_view != nullptr) DrawLoadingFrame(g_p_loading_view);
        }) {
    allocator_ = g_p_display_manager->m_p_allocator;
    window_.Setup(allocator_, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    background_ = Backdrop(w, h, 0xFF8090A0u, 0xFF405060u);
    window_.SetSpriteSource(background_, {0, 0, w, h});
    window_.Open();
    CreateLoadingView();
    LoadLoadingViewImages();
    BeginLoadingIndicator();
    if (g_p_loading_view != nullptr) DrawLoadingFrame(g_p_loading_view);
  }
  ~LoadingScene() override {
    EndLoadingIndicator();
    ReleaseImageGroup(kLoadingImageGroup);
    DestroyLoadingView();
    window_.Close();
    window_.ReleaseGraphics();
    DeleteSurface(background_);
  }
  CWindow* window() override { return &window_; }

 private:
  SteppingWindow window_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  COrvexSurface* background_ = nullptr;
};

}  // namespace

std::unique_ptr<Scene> OpenSpritesScene(int w, int h, EventSink sink) {
  return std::make_unique<SpritesScene>(w, h, std::move(sink));
}

std::unique_ptr<Scene> OpenLoadingScene(int w, int h, EventSink sink) {
  return std::make_unique<LoadingScene>(w, h, std::move(sink));
}

}  // namespace widget_scenes
