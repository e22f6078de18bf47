/*
 * Builds and runs a screen-sized modal dialog from a background surface, a top and a bottom bar,
 * ok, cancel, extra and help buttons, and a narration line. Create only records geometry,
 * BuildLayout makes the background, content view and narration, and CreateButtons makes the bars
 * before the buttons whose pictures are painted into them. DoModal opens the dialog, runs the loop
 * and returns the m_result that OnOk or OnCancel left. m_dialog_flags is the shared state: it
 * decides which buttons exist for the user and which background is drawn. Ownership is split, with
 * Close, DetachSprites and DestroyButtons each giving back a part and the destructor covering the
 * rest.
 */
#include "frontend/startup/startup_dialog.h"

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/skin/raw_images.h"
#include "graphics/surface/texture_container.h"
#include "graphics/view/view_event.h"
#include "sound/game/sound_calls.h"
#include "ui/help/help_dialog.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr int kOpOpaque = 0;
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr int kCancelSound = 3;
constexpr int kModalGroup = 83;
constexpr int kHelpButtonPart = 825;
constexpr int kHelpBackdropPart = 860;
constexpr IntRect kHelpBackdrop[] = {{1200, 47, 80, 60}, {1453, 45, 80, 60}, {1744, 55, 80, 60}};
// Full-width strips for layouts 1280, 1600 and 1920 wide, each ending at the layout's bottom edge:
// 584 + 216 = 800, 730 + 270 = 1000, 876 + 324 = 1200.
constexpr IntRect kDecoration[] = {{0, 584, 1280, 216}, {0, 730, 1600, 270}, {0, 876, 1920, 324}};
constexpr int kDecorationResource = 328;
constexpr uint32_t kButtonPressedBits = kViewOpenOrPressed | kViewCheckedOrCatchAll;

bool Clickable(const CView* b) { return b != nullptr && (b->m_flags & kButtonClickable) != 0; }

}  // namespace

// A kind outside 0..3 falls back to the last entry, 908.
int32_t StartupOkImage(int32_t kind) {
  static constexpr int32_t kTable[] = {828, 913, 933, 908};
  return kind >= 0 && kind <= 3 ? kTable[kind] : kTable[3];
}

int32_t StartupCancelImage(int32_t kind) {
  static constexpr int32_t kTable[] = {843, 953, 921, 905};
  return kind >= 0 && kind <= 3 ? kTable[kind] : kTable[3];
}

// Unlike the ok and cancel tables, a kind outside 0..3 falls back to the first entry, 925.
int32_t StartupExtraImage(int32_t kind) {
  static constexpr int32_t kTable[] = {925, 828, 1000, 1001};
  return kind >= 0 && kind <= 3 ? kTable[kind] : kTable[0];
}

// Picks the bar picture by the number of buttons; zero and one share 1000.
int32_t StartupBottomBarPicture(int n) { return n <= 1 ? 1000 : n == 2 ? 1001 : 1002; }

// The view must be non-null, but the parent may be null, as it is when BuildLayout places the
// dialog itself.
void PlaceStartupView(CView* view, hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect,
                      CView* parent) {
  view->m_p_allocator = allocator;
  view->m_id = id;
  view->m_z = z;
  view->SetParent(parent);
  view->SetRect(rect);
}

CStartupBaseView::~CStartupBaseView() = default;

CStartupBaseDialog::CStartupBaseDialog() = default;

CStartupBaseDialog::~CStartupBaseDialog() {
  // What Close, DestroyButtons and DetachSprites give back, in case they
  // did not run.
  DestroyButtons();
  DestroyNarration();
  // The content view leaves the child list before it is freed, so the dialog does not keep a
  // pointer to released memory. DestroyButtons follows the same order.
  if (m_p_content != nullptr) {
    DetachChildView(this, m_p_content);
    FreeTo(&m_p_content, Allocator());
  }
  FreeStartupSprite(&m_p_decoration, Allocator());
  FreeStartupSprite(&m_p_help_backdrop, Allocator());
  ReleasePlate();
  ReleaseBars();
  ReleaseBackground();
}

