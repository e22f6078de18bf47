/*
 * Builds and runs the opening menu: a dialog that owns one view with six picture buttons, the
 * panels around them, a highlight and a sliding description. Opening the dialog loads image
 * groups, builds the layout and installs the view in the content view, and the view then creates
 * its parts and starts fading in. Tick drives the fade first and the description slides once it
 * has finished, while mouse events move the highlight and select a description. AttachStartupView
 * and DestroyStartupView are also used by the option menu's dialogs.
 */
#include <iterator>

#include "frontend/menu/start_menu.h"

#include "foundation/hvgl/memory_allocator.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/texture_container.h"
#include "graphics/view/view_event.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr hvgl::AllocTag kMenuTag{hvgl::kAllocCategoryGame, 37, 0};
constexpr int kOpBlend = 2;
constexpr int kHighlightPart = 1220;
constexpr int kDescriptionResource = 343;
constexpr int kDescriptionIndex = 3;
constexpr int kSlideOffset = 2500;
constexpr int32_t kFadeMs = 250;
constexpr int kModalGroup = 83;
constexpr int kOpenGroup = 88;

using Placement = StartupPlacement;

// Rows are an entry number and its rectangle for three design sizes, smallest first. Entries 32,
// 33 and 37 are the first, second and last button, and the code derives the rest from them, so 37
// must stay five steps after 32: 111 + 5 * 160 = 911 in the smallest layout.
constexpr Placement kPlacements[] = {
    {1, {0, 585, 1280, 216}, {0, 730, 1600, 270}, {0, 876, 1920, 324}},
    {2, {0, 507, 128, 78}, {0, 633, 160, 97}, {0, 760, 192, 116}},
    {3, {1056, 507, 224, 78}, {1320, 633, 280, 97}, {1584, 760, 336, 116}},
    {5, {0, 1, 94, 646}, {0, 0, 117, 807}, {0, 0, 140, 968}},
    {6, {93, 1, 129, 646}, {116, 0, 161, 807}, {140, 0, 192, 968}},
    {7, {221, 1, 579, 150}, {276, 0, 724, 187}, {332, 0, 868, 224}},
    {8, {221, 150, 139, 99}, {276, 186, 174, 124}, {332, 224, 208, 148}},
    {9, {1186, 1, 94, 646}, {1483, 0, 117, 807}, {1780, 0, 140, 968}},
    {10, {1058, 1, 129, 646}, {1323, 0, 161, 807}, {1588, 0, 192, 968}},
    {11, {480, 1, 579, 150}, {600, 0, 724, 187}, {720, 0, 868, 224}},
    {12, {933, 150, 126, 99}, {1166, 186, 158, 124}, {1400, 224, 188, 148}},
    {17, {165, 109, 951, 488}, {206, 135, 1189, 610}, {248, 162, 1426, 732}},
    {18, {0, 0, 648, 403}, {0, 0, 810, 504}, {0, 0, 972, 604}},
    {19, {0, 50, 315, 182}, {0, 62, 394, 228}, {0, 75, 472, 272}},
    {20, {648, 0, 632, 403}, {810, 0, 790, 504}, {972, 0, 948, 604}},
    {21, {912, 98, 368, 255}, {1140, 123, 460, 317}, {1368, 148, 552, 380}},
    {24, {182, 628, 132, 100}, {293, 782, 132, 100}, {452, 937, 132, 100}},
    {25, {342, 628, 132, 100}, {473, 782, 132, 100}, {632, 937, 132, 100}},
    {30, {111, 358, 256, 292}, {222, 512, 256, 292}, {381, 667, 256, 292}},
    {31, {271, 358, 256, 292}, {402, 512, 256, 292}, {561, 667, 256, 292}},
    {32, {111, 482, 256, 168}, {222, 636, 256, 168}, {381, 791, 256, 168}},
    {33, {271, 482, 256, 168}, {402, 636, 256, 168}, {561, 791, 256, 168}},
    {37, {911, 482, 256, 168}, {1122, 636, 256, 168}, {1281, 791, 256, 168}},
};

