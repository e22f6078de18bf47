/*
 * Runs the title screen as a small state machine shared by a dialog and its view. The dialog's
 * Open loads the image groups and creates the view, which builds five layers. A click moves the
 * view from waiting to sliding; the dialog's Tick then turns clock time into m_slide_target, and
 * the view's Tick moves the layers there, fades the title and reports kTitleFinished through
 * m_state. The dialog polls that state and ends itself with OnOk.
 */
#include "frontend/title/title_screen.h"

#include <algorithm>

#include "foundation/hvgl/memory_allocator.h"
#include "frontend/menu/start_menu.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/texture_container.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr hvgl::AllocTag kTitleTag{hvgl::kAllocCategoryGame, 37, 0};
constexpr int kOpOpaque = 0;
constexpr int kOpBlend = 2;
constexpr int kTitleResource = 359;
constexpr int kMenuBackgroundResource = 355;
constexpr int kLogoResource = 350;
constexpr int kBottomLinePart = 1280;
constexpr int kPromptPart = 1279;
constexpr IntSize kTitleSize{1920, 1924};
constexpr IntSize kMenuBackgroundSize{1920, 1200};
constexpr IntSize kLogoSize{652, 360};
constexpr IntSize kBottomLineSize{664, 40};
constexpr IntSize kPromptSize{436, 36};
constexpr int kAcceptSound = 0;
constexpr int kFadeFrame = 8;
constexpr int kOpacityDrop = 32;
constexpr int kModalGroup = 83;
constexpr int kTitleGroup = 46;
constexpr int kOpenGroup = 88;

// A value of the large design scaled to the design height.
int Scaled(int value, const IntRect& design) { return value * design.h / 1200; }

void DrawResource(CImageSprite* layer, int resource, const IntSize& authored, hvgl::IMemoryAllocator* allocator,
                  int op) {
  if (layer == nullptr || layer->m_p_own_surface == nullptr) return;
  COrvexSurface* picture = nullptr;
  int n = LoadResourceSurfaces(resource, &picture, allocator);
  if (n > 0) {
    // The picture lies at the top-left of its image (the whole of a
    // smaller one).
    COrvexSurface* s = layer->m_p_own_surface;
    BlitSurfaceOp({0, 0, s->m_width, s->m_height}, GetStartupPictureSource(*picture, authored.w, authored.h), s,
                  picture, kGeomBilinear, op);
  }
  // Runs on failure too. The layer has its own surface, so the loaded picture is needed only for
  // the blit.
  ReleaseSurfaceArray(&picture, &n);
}

void DropOpacity(CImageSprite* s) {
  // Clamped at 0, so repeated calls are harmless; a layer at 255 is gone after eight.
  if (s != nullptr) s->SetOpacity(std::max(0, static_cast<int>(s->m_blit.m_opacity) - kOpacityDrop));
}

void MoveUp(CImageSprite* s, int pixels) {
  if (s != nullptr) s->SetPos({s->m_x, s->m_y - pixels});
}

}  // namespace

CStartupTitleView::~CStartupTitleView() { ReleaseGraphics(); }

// Reads m_p_allocator and m_z, so the view must have been placed first. Returns null when the
// allocation fails, which is why the layers are checked for null wherever they are used.
CImageSprite* CStartupTitleView::NewLayer(const IntRect& place, uint32_t z_offset) {
  CImageSprite* s = NewFrom<CImageSprite>(m_p_allocator, kTitleTag);
  if (s != nullptr) s->Create(m_p_allocator, {place.x, place.y}, m_z + z_offset, {place.w, place.h}, this, 0);
  return s;
}