// Allocates nothing; BuildLayout and the button code later work from the rectangles stored here.
// The dialog is centred in screen coordinates: 1000 x 700 on a 1600 x 1000 screen lands at 300,
// 150. A dialog larger than the screen gets a negative origin.
void CStartupBaseDialog::Create(const StartupDialogCreateParams& params) {
  m_params = params;
  const IntSize screen = GetStartupScreenSize();
  m_visible_area = {0, 0, screen.w, screen.h};
  m_dialog_rect = {(screen.w - params.width) / 2, (screen.h - params.height) / 2, params.width, params.height};
  // The help topic stays the one the dialog's constructor set: the context
  // help id is what Open pushes on the help-id stack, and most dialogs are
  // created with none.
}

// The order matters: placing the dialog sets its allocator and z, and the content view and the
// narration sprites take their z from it. The background is drawn once its surface is there, and
// the dialog becomes modal root last, when its parts can be shown.
void CStartupBaseDialog::BuildLayout() {
  hvgl::IMemoryAllocator* allocator = Allocator();
  // A surface left from an earlier build is reused. If the allocation fails, the dialog is still
  // built, only without a background picture.
  if (m_p_background == nullptr) m_p_background = NewOwnedSurface(m_visible_area.w, m_visible_area.h, allocator);
  PlaceStartupView(this, allocator, m_params.view_id, m_params.z, m_visible_area, nullptr);
  CreateSprite({0, 0, m_visible_area.w, m_visible_area.h});
  if (m_p_background != nullptr) {
    SetSpriteSource(m_p_background, {0, 0, m_p_background->m_width, m_p_background->m_height});
  }

  CreateContentView();

  IntRect bar{0, 0, 0, 0};
  // Index 1 is the bottom bar, the same numbering CreateBars uses, so the narration line lies
  // inside that bar.
  GetStartupDialogRect(&bar, nullptr, 1, &m_dialog_rect);
  m_narration_rect = {bar.x + 242, bar.y + 15, kStartupNarrationW, kStartupNarrationH};
  LoadImageGroup(kStartupFrameGroup);
  // Drops the sprites of an earlier build first, since the pointers are overwritten below.
  DestroyNarration();
  m_p_narration_backdrop = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
  if (m_p_narration_backdrop != nullptr) {
    m_p_narration_backdrop->Create(allocator, {m_narration_rect.x, m_narration_rect.y},
                                   m_z + kStartupNarrationBackdropZ, {kStartupNarrationW, kStartupNarrationH}, this, 0);
    // The backdrop's picture depends on the extra button's flag at this moment; SetButtons does
    // not redraw it, so the flag has to be set before the layout is built.
    const int part = (m_dialog_flags & kStartupExtraButton) ? kStartupNarrationExtraPart : kStartupNarrationPart;
    BlitImagePart(part, {0, 0, kStartupNarrationW, kStartupNarrationH}, m_p_narration_backdrop->m_p_own_surface,
                  kOpBlendMax, 0);
    m_p_narration_backdrop->SetVisible(false);
  }
  m_p_narration_text = NewFrom<CFontSprite>(allocator, kStartupAllocTag);
  if (m_p_narration_text != nullptr) {
    m_p_narration_text->Create(allocator, {m_narration_rect.x + 42, m_narration_rect.y + 10},
                               m_z + kStartupNarrationTextZ, {kStartupNarrationTextW, kStartupNarrationTextH}, this);
    // The text starts empty and hidden; ShowNarration reveals it together with the backdrop once
    // there is something to say.
    DrawSpriteLabelText(SpriteLabel{nullptr, 0, 0, 0}, m_p_narration_text, "");
    m_p_narration_text->SetVisible(false);
  }
  ReleaseImageGroup(kStartupFrameGroup);

  DrawBackground();
  BecomeModalRoot();
}

// An existing content view is kept and only placed again over the dialog rectangle; a failed
// allocation leaves the dialog without one. DetachSprites frees it, so a later opening needs a new
// one.
void CStartupBaseDialog::CreateContentView() {
  hvgl::IMemoryAllocator* allocator = Allocator();
  if (m_p_content == nullptr) m_p_content = NewFrom<CStartupBaseView>(allocator, kStartupAllocTag);
  if (m_p_content != nullptr) {
    m_p_content->m_z = m_z;
    m_p_content->m_id = m_params.control_id_base;
    m_p_content->SetParent(this);
    m_p_content->SetRect(m_dialog_rect);
    m_p_content->m_flags |= kViewVisible | kViewBubble;
    AttachChildView(m_p_content, this);
  }
}

