/*
 * Shows message texts page by page in one shared window, with an optional speaker portrait and
 * name, and also runs yes/no questions and fading event pictures. CreateParts must build the
 * sprites before a text can appear; Open makes the window the modal root and Close hands that role
 * back. The Show methods draw a page and then block in FinishPage, where a modal loop runs until
 * OnEvent or OnTimer sets g_modalResult, or a fixed time passes. Waits and fades pump frames
 * themselves, so a caller gets control back once they are over.
 */
#include "ui/widgets/message_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/resources/game_config.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/portraits.h"
#include "platform/clock.h"
#include "platform/win_constants.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/yes_no_window.h"

CMesWin g_mesWin;

namespace {

constexpr hvgl::AllocTag kPartTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kImageGroup = 83;
constexpr int kFramePart = 881;
constexpr int kFirstCursorPart = 816;
constexpr IntSize kCursorCell{24, 20};
constexpr IntPoint kCursorPos{474, 162};
constexpr IntSize kPortraitWork{468, 665};
constexpr IntRect kNameRect{118, 64, 100, 28};
// Leaves a margin of 2 pixels on each side of the 508 x 92 text area that ShowPersonText sets.
constexpr IntRect kTextClip{2, 2, 504, 88};
constexpr int kGlyphSize24 = 1;  // 12 x 24 glyphs
constexpr int kLineGap = 8;
constexpr int kDimMs = 300;
constexpr int kDimTarget = 128;
constexpr int kUndimMs = 500;
constexpr int kOpBlend = 2;
constexpr int kFadeMs = 500;
constexpr int kTouchSlop = 16;
constexpr int kPersonCount = 1500;
constexpr int kNoPortraitPreset = 6;

// x counts from the left edge of the message panel, not of the screen; GetMessageWindowPresetRect
// adds the panel's position and works out y.
struct PresetRow {
  int x;
  int w;
  int h;
};
// Presets 3 to 5 are the smaller versions of 0 to 2. Each starts 54 further right, half the width
// difference of 108, so both sizes share a centre line.
constexpr PresetRow kPresets[6] = {{306, 360, 512}, {0, 360, 512},  {612, 360, 512},
                                   {360, 252, 358}, {54, 252, 358}, {666, 252, 358}};
// Indexed by the message speed setting, in milliseconds. The -1 at speed 0 means no auto-advance:
// the page stays until the player acts.
constexpr int kAdvanceDelays[6] = {-1, 6000, 4000, 2000, 200, 0};

// A function-local static is built on first use, so the tap works whatever the order in which
// global objects are constructed.
std::function<void(const char*, const char*)>& Tap() {
  static std::function<void(const char*, const char*)> tap;
  return tap;
}

IntSize ScreenSize() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

COrvexScreenEffect* DimEffect() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[kMessageDimEffect] : nullptr;
}

void PumpOneFrame() { CallFramePumpHook(); }

// Allocates and constructs, but does not call the part's Create. The result is null when there is
// no allocator or no memory, and callers must check for it.
template <class T>
T* NewPart(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &kPartTag);
  return block != nullptr ? new (block) T() : nullptr;
}

template <class T>
void FreePart(T** part, hvgl::IMemoryAllocator* allocator) {
  // Together with the reset to null at the end, this makes a repeated release harmless.
  if (*part == nullptr) return;
  (*part)->Release();
  (*part)->~T();
  allocator->Free(*part);
  *part = nullptr;
}

bool OnScreen(const COrvexSprite* sprite) { return sprite != nullptr && sprite->m_p_screen != nullptr; }

void Register(COrvexSprite* sprite) {
  // m_p_screen doubles as the mark that a sprite is registered, so a sprite already on a screen is
  // left where it is, even if another screen is now topmost.
  if (sprite == nullptr || sprite->m_p_screen != nullptr || g_p_display_manager == nullptr) return;
  COrvexSpriteScreen* screen = g_p_display_manager->TopmostScreen();
  if (screen != nullptr && AddSpriteToScreen(sprite, screen)) sprite->m_p_screen = screen;
}