void CStartupTitleView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect,
                               CView* parent) {
  PlaceStartupView(this, allocator, id, z, rect, parent);
  const int w = rect.w;
  const int h = rect.h;
  const IntRect d = GetStartupDesignRect();

  // The title is taller than the design and overlaps the menu background, which lies below it in
  // z. On a 1920 x 1200 screen the title covers rows 0 to 1924 and the background starts at 1320.
  m_p_title = NewLayer({d.x, d.y, d.w, Scaled(kTitleSize.h, d)}, 32);
  DrawResource(m_p_title, kTitleResource, kTitleSize, allocator, kOpOpaque);
  const int background_y = Scaled(1320, d);
  m_p_menu_background = NewLayer({d.x, background_y, d.w, d.h}, 16);
  DrawResource(m_p_menu_background, kMenuBackgroundResource, kMenuBackgroundSize, allocator, kOpOpaque);
  // The distance that brings the background's top to the design's top. On 1920 x 1080 the design
  // starts at -60, so the slide is 1320 + 60 = 1380 pixels.
  m_slide_distance = background_y - d.y;

  IntRect logo{0, 0, 0, 0};
  const IntRect logo_large{0, 0, kLogoSize.w, kLogoSize.h};
  // Only the large variant is given, so the logo is 652 x 360 on every design size.
  CalcStartupLayout(&logo_large, nullptr, nullptr, &logo, nullptr, false);
  logo.x = (w - logo.w) / 2;
  // The percentages divide the free space, not the screen. At 1920 x 1080 the logo's y is 720 * 39
  // / 100 = 280, the bottom line's is 988, and the prompt, 45 percent down the gap between them,
  // gets 780.
  logo.y = (h - logo.h) * 39 / 100;
  m_p_logo = NewLayer(logo, 48);
  DrawResource(m_p_logo, kLogoResource, kLogoSize, allocator, kOpBlend);

  const IntRect line{(w - kBottomLineSize.w) / 2, (h - kBottomLineSize.h) * 95 / 100, kBottomLineSize.w,
                     kBottomLineSize.h};
  m_p_bottom_line = NewLayer(line, 49);
  if (m_p_bottom_line != nullptr && m_p_bottom_line->m_p_own_surface != nullptr) {
    BlitImagePart(kBottomLinePart, {0, 0, line.w, line.h}, m_p_bottom_line->m_p_own_surface, kOpBlend, kGeomBilinear);
  }
  const int logo_bottom = logo.y + logo.h;
  const IntRect prompt{(w - kPromptSize.w) / 2, logo_bottom + (line.y - kPromptSize.h - logo_bottom) * 45 / 100,
                       kPromptSize.w, kPromptSize.h};
  m_p_prompt = NewLayer(prompt, 50);
  if (m_p_prompt != nullptr && m_p_prompt->m_p_own_surface != nullptr) {
    BlitImagePart(kPromptPart, {0, 0, prompt.w, prompt.h}, m_p_prompt->m_p_own_surface, kOpBlend, kGeomBilinear);
  }
}

void CStartupTitleView::ReleaseGraphics() {
  for (CImageSprite** s : {&m_p_logo, &m_p_title, &m_p_menu_background, &m_p_bottom_line, &m_p_prompt}) {
    view_parts::DeleteImageSprite(s, m_p_allocator);
  }
  CView::ReleaseGraphics();
}

void CStartupTitleView::SetVisible(bool visible) {
  for (CImageSprite* s : {m_p_logo, m_p_title, m_p_menu_background, m_p_bottom_line, m_p_prompt}) {
    if (s != nullptr) s->SetVisible(visible);
  }
  CView::SetVisible(visible);
}