// Remembers the previous modal root so that Close can put it back. It must run only once between
// two Close calls, because a second run would store the dialog itself as its own predecessor.
void CStartupBaseDialog::BecomeModalRoot() {
  SetVisible(true);
  if (g_p_display_manager != nullptr) {
    m_p_prev_modal_root = g_p_display_manager->m_p_modal_root;
    g_p_display_manager->m_p_modal_root = this;
  }
  m_flags |= kViewCheckedOrCatchAll;
}

// Prefers pool 8, whose buffer is entry 7 because the array counts from 0, and otherwise takes the
// system's allocator. The answer is null when neither exists.
hvgl::IMemoryAllocator* StartupGeneralAllocator() {
  if (g_memory_pool_buffers[7] != nullptr) return &g_memory_pool8;
  return hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
}

void CStartupBaseDialog::DrawBackground() {
  COrvexSurface* surface = m_p_background;
  if (surface == nullptr) return;
  // Clearing first leaves no remains of an older picture around a smaller one, or when loading
  // fails.
  surface->Clear();
  const IntSize screen{m_visible_area.w, m_visible_area.h};
  if (m_dialog_flags & (kStartupPicture300 | kStartupPicture498)) {
    // Picture 300 wins when both flags are set.
    const bool p300 = (m_dialog_flags & kStartupPicture300) != 0;
    const IntSize size = p300 ? IntSize{1920, 968} : IntSize{1920, 1200};
    // Centres the picture, so the offsets turn negative on a smaller screen. For 1920 x 968 on
    // 1366 x 768 they are -277 and -100, and the source becomes 1366 x 768 taken from 277, 100. On
    // 2560 x 1440 the whole picture goes to 320, 236.
    const IntRect dest{(screen.w - size.w) / 2, (screen.h - size.h) / 2, size.w, size.h};
    // Only the part of the picture that falls on the screen is read.
    const IntRect source{std::max(0, -dest.x), std::max(0, -dest.y), std::min(size.w, screen.w),
                         std::min(size.h, screen.h)};
    LoadRawImageFile(p300 ? 300 : 498, &surface, nullptr, size.w, size.h, source,
                     {std::max(0, dest.x), std::max(0, dest.y), source.w, source.h});
  } else {
    // The shared frame image is preferred; resource 355 is loaded only when there is none.
    COrvexSurface* picture = GetStartupFrameImage();
    COrvexSurface* own = nullptr;
    int count = 0;
    if (picture == nullptr) {
      count = LoadResourceSurfaces(355, &own, Allocator());
      picture = count > 0 ? own : nullptr;
    }
    if (picture != nullptr) {
      // The picture lies at the top-left of its power-of-two image.
      const IntRect source = GetStartupPictureSource(*picture, 1920, 1200);
      BlitSurfaceOp(GetStartupDesignRect(), source, surface, picture, kGeomBilinear, kOpOpaque);
    }
    // Releases only the copy loaded here. With the shared image, own is still null and count 0, so
    // that image is left to its owner.
    ReleaseSurfaceArray(&own, &count);
  }
  // Comes after the picture, because a drawn decoration is painted onto the same surface.
  DrawDecoration();
}

