// orvex-viewdemo --install DIR [--window WxH | --headless] [--frames N] [--out PNG]
//
// A window of views over the drawing runtime, for trying the input path by
// hand and under Xvfb (tools/smoke/views_xvfb.sh). One root window of
// 1280x720 takes missed input and holds:
//   - a toggle button (0x1001), grey, green while checked, captioned "切替";
//   - a plain button (0x1002) that adds a square to the counter row at
//     y 260 and redraws the caption under it, "押した回数: N";
//   - a round button (0x1004) hit only where its pixels are not transparent;
//   - a pan area (0x1005) that wants gestures; its marker moves on pan and
//     wheel.
// Every event that reaches the window is printed as
// "event type=T id=0xID x=X y=Y value=V". Each frame presents, dispatches
// the window layer's messages (the routed ones to the router, as the
// program's frame window does), ticks the windows and runs the timers, then
// clears the input-discard bit. It ends on WM_QUIT (SIGTERM), on Escape,
// when the window is closed, or after --frames N frames; --out writes the
// back buffer as a PNG at the end. --headless draws without a window.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "graphics/sprites/sprite.h"
#include "graphics/testing/bringup.h"
#include "graphics/text/text_area.h"
#include "graphics/view/button.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "platform/sj.h"
#include "platform/win_constants.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;
constexpr const char* kTitle = "orvex views";
constexpr const char* kClassName = "OrvexViews";
constexpr int32_t kToggleId = 0x1001, kCounterButtonId = 0x1002, kRoundId = 0x1004, kPanAreaId = 0x1005;
constexpr uint32_t kGrey = 0xFF808890, kGreen = 0xFF30B040, kPressed = 0xFF606870, kBorder = 0xFF101010;
constexpr int kCaptionStyle = 19;

bool g_quit = false;
COrvexDisplayManager* g_display = nullptr;

constexpr const char* kUsage =
    "usage: orvex-viewdemo --install DIR [--window WxH | --headless] [--frames N] [--out PNG]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

intptr_t DemoProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == platform::WM_CLOSE) {
    g_quit = true;
    return 0;
  }
  if (message == platform::WM_KEYDOWN && wParam == platform::VK_ESCAPE) g_quit = true;
  if (IsRoutedInput(message) && g_display != nullptr) g_display->RouteInput(message, wParam, lParam);
  return platform::DefWindowProc(window, message, wParam, lParam);
}

// Surfaces of the views, freed after the views.
class Surfaces {
 public:
  COrvexSurface* Make(int w, int h) {
    auto s = std::make_unique<COrvexSurface>();
    if (s->Create(w, h, g_display->m_p_allocator) == 0) return nullptr;
    s->FillRect({0, 0, w, h}, 0);
    list_.push_back(std::move(s));
    return list_.back().get();
  }

 private:
  std::vector<std::unique_ptr<COrvexSurface>> list_;
};

// A flat fill with a 1-pixel border and, when given, a caption centred in
// the sample font.
void PaintPanel(COrvexSurface* s, uint32_t fill, const char* caption) {
  if (s == nullptr) return;
  s->FillRect({0, 0, s->m_width, s->m_height}, kBorder);
  s->FillRect({1, 1, s->m_width - 2, s->m_height - 2}, fill);
  if (caption == nullptr) return;
  CTextArea area(s);
  area.SetFontSize(1);
  area.SetStyle(kCaptionStyle);
  area.SetClipRect({0, s->m_height / 2 - 12, s->m_width, 30});
  area.DrawStringCentred(caption);
}

// Gives the view a sprite over the surface, drawn above its parent's.
void Dress(CView* view, COrvexSurface* surface) {
  view->m_p_allocator = g_display->m_p_allocator;
  if (surface == nullptr || view->CreateSprite({0, 0, view->m_w, view->m_h}) == nullptr) return;
  view->SetSpriteSource(surface, {0, 0, view->m_w, view->m_h});
  view->m_p_sprite->SetVisible(true);
}

class DemoButton : public CButton {
 public:
  DemoButton(COrvexSurface* surface, const char* caption) : surface_(surface), caption_(caption) {}
  void PlaySound(int32_t) override {}
  void ShowPressed(bool pressed) override {
    pressed_ = pressed;
    Paint();
  }
  void Refresh() override {
    CButton::Refresh();
    Paint();
  }
  COrvexSurface* Surface() const { return surface_; }
  virtual void Paint() {
    const uint32_t fill = (m_flags & kViewCheckedOrCatchAll) ? kGreen : pressed_ ? kPressed : kGrey;
    PaintPanel(surface_, fill, caption_);
  }