const Placement* FindPlacement(int entry) {
  return FindStartupPlacement(kPlacements, static_cast<int>(std::size(kPlacements)), entry);
}

// The picture's large-size rectangle is the whole of what it was authored at.
IntRect LargeRect(int entry) {
  const Placement* p = FindPlacement(entry);
  // A missing entry gives an empty rectangle, so the callers need no null check.
  return p != nullptr ? p->large : IntRect{0, 0, 0, 0};
}

}  // namespace

IntRect GetStartMenuPlacement(int entry, bool add_origin) {
  return ResolveStartupPlacement(kPlacements, static_cast<int>(std::size(kPlacements)), entry, add_origin);
}

int32_t StartMenuButtonPicture(int k) {
  // The pictures do not follow the order of the buttons: button 0 takes the highest number and
  // button 2 the lowest. An index outside 0 to 5 gives -1.
  static constexpr int32_t kPictures[kStartMenuButtonCount] = {1243, 1227, 1223, 1231, 1235, 1239};
  return k >= 0 && k < kStartMenuButtonCount ? kPictures[k] : -1;
}

CStartupMainView::CStartupMainView() = default;

CStartupMainView::~CStartupMainView() { ReleaseGraphics(); }

void CStartupMainView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect,
                              CView* parent) {
  PlaceStartupView(this, allocator, id, z, rect, parent);
  CreateMenuButtons();
  CreatePanels();
  // Frame and art are drawn into the same front panel surface, so the art, drawn second, lies over
  // the frame. Opacity is set to 0 further down, before the fade starts, so the finished menu does
  // not flash up first.
  DrawPanelFrame();
  DrawPanelArt();
  CreateHighlight();
  CreateDescriptions();
  RefreshVisibility();
  SetMenuOpacity(0);
  m_fade.Init(kFadeMs, 255, 0);
  m_fade.Start();
}

void CStartupMainView::ReleaseGraphics() {
  // The buttons are children of the group and detach themselves from it, so they must go while the
  // group still exists.
  DestroyMenuButtons();
  DestroyButtonGroup();
  DestroyPanels();
  CView::ReleaseGraphics();
}

void CStartupMainView::CreateMenuButtons() {
  LoadImageGroups6To9(1);
  const IntRect first = GetStartMenuPlacement(32, true);
  const IntRect last = GetStartMenuPlacement(37, true);
  const int step = GetStartMenuPlacement(33, true).x - first.x;
  // The group spans from the first button to the right edge of the last: in the smallest layout it
  // starts at x 111 and is 911 + 256 - 111 = 1056 wide.
  const IntRect group_rect{first.x, first.y, last.x + last.w - first.x, last.h};
  m_p_group = NewFrom<CGroupButton>(m_p_allocator, kMenuTag);
  if (m_p_group != nullptr) {
    m_p_group->Setup(kStartMenuButtonCount, m_p_allocator, m_z + kStartMenuButtonZ, group_rect, this);
  }
  for (COrvexNarButton*& button : m_buttons) button = NewFrom<COrvexNarButton>(m_p_allocator, kMenuTag);
  // Without a group the buttons stay allocated but have no parent; DestroyMenuButtons allows for
  // that when it frees them.
  if (m_p_group == nullptr) return;
  for (int k = 0; k < kStartMenuButtonCount; ++k) {
    COrvexNarButton* button = m_buttons[k];
    if (button == nullptr) continue;
    // Positions are relative to the group, hence k * step with no origin. The id is the view's id
    // plus kStartMenuButtonId + k, which OnEvent takes apart again.
    SetupWidget(m_p_allocator, m_id + kStartMenuButtonId + k, {k * step, 0, first.w, first.h}, button,
                m_z + kStartMenuButtonZ, m_p_group);
    // In the smallest layout the buttons are 256 wide but only 160 apart, so neighbouring
    // rectangles share 96 pixels. The hit test has to go by the picture's pixels to tell which
    // button the pointer is on.
    button->m_flags |= kViewPixelHit;
    SetButtonImagesFromBase(StartMenuButtonPicture(k), button);
    m_p_group->AddMember(button);
  }
}