// The decoration is either painted into the background or kept as a sprite of its own, and
// painting wins when both flags are set. The sprite is made once, while the painted form is
// repeated with each background redraw. Note that the two layout helpers take the three rectangles
// in opposite orders.
void CStartupBaseDialog::DrawDecoration() {
  if (!(m_dialog_flags & (kStartupDecorationDrawn | kStartupDecorationSprite))) return;
  COrvexSurface* picture = nullptr;
  int count = LoadResourceSurfaces(kDecorationResource, &picture, Allocator());
  if (count > 0) {
    if (m_dialog_flags & kStartupDecorationDrawn) {
      DrawStartupLayoutImageCentred(m_p_background, picture, &kDecoration[2], &kDecoration[1], &kDecoration[0]);
    } else if (m_p_decoration == nullptr) {
      IntRect place = kDecoration[0];
      CalcStartupLayoutFor(&place, &kDecoration[0], &kDecoration[1], &kDecoration[2], true);
      m_p_decoration = NewFrom<CImageSprite>(Allocator(), kStartupAllocTag);
      if (m_p_decoration != nullptr &&
          m_p_decoration->Create(Allocator(), {place.x, place.y}, kStartupDecorationZ, {place.w, place.h}, this, 0)) {
        // The picture is taken at its largest size, 1920 x 324, and scaled to the place computed
        // for this screen.
        BlitSurfaceOp({0, 0, place.w, place.h}, GetStartupPictureSource(*picture, kDecoration[2].w, kDecoration[2].h),
                      m_p_decoration->m_p_own_surface, picture, kGeomBilinear, kOpBlend);
      }
    }
  }
  ReleaseSurfaceArray(&picture, &count);
}

// Makes the sprite only once and puts nothing into it; it covers the design rectangle.
void CStartupBaseDialog::CreatePlate() {
  if (m_p_plate != nullptr) return;
  const IntRect d = GetStartupDesignRect();
  m_p_plate = NewFrom<CImageSprite>(Allocator(), kStartupAllocTag);
  if (m_p_plate != nullptr) m_p_plate->Create(Allocator(), {d.x, d.y}, m_z + kStartupPlateZ, {d.w, d.h}, this, 0);
}

void CStartupBaseDialog::CreateBars() {
  hvgl::IMemoryAllocator* allocator = Allocator();
  CImageSprite** bars[2] = {&m_p_top_bar, &m_p_bottom_bar};
  for (int n = 0; n < 2; ++n) {
    IntRect r{0, 0, 0, 0};
    GetStartupDialogRect(&r, nullptr, n, &m_dialog_rect);
    // The rectangles are refreshed on each call, even when the bar sprite already exists and keeps
    // its place.
    m_bar_rects[n] = r;
    if (*bars[n] != nullptr) continue;
    CImageSprite* bar = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
    *bars[n] = bar;
    if (bar == nullptr || !bar->Create(allocator, {r.x, r.y}, m_z + kStartupBarZ, {r.w, r.h}, this, 0)) continue;
    // 1002 is the three-button picture and only a first filling; SetButtons replaces it with the
    // one for the real count.
    BlitImagePart(n == 0 ? kStartupTopBarPart : 1002, {0, 0, r.w, r.h}, bar->m_p_own_surface, kOpOpaque, 0);
  }
  if (m_p_help_backdrop == nullptr) {
    const IntRect size = kHelpBackdrop[0];
    m_p_help_backdrop = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
    if (m_p_help_backdrop != nullptr) {
      // Aligned to the right screen edge: at a width of 1920 the 80-pixel backdrop starts at 1840.
      m_p_help_backdrop->Create(allocator, {m_visible_area.w - size.w, 15}, m_z + kStartupHelpBackdropZ,
                                {size.w, size.h}, this, 0);
      BlitImagePart(kHelpBackdropPart, {0, 0, size.w, size.h}, m_p_help_backdrop->m_p_own_surface, kOpOpaque, 0);
    }
  }
}