void Unregister(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen == nullptr) return;
  COrvexSpriteManager* screen = sprite->m_p_screen;
  sprite->m_p_screen = nullptr;
  RemoveSpriteFromScreen(sprite, screen);
}

void ShowSprite(COrvexSprite* sprite, bool shown) {
  if (sprite != nullptr) sprite->SetVisible(shown);
}

COrvexSurface* OwnSurface(CImageSprite* s) { return s != nullptr ? s->m_p_own_surface : nullptr; }
COrvexSurface* OwnSurface(CFontSprite* s) { return s != nullptr ? s->m_p_own_surface : nullptr; }

void ClearSurface(COrvexSurface* surface) {
  if (surface != nullptr) surface->Clear();
}

bool InWindowStack(const CWindow* window) {
  if (g_p_display_manager == nullptr) return false;
  for (CWindow* w : g_p_display_manager->m_window_stack) {
    if (w == window) return true;
  }
  return false;
}

// A text area over the surface with the message window's layout.
void SetUpTextArea(CTextArea* area, COrvexSurface* surface, const IntRect& clip, int style) {
  area->SetTarget(surface);
  area->SetFontSize(kGlyphSize24);
  area->m_char_gap = 0;
  area->m_line_gap = kLineGap;
  area->SetClipRect(clip);
  SetTextAreaStyle(style, area);
}

// Preset 6 is valid and means no portrait; a value outside 0 to 6 falls back to preset 0.
int PresetOrDefault(int preset) { return preset >= 0 && preset <= kNoPortraitPreset ? preset : 0; }

void SetPictureAlpha(COrvexSprite* sprite, int alpha) {
  // The top byte carries the alpha and the lower three stay at 0x40. The fades use 0 to 64, so a
  // fully shown picture has 0x40404040.
  sprite->m_blit.m_tint = 0x404040u | (static_cast<uint32_t>(alpha) << 24);
}

}  // namespace

// ---- geometry ----

IntRect GetMessageWindowRect(IntSize s) {
  // Centres a 720 or a 576 line layout on the screen and adds the panel's offset in it: height
  // 1080 gives 180 + 488 = 668, height 600 gives 12 + 364 = 376.
  const int y = s.h >= 720 ? (s.h - 720) / 2 + 488 : (s.h - 576) / 2 + 364;
  return {(s.w - kMessagePanelW) / 2, y, kMessagePanelW, kMessagePanelH};
}

IntRect GetMessageWindowRect() { return GetMessageWindowRect(ScreenSize()); }

IntRect GetCentredMessageRect(IntSize s) {
  return {(s.w - kMessagePanelW) / 2, (s.h - kMessagePanelH) / 2, kMessagePanelW, kMessagePanelH};
}

IntRect GetCentredMessageRect() { return GetCentredMessageRect(ScreenSize()); }

IntRect GetMessageWindowPresetRect(int preset, IntSize s) {
  preset = PresetOrDefault(preset);
  if (preset == kNoPortraitPreset) return {0, 0, 0, 0};
  const PresetRow& row = kPresets[preset];
  // At height 720 the large presets start at (720 - 567) / 2 = 76 and the small ones at 185. On
  // lower screens these are 0 and 109.
  const int y = (s.h >= 720 ? (s.h - 567) / 2 : 0) + (preset >= 3 ? 109 : 0);
  return {row.x + GetMessageWindowRect(s).x, y, row.w, row.h};
}

IntRect GetMessageWindowPresetRect(int preset) { return GetMessageWindowPresetRect(preset, ScreenSize()); }

int MessageAdvanceDelay(int speed) { return kAdvanceDelays[std::clamp(speed, 0, 5)]; }

// ---- tap ----

void SetMessageWindowTapForTesting(std::function<void(const char*, const char*)> tap) { Tap() = std::move(tap); }

void NotifyMessageWindowTap(const char* kind, const char* text) {
  if (Tap()) Tap()(kind, text != nullptr ? text : "");
}

// ---- CMesWin ----

CMesWin::CMesWin() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

