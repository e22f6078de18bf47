// The screen half of the display manager: back buffer, sprite screens and
// presentation.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/fills.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/glyph_render.h"
#include "platform/clock.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/present/presenter.h"

COrvexDisplayManager* g_p_display_manager = nullptr;

namespace {

constexpr hvgl::AllocTag kDisplayTag{37, 0, 0};
constexpr int64_t kDisplayHeadroom = 64 * 1024;

DisplayModeEnumerator& ModeEnumerator() {
  static DisplayModeEnumerator enumerator;
  return enumerator;
}

bool EnumMode(const char* device_name, uint32_t index, platform::DisplayMode* out) {
  if (ModeEnumerator()) return ModeEnumerator()(device_name, index, out);
  return platform::EnumDisplaySettings(device_name, index, out);
}

// Largest width and, independently, largest height among the modes within
// the back buffer's limits.
IntSize LargestMode(const char* device_name) {
  IntSize size{0, 0};
  platform::DisplayMode mode;
  for (uint32_t i = 0; EnumMode(device_name, i, &mode); ++i) {
    if (mode.width > kMaxBackBufferWidth || mode.height > kMaxBackBufferHeight) continue;
    size.w = std::max(size.w, mode.width);
    size.h = std::max(size.h, mode.height);
  }
  return size;
}

void Log(const std::string& line) { g_err_log.Write(line.c_str()); }

// The largest mode of each set-up display manager: its back buffer's size
// at most.
struct BufferLimit {
  const COrvexDisplayManager* manager;
  IntSize size;
};
std::vector<BufferLimit>& BufferLimits() {
  static std::vector<BufferLimit> limits;
  return limits;
}

// A size of 0 x 0 forgets the manager.
void SetBufferLimit(const COrvexDisplayManager* manager, IntSize size) {
  std::vector<BufferLimit>& limits = BufferLimits();
  std::erase_if(limits, [manager](const BufferLimit& l) { return l.manager == manager; });
  if (size.w > 0 && size.h > 0) limits.push_back({manager, size});
}

IntSize GetBufferLimit(const COrvexDisplayManager* manager) {
  for (const BufferLimit& l : BufferLimits()) {
    if (l.manager == manager) return l.size;
  }
  return IntSize{0, 0};
}

// The back buffer is made at the largest display mode (InitDisplay) and
// drawn at the display's size, so sprites are composed only over the rows
// and columns the window shows (a title picture taller than the screen, a
// layer waiting below it). Before a frame is drawn, a back buffer of
// another size than the display (at most the largest mode) gets new,
// cleared planes of the display's size; nothing while the display size is
// unset. A failed resize keeps the size it had.
void FitBackBufferToDisplay(COrvexDisplayManager* manager) {
  COrvexSurface& back = manager->m_back_buffer;
  const IntSize limit = GetBufferLimit(manager);
  if (back.m_pixels == nullptr || manager->m_display_w <= 0 || manager->m_display_h <= 0 || limit.w <= 0 ||
      limit.h <= 0)
    return;
  const IntSize fit{std::min(manager->m_display_w, limit.w), std::min(manager->m_display_h, limit.h)};
  if (fit.w == back.m_width && fit.h == back.m_height) return;
  const IntSize was{back.m_width, back.m_height};
  if (back.Resize(fit) == 0) {
    char line[128];
    std::snprintf(line, sizeof line, "back buffer: cannot resize %dx%d to %dx%d; kept\n", was.w, was.h, fit.w, fit.h);
    Log(line);
    if (back.m_pixels == nullptr) back.Resize(was);
    return;
  }
  manager->m_dirty[0] = IntRect{0, 0, fit.w, fit.h};
  manager->m_dirty_count = 1;
}

}  // namespace

void SetDisplayModeEnumeratorForTesting(DisplayModeEnumerator enumerator) { ModeEnumerator() = std::move(enumerator); }

// ---- sprite screens ----

COrvexSpriteScreen::~COrvexSpriteScreen() { Close(); }