int CStartupTitleView::AttachSprites() {
  int ok = 1;
  // A failed attach is remembered but does not stop the loop, so the remaining layers are still
  // attached.
  for (CImageSprite* s : {m_p_menu_background, m_p_title, m_p_logo, m_p_bottom_line, m_p_prompt}) {
    if (!view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

int CStartupTitleView::OnEvent(const ViewEvent& event) {
  const bool accepts = event.m_type == kViewEventClick || event.m_type == kViewEventRightClick ||
                       event.m_type == kViewEventDoubleClick || event.m_type == kViewEventRightDoubleClick;
  // Later clicks are ignored, so the slide cannot restart and the sound plays once. The event is
  // reported as 0 either way.
  if (accepts && m_state == kTitleWaiting) {
    m_state = kTitleSliding;
    PlaySoundEffect(kAcceptSound);
  }
  return 0;
}

void CStartupTitleView::Tick(float seconds) {
  if (m_state == kTitleWaiting) {
    // m_fade swings between 0 and 240 in steps of 8, giving opacities from 15 to 255: 30 ticks up
    // and 30 down. The step starts at 0, and the m_fade <= 0 branch sets it going on the first
    // tick.
    if (m_p_prompt != nullptr) m_p_prompt->SetOpacity(m_fade + 15);
    if (m_fade >= 240) {
      m_fade_step = -kFadeFrame;
    } else if (m_fade <= 0) {
      m_fade_step = kFadeFrame;
    }
    m_fade += m_fade_step;
  } else if (m_state == kTitleSliding) {
    if (m_slide_done < m_slide_distance) {
      // MoveUp is relative, so only the part not yet travelled is applied. The target comes from
      // CStartupTitleDialog::Tick; this view does not read the clock.
      const int step = std::max(m_slide_target - m_slide_done, 0);
      MoveUp(m_p_title, step);
      MoveUp(m_p_menu_background, step);
      m_slide_done = m_slide_target;
      for (CImageSprite* s : {m_p_logo, m_p_prompt, m_p_bottom_line}) DropOpacity(s);
    }
    if (m_slide_done >= m_slide_distance) {
      m_state = kTitleFading;
      // m_fade changes its role here, from the prompt's pulse to the title's opacity.
      m_fade = 255;
    }
  } else if (m_state == kTitleFading) {
    // A slide that took fewer than eight ticks leaves these layers partly visible, so they are
    // hidden outright.
    for (CImageSprite* s : {m_p_logo, m_p_bottom_line, m_p_prompt}) {
      if (s != nullptr) s->SetVisible(false);
    }
    if (m_fade > 0) {
      // 255 falls to 7 after 31 ticks and is clamped to 0 on the 32nd; the tick after that hides
      // the title and finishes.
      m_fade = std::max(m_fade - kFadeFrame, 0);
      if (m_p_title != nullptr) m_p_title->SetOpacity(m_fade);
    } else {
      if (m_p_title != nullptr) m_p_title->SetVisible(false);
      m_state = kTitleFinished;
    }
  }
  CView::Tick(seconds);
}

CStartupTitleDialog::CStartupTitleDialog() { m_help_topic = 464; }

CStartupTitleDialog::~CStartupTitleDialog() { DestroyTitleView(); }

void CStartupTitleDialog::Open() {
  LoadImageGroup(kModalGroup);
  LoadImageGroup(kTitleGroup);
  LoadImageGroup(kOpenGroup);
  // The view needs m_p_content as its parent, so the layout is built before it.
  BuildLayout();
  CreateButtons();
  if (m_p_title_view == nullptr) {
    m_p_title_view = NewFrom<CStartupTitleView>(m_params.allocator, kTitleTag);
    if (m_p_title_view != nullptr) {
      m_p_title_view->m_wait_for_input = m_wait_for_input;
      const IntSize screen = GetStartupScreenSize();
      m_p_title_view->Create(m_params.allocator, m_params.control_id_base + 1, m_z + 1, {0, 0, screen.w, screen.h},
                             m_p_content);
    }
  }
  CStartupBaseDialog::Open();
  ShowButtonBar(false);
  ShowHelpButton(false);
}

int CStartupTitleDialog::Close() {
  // Keeps the releases below paired with the loads in Open: a second Close must not give up
  // references it does not hold.
  if (!IsOpen()) return 0;
  const int closed = CStartupBaseDialog::Close();
  ReleaseImageGroup(kOpenGroup);
  ReleaseImageGroup(kTitleGroup);
  ReleaseImageGroup(kModalGroup);
  return closed;
}

int CStartupTitleDialog::OnEvent(const ViewEvent& event) {
  // Deactivation is swallowed here and does not reach the base dialog.
  if (event.m_type == kViewEventDeactivate) return 0;
  return CStartupBaseDialog::OnEvent(event);
}

void CStartupTitleDialog::SetVisible(bool visible) {
  if (m_p_title_view != nullptr) m_p_title_view->SetVisible(visible);
}

int CStartupTitleDialog::AttachSprites() {
  AttachStartupView(this, m_p_title_view);
  return CStartupBaseDialog::AttachSprites();
}

void CStartupTitleDialog::DestroyTitleView() {
  // DestroyStartupView takes a CView**, to which the address of the derived pointer does not
  // convert, so a local stands in and the member is cleared by hand. Both DetachSprites and the
  // destructor come here, the later one with null.
  CView* view = m_p_title_view;
  DestroyStartupView(this, &view);
  m_p_title_view = nullptr;
}

int CStartupTitleDialog::DetachSprites() {
  DestroyTitleView();
  DestroyButtons();
  return CStartupBaseDialog::DetachSprites();
}

void CStartupTitleDialog::Tick(float seconds) {
  CStartupTitleView* v = m_p_title_view;
  if (v != nullptr && v->m_state == kTitleSliding) {
    // The delay runs from -1 to 1, so the first two sliding ticks return early without ticking the
    // base. The start time is taken on the first of them, so the wait counts towards the 1250 ms.
    if (m_slide_delay == -1) m_slide_start_time = platform::Clock::NowMs();
    if (m_slide_delay < 1) {
      ++m_slide_delay;
      return;
    }
    if (v->m_slide_done < v->m_slide_distance) {
      // The unsigned difference stays right when the millisecond counter wraps. With a distance of
      // 1380, 625 ms gives a target of 690, and the clamp at 1250 ms makes it exactly 1380, so the
      // slide can end.
      const uint32_t elapsed = std::clamp(platform::Clock::NowMs() - m_slide_start_time, 1u, kTitleSlideMs);
      const uint32_t distance = static_cast<uint32_t>(v->m_slide_distance);
      v->m_slide_target = static_cast<int32_t>(std::min(elapsed * distance / kTitleSlideMs, distance));
    } else {
      v->m_slide_target = v->m_slide_distance;
    }
  } else if (v != nullptr && v->m_state >= kTitleFinished) {
    OnOk();
  }
  ++m_frame_count;
  CStartupBaseDialog::Tick(seconds);
}

namespace {
// Start-up's preload took a reference on the opening's group for the title;
// the menu background holds one of its own.
bool g_title_group_released = false;
constexpr int kOpeningGroup = 88;
}  // namespace

void ReleaseTitleResources() {
  // This reference is separate from the one Open takes and Close returns. Releasing twice would
  // take away a reference that belongs to another user of the group.
  if (g_title_group_released) return;
  g_title_group_released = true;
  ReleaseImageGroup(kOpeningGroup);
}

void ResetTitleResourcesForTesting() { g_title_group_released = false; }