CMesWin::~CMesWin() = default;

// Fills g_mesWin and starts by releasing its old parts, so it can be called again to rebuild them.
// The image group is needed just during this call, because its parts are copied into surfaces the
// window keeps.
void CMesWin::CreateParts(hvgl::IMemoryAllocator* allocator) {
  CMesWin& w = g_mesWin;
  w.ReleaseSprite();
  w.m_p_parts_allocator = allocator;
  w.Setup(allocator, 0, {0, 0, kMessagePanelW, kMessagePanelH}, kMessageWindowZ, nullptr);
  const bool group = LoadImageGroup(kImageGroup) != 0;
  const uint32_t z = kMessageWindowZ;
  if ((w.m_p_frame = NewPart<CImageSprite>(allocator)) != nullptr) {
    if (w.m_p_frame->Create(allocator, {0, 0}, z, {kMessagePanelW, kMessagePanelH}, &w, 0) != 0) {
      BlitImagePart(kFramePart, {0, 0, kMessagePanelW, kMessagePanelH}, w.m_p_frame->m_p_own_surface, kOpBlend, 0);
    }
  }
  if ((w.m_p_text = NewPart<CFontSprite>(allocator)) != nullptr) {
    w.m_p_text->Create(allocator, {w.m_text_rect.x, w.m_text_rect.y}, z + 1, {w.m_text_rect.w, w.m_text_rect.h}, &w);
    w.m_p_text->m_blit.m_operator = kOpBlend;
  }
  if ((w.m_p_name = NewPart<CFontSprite>(allocator)) != nullptr) {
    w.m_p_name->Create(allocator, {kNameRect.x, kNameRect.y}, z, {kNameRect.w, kNameRect.h}, &w);
    w.m_p_name->m_blit.m_operator = kOpBlend;
  }
  if ((w.m_p_portrait = NewPart<CImageSprite>(allocator)) != nullptr) {
    // The portrait has no parent, unlike the other sprites, so its position is in screen
    // coordinates, as GetMessageWindowPresetRect returns them. The work surface is larger than the
    // biggest preset, 360 x 512.
    w.m_p_portrait->Create(allocator, {0, 0}, kMessagePictureZ, kPortraitWork, nullptr, 0);
  }
  // Four cursor cells lie side by side in a 96 x 20 sheet, cell i starting at x = 24 * i. The
  // cursor steps through them when OnTimer calls StepHeld.
  w.m_p_cursor_sheet = NewWindowSurface(allocator, {kCursorCell.w * 4, kCursorCell.h});
  if (w.m_p_cursor_sheet != nullptr) {
    for (int i = 0; i < 4; ++i) {
      BlitImagePart(kFirstCursorPart + i, {kCursorCell.w * i, 0, kCursorCell.w, kCursorCell.h}, w.m_p_cursor_sheet, 0,
                    0);
    }
  }
  if ((w.m_p_cursor = NewPart<CAnimeSprite>(allocator)) != nullptr) {
    w.m_p_cursor->Setup(&w, {kCursorPos.x, kCursorPos.y, kCursorCell.w, kCursorCell.h}, z + 1);
    w.m_p_cursor->SetImage(w.m_p_cursor_sheet, kCursorCell);
    if (w.m_p_cursor->m_p_image_stepper != nullptr) {
      w.m_p_cursor->m_p_image_stepper->m_flags = FrameStepper::kHeld | FrameStepper::kLoop;
    }
  }
  if (group) ReleaseImageGroup(kImageGroup);
}

void CMesWin::ReleaseSprite() {
  hvgl::IMemoryAllocator* allocator = m_p_parts_allocator;
  if (allocator != nullptr) {
    FreePart(&m_p_cursor, allocator);
    FreePart(&m_p_text, allocator);
    FreePart(&m_p_frame, allocator);
    FreePart(&m_p_portrait, allocator);
    FreePart(&m_p_name, allocator);
  }
  // Deleted after the cursor sprite, which uses the sheet as its image.
  DeleteSurface(m_p_cursor_sheet);
  m_p_cursor_sheet = nullptr;
  DestroySprite();
  m_open = 0;
}