 protected:
  COrvexSurface* surface_;
  const char* caption_;
  bool pressed_ = false;
};

// A disc on transparent corners; hit only on the disc.
class RoundButton : public DemoButton {
 public:
  using DemoButton::DemoButton;
  void Paint() override {
    if (surface_ == nullptr) return;
    const int w = surface_->m_width, h = surface_->m_height;
    const float r = static_cast<float>(w) / 2.0f;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
        const float d2 = dx * dx + dy * dy;
        uint32_t c = 0;
        if (d2 <= r * r) c = d2 >= (r - 1) * (r - 1) ? kBorder : pressed_ ? kPressed : 0xFF4070C0;
        surface_->m_pixels[y * surface_->m_pitch + x] = c;
      }
    }
  }
};

// The counter row: one square per press of the plain button and the
// caption under them.
class CounterRow : public CView {
 public:
  explicit CounterRow(COrvexSurface* surface) : surface_(surface) {}
  COrvexSurface* Surface() const { return surface_; }
  void Add() {
    ++count_;
    Paint();
  }
  void Paint() {
    if (surface_ == nullptr) return;
    surface_->FillRect({0, 0, surface_->m_width, surface_->m_height}, 0xFF202830);
    for (int i = 0; i < count_ && i < 20; ++i) surface_->FillRect({4 + i * 52, 3, 48, 22}, 0xFFE0C040);
    CTextArea area(surface_);
    area.SetFontSize(1);
    area.SetStyle(kCaptionStyle);
    area.SetClipRect({4, 27, surface_->m_width - 8, 29});
    area.DrawFormat("押した回数: %d"_sj, count_);
  }

 private:
  COrvexSurface* surface_;
  int count_ = 0;
};

class PanArea : public CView {
 public:
  bool WantsGestures(const IntPoint&) override { return true; }
};

class DemoWindow : public CWindow {
 public:
  int OnEvent(const ViewEvent& e) override {
    std::printf("event type=%d id=0x%X x=%d y=%d value=%d\n", e.m_type, static_cast<unsigned>(e.m_id), e.m_x, e.m_y,
                e.m_value);
    std::fflush(stdout);
    if (e.m_type == kViewEventClick && e.m_id == kCounterButtonId && counter != nullptr) counter->Add();
    // Wheel events come from the window itself: the pan area's marker moves
    // when the cursor is over the area.
    if (marker != nullptr && e.m_type == kViewEventWheel &&
        IsPointInViewRect(marker->m_p_parent, IntPoint{e.m_x, e.m_y})) {
      MoveMarker(-e.m_value * 20, 0);
    }
    if (marker != nullptr && e.m_type == kViewEventPan && e.m_id == kPanAreaId) MoveMarker(e.m_x, e.m_y);
    return CWindow::OnEvent(e);
  }
  void MoveMarker(int dx, int dy) {
    const int x = std::clamp(marker->m_x + dx, 0, marker->m_p_parent->m_w - marker->m_w);
    const int y = std::clamp(marker->m_y + dy, 0, marker->m_p_parent->m_h - marker->m_h);
    marker->SetRectValues(x, y, marker->m_w, marker->m_h);
  }
  CounterRow* counter = nullptr;
  CView* marker = nullptr;
};

bool ParseSize(const char* text, int* w, int* h) { return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0; }