// The frame image group stays loaded around the whole build because the parts are read from it.
// The bars must come before SetButtons, which paints button pictures into the bottom bar. Here the
// flags are turned into kinds, with -1 for a button that is not wanted.
void CStartupBaseDialog::CreateButtons() {
  LoadImageGroup(kStartupFrameGroup);
  CreatePlate();
  CreateBars();
  SetButtons((m_dialog_flags & kStartupOkButton) ? m_ok_kind : -1,
             (m_dialog_flags & kStartupCancelButton) ? m_cancel_kind : -1,
             (m_dialog_flags & kStartupExtraButton) ? m_extra_kind : -1);
  if ((m_dialog_flags & kStartupHelpButton) && m_p_help == nullptr) {
    IntRect part{0, 0, 0, 0};
    GetImagePart(kHelpButtonPart, &part);
    m_p_help = NewFrom<COrvexButton>(Allocator(), kStartupAllocTag);
    if (m_p_help != nullptr) {
      SetupWidget(Allocator(), m_params.control_id_base + kStartupHelpId, {m_visible_area.w - 68, 19, part.w, part.h},
                  m_p_help, m_z + kStartupButtonZ, this);
      SetButtonImagesFromBase(kHelpButtonPart, m_p_help);
      AttachChildView(m_p_help, this);
      m_p_help->Refresh();
    }
    if (m_p_help_backdrop != nullptr) {
      // The same picture is painted beneath the button, at the same screen position: the button
      // starts at width - 68 and 19, the backdrop at width - 80 and 15, which leaves 12 and 4.
      BlitImagePart(kHelpButtonPart, {12, 4, part.w, part.h}, m_p_help_backdrop->m_p_own_surface, kOpBlendMax, 0);
    }
  }
  ReleaseImageGroup(kStartupFrameGroup);
}

// Replaces the whole button set: a kind of -1 drops the button, any other value keeps it. The
// three flags are rebuilt from the arguments, then DrawFrame brings the widgets in line with them.
void CStartupBaseDialog::SetButtons(int32_t ok_kind, int32_t cancel_kind, int32_t extra_kind) {
  m_dialog_flags &= ~(kStartupOkButton | kStartupCancelButton | kStartupExtraButton);
  int n = 0;
  if (ok_kind != -1) m_dialog_flags |= kStartupOkButton, ++n;
  if (cancel_kind != -1) m_dialog_flags |= kStartupCancelButton, ++n;
  if (extra_kind != -1) m_dialog_flags |= kStartupExtraButton, ++n;
  if (m_p_bottom_bar != nullptr && m_p_bottom_bar->m_p_own_surface != nullptr) {
    COrvexSurface* s = m_p_bottom_bar->m_p_own_surface;
    // DrawFrame paints button pictures into this surface, so without the clear and redraw those of
    // the previous set would remain.
    s->Clear();
    BlitImagePart(StartupBottomBarPicture(n), {0, 0, s->m_width, s->m_height}, s, kOpBlend, kGeomBilinear);
  }
  DrawFrame();
}

// Creates, moves or parks the three caption buttons according to the flags. An unwanted button
// still gets its widget, so a later SetButtons can bring it back without a new allocation. The
// pictures come from the dialog's own kind members, which must be set beforehand.
void CStartupBaseDialog::DrawFrame() {
  IntRect bar{0, 0, 0, 0};
  GetStartupDialogRect(&bar, nullptr, 1, &m_dialog_rect);
  const bool ok = (m_dialog_flags & kStartupOkButton) != 0;
  const bool cancel = (m_dialog_flags & kStartupCancelButton) != 0;
  const bool extra = (m_dialog_flags & kStartupExtraButton) != 0;
  // Layout entries by combination: a single ok or cancel uses 6, the pair uses 7 and 8, and with
  // the extra button ok is 9, extra 10 and cancel 11.
  int ok_entry = 6, cancel_entry = 11, extra_entry = 10;
  if (extra) {
    ok_entry = 9;
  } else if (ok && cancel) {
    ok_entry = 7;
    cancel_entry = 8;
  } else if (cancel) {
    cancel_entry = 6;
  }
  struct Button {
    COrvexNarButton** slot;
    int32_t id;
    int entry;
    int32_t image;
    bool wanted;
  };
  const Button buttons[] = {
      {&m_p_ok, kStartupOkId, ok_entry, StartupOkImage(m_ok_kind), ok},
      {&m_p_cancel, kStartupCancelId, cancel_entry, StartupCancelImage(m_cancel_kind), cancel},
      {&m_p_extra, kStartupExtraId, extra_entry, StartupExtraImage(m_extra_kind), extra},
  };
  COrvexSurface* bar_surface = m_p_bottom_bar != nullptr ? m_p_bottom_bar->m_p_own_surface : nullptr;
  const IntSize screen{m_visible_area.w, m_visible_area.h};
  for (const Button& b : buttons) {
    const IntRect e = GetStartupLayoutRect(b.entry);
    // The widget is placed in screen coordinates, while the picture painted into the bar below
    // uses the entry's bar-relative ones.
    const IntRect place{bar.x + e.x, bar.y + e.y, e.w, e.h};
    COrvexNarButton* button = *b.slot;
    if (button == nullptr) {
      button = NewFrom<COrvexNarButton>(Allocator(), kStartupAllocTag);
      *b.slot = button;
      if (button == nullptr) continue;
      SetupWidget(Allocator(), m_params.control_id_base + b.id, place, button, m_z + kStartupButtonZ, this);
      // OnCancel plays the cancel sound itself, also for a right click, so the button's own press
      // sound is set to -1.
      if (b.id == kStartupCancelId) button->m_press_sound = -1;
      AttachChildView(button, this);
    } else {
      button->SetRect(place);
      button->SetEnabled(true);
      button->SetVisible(true);
      // A reused button may have been parked while pressed; clearing the bits lets it come back in
      // its normal state.
      button->m_flags &= ~kButtonPressedBits;
    }
    // A parked button reaches nothing, also through an event naming its id.
    button->SetClickable(b.wanted);
    SetButtonImagesFromBase(b.image, button);
    if (b.wanted && bar_surface != nullptr) {
      BlitImagePart(b.image, {e.x, e.y, e.w, e.h}, bar_surface, kOpBlendMax, 0);
    }
    if (b.wanted) {
      button->Refresh();
    } else {
      button->SetEnabled(false);
      button->SetVisible(false);
      // Parked past the right edge and a full screen height above the top, with its size kept.
      button->SetRect({screen.w, -screen.h, e.w, e.h});
    }
  }
  ShowBottomBar(ok || cancel || extra);
}