void CMesWin::SetVisible(bool visible) { CView::SetVisible(visible); }

void CMesWin::SetZ(uint32_t z) {
  CView::SetZ(z);
  const auto set = [](COrvexSprite* s, uint32_t key) {
    if (s == nullptr || s->m_z == key) return;
    s->m_z = key;
    // A changed key takes effect on a screen only after the sprite is sorted in again; a sprite on
    // no screen just keeps the new key.
    if (s->m_p_screen != nullptr) ResortSprite(s, s->m_p_screen);
  };
  set(m_p_frame, z);
  set(m_p_text, z);
  set(m_p_portrait, z);
  set(m_p_name, z);
  set(m_p_cursor, z);
}

int CMesWin::AttachSprites() {
  const int ok = CView::AttachSprites();
  Register(m_p_portrait);
  Register(m_p_frame);
  Register(m_p_name);
  Register(m_p_text);
  if (m_p_cursor != nullptr && m_p_cursor->m_p_screen == nullptr) m_p_cursor->AttachToScreen(0);
  // Attaching must not reveal the cursor: StartPageWait shows it when a page is ready to be
  // advanced.
  ShowSprite(m_p_cursor, false);
  return ok;
}

int CMesWin::DetachSprites() {
  Unregister(m_p_text);
  Unregister(m_p_frame);
  Unregister(m_p_portrait);
  Unregister(m_p_name);
  if (m_p_cursor != nullptr) m_p_cursor->DetachFromScreen();
  return CView::DetachSprites();
}

// Opens do not nest: a second call returns at once, and a single Close ends the window. The
// previous modal root is saved here for that Close. Leftover text, name and portrait are hidden so
// that nothing of an earlier message flashes up.
void CMesWin::Open(uint32_t z) {
  if (m_open != 0) return;
  if (g_p_display_manager != nullptr) {
    m_p_prev_root = g_p_display_manager->m_p_modal_root;
    g_p_display_manager->m_p_modal_root = this;
  }
  m_open = 1;
  ShowSprite(m_p_text, false);
  ClearSurface(OwnSurface(m_p_text));
  ShowSprite(m_p_frame, false);
  ClearSurface(OwnSurface(m_p_name));
  ShowSprite(m_p_name, false);
  ShowSprite(m_p_portrait, false);
  m_flags |= kViewOpenOrPressed;
  if (g_p_display_manager != nullptr) {
    if (InWindowStack(this)) {
      g_p_display_manager->ActivateWindow(this);
    } else {
      g_p_display_manager->OpenWindow(this);
    }
  }
  if (z != m_z) SetZ(z);
  // The window takes no input until ShowFrameAt enables it with something to show.
  CView::SetEnabled(false);
  m_page_advance = 1;
  m_swallow_click = 0;
  PumpOneFrame();
}