bool COrvexSpriteScreen::Open(COrvexSpriteScreenManager* list, hvgl::IMemoryAllocator* allocator,
                              COrvexSurface* back_buffer, bool take_snapshot) {
  Close();
  m_has_snapshot = take_snapshot;
  if (take_snapshot) {
    if (back_buffer == nullptr || m_snapshot.Create(back_buffer->m_width, back_buffer->m_height, allocator) == 0) {
      m_has_snapshot = false;
      return false;
    }
    const IntRect whole{0, 0, back_buffer->m_width, back_buffer->m_height};
    BlitSurfaceEx(whole, whole, &m_snapshot, back_buffer, 255, kSpriteTintNeutral, 0, 0);
    SetupSprite(&m_snapshot, &m_background, 0, nullptr, 0);
    m_background.SetVisible(true);
    if (!AddSpriteToScreen(&m_background, this)) return false;
    m_background.m_p_screen = this;
  }
  if (list == nullptr) return false;
  LinkBefore(&list->m_sentinel);
  m_p_list = list;
  for (COrvexScreenEffect& effect : m_effects) {
    if (!SetupSprite(back_buffer, &effect, 0, nullptr, 4)) return false;
    if (!AddSpriteToScreen(&effect, this)) return false;
    effect.m_p_screen = this;
  }
  return true;
}

void COrvexSpriteScreen::Close() {
  // Sprites of views that outlive the screen must not keep it.
  COrvexBaseLink* head = &m_header;
  while (head->m_p_next != head) {
    auto* sprite = static_cast<COrvexSprite*>(head->m_p_next);
    sprite->m_p_screen = nullptr;
    if (!RemoveSpriteFromScreen(sprite, this)) sprite->Unlink();
  }
  for (COrvexScreenEffect& effect : m_effects) effect.Reset();
  Unlink();
  if (m_has_snapshot) {
    m_background.Reset();
    m_snapshot.Release();
  }
  m_p_list = nullptr;
  m_has_snapshot = false;
}

COrvexSpriteScreenManager::COrvexSpriteScreenManager() {
  m_p_head = &m_sentinel;
  m_sentinel.m_p_list = this;
}

COrvexSpriteScreen* COrvexSpriteScreenManager::Topmost() const {
  COrvexBaseLink* last = m_sentinel.m_p_prev;
  if (last == &m_sentinel) return nullptr;
  return static_cast<COrvexSpriteScreen*>(last);
}

// ---- the display manager's screen half ----

COrvexDisplayManager::COrvexDisplayManager() = default;

COrvexDisplayManager::~COrvexDisplayManager() { Release(); }

void COrvexDisplayManager::Init(int width, int height, hvgl::IMemoryAllocator* allocator, const char* device_name) {
  m_screen_w = width;
  m_screen_h = height;
  m_p_allocator = allocator;
  // Start-up reads the processor check even when the display could not be
  // set up.
  if (!InitDisplay(allocator, device_name, width, height)) DetectSse2();
  // Without it raw touches and inertia deliver nothing.
  InitTouch();
  // Without them text draws plain, without shadows or outlines.
  CreateGlyphScratchSurfaces(m_p_allocator);
}

bool COrvexDisplayManager::InitDisplay(hvgl::IMemoryAllocator* system_allocator, const char* device_name, int width,
                                       int height) {
  const IntSize buffer = LargestMode(device_name);
  if (m_p_display_block == nullptr && system_allocator != nullptr && buffer.w > 0 && buffer.h > 0) {
    // Two screens, one snapshot of the back buffer and headroom; the back
    // buffer's own planes are the presentable kind's, outside the block.
    const int64_t snapshot = int64_t{SurfacePitch(buffer.w)} * buffer.h * 4;
    const int64_t size = 2 * int64_t{sizeof(COrvexSpriteScreen)} + snapshot + kDisplayHeadroom;
    if (size <= INT32_MAX) {
      m_p_display_block = system_allocator->AllocAligned(static_cast<int>(size), 16, &kDisplayTag);
      if (m_p_display_block != nullptr &&
          !m_display_allocator.Initialize(m_p_display_block, static_cast<int>(size), 4, 4, 16)) {
        system_allocator->Free(m_p_display_block);
        m_p_display_block = nullptr;
      }
      if (m_p_display_block != nullptr) m_p_block_owner = system_allocator;
    }
  }
  m_display_w = width;
  m_display_h = height;

  std::string error = "no display mode";
  if (buffer.w > 0 && buffer.h > 0)
    m_presenter = platform::CreatePresenter(platform::GetFrameWindow(), buffer.w, buffer.h, &error);
  if (m_presenter == nullptr) {
    Log("failed to create presenter: " + error + "\n");
    return false;
  }
  platform::SetActivePresenter(m_presenter.get());
  char line[128];
  std::snprintf(line, sizeof line, "presenter: %s %dx%d\n", m_presenter->Name(), buffer.w, buffer.h);
  Log(line);

  if (m_p_display_block == nullptr || !CreateSpriteScreen()) return false;
  if (m_back_buffer.CreateDib(buffer.w, buffer.h, true, &m_display_allocator) == 0) return false;
  SetBufferLimit(this, buffer);
  m_back_buffer.FillRect(IntRect{0, 0, buffer.w, buffer.h}, 0);
  m_dirty[0] = IntRect{0, 0, m_back_buffer.m_width, m_back_buffer.m_height};
  m_dirty_count = 1;
  g_sprite_target.back_buffer = &m_back_buffer;
  LoadFontFile(&m_font);
  // Without SSE2 the portable kernels draw; start-up goes on.
  DetectSse2();
  m_time_base = platform::Clock::NowMs();
  g_sprite_target.time_base = m_time_base;
  return true;
}