void CStartupBaseDialog::DestroyButtons() {
  for (COrvexNarButton** slot : {&m_p_ok, &m_p_cancel, &m_p_extra}) {
    if (*slot == nullptr) continue;
    DetachChildView(this, *slot);
    FreeTo(slot, Allocator());
  }
  if (m_p_help != nullptr) {
    DetachChildView(this, m_p_help);
    FreeTo(&m_p_help, Allocator());
  }
}

// The plain bar is painted again first, which erases the previous title; a negative number stops
// there and leaves the bar empty. Titles come from two image groups: number 10 is part 1015 of
// group 84, number 54 is part 1325 of group 90.
void CStartupBaseDialog::DrawTitle(int32_t n) {
  if (m_p_top_bar == nullptr || m_p_top_bar->m_p_own_surface == nullptr) return;
  COrvexSurface* s = m_p_top_bar->m_p_own_surface;
  s->Clear();
  BlitImagePart(kStartupTopBarPart, {0, 0, s->m_width, s->m_height}, s, kOpOpaque, 0);
  if (n < 0) return;
  const IntRect text = GetStartupTitleTextRect();
  const IntRect bar = GetStartupTitleBarRect();
  // Turns the title's rectangle into coordinates relative to the bar's own surface.
  const IntRect place{text.x - bar.x, text.y - bar.y, text.w, text.h};
  const int group = n <= 53 ? 84 : 90;
  const int part = n <= 53 ? 1005 + n : 1271 + n;
  LoadImageGroup(group);
  BlitImagePart(part, place, s, kOpBlendMax, kGeomBilinear);
  ReleaseImageGroup(group);
}

void CStartupBaseDialog::ShowBars(bool show) {
  for (CImageSprite* s : {m_p_top_bar, m_p_bottom_bar}) {
    if (s != nullptr) s->SetVisible(show);
  }
}

void CStartupBaseDialog::ShowBottomBar(bool show) {
  if (m_p_bottom_bar != nullptr) m_p_bottom_bar->SetVisible(show);
}

void CStartupBaseDialog::ShowButtonBar(bool show) {
  const uint32_t bits[] = {kStartupOkButton, kStartupCancelButton, kStartupExtraButton};
  COrvexNarButton* buttons[] = {m_p_ok, m_p_cancel, m_p_extra};
  for (int i = 0; i < 3; ++i) {
    // The flag test keeps parked buttons hidden when the bar is shown again.
    if (buttons[i] != nullptr) buttons[i]->SetVisible(show && (m_dialog_flags & bits[i]));
  }
  ShowBars(show);
}