void CStartupMainView::DestroyMenuButtons() {
  bool had = false;
  for (COrvexNarButton*& button : m_buttons) {
    if (button == nullptr) continue;
    had = true;
    if (button->m_p_parent != nullptr) DetachChildView(button->m_p_parent, button);
    FreeTo(&button, m_p_allocator);
  }
  // Pairs with LoadImageGroups6To9(1) in CreateMenuButtons. `had` keeps a later call that finds no
  // buttons from doing this a second time.
  if (had) LoadImageGroups6To9(0);
}

void CStartupMainView::DestroyButtonGroup() {
  if (m_p_group == nullptr) return;
  DetachChildView(this, m_p_group);
  FreeTo(&m_p_group, m_p_allocator);
}

void CStartupMainView::DestroyPanels() {
  view_parts::DeleteImageSprite(&m_p_back_panel, m_p_allocator);
  view_parts::DeleteImageSprite(&m_p_front_panel, m_p_allocator);
  view_parts::DeleteImageSprite(&m_p_highlight, m_p_allocator);
  for (CImageSprite*& d : m_descriptions) view_parts::DeleteImageSprite(&d, m_p_allocator);
}

void CStartupMainView::CreateHighlight() {
  // Entry 30 shares its left and bottom edges with the first button, entry 32, but is 292 high
  // against 168, so the highlight rises 124 pixels above the button.
  const IntRect place = GetStartMenuPlacement(30, true);
  m_p_highlight = NewFrom<CImageSprite>(m_p_allocator, kMenuTag);
  if (m_p_highlight == nullptr) return;
  if (m_p_highlight->Create(m_p_allocator, {place.x, place.y}, m_z + kStartMenuHighlightZ, {place.w, place.h}, this,
                            0)) {
    BlitImagePart(kHighlightPart, {0, 0, place.w, place.h}, m_p_highlight->m_p_own_surface, kOpBlend, kGeomBilinear);
  }
  m_p_highlight->SetVisible(false);
}

void CStartupMainView::DrawPanelPictures(const int (*pairs)[2], int count) {
  for (int i = 0; i < count; ++i) {
    // The pictures are drawn straight into the front panel, so nothing is loaded when there is no
    // surface to take them.
    if (m_p_front_panel == nullptr || m_p_front_panel->m_p_own_surface == nullptr) return;
    COrvexSurface* picture = nullptr;
    int n = LoadResourceSurfaces(pairs[i][1], &picture, m_p_allocator);
    if (n > 0) {
      const IntRect large = LargeRect(pairs[i][0]);
      // The picture is scaled from its large size to the current one, for example from 972 by 604
      // to 648 by 403 for entry 18. The target is taken without the origin because it is a
      // position on the panel's surface.
      BlitSurfaceOp(GetStartMenuPlacement(pairs[i][0], false), GetStartupPictureSource(*picture, large.w, large.h),
                    m_p_front_panel->m_p_own_surface, picture, kGeomBilinear, kOpBlend);
    }
    ReleaseSurfaceArray(&picture, &n);
  }
}

void CStartupMainView::DrawPanelArt() {
  // The order counts: entry 19 lies inside entry 18 and entry 21 inside entry 20, so each smaller
  // picture must follow the one it sits on.
  static constexpr int kArt[][2] = {{18, 319}, {19, 320}, {20, 321}, {21, 322}};
  DrawPanelPictures(kArt, 4);
}

void CStartupMainView::DrawPanelFrame() {
  static constexpr int kFrame[][2] = {{5, 311}, {6, 312},  {7, 313},  {8, 314},  {2, 329},
                                      {9, 315}, {10, 316}, {11, 317}, {12, 318}, {3, 330}};
  // The count is passed by hand and must match the number of pairs in the table.
  DrawPanelPictures(kFrame, 10);
}