void COrvexDisplayManager::Release() {
  ReleaseTouch();
  ReleaseGlyphScratchSurfaces();
  if (g_sprite_target.back_buffer == &m_back_buffer) g_sprite_target.back_buffer = nullptr;
  m_back_buffer.Release();
  while (COrvexSpriteScreen* top = m_screens.Topmost()) {
    top->Close();
    top->~COrvexSpriteScreen();
    m_display_allocator.Free(top);
  }
  m_screen_count = 0;
  m_composer.Release();
  SetBufferLimit(this, IntSize{0, 0});
  if (platform::ActivePresenter() == m_presenter.get()) platform::SetActivePresenter(nullptr);
  m_presenter.reset();
  if (m_p_display_block != nullptr) {
    m_display_allocator.~CMemoryAllocator();
    new (&m_display_allocator) hvgl::CMemoryAllocator();
    m_p_block_owner->Free(m_p_display_block);
    m_p_display_block = nullptr;
    m_p_block_owner = nullptr;
  }
}

bool COrvexDisplayManager::CreateSpriteScreen() {
  m_composer.Invalidate();
  if (m_screen_count >= kMaxSpriteScreens) return false;
  void* memory = m_display_allocator.Alloc(static_cast<int>(sizeof(COrvexSpriteScreen)), &kDisplayTag);
  if (memory == nullptr) return false;
  auto* screen = new (memory) COrvexSpriteScreen();
  if (!screen->Open(&m_screens, &m_display_allocator, &m_back_buffer, m_screen_count != 0)) {
    screen->~COrvexSpriteScreen();
    m_display_allocator.Free(memory);
    return false;
  }
  ++m_screen_count;
  return true;
}

void COrvexDisplayManager::DestroySpriteScreen() {
  COrvexSpriteScreen* top = m_screens.Topmost();
  m_composer.Invalidate();
  if (m_screen_count < 2 || top == nullptr) return;
  top->Close();
  top->~COrvexSpriteScreen();
  m_display_allocator.Free(top);
  --m_screen_count;
}

void COrvexDisplayManager::Present(platform::WindowHandle) {
  if (m_presenter == nullptr) return;
  for (uint32_t i = 0; i < m_dirty_count && i < 3; ++i) {
    const IntRect& r = m_dirty[i];
    // Dirty rectangles start at the origin: the region shown is the display
    // size clipped to the rectangle and the buffer.
    const int w = std::min({r.x + r.w, m_back_buffer.m_width, m_display_w});
    const int h = std::min({r.y + r.h, m_back_buffer.m_height, m_display_h});
    m_presenter->Present(m_back_buffer.m_pixels, m_back_buffer.m_pitch, w, h, m_display_w, m_display_h);
  }
  m_frame_skip = 0;
}

void PresentFrame(COrvexDisplayManager* manager) {
  if (manager == nullptr) return;
  FitBackBufferToDisplay(manager);
  COrvexSpriteScreen* top = manager->TopmostScreen();
  if (top == nullptr) {
    manager->m_composer.Invalidate();
  } else {
    const ComposedFrame& frame = manager->m_composer.Compose(top);
    // The composer compared what it drew again with what was there: the
    // picture changed nowhere else since the last frame.
    platform::Presenter* presenter = manager->GetPresenter();
    if (!frame.whole && presenter != nullptr) {
      std::vector<platform::Rect> changed;
      changed.reserve(frame.changed.size());
      for (const IntRect& r : frame.changed) changed.push_back(platform::Rect{r.x, r.y, r.x + r.w, r.y + r.h});
      presenter->LimitNextChange(changed.data(), static_cast<int>(changed.size()));
    }
  }
  manager->Present(platform::GetFrameWindow());
}