void CStartupBaseDialog::ShowHelpButton(bool show) {
  if (m_p_help != nullptr) {
    m_p_help->SetVisible(show);
    m_p_help->SetEnabled(show);
  }
  if (m_p_help_backdrop != nullptr) m_p_help_backdrop->SetVisible(show);
}

// Blocks until the modal loop ends, then returns 1 after OnOk or 0 after OnCancel. The parent is
// hidden for that time and shown again only after Close has restored the previous modal root. The
// image group is held across the whole run.
int CStartupBaseDialog::DoModal(CView* parent_window) {
  LoadImageGroup(kModalGroup);
  if (parent_window != nullptr) parent_window->SetVisible(false);
  Open();
  RunModalLoop(1);
  Close();
  if (parent_window != nullptr) parent_window->SetVisible(true);
  ReleaseImageGroup(kModalGroup);
  return m_result;
}

void CStartupBaseDialog::OnOk() {
  m_result = 1;
  g_modalResult = 0;
}

void CStartupBaseDialog::OnCancel() {
  PlaySoundEffect(kCancelSound);
  m_result = 0;
  g_modalCancel = 1;
}

void CStartupBaseDialog::OnHelp() {
  // A topic of -1 means the dialog has no help page, so the click does nothing.
  if (m_help_topic == -1) return;
  // The dialog is hidden while the browser runs: its rows and sliders lie
  // above the browser's z and were drawn into its page.
  OpenHelpBrowser(Allocator(), m_help_topic, this, 0);
}

// Routes a click by widget id, and only to a button that exists and is clickable. A right click
// counts as cancel under the same condition, so a dialog without a cancel button is not dismissed
// by it. The answer is 0 in each case.
int CStartupBaseDialog::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick) {
    if (Clickable(m_p_ok) && m_p_ok->m_id == event.m_id) {
      OnOk();
    } else if (Clickable(m_p_cancel) && m_p_cancel->m_id == event.m_id) {
      OnCancel();
    } else if (Clickable(m_p_extra) && m_p_extra->m_id == event.m_id) {
      OnExtra();
    } else if (Clickable(m_p_help) && m_p_help->m_id == event.m_id) {
      OnHelp();
    }
  } else if (event.m_type == kViewEventRightClick && Clickable(m_p_cancel)) {
    OnCancel();
  }
  return 0;
}

void CStartupBaseDialog::OnTimer(int32_t /*id*/, int32_t /*count*/) { ++m_timer_count; }

void CStartupBaseDialog::OnMouseMove(const RoutedInput& input) { CView::OnMouseMove(input); }

// Shows or hides the dialog with the parts that are separate sprites and widgets. Narration goes
// through SetShownByOwner instead of SetVisible, because ShowNarration decides whether there is a
// line to show, and a plain show would reveal an empty one. Buttons are masked by their flags so
// that parked ones stay hidden.
void CStartupBaseDialog::SetVisible(bool visible) {
  COrvexSprite* narration[] = {m_p_narration_backdrop, m_p_narration_text};
  for (COrvexSprite* s : narration) {
    // A sprite that is visible now cannot still count as hidden by its owner, so the stale mark is
    // dropped before the new state is recorded.
    if (s != nullptr && (s->m_flags & kSpriteVisible)) s->m_flags &= ~kSpriteHiddenByOwner;
  }
  for (COrvexSprite* s : narration) {
    if (s != nullptr) s->SetShownByOwner(visible);
  }
  CView::SetVisible(visible);
  const uint32_t bits[] = {kStartupOkButton, kStartupCancelButton, kStartupExtraButton, kStartupHelpButton};
  CView* buttons[] = {m_p_ok, m_p_cancel, m_p_extra, m_p_help};
  for (int i = 0; i < 4; ++i) {
    if (buttons[i] != nullptr) buttons[i]->SetVisible(visible && (m_dialog_flags & bits[i]));
  }
  if (m_p_help_backdrop != nullptr) m_p_help_backdrop->SetVisible(visible && (m_dialog_flags & kStartupHelpButton));
  for (CImageSprite* s : {m_p_decoration, m_p_plate, m_p_top_bar, m_p_bottom_bar}) {
    if (s != nullptr) s->SetVisible(visible);
  }
}