int CMesWin::Close() {
  // Only a close that finds the window open gives the input root back: a
  // second close must not take the root another window holds.
  const bool was_open = m_open != 0;
  // Runs even if the window is already closed, so that no cursor timer or wait flag outlives a
  // page.
  StopPageWait();
  CView::SetVisible(true);
  CView::SetEnabled(true);
  if (m_flags & kViewOpenOrPressed) {
    if (g_p_display_manager != nullptr) g_p_display_manager->CloseWindow(this);
    CView::SetVisible(false);
    CView::SetEnabled(false);
    m_flags &= ~kViewOpenOrPressed;
  }
  if (was_open && g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = m_p_prev_root;
  m_p_prev_root = nullptr;
  m_open = 0;
  PumpOneFrame();
  return 1;
}

IntRect CMesWin::LayoutText(const MessagePosition* position) const {
  IntRect panel = GetMessageWindowRect();
  if (position != nullptr) {
    // Each axis is taken separately: {100, -1} moves the panel to x 100 and keeps the standard y.
    if (position->x != -1) panel.x = position->x;
    if (position->y != -1) panel.y = position->y;
  }
  return panel;
}

void CMesWin::ShowFrame(const IntRect& panel, int dim) {
  if (dim != 0) {
    if (COrvexScreenEffect* effect = DimEffect()) effect->Start(kDimMs, kMessageDimZ, kDimTarget, 0);
  }
  ShowFrameAt(panel);
}

void CMesWin::ShowFrameAt(const IntRect& panel) {
  if (m_open == 0) {
    // The window can be closed while its sprites still sit on a screen that is no longer topmost.
    // Closing again first takes it off, so that Open can put it on the current one.
    if (m_p_text != nullptr && m_p_text->m_p_screen != nullptr && g_p_display_manager != nullptr &&
        m_p_text->m_p_screen != g_p_display_manager->TopmostScreen()) {
      Close();
    }
    Open(kMessageWindowZ);
  }
  CView::SetEnabled(true);
  CView::SetVisible(true);
  SetPos(IntPoint{panel.x, panel.y});
  if (m_p_frame != nullptr) m_p_frame->SetRectNonVirtual({0, 0, kMessagePanelW, kMessagePanelH});
  ShowSprite(m_p_text, true);
  ShowSprite(m_p_frame, true);
  ShowSprite(m_p_cursor, false);
  if (m_p_cursor != nullptr) m_p_cursor->SetPos(kCursorPos);
}

void CMesWin::EndDim(int dim) {
  if (dim == 0) return;
  if (COrvexScreenEffect* effect = DimEffect()) effect->Stop(kUndimMs, false);
}

void CMesWin::StartPageWait() {
  ShowSprite(m_p_cursor, true);
  if (g_p_display_manager != nullptr) g_p_display_manager->SetTimer(this, kMessageCursorTimer, 200);
  m_flags |= kViewCheckedOrCatchAll;
}

// Undoes StartPageWait in full and may be called without it, as Close does.
void CMesWin::StopPageWait() {
  ShowSprite(m_p_cursor, false);
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, kMessageCursorTimer);
  m_flags &= ~kViewCheckedOrCatchAll;
}

// Without auto-advance the modal loop ends through OnEvent alone. Otherwise a timer polls every
// 100 ms and OnTimer ends the page once the delay is over; a click or key can still end it sooner.
void CMesWin::WaitPage() {
  const int delay = MessageAdvanceDelay(GetMessageSpeedSetting());
  if (delay < 0) {
    RunModalLoop(1);
    return;
  }
  m_advance_start = platform::Clock::NowMs();
  m_advance_delay = static_cast<uint32_t>(delay);
  if (g_p_display_manager != nullptr) g_p_display_manager->SetTimer(this, kMessageAdvanceTimer, 100);
  RunModalLoop(1);
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, kMessageAdvanceTimer);
}

// A wait for the player takes precedence over time_ms. With neither, one frame is pumped so the
// text gets drawn, and the call returns at once.
void CMesWin::FinishPage(int wait, int time_ms) {
  if (wait != 0 && m_open != 0) {
    StartPageWait();
    WaitPage();
    StopPageWait();
  } else if (time_ms > 0) {
    StartPageWait();
    // The cursor invites the player to go on, which a timed page does not allow, so it is hidden
    // again right after StartPageWait.
    ShowSprite(m_p_cursor, false);
    const uint32_t start = platform::Clock::NowMs();
    // Input does not shorten it, and a quit report does not end it.
    while (platform::Clock::NowMs() - start < static_cast<uint32_t>(time_ms)) {
      PumpOneFrame();
      platform::Clock::SleepMs(1);
    }
    StopPageWait();
  } else {
    PumpOneFrame();
  }
}

