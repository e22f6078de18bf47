// orvex-showcase --install DIR [--out PNG] [--window | --fullscreen [--client WxH]]
//
// Composes one frame of the drawing runtime from the install tree: raw
// picture 300 as background, atlas parts of groups 83 and 88, portraits,
// overlapping sprites with equal keys, a darkening screen effect below two
// text panels (renderer A on a transparent layer, renderer B on an opaque
// one). Headless it writes the frame as a PNG; with --window (a captioned
// 1280x720 window titled "orvex showcase") or --fullscreen (a popup over
// the monitor whose client is --client WxH, 1280x720 by default) it
// presents the frame every loop until the window is closed or the process
// gets SIGTERM. The clock is fixed, so every presented frame is the same.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/sprites/sprite.h"
#include "graphics/testing/bringup.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "platform/sj.h"
#include "platform/win_constants.h"

namespace {

constexpr int kFrameW = 1280, kFrameH = 720;
constexpr const char* kTitle = "orvex showcase";
constexpr const char* kClassName = "OrvexShowcase";
const std::string kEsc = "\x1b";

bool g_quit = false;

intptr_t ShowcaseProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == platform::WM_CLOSE) {
    g_quit = true;
    return 0;
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

constexpr const char* kUsage =
    "usage: orvex-showcase --install DIR [--out PNG] [--window | --fullscreen [--client WxH]]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Owns the surfaces and sprites of the frame; sprites go before surfaces.
class Scene {
 public:
  explicit Scene(COrvexDisplayManager* display) : display_(display), screen_(display->TopmostScreen()) {}
  ~Scene() {
    for (auto& sprite : sprites_) {
      if (sprite->m_p_screen != nullptr) {
        COrvexSpriteManager* screen = sprite->m_p_screen;
        sprite->m_p_screen = nullptr;
        RemoveSpriteFromScreen(sprite.get(), screen);
      }
    }
    sprites_.clear();
  }

  COrvexSurface* NewSurface(int w, int h, uint32_t fill) {
    auto s = std::make_unique<COrvexSurface>();
    if (s->Create(w, h, display_->m_p_allocator) == 0) return nullptr;
    s->FillRect({0, 0, w, h}, fill);
    surfaces_.push_back(std::move(s));
    return surfaces_.back().get();
  }

  // A sprite showing `source` of `surface` at (x, y).
  COrvexSprite* Show(const char* name, COrvexSurface* surface, const IntRect& source, int x, int y, uint32_t z,
                     int op) {
    if (surface == nullptr || screen_ == nullptr) {
      std::printf("layer %-28s missing\n", name);
      return nullptr;
    }
    auto sprite = std::make_unique<COrvexSprite>();
    SetupSprite(surface, sprite.get(), z, nullptr, op);
    SetSpriteSource(sprite.get(), source);
    sprite->SetRectNonVirtual({x, y, source.w, source.h});
    sprite->SetVisible(true);
    if (!AddSpriteToScreen(sprite.get(), screen_)) return nullptr;
    sprite->m_p_screen = screen_;
    std::printf("layer %-28s z %3u  at (%4d, %3d) %4dx%-4d op %d\n", name, z, x, y, source.w, source.h, op);
    sprites_.push_back(std::move(sprite));
    return sprites_.back().get();
  }

  COrvexSpriteScreen* screen() const { return screen_; }

 private:
  COrvexDisplayManager* display_;
  COrvexSpriteScreen* screen_;
  std::vector<std::unique_ptr<COrvexSurface>> surfaces_;
  std::vector<std::unique_ptr<COrvexSprite>> sprites_;
};

// A flat panel with a 2-pixel border.
void Panel(COrvexSurface* s, uint32_t fill, uint32_t border) {
  s->FillRect({0, 0, s->m_width, s->m_height}, border);
  s->FillRect({2, 2, s->m_width - 4, s->m_height - 4}, fill);
}

// The text page: every line kind once.
void DrawTextPage(COrvexSurface* target, bool renderer_a, bool full) {
  if (renderer_a) target->m_flags |= kSurfaceGlyphRenderer;
  const int w = target->m_width;
  CTextArea area(target);
  int y = 8;
  const auto line = [&](int style, int size, const std::string& text) {
    area.SetFontSize(size);
    area.SetStyle(style);
    area.SetClipRect({10, y, w - 20, target->m_height - y});
    area.DrawString(text.c_str());
    y += area.m_cell_h + 8;
  };
  line(19, 1, "文字の描画 スタイル19（細い縁）"_sj);
  line(25, 1, "影つきの文字 スタイル25"_sj);
  line(7, 2, "縁取り"_sj);
  line(31, 1, "スタイル31 白と橙の二重の縁"_sj);
  line(62, 1, "下線つきの文字 underline 62"_sj);
  if (!full) return;
  line(0, 1, kEsc + "[1x" + "青の色番号1 "_sj + kEsc + "[6x" + "緑の色番号6 "_sj + kEsc + "[0x" + "元の色"_sj);
  area.SetFontSize(1);
  area.SetStyle(19);
  area.m_effect |= kTextEffectGradientV;
  area.SetColours(0xFFFFF0A0, 0xFFE04020);
  area.SetClipRect({10, y, w - 20, 30});
  area.DrawString("縦のグラデーション Gradient"_sj);
  y += 32;
  line(19, 1, "ﾊﾝｶｸｶﾅ ｶﾞｷﾞｸﾞｹﾞｺﾞ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ "_sj + kEsc + "[h" + "カタカナ"_sj + kEsc + "[z");
  // A narrow paragraph wrapped with kinsoku.
  area.SetFontSize(0);
  area.SetStyle(19);
  area.SetClipRect({10, y, 230, target->m_height - y - 4});
  area.DrawString(
      "吾輩は猫である。名前はまだ無い。どこで生れたか、とんと見当がつかぬ。「何でも薄暗いじめじめした所」でニャーニャー泣いていた事だけは記憶している……"_sj);
  // A vertical column at the right edge.
  area.SetFontSize(1);
  area.SetStyle(21);
  area.m_vertical = 1;
  area.m_char_gap = 16;  // columns step by a half cell plus the gap
  area.SetClipRect({w - 90, y, 80, target->m_height - y - 4});
  area.m_cursor_x = w - 40;
  area.DrawString("縦書きの列、\n左へ進む"_sj);
}

bool ParseSize(const char* text, int* w, int* h) { return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string install, out;
  bool window = false, fullscreen = false;
  int client_w = kFrameW, client_h = kFrameH;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--install") && i + 1 < argc) {
      install = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--window")) {
      window = true;
    } else if (!std::strcmp(argv[i], "--fullscreen")) {
      fullscreen = true;
    } else if (!std::strcmp(argv[i], "--client") && i + 1 < argc) {
      if (!ParseSize(argv[++i], &client_w, &client_h)) return Usage();
    } else {
      return Usage();
    }
  }
  if (install.empty() || (window && fullscreen) || (!window && !fullscreen && out.empty())) return Usage();

  if (window || fullscreen) {
    platform::SetApplicationClassName(kClassName);
    if (!platform::RegisterWindowClass(kClassName, ShowcaseProc, 0)) return 1;
    platform::Rect frame{0, 0, window ? kFrameW : client_w, window ? kFrameH : client_h};
    const uint32_t style =
        window ? (platform::WS_CAPTION | platform::WS_VISIBLE) : (platform::WS_POPUP | platform::WS_VISIBLE);
    platform::AdjustWindowRectEx(&frame, style, 0);
    const platform::WindowHandle handle = platform::CreateWindowEx(
        0, kClassName, kTitle, style, platform::CW_USEDEFAULT, platform::CW_USEDEFAULT, frame.Width(), frame.Height());
    if (handle == platform::WindowHandle::kNone) {
      std::fprintf(stderr, "orvex-showcase: cannot create the window\n");
      return 1;
    }
  }

  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.install_dir = install;
  options.width = fullscreen ? client_w : kFrameW;
  options.height = fullscreen ? client_h : kFrameH;
  std::string error;
  if (!runtime.Start(options, &error)) {
    std::fprintf(stderr, "orvex-showcase: %s\n", error.c_str());
    return 1;
  }
  COrvexDisplayManager* display = runtime.display();
  std::printf("presenter %s, display %dx%d, back buffer %dx%d\n", display->GetPresenter()->Name(), display->m_display_w,
              display->m_display_h, display->m_back_buffer.m_width, display->m_back_buffer.m_height);
  int result = 0;
  {
    Scene scene(display);
    // Background: raw picture 300 through the scratch surfaces.
    scene.Show("raw picture 300", LoadImageToScratch({1920, 968}, 300), {0, 0, kFrameW, kFrameH}, 0, 0, 1, 0);
    // Atlas parts: the arrows of group 83 and the first parts of group 88.
    int x = 660;
    for (int part = 863; part <= 870; ++part, x += 20) {
      IntRect rect;
      COrvexSurface* sheet = GetImagePart(part, &rect);
      scene.Show(("atlas part " + std::to_string(part)).c_str(), sheet, rect, x, 16, 10, 2);
    }
    const ImageGroupEntry& group88 = ImageGroupTable[88];
    x = 660;
    for (int i = 0; i < 8 && i < ImageGroupPartCount(88); ++i) {
      IntRect rect;
      COrvexSurface* sheet = GetImagePart(group88.first_part + i, &rect);
      if (sheet == nullptr) continue;
      scene.Show(("atlas part " + std::to_string(group88.first_part + i)).c_str(), sheet, rect, x, 40, 10, 2);
      x += rect.w + 6;
      if (x > kFrameW - 70) break;
    }
    // Portraits: the two defaults and one of each kind from the cache.
    scene.Show("default portrait 0", GetDefaultPortraitSurface(0), {0, 0, 180, 256}, 660, 100, 15, 0);
    scene.Show("default portrait 1", GetDefaultPortraitSurface(1), {0, 0, 90, 128}, 850, 100, 15, 0);
    x = 950;
    for (int kind = 0; kind < 5; ++kind) {
      COrvexSurface* surface = nullptr;
      int sheet = 0;
      CornerRect corners;
      if (GetPortraitImage(10 + kind, kind, GetPortraitCache(), &surface, &sheet, &corners) != kSOk) continue;
      IntRect rect{corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top};
      rect.w = std::min(rect.w, 128);
      rect.h = std::min(rect.h, 128);
      const int px = kind < 3 ? x : 950 + (kind - 3) * 140;
      const int py = kind < 3 ? 100 : 240;
      scene.Show(("portrait kind " + std::to_string(kind)).c_str(), surface, rect, px, py, 15, 0);
      if (kind < 3) x += rect.w + 8;
    }
    // Four sprites with one key, drawn in registration order: opaque,
    // half opacity, tinted and additive.
    const uint32_t fills[4] = {0xFFB03030, 0xFF30B030, 0xFF3050C0, 0xFF806020};
    const char* names[4] = {"sprite opaque", "sprite opacity 128", "sprite tinted", "sprite additive"};
    const int ops[4] = {0, 2, 0, 6};
    for (int i = 0; i < 4; ++i) {
      COrvexSurface* s = scene.NewSurface(150, 100, 0);
      if (s != nullptr) Panel(s, fills[i], 0xFFF0F0F0);
      COrvexSprite* sprite = scene.Show(names[i], s, {0, 0, 150, 100}, 680 + 60 * i, 400 + 40 * i, 20, ops[i]);
      if (sprite == nullptr) continue;
      if (i == 1) sprite->m_blit.m_opacity = 128;
      if (i == 2) sprite->m_blit.m_tint = 0x40403010;
    }
    // Darkens everything below the text panels.
    if (COrvexSpriteScreen* screen = scene.screen()) {
      screen->m_effects[0].Start(0, 30, 128, 0);
      std::printf("layer %-28s z %3u  amount 128\n", "screen effect 0 (darken)", 30u);
    }
    // The text panels: renderer A on a transparent layer, renderer B on an
    // opaque panel.
    if (COrvexSurface* a = scene.NewSurface(620, 480, 0)) {
      DrawTextPage(a, true, true);
      scene.Show("text panel (renderer A)", a, {0, 0, 620, 480}, 16, 16, 40, 2);
    }
    if (COrvexSurface* b = scene.NewSurface(620, 200, 0xFF283040)) {
      DrawTextPage(b, false, false);
      scene.Show("text panel (renderer B)", b, {0, 0, 620, 200}, 16, 506, 40, 0);
    }

    PresentFrame(display);
    if (!out.empty()) {
      auto* headless = dynamic_cast<platform::HeadlessPresenter*>(display->GetPresenter());
      const platform::CapturedFrame* frame = headless != nullptr ? &headless->LastFrame() : nullptr;
      if (frame == nullptr || frame->width == 0) {
        std::fprintf(stderr, "orvex-showcase: no headless frame to write\n");
        result = 1;
      } else if (std::error_code ec;
                 out.find('/') != std::string::npos &&
                 (std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec), ec)) {
        std::fprintf(stderr, "orvex-showcase: cannot make the folder of %s\n", out.c_str());
        result = 1;
      } else if (!platform::WritePng(out, frame->pixels.data(), frame->width, frame->height, frame->width,
                                     platform::PngAlpha::kDrop, &error)) {
        std::fprintf(stderr, "orvex-showcase: %s\n", error.c_str());
        result = 1;
      } else {
        std::printf("wrote %s %dx%d\n", out.c_str(), frame->width, frame->height);
      }
    }
    if (window || fullscreen) {
      std::fflush(stdout);
      while (!g_quit) {
        platform::PlatformMessage message;
        while (platform::PeekMessage(&message)) {
          if (message.message == platform::WM_QUIT) g_quit = true;
          platform::TranslateMessage(message);
          platform::DispatchMessage(message);
        }
        PresentFrame(display);
        usleep(16000);
      }
    }
  }
  return result;
}