// Null and empty text both hide the line, yet the label is still redrawn, so the old words do not
// reappear later.
void CStartupBaseDialog::ShowNarration(const char* text) {
  const bool shown = text != nullptr && text[0] != '\0';
  if (m_p_narration_backdrop != nullptr) m_p_narration_backdrop->SetVisible(shown);
  if (m_p_narration_text != nullptr) {
    m_p_narration_text->SetVisible(shown);
    DrawSpriteLabelText(SpriteLabel{nullptr, 0, 0, 0}, m_p_narration_text, text != nullptr ? text : "");
  }
}

// A failure is remembered instead of returned at once, so the remaining sprites still get their
// attempt; the answer is 1 only when none failed. Buttons are attached again only while this
// dialog is their parent.
int CStartupBaseDialog::AttachSprites() {
  int ok = 1;
  for (CView* b : {static_cast<CView*>(m_p_ok), static_cast<CView*>(m_p_cancel), static_cast<CView*>(m_p_extra),
                   static_cast<CView*>(m_p_help)}) {
    if (b != nullptr && b->m_p_parent == this) AttachChildView(b, this);
  }
  COrvexSprite* sprites[] = {m_p_decoration, m_p_help_backdrop,      m_p_top_bar,       m_p_bottom_bar,
                             m_p_plate,      m_p_narration_backdrop, m_p_narration_text};
  for (COrvexSprite* s : sprites) {
    if (!view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

// Does more than detach: the content view, decoration, help backdrop, plate and bars are destroyed
// and have to be created again before another showing. Buttons and narration are not touched here;
// DestroyButtons and Close handle those.
int CStartupBaseDialog::DetachSprites() {
  if (m_p_content != nullptr) {
    // The content view's own sprites go first, while the view still exists and is linked to the
    // dialog.
    m_p_content->DetachSprites();
    DetachChildView(this, m_p_content);
    FreeTo(&m_p_content, Allocator());
  }
  FreeStartupSprite(&m_p_decoration, Allocator());
  FreeStartupSprite(&m_p_help_backdrop, Allocator());
  ReleasePlate();
  ReleaseBars();
  return CView::DetachSprites();
}

void CStartupBaseDialog::Open() {
  LoadImageGroup(kStartupFrameGroup);
  PushHelpId(m_params.context_help_id);
  // A dialog that is already open is only activated; OnBeforeOpen and the window's opening do not
  // run again.
  if (IsOpen()) {
    if (g_p_display_manager != nullptr) g_p_display_manager->ActivateWindow(this);
    return;
  }
  OnBeforeOpen();
  CWindow::Open();
}

// Does nothing and answers 0 when the dialog is not open, so a repeated call cannot overwrite the
// modal root with an empty predecessor. The background goes after CWindow::Close because the
// dialog's sprite uses it as its source until then.
int CStartupBaseDialog::Close() {
  if (!IsOpen()) return 0;
  RemoveHelpId(m_params.context_help_id);
  if (g_p_display_manager != nullptr) {
    g_p_display_manager->m_p_modal_root = m_p_prev_modal_root;
    m_p_prev_modal_root = nullptr;
  }
  DestroyNarration();
  CWindow::Close();
  ReleaseBackground();
  ReleaseImageGroup(kStartupFrameGroup);
  return 1;
}

void CStartupBaseDialog::ReleaseBackground() {
  if (m_p_background != nullptr) DeleteSurface(m_p_background);
  m_p_background = nullptr;
  // The sprite only borrows the surface, so its source is cleared too; otherwise it would point at
  // deleted memory.
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_p_source = nullptr;
}

void CStartupBaseDialog::ReleasePlate() { FreeStartupSprite(&m_p_plate, Allocator()); }

void CStartupBaseDialog::ReleaseBars() {
  FreeStartupSprite(&m_p_top_bar, Allocator());
  FreeStartupSprite(&m_p_bottom_bar, Allocator());
}

void CStartupBaseDialog::DestroyNarration() {
  FreeStartupSprite(&m_p_narration_backdrop, Allocator());
  FreeStartupSprite(&m_p_narration_text, Allocator());
}