// Draws as much as fits, waits, clears and goes on from where DrawString stopped. The last page is
// left on the surface without a wait; the caller finishes it with its own flags. A text of two
// pages thus waits once in here.
void CMesWin::DrawPages(const char* text) {
  COrvexSurface* surface = OwnSurface(m_p_text);
  ClearSurface(surface);
  if (surface == nullptr || text == nullptr) return;
  const char* rest = text;
  while (m_open != 0) {
    CTextArea area;
    SetUpTextArea(&area, surface, kTextClip, m_text_style);
    const char* stop = area.DrawString(rest);
    // An unmoved stop means nothing could be drawn; going on would repeat the same page forever.
    if (stop == nullptr || stop == rest || *stop == '\0') break;
    // A page before the last waits for the player whatever the call's wait
    // flag: with no auto-advance a flag of 0 would never end it.
    m_page_advance = 1;
    FinishPage(1, 0);
    ClearSurface(surface);
    rest = stop;
  }
}

void CMesWin::ShowText(int wait, const char* text, const MessagePosition* position, int time_ms, int dim) {
  NotifyMessageWindowTap("text", text);
  ShowFrame(LayoutText(position), dim);
  // A portrait and name from an earlier speaker may still be up, and this text has no speaker.
  if (OnScreen(m_p_portrait)) ShowSprite(m_p_portrait, false);
  if (OnScreen(m_p_name)) ShowSprite(m_p_name, false);
  DrawPages(text);
  // Set after DrawPages, which leaves the flag at 1 if there were earlier pages. With wait 0,
  // clicks and keys do not end the last page.
  m_page_advance = wait;
  FinishPage(wait, time_ms);
  EndDim(dim);
}

// The window should already be open. If it is closed, ShowFrameAt opens it after the portrait and
// name were drawn, and Open hides both again.
void CMesWin::ShowPersonText(int wait, const char* text, int time_ms, const CPerson* person, int preset, int face) {
  if (person == nullptr || person->record() == nullptr) {
    ShowText(wait, text, nullptr, time_ms, 1);
    return;
  }
  NotifyMessageWindowTap("person", text);
  NotifyMessageWindowTap("face", std::to_string(face).c_str());
  uint32_t key = 0;
  std::memcpy(&key, person->record(), sizeof(key));
  // Takes the low 12 bits of the record's first word as a signed number: 0x345 gives 837 and 0xFFF
  // gives -1. ShowPortrait draws nothing for a result outside 0 to 1499.
  const int index = static_cast<int32_t>(key << 20) >> 20;
  const IntRect panel = GetMessageWindowRect();
  if (COrvexScreenEffect* effect = DimEffect()) effect->Start(kDimMs, kMessageDimZ, kDimTarget, 0);
  if (m_p_portrait == nullptr || !(m_p_portrait->m_flags & kSpriteVisible)) {
    if (m_p_frame != nullptr) m_p_frame->SetRectNonVirtual({0, 0, kMessagePanelW, kMessagePanelH});
  }
  ShowPortrait(index, person, PresetOrDefault(preset), face);
  ShowFrameAt(panel);
  m_text_rect = {244, 64, 508, 92};
  DrawPages(text);
  m_page_advance = wait;
  FinishPage(wait, time_ms);
  EndDim(1);
}

// A face of -1 takes the person's own portrait, another value picks that portrait from the cache.
// If the image cannot be had, or for preset 6, the portrait sprite is left as it was and just the
// name is drawn.
void CMesWin::ShowPortrait(int index, const CPerson* person, int preset, int face) {
  if (index < 0 || index >= kPersonCount || m_p_portrait == nullptr) return;
  if (preset != kNoPortraitPreset) {
    COrvexSurface* image = nullptr;
    IntRect src{0, 0, 0, 0};
    bool have = false;
    if (face == -1) {
      have = GetPersonPortraitRect(&src, &image, person) == kSOk;
    } else {
      int sheet = 0;
      CornerRect corners{};
      have = GetPortraitImage(face, 0, GetPortraitCache(), &image, &sheet, &corners) == kSOk && image != nullptr;
      // The cache reports edges, while the blit needs a position and a size.
      src = {corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top};
    }
    const IntRect dst = GetMessageWindowPresetRect(preset);
    COrvexSurface* work = OwnSurface(m_p_portrait);
    if (have && work != nullptr) {
      work->Clear();
      BlitSurfaceOp({0, 0, dst.w, dst.h}, src, work, image, 1, 0);
      m_p_portrait->m_blit.m_p_source = work;
      ::SetSpriteSource(m_p_portrait, {0, 0, dst.w, dst.h});
      m_p_portrait->SetRectNonVirtual(dst);
      Register(m_p_portrait);
      m_p_portrait->SetVisible(true);
    }
  }
  DrawSpeakerName(GetPersonName(person));
}