bool WriteBackBuffer(const std::string& path) {
  std::string error;
  const COrvexSurface& b = g_display->m_back_buffer;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (b.m_pixels == nullptr ||
      !platform::WritePng(path, b.m_pixels, std::min(b.m_width, kScreenW), std::min(b.m_height, kScreenH), b.m_pitch,
                          platform::PngAlpha::kDrop, &error)) {
    std::fprintf(stderr, "orvex-viewdemo: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string install, out;
  bool headless = false;
  int client_w = kScreenW, client_h = kScreenH;
  long frames = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--install") && i + 1 < argc) {
      install = argv[++i];
    } else if (!std::strcmp(argv[i], "--window") && i + 1 < argc) {
      if (!ParseSize(argv[++i], &client_w, &client_h)) return Usage();
    } else if (!std::strcmp(argv[i], "--headless")) {
      headless = true;
    } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      char* end = nullptr;
      frames = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || frames < 0) return Usage();
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      return Usage();
    }
  }
  if (install.empty()) return Usage();
  if (headless) {
    setenv("ORVEX_PRESENTER", "headless", 1);
  } else {
    platform::SetApplicationClassName(kClassName);
    if (!platform::RegisterWindowClass(kClassName, DemoProc, 0)) return 1;
    platform::Rect frame{0, 0, client_w, client_h};
    const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
    platform::AdjustWindowRectEx(&frame, style, 0);
    if (platform::CreateWindowEx(0, kClassName, kTitle, style, platform::CW_USEDEFAULT, platform::CW_USEDEFAULT,
                                 frame.Width(), frame.Height()) == platform::WindowHandle::kNone) {
      std::fprintf(stderr, "orvex-viewdemo: cannot create the window\n");
      return 1;
    }
  }
  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.install_dir = install;
  std::string error;
  if (!runtime.Start(options, &error)) {
    std::fprintf(stderr, "orvex-viewdemo: %s\n", error.c_str());
    return 1;
  }
  g_display = runtime.display();
  std::printf("presenter %s, screen %dx%d\n", g_display->GetPresenter()->Name(), g_display->m_screen_w,
              g_display->m_screen_h);
  int result = 0;
  {
    Surfaces surfaces;
    DemoWindow window;
    COrvexSurface* background = surfaces.Make(kScreenW, kScreenH);
    PaintPanel(background, 0xFF303840, nullptr);
    window.Setup(g_display->m_p_allocator, 0x1000, {0, 0, kScreenW, kScreenH}, 100, nullptr);
    window.SetSpriteSource(background, {0, 0, kScreenW, kScreenH});
    window.m_flags |= kViewCheckedOrCatchAll;

    DemoButton toggle(surfaces.Make(160, 100), "切替"_sj);
    RoundButton round(surfaces.Make(160, 160), nullptr);
    DemoButton plain(surfaces.Make(160, 100), "押す"_sj);
    CounterRow counter(surfaces.Make(1080, 56));
    PanArea pan;
    CView marker;
    struct Placed {
      CView* view;
      int32_t id;
      IntRect rect;
      CView* parent;
    };
    COrvexSurface* pan_surface = surfaces.Make(600, 300);
    PaintPanel(pan_surface, 0xFF405060, nullptr);
    COrvexSurface* marker_surface = surfaces.Make(24, 24);
    PaintPanel(marker_surface, 0xFFE04030, nullptr);
    const Placed placed[] = {
        {&toggle, kToggleId, {100, 100, 160, 100}, &window}, {&plain, kCounterButtonId, {300, 100, 160, 100}, &window},
        {&round, kRoundId, {700, 100, 160, 160}, &window},   {&counter, 0x1003, {100, 262, 1080, 56}, &window},
        {&pan, kPanAreaId, {100, 320, 600, 300}, &window},   {&marker, 0x1006, {288, 138, 24, 24}, &pan},
    };
    for (const Placed& p : placed) {
      p.view->m_id = p.id;
      p.view->m_z = p.parent->m_z + 10;
      p.view->SetRectValues(p.rect.x, p.rect.y, p.rect.w, p.rect.h);
      AttachChildView(p.view, p.parent);
    }
    // The toggle and the round button: a toggle and a pixel-precise hit.
    toggle.m_flags |= kButtonToggle;
    round.m_flags |= kViewPixelHit;
    // Sprites over the surfaces the views paint.
    Dress(&toggle, toggle.Surface());
    Dress(&plain, plain.Surface());
    Dress(&round, round.Surface());
    Dress(&counter, counter.Surface());
    Dress(&pan, pan_surface);
    Dress(&marker, marker_surface);
    toggle.Paint();
    plain.Paint();
    round.Paint();
    counter.Paint();
    window.counter = &counter;
    window.marker = &marker;
    window.Open();

    std::fflush(stdout);
    for (long frame = 0; !g_quit && (frames < 0 || frame < frames); ++frame) {
      PresentFrame(g_display);
      platform::PlatformMessage message;
      while (platform::PeekMessage(&message)) {
        if (message.message == platform::WM_QUIT) g_quit = true;
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
      }
      g_display->TickWindows();
      g_display->RunTimers();
      g_display->m_input_flags &= ~kInputFlagDiscard;
      if (frames < 0) usleep(16000);
    }
    // The last state drawn, then the back buffer.
    PresentFrame(g_display);
    if (!out.empty() && !WriteBackBuffer(out)) result = 1;
    window.Close();
    // Children before their parents.
    for (auto it = std::rbegin(placed); it != std::rend(placed); ++it) DetachChildView(it->parent, it->view);
  }
  g_display = nullptr;
  return result;
}