void CStartupMainView::CreateDescriptions() {
  const IntRect d = GetStartupDesignRect();
  CImageSprite* description = NewFrom<CImageSprite>(m_p_allocator, kMenuTag);
  // Only this slot gets a sprite here; loops over m_descriptions have to allow for null in the
  // others.
  m_descriptions[kDescriptionIndex] = description;
  if (description != nullptr &&
      description->Create(m_p_allocator, {d.x, d.y}, m_z + kStartMenuDescriptionZ, {d.w, d.h}, this, 0)) {
    COrvexSurface* picture = nullptr;
    int n = LoadResourceSurfaces(kDescriptionResource, &picture, m_p_allocator);
    if (n > 0) {
      const Placement* p = FindPlacement(17);
      DrawStartupLayoutImage(description->m_p_own_surface, &p->medium, picture, &p->large, &p->small, kGeomNearest);
    }
    ReleaseSurfaceArray(&picture, &n);
  }
  for (CImageSprite* s : m_descriptions) {
    if (s != nullptr) s->SetVisible(false);
  }
  for (CStartupAnimePointManager& slide : m_slides) {
    // The two ends of the slide are the design rectangle's corner and a point 2500 pixels to its
    // left. Even a sprite 1920 wide ends 580 pixels short of the design rectangle there, so it is
    // wholly outside it.
    slide.Init(d.x, d.y, d.x - kSlideOffset, d.y);
    slide.SetOpacityFade();
  }
}

void CStartupMainView::RefreshVisibility() {
  // Create calls this once the children exist, so that SetVisible runs again with them in place.
  if (m_flags & kViewVisible) SetVisible(true);
}

void CStartupMainView::SetMenuOpacity(int value) {
  if (m_p_group != nullptr) m_p_group->SetOpacity(value);
  for (COrvexNarButton* b : m_buttons) {
    if (b != nullptr && b->m_p_sprite != nullptr) b->m_p_sprite->SetOpacity(value);
  }
  if (m_p_front_panel != nullptr) m_p_front_panel->SetOpacity(value);
  if (m_p_highlight != nullptr) m_p_highlight->SetOpacity(value);
}

void CStartupMainView::Tick(float seconds) {
  if (m_fade.Step()) SetMenuOpacity(m_fade.m_current);
  // The descriptions wait until the menu has faded in completely.
  if (m_fade.m_finished) {
    for (int i = 0; i < kStartMenuButtonCount; ++i) {
      // Step comes first in the test, so a slide advances even where its slot has no sprite.
      if (!m_slides[i].Step() || m_descriptions[i] == nullptr) continue;
      CImageSprite* d = m_descriptions[i];
      d->SetOpacity(m_slides[i].m_opacity);
      d->SetPos({m_slides[i].m_current_x, m_slides[i].m_current_y});
      // The sprite is shown only after its opacity and position are set, so it does not appear for
      // a moment at its old place.
      d->SetVisible(true);
    }
  }
  CView::Tick(seconds);
}

int CStartupMainView::OnEvent(const ViewEvent& event) {
  const int32_t d = event.m_id - m_id;
  if (event.m_type == kViewEventMouseEnter && d >= kStartMenuButtonId &&
      d < kStartMenuButtonId + kStartMenuButtonCount) {
    // `d` still includes kStartMenuButtonId here; it is not the button index from 0 to 5. Leaving
    // passes -1 instead, whichever view the pointer left.
    MoveHighlight(d);
    SelectDescription(d);
  } else if (event.m_type == kViewEventMouseLeave) {
    MoveHighlight(-1);
  }
  return 0;
}