void CMesWin::DrawSpeakerName(const char* name) {
  COrvexSurface* surface = OwnSurface(m_p_name);
  if (surface == nullptr) return;
  surface->Clear();
  CTextArea area;
  SetUpTextArea(&area, surface, {0, 0, kNameRect.w, kNameRect.h}, m_name_style);
  // 50 is the middle of the 100 pixel wide name area.
  if (name != nullptr) area.DrawStringAt(50, 2, 2, name);
  Register(m_p_name);
  m_p_name->SetVisible(true);
}

int CMesWin::Ask(const char* text) {
  NotifyMessageWindowTap("ask", text);
  ShowFrame(LayoutText(nullptr), 1);
  if (OnScreen(m_p_portrait)) ShowSprite(m_p_portrait, false);
  if (OnScreen(m_p_name)) ShowSprite(m_p_name, false);
  COrvexSurface* surface = OwnSurface(m_p_text);
  ClearSurface(surface);
  if (surface != nullptr && text != nullptr) {
    CTextArea area;
    SetUpTextArea(&area, surface, kTextClip, m_text_style);
    // A question is drawn once and not paged, so text that does not fit is not shown.
    area.DrawString(text);
  }
  // Puts the question on the screen before the yes/no window takes over and blocks.
  PumpOneFrame();
  const int answer = RunYesNoWindow();
  EndDim(1);
  return answer;
}

void CMesWin::OnMouseMove(const RoutedInput& input) {
  if (input.m_flags & 1) {
    const int dx = input.m_x - m_gesture_point.x;
    const int dy = input.m_y - m_gesture_point.y;
    // Movement beyond 16 pixels on either axis counts as a drag, and the click that follows must
    // not turn the page: 16 is still a click, 17 is not.
    if (dx > kTouchSlop || dx < -kTouchSlop || dy > kTouchSlop || dy < -kTouchSlop) m_swallow_click = 1;
  }
  CView::OnMouseMove(input);
}

void CMesWin::OnGestureNotify(const RoutedInput& input) {
  m_gesture_point = {input.m_x, input.m_y};
  m_swallow_click = 0;
  CView::OnGestureNotify(input);
}

int CMesWin::OnEvent(const ViewEvent& e) {
  switch (e.m_type) {
    case kViewEventClick:
      // A swallowed click is used up here, so the next one advances the page again. Right clicks
      // and keys ignore the drag mark.
      if (m_swallow_click != 0) {
        m_swallow_click = 0;
      } else if (m_page_advance != 0) {
        PlaySoundEffect(kMessageAdvanceSound);
        g_modalResult = 1;
      }
      break;
    case kViewEventRightClick:
      if (m_page_advance != 0) {
        PlaySoundEffect(kMessageAdvanceSound);
        g_modalResult = 1;
      }
      break;
    case kViewEventKeyDown:
      if ((e.m_id == platform::VK_RETURN || e.m_id == platform::VK_SPACE || e.m_id == platform::VK_ESCAPE) &&
          m_page_advance != 0) {
        g_modalResult = 1;
      }
      break;
    default:
      break;
  }
  return 0;
}

void CMesWin::OnTimer(int32_t id, int32_t) {
  if (id == kMessageCursorTimer) {
    if (m_p_cursor != nullptr && (m_p_cursor->m_flags & kSpriteVisible)) m_p_cursor->StepHeld();
  } else if (id == kMessageAdvanceTimer) {
    // The comparison is strict, so even a delay of 0 needs a millisecond to pass. The unsigned
    // difference survives a wrap of the clock.
    if (platform::Clock::NowMs() - m_advance_start > m_advance_delay) {
      PlaySoundEffect(kMessageAdvanceSound);
      g_modalResult = 1;
    }
  }
}

// ---- services ----

void ShowPersonMessageAndWait(const CPerson* person, const char* text, int wait, int face, int time_ms) {
  // Opening first matters: Open hides the portrait and name that ShowPersonText is about to fill.
  g_mesWin.Open(kMessageWindowZ);
  g_mesWin.ShowPersonText(wait, text, time_ms, person, 0, face);
  g_mesWin.Close();
}

int AskYesNo(const char* text) {
  g_mesWin.Open(kMessageWindowZ);
  const int answer = g_mesWin.Ask(text);
  g_mesWin.Close();
  return answer;
}

// ---- event pictures ----

int EventPictureResource(int index) {
  if (index < 0 || index >= kEventPictureCount) return -1;
  // The images lie in two separate ranges: index 0 to 24 gives 1304 to 1328, and 25 starts again
  // at 481.
  return index <= 24 ? 1304 + index : 481 + (index - 25);
}

// Rises fast and then slows down: 0 at t = 0, 48 at 250 and 64 at 500. Past 500 the curve would
// fall again, so t must stay within the fade time.
int EventPictureFadeInAlpha(int t) {
  const int64_t r = kFadeMs - t;
  return static_cast<int>(((250000 - r * r) * 64) / 250000);
}

// The mirror of the fade in, adding up to 64 with it at the ends and midpoint: 64 at t = 0, 16 at
// 250 and 0 at 500.
int EventPictureFadeOutAlpha(int t) {
  const int64_t r = kFadeMs - t;
  return static_cast<int>((r * r * 64) / 250000);
}

void ShowEventPicture(COrvexSprite* sprite, int index) {
  if (sprite == nullptr) return;
  // A picture still shown is faded out first, which blocks for its own half second. This happens
  // before the index is checked, so a bad index still removes the old picture.
  if (sprite->m_p_screen != nullptr) HideEventPicture(sprite);
  const int id = EventPictureResource(index);
  if (id < 0) return;
  const IntRect preset = GetMessageWindowPresetRect(1);
  // Preset 1 is 360 wide, so the picture begins directly to the right of a portrait shown there.
  const IntRect dst{360 + preset.x, 6 + preset.y, kEventPictureW, kEventPictureH};
  COrvexSurface* picture = LoadImageToScratch({kEventPictureW, kEventPictureH}, id);
  if (picture == nullptr) return;
  SetupSprite(picture, sprite, kMessagePictureZ, nullptr, kOpBlend);
  SetSpriteSource(sprite, {0, 0, kEventPictureW, kEventPictureH});
  Register(sprite);
  sprite->SetRectNonVirtual(dst);
  // Fully transparent before it becomes visible, or the picture would flash up before the fade.
  SetPictureAlpha(sprite, 0);
  sprite->SetVisible(true);
  const uint32_t start = platform::Clock::NowMs();
  // The alpha follows elapsed time, not the number of frames, so slow frames make the fade coarser
  // but hardly longer.
  for (uint32_t t = 0; t < static_cast<uint32_t>(kFadeMs); t = platform::Clock::NowMs() - start) {
    SetPictureAlpha(sprite, EventPictureFadeInAlpha(static_cast<int>(t)));
    PumpOneFrame();
  }
  // The last pass may stop short of full alpha, so the final tint is set outright.
  sprite->m_blit.m_tint = kSpriteTintNeutral;
  PumpOneFrame();
}

void HideEventPicture(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen == nullptr) return;
  const uint32_t start = platform::Clock::NowMs();
  for (uint32_t t = 0; t < static_cast<uint32_t>(kFadeMs); t = platform::Clock::NowMs() - start) {
    SetPictureAlpha(sprite, EventPictureFadeOutAlpha(static_cast<int>(t)));
    PumpOneFrame();
  }
  SetPictureAlpha(sprite, 0);
  PumpOneFrame();
  // Must come before Reset: Unregister finds the screen to leave through the sprite's m_p_screen.
  Unregister(sprite);
  sprite->Reset();
}