int CStartupMainView::AttachSprites() {
  // A sprite that fails to attach turns the result to 0, but the others are still tried.
  int ok = 1;
  if (m_p_group != nullptr) AttachChildView(m_p_group, this);
  for (CImageSprite* s : {m_p_back_panel, m_p_front_panel}) {
    if (!view_parts::AttachToTopScreen(s)) ok = 0;
  }
  for (CImageSprite* s : m_descriptions) {
    if (!view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (!view_parts::AttachToTopScreen(m_p_highlight)) ok = 0;
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

COrvOpeningStartDialog::COrvOpeningStartDialog() = default;

COrvOpeningStartDialog::~COrvOpeningStartDialog() { DestroyMenuView(); }

int COrvOpeningStartDialog::Run() { return DoModal(nullptr); }

int COrvOpeningStartDialog::OnEvent(const ViewEvent& event) {
  // Deactivation stops here and does not reach the base class.
  if (event.m_type == kViewEventDeactivate) return 0;
  return CStartupBaseDialog::OnEvent(event);
}

void COrvOpeningStartDialog::Open() {
  LoadImageGroup(kModalGroup);
  LoadImageGroup(kOpenGroup);
  BuildLayout();
  CreateButtons();
  // The view is created as a child of m_p_content, so this has to follow BuildLayout.
  CreateMenuView();
  CStartupBaseDialog::Open();
}

int COrvOpeningStartDialog::Close() {
  // The groups are released once for each Open; a Close on a dialog that is not open must not
  // release them again.
  if (!IsOpen()) return 0;
  ReleaseImageGroup(kModalGroup);
  ReleaseImageGroup(kOpenGroup);
  return CStartupBaseDialog::Close();
}

void COrvOpeningStartDialog::CreateButtons() {
  CStartupBaseDialog::CreateButtons();
  ShowBars(false);
}

void AttachStartupView(CStartupBaseDialog* dialog, CView* view) {
  if (dialog->m_p_content == nullptr) return;
  // The chain is joined from the top down: content to dialog, then view to content. Without a
  // content view there is nothing to join.
  AttachChildView(dialog->m_p_content, dialog);
  if (view != nullptr) AttachChildView(view, dialog->m_p_content);
}

void DestroyStartupView(CStartupBaseDialog* dialog, CView** view) {
  if (*view == nullptr) return;
  (*view)->ReleaseGraphics();
  // The view gives up its graphics and leaves its parent before its memory goes back. It is freed
  // to the dialog's allocator, so it must have been created from that one.
  if (dialog->m_p_content != nullptr) DetachChildView(dialog->m_p_content, *view);
  FreeTo(view, dialog->m_params.allocator);
}

int COrvOpeningStartDialog::AttachSprites() {
  AttachStartupView(this, m_p_menu_view);
  return CStartupBaseDialog::AttachSprites();
}

int COrvOpeningStartDialog::DetachSprites() {
  // The view is destroyed along with the buttons, and Open makes both anew.
  DestroyMenuView();
  DestroyButtons();
  return CStartupBaseDialog::DetachSprites();
}

void COrvOpeningStartDialog::CreateMenuView() {
  InstallMenuView(NewFrom<CStartupMainView>(m_params.allocator, kMenuTag));
}

void COrvOpeningStartDialog::InstallMenuView(CStartupMainView* view) {
  // The pointer is stored before Create runs, so DestroyMenuView can find the view from then on.
  // The dialog owns it from here and frees it to m_params.allocator, so the caller must allocate
  // it there.
  m_p_menu_view = view;
  if (view == nullptr) return;
  const IntSize screen = GetStartupScreenSize();
  view->Create(m_params.allocator, m_params.control_id_base + 1, m_z + 1, {0, 0, screen.w, screen.h}, m_p_content);
}

void COrvOpeningStartDialog::DestroyMenuView() {
  // DestroyStartupView works on a CView pointer, so it gets a local copy, and the member has to be
  // cleared separately afterwards.
  CView* view = m_p_menu_view;
  DestroyStartupView(this, &view);
  m_p_menu_view = nullptr;
}
