/*
 * Runs the option menu and the book page as modal dialogs, each built from a dialog object that
 * owns one view with the pictures. Opening a dialog loads image groups, builds the layout and
 * creates the view inside the content view; closing it releases the groups. In the option menu a
 * click only records the choice and starts the fade-out, and Tick ends the dialog once that fade
 * has stopped. RunOptionMenuOnce then turns the choice into the book page or the settings dialog,
 * and RunOptionMenu repeats it for as long as a choice comes back.
 */
#include "frontend/menu/option_menu.h"

#include <iterator>
#include <string>

#include "data/messages/message_request.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "frontend/config/config_dialog.h"
#include "frontend/menu/start_menu.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/surface/texture_container.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "platform/open_url.h"
#include "platform/sj.h"
#include "platform/user_folders.h"
#include "ui/lists/details_dialog.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr hvgl::AllocTag kOptionTag{hvgl::kAllocCategoryGame, 37, 0};
constexpr int kOpBlend = 2;
constexpr int kModalGroup = 83;
constexpr int kOpenGroup = 88;
constexpr int kTitleGroup = 46;
constexpr uint32_t kButtonZ = 0x10110;
constexpr uint32_t kBackPanelZ = 48;
constexpr uint32_t kFrontPanelZ = 288;
constexpr int32_t kOptionPictures[kOptionCount] = {1296, 1300};
constexpr int kPlatePart = 1278;
constexpr int kFrontResource = 328;
constexpr int kPictureResource = 345;
constexpr int32_t kOptionTitle = 89;
constexpr int32_t kBookTitle = 96;
constexpr uint32_t kOptionDialogZ = 16;
constexpr int kBookPicturePart = 1319;
constexpr int kBookMessage = 5241;
constexpr uint32_t kLinkZ = 0x6F000;
constexpr int kBookLinkY = 408;
constexpr IntRect kPageRect{0, 0, 1024, 464};
// The width is the page's 1024 plus 80 on each side, 1184, which is why x starts at -80.
constexpr IntRect kPageFrame{-80, 0, 1184, 428};
constexpr IntRect kTextPanel{83, 324, 860, 84};
constexpr IntRect kTextClip{30, 8, 800, 60};

using Placement = StartupPlacement;

// Each row holds an entry number and its rectangle for three design sizes, smallest first. Entry
// 0, for example, is a band that ends at y 800, 1000 and 1200. The numbers have gaps (entry 4 is
// the fourth row), so rows are looked up by number and not by index.
constexpr Placement kPlacements[] = {
    {0, {0, 584, 1280, 216}, {0, 730, 1600, 270}, {0, 876, 1920, 324}},
    {1, {0, 506, 128, 78}, {0, 633, 160, 97}, {0, 760, 192, 116}},
    {2, {1056, 506, 224, 78}, {1320, 633, 280, 97}, {1584, 760, 336, 116}},
    {4, {-94, -54, 94, 646}, {-117, -67, 117, 807}, {-140, -80, 140, 968}},
    {5, {0, -54, 128, 646}, {0, -67, 160, 807}, {0, -80, 192, 968}},
    {6, {128, -54, 579, 150}, {160, -67, 724, 187}, {192, -80, 868, 224}},
    {7, {128, 96, 139, 99}, {160, 120, 174, 124}, {192, 144, 208, 148}},
    {8, {1280, -54, 94, 646}, {1600, -67, 117, 807}, {1920, -80, 140, 968}},
    {9, {1152, -54, 128, 646}, {1440, -67, 160, 807}, {1728, -80, 192, 968}},
    {10, {573, -54, 579, 150}, {716, -67, 724, 187}, {860, -80, 868, 224}},
    {11, {1026, 96, 126, 99}, {1283, 120, 157, 124}, {1540, 144, 188, 148}},
    {18, {65, 74, 1151, 556}, {81, 93, 1439, 694}, {98, 112, 1726, 832}},
    {19, {193, 612, 128, 72}, {324, 773, 128, 72}, {484, 925, 128, 72}},
    {20, {174, 513, 164, 116}, {305, 674, 164, 116}, {465, 826, 164, 116}},
    {21, {323, 612, 128, 72}, {464, 773, 128, 72}, {624, 925, 128, 72}},
    {22, {304, 513, 164, 116}, {445, 674, 164, 116}, {605, 826, 164, 116}},
};

// The callers here use the result without a null check, so entries 0 and 18 and those named in
// kFrame must stay in the table.
const Placement* FindPlacement(int entry) {
  return FindStartupPlacement(kPlacements, static_cast<int>(std::size(kPlacements)), entry);
}

// The groups the option and book dialogs hold while open.
void LoadDialogGroups() {
  // Open calls this once and Close calls ReleaseDialogGroups once, so the two lists must name the
  // same groups. The option view holds 83 and 88 on its own account as well.
  LoadImageGroup(kModalGroup);
  LoadImageGroup(kTitleGroup);
  LoadImageGroup(kOpenGroup);
}
void ReleaseDialogGroups() {
  ReleaseImageGroup(kOpenGroup);
  ReleaseImageGroup(kTitleGroup);
  ReleaseImageGroup(kModalGroup);
}

// Option k's button: x(20) + (5 + 4k)·s/2 with s the button step.
IntRect OptionButtonRect(int k, bool add_origin) {
  // In the smallest layout first.x is 174 and the step is 304 - 174 = 130, which puts button 0 at
  // 174 + 5 * 65 = 499 and button 1 at 174 + 9 * 65 = 759, two steps apart. Any origin added to
  // both entries cancels out of the step.
  const IntRect first = GetOptionPlacement(20, add_origin);
  const int step = GetOptionPlacement(22, add_origin).x - first.x;
  return {first.x + (5 + 4 * k) * step / 2, first.y, first.w, first.h};
}

void DrawResourceInto(COrvexSurface* target, int resource, const IntRect& to, const IntRect& from,
                      hvgl::IMemoryAllocator* allocator) {
  // A panel that got no surface is simply left undrawn.
  if (target == nullptr) return;
  COrvexSurface* picture = nullptr;
  // Only the width and height of `from` are used: they give the size the picture was laid out for,
  // from which GetStartupPictureSource works out the source rectangle. The surfaces are temporary
  // and are released below whether or not the blit took place.
  int n = LoadResourceSurfaces(resource, &picture, allocator);
  if (n > 0)
    BlitSurfaceOp(to, GetStartupPictureSource(*picture, from.w, from.h), target, picture, kGeomBilinear, kOpBlend);
  ReleaseSurfaceArray(&picture, &n);
}

}  // namespace

IntRect GetOptionPlacement(int entry, bool add_origin) {
  return ResolveStartupPlacement(kPlacements, static_cast<int>(std::size(kPlacements)), entry, add_origin);
}

std::string BookPageAddress() {
  std::string folder = platform::InstallFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return "file://" + folder + "book/index.html";
}

// ---- CStartupOptionView ----

CStartupOptionView::~CStartupOptionView() { ReleaseGraphics(); }

void CStartupOptionView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect,
                                CView* parent) {
  // A caller may pass no allocator; the system-wide one is used then, if the system exists.
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  LoadImageGroup(kModalGroup);
  LoadImageGroup(kOpenGroup);
  // ReleaseGraphics can run twice, from DestroyStartupView and again from the destructor. This
  // flag makes it give the groups back once.
  m_groups_loaded = true;
  // The view is placed first because the steps below work with its m_p_allocator, m_id and m_z.
  // The fade comes last because it sets the opacity of the buttons and panels they create.
  PlaceStartupView(this, allocator, id, z, rect, parent);
  CreateOptionButtons();
  CreateOptionPanels();
  StartOptionFadeIn();
}

void CStartupOptionView::CreateOptionButtons() {
  for (int k = 0; k < kOptionCount; ++k) {
    COrvexNarButton* button = NewFrom<COrvexNarButton>(m_p_allocator, kOptionTag);
    m_buttons[k] = button;
    if (button == nullptr) continue;
    // The dialog gives this view the id base + 1, so the - 1 cancels that and button k gets base +
    // 4100 + k. CStartupOptionDialog::OnEvent subtracts base and 4100 to get k back, so both sums
    // must change together.
    SetupWidget(m_p_allocator, m_id + kOptionClick - 1 + k, OptionButtonRect(k, true), button, m_z + kButtonZ, this);
    button->m_flags |= kViewPixelHit;
    SetButtonImagesFromBase(kOptionPictures[k], button);
  }
}

void CStartupOptionView::DestroyOptionButtons() {
  for (COrvexNarButton*& button : m_buttons) {
    if (button == nullptr) continue;
    // The parent must let go of the button before it is freed, or it would keep a pointer to freed
    // memory.
    if (button->m_p_parent != nullptr) DetachChildView(button->m_p_parent, button);
    button->ReleaseGraphics();
    FreeTo(&button, m_p_allocator);
  }
}

void CStartupOptionView::CreateOptionPanels() {
  const IntRect front = GetOptionPlacement(0, true);
  m_p_front_panel = NewFrom<CImageSprite>(m_p_allocator, kOptionTag);
  if (m_p_front_panel != nullptr &&
      m_p_front_panel->Create(m_p_allocator, {front.x, front.y}, m_z + kFrontPanelZ, {front.w, front.h}, this, 0)) {
    const Placement* band = FindPlacement(0);
    // The picture was laid out for the large band, 1920 by 324, and is scaled from that to the
    // current band's size.
    DrawResourceInto(m_p_front_panel->m_p_own_surface, kFrontResource, {0, 0, front.w, front.h},
                     {0, 0, band->large.w, band->large.h}, m_p_allocator);
    const IntRect plate = GetOptionPlacement(19, true);
    const int step = GetOptionPlacement(21, true).x - plate.x;
    for (int k = 0; k < kOptionCount; ++k) {
      // The plates follow the same spacing as the buttons. In the smallest layout the step is 323
      // - 193 = 130, so they stand at x 518 and 778, 19 pixels right of the left edge of their
      // buttons. Subtracting the band's corner turns screen positions into positions on the
      // panel's surface: y is 612 - 584 = 28.
      const IntRect at{plate.x + (5 + 4 * k) * step / 2 - front.x, plate.y - front.y, plate.w, plate.h};
      BlitImagePart(kPlatePart, at, m_p_front_panel->m_p_own_surface, kOpBlend, 0);
    }
  }
  const IntRect d = GetStartupDesignRect();
  // The back panel covers the whole design rectangle and lies below the front one, at z + 48
  // against z + 288.
  m_p_back_panel = NewFrom<CImageSprite>(m_p_allocator, kOptionTag);
  if (m_p_back_panel != nullptr &&
      m_p_back_panel->Create(m_p_allocator, {d.x, d.y}, m_z + kBackPanelZ, {d.w, d.h}, this, 0)) {
    COrvexSurface* picture = nullptr;
    int n = LoadResourceSurfaces(kPictureResource, &picture, m_p_allocator);
    if (n > 0) {
      const Placement* p = FindPlacement(18);
      DrawStartupLayoutImage(m_p_back_panel->m_p_own_surface, &p->medium, picture, &p->large, &p->small, kGeomNearest);
    }
    ReleaseSurfaceArray(&picture, &n);
    // Each pair is a placement entry and the picture resource drawn there. The order matters
    // because the pieces are blended and some overlap: in the smallest layout entry 1 (y 506 to
    // 584) lies inside entry 5 (y -54 to 592) and has to be drawn after it.
    static constexpr int kFrame[][2] = {{4, 311}, {5, 312}, {6, 313},  {7, 314},  {1, 329},
                                        {8, 315}, {9, 316}, {10, 317}, {11, 318}, {2, 330}};
    for (const auto& piece : kFrame) {
      const Placement* p = FindPlacement(piece[0]);
      // The rectangle is taken without the origin because the panel itself already stands at the
      // design rectangle's corner.
      DrawResourceInto(m_p_back_panel->m_p_own_surface, piece[1], GetOptionPlacement(piece[0], false),
                       {0, 0, p->large.w, p->large.h}, m_p_allocator);
    }
  }
}

void CStartupOptionView::ReleaseGraphics() {
  if (m_groups_loaded) {
    ReleaseImageGroup(kModalGroup);
    ReleaseImageGroup(kOpenGroup);
    m_groups_loaded = false;
  }
  // Buttons and panels were made from m_p_allocator and hang on this view, so they are freed
  // before the base class releases the view's own graphics.
  DestroyOptionButtons();
  view_parts::DeleteImageSprite(&m_p_back_panel, m_p_allocator);
  view_parts::DeleteImageSprite(&m_p_front_panel, m_p_allocator);
  CView::ReleaseGraphics();
}

void CStartupOptionView::SetOptionOpacity(int value) {
  for (COrvexNarButton* b : m_buttons) {
    if (b != nullptr && b->m_p_sprite != nullptr) b->m_p_sprite->SetOpacity(value);
  }
  if (m_p_front_panel != nullptr) m_p_front_panel->SetOpacity(value);
  if (m_fading_out == 1 && m_p_back_panel != nullptr) m_p_back_panel->SetOpacity(value);
}

void CStartupOptionView::StartOptionFadeIn() {
  m_fade.Init(kOptionFadeInMs, 255, 0);
  // Opacity is set to 0 at once, so that nothing shows at full strength before the first Tick. On
  // the first call m_fading_out is still 0, which leaves the back panel out of it: the artwork
  // stands while buttons and front panel fade in over it.
  SetOptionOpacity(0);
  m_fade.Start();
  m_fading_out = 0;
}

void CStartupOptionView::StartOptionFadeOut() {
  // Reverse turns the 0 to 255 run into 255 to 0. The shorter duration has to be set before Start,
  // and m_fading_out makes the following ticks fade the back panel too, so the whole picture
  // disappears together.
  m_fade.Reverse();
  m_fade.m_duration = kOptionFadeOutMs;
  m_fade.Start();
  m_fading_out = 1;
}

void CStartupOptionView::Tick(float seconds) {
  if (m_fade.Step()) SetOptionOpacity(m_fade.m_current);
  CView::Tick(seconds);
}

void CStartupOptionView::SetVisible(bool visible) {
  for (COrvexNarButton* b : m_buttons) {
    if (b == nullptr) continue;
    // The state bits are cleared on showing as well as hiding, so a button does not come back
    // looking pressed or checked from its last use.
    b->m_flags &= ~(kViewOpenOrPressed | kViewCheckedOrCatchAll);
    b->SetVisible(visible);
  }
  if (m_p_back_panel != nullptr) m_p_back_panel->SetVisible(visible);
  if (m_p_front_panel != nullptr) m_p_front_panel->SetVisible(visible);
  CView::SetVisible(visible);
}

int CStartupOptionView::AttachSprites() {
  // One failure does not stop the rest: every sprite is still tried, and the result is 0 if any of
  // them could not be attached.
  int ok = 1;
  for (COrvexNarButton* b : m_buttons) AttachChildView(b, this);
  for (CImageSprite* s : {m_p_back_panel, m_p_front_panel}) {
    if (s != nullptr && !view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

// ---- CStartupOptionDialog ----

CStartupOptionDialog::CStartupOptionDialog() { m_help_topic = kOptionHelpTopic; }

// Covers a dialog that goes away while it still has its view; DestroyStartupView returns at once
// when the pointer is null.
CStartupOptionDialog::~CStartupOptionDialog() { DestroyStartupView(this, reinterpret_cast<CView**>(&m_p_option_view)); }

void CStartupOptionDialog::Open() {
  LoadDialogGroups();
  // RunOptionMenuOnce runs the same dialog object several times. With the last choice left in
  // place, Tick would call OnOk as soon as the new fade-in ended.
  m_option_choice = -1;
  BuildLayout();
  CreateButtons();
  m_p_option_view = NewFrom<CStartupOptionView>(m_params.allocator, kOptionTag);
  if (m_p_option_view != nullptr) {
    m_p_option_view->Create(m_params.allocator, m_params.control_id_base + 1, m_params.z + 1, m_visible_area,
                            m_p_content);
  }
  DrawTitle(kOptionTitle);
  CStartupBaseDialog::Open();
}

int CStartupOptionDialog::Close() {
  // Without this check a second Close would release the image groups again for a single load.
  if (!IsOpen()) return 0;
  const int result = CStartupBaseDialog::Close();
  ReleaseDialogGroups();
  return result;
}

int CStartupOptionDialog::OnEvent(const ViewEvent& event) {
  // Deactivation is dropped here, so the base class does not get to act on it.
  if (event.m_type == kViewEventDeactivate) return 0;
  if (event.m_type == kViewEventClick) {
    // The unsigned cast lets one comparison reject ids on both sides: 4099 above the base gives
    // -1, which becomes 4294967295 and fails `choice < kOptionCount`.
    const uint32_t choice = static_cast<uint32_t>(event.m_id - m_params.control_id_base - kOptionClick);
    // Clicks are ignored while a fade runs. That covers the fade-in, and also a second click
    // during the fade-out, which could otherwise change the recorded choice.
    if (choice < kOptionCount && m_p_option_view != nullptr && !m_p_option_view->m_fade.IsRunning()) {
      m_p_option_view->StartOptionFadeOut();
      if (m_p_decoration != nullptr) m_p_decoration->SetVisible(false);
      m_option_choice = static_cast<int32_t>(choice);
    }
  }
  return CStartupBaseDialog::OnEvent(event);
}

void CStartupOptionDialog::Tick(float seconds) {
  // The fade is also at rest after the fade-in, so the test for a recorded choice is what keeps
  // the menu open until something is clicked.
  if (m_option_choice != -1 && m_p_option_view != nullptr && !m_p_option_view->m_fade.IsRunning()) OnOk();
  CView::Tick(seconds);
}

void CStartupOptionDialog::SetVisible(bool visible) {
  if (m_p_option_view != nullptr) m_p_option_view->SetVisible(visible);
  CStartupBaseDialog::SetVisible(visible);
}

int CStartupOptionDialog::AttachSprites() {
  AttachStartupView(this, m_p_option_view);
  return CStartupBaseDialog::AttachSprites();
}

int CStartupOptionDialog::DetachSprites() {
  // View and buttons are destroyed here, not just detached; the next Open creates new ones.
  DestroyStartupView(this, reinterpret_cast<CView**>(&m_p_option_view));
  DestroyButtons();
  return CStartupBaseDialog::DetachSprites();
}

// ---- CStartupQuillmarchView ----

CStartupQuillmarchView::~CStartupQuillmarchView() { ReleaseGraphics(); }

void CStartupQuillmarchView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect,
                                    CView* parent) {
  PlaceStartupView(this, allocator, id, z, rect, parent);
  // Group 44 is needed only while the box is drawn. The result lives in m_p_frame_surface, so the
  // group can be released right after.
  LoadImageGroup(44);
  m_p_frame_surface = NewOwnedSurface(kPageFrame.w, kPageFrame.h, allocator);
  if (m_p_frame_surface != nullptr) {
    DrawFramedBox(596, 604, &m_p_frame_surface, {0, 0, kPageFrame.w, kPageFrame.h}, allocator, kOpBlend);
    CreateSprite({0, 0, kPageFrame.w, kPageFrame.h});
    SetSpriteSource(m_p_frame_surface, {0, 0, kPageFrame.w, kPageFrame.h});
    // The frame reaches 80 pixels past the page on either side. A sprite is
    // drawn at its own rectangle from its owner's place, so the offset goes
    // there.
    if (m_p_sprite != nullptr) m_p_sprite->SetRect(kPageFrame);
  }
  ReleaseImageGroup(44);

  // The text sprite gets the same rectangle as its panel but one z step more, which keeps the
  // words above the panel.
  m_p_text_panel = NewDetailsPartsSprite(allocator, kTextPanel, z + 1, this, 69, 726, 734);
  m_p_text = NewFrom<CFontSprite>(allocator, kOptionTag);
  if (m_p_text != nullptr &&
      m_p_text->Create(allocator, {kTextPanel.x, kTextPanel.y}, z + 2, {kTextPanel.w, kTextPanel.h}, this)) {
    CTextArea area(m_p_text->m_p_own_surface);
    // The clip is relative to the text's own 860 by 84 surface. It runs from x 30 to 830, leaving
    // 30 pixels on either side, and from y 8 to 68.
    area.SetClipRect(kTextClip);
    area.DrawString(GetMessageTextOfId(kBookMessage));
  }
  LoadImageGroup(95);
  m_p_picture = NewFrom<CImageSprite>(allocator, kOptionTag);
  if (m_p_picture != nullptr) m_p_picture->CreateFromPart({24, 24}, z + 1, kBookPicturePart, this, allocator);
  ReleaseImageGroup(95);
}

void CStartupQuillmarchView::ReleaseGraphics() {
  FreeStartupSprite(&m_p_text, m_p_allocator);
  FreeStartupSprite(&m_p_text_panel, m_p_allocator);
  FreeStartupSprite(&m_p_picture, m_p_allocator);
  CView::ReleaseGraphics();
  // The view's sprite draws from this surface, so the surface is deleted only after the base class
  // has released the sprite.
  if (m_p_frame_surface != nullptr) {
    DeleteSurface(m_p_frame_surface);
    m_p_frame_surface = nullptr;
  }
}

void CStartupQuillmarchView::SetVisible(bool visible) {
  if (m_p_text != nullptr) m_p_text->SetVisible(visible);
  if (m_p_text_panel != nullptr) m_p_text_panel->SetVisible(visible);
  if (m_p_picture != nullptr) m_p_picture->SetVisible(visible);
  CView::SetVisible(visible);
}

int CStartupQuillmarchView::AttachSprites() {
  int ok = 1;
  COrvexSprite* sprites[] = {m_p_text_panel, m_p_text, m_p_picture};
  for (COrvexSprite* s : sprites) {
    if (s != nullptr && !view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

// ---- CStartupQuillmarchDialog ----

CStartupQuillmarchDialog::~CStartupQuillmarchDialog() {
  DestroyStartupView(this, reinterpret_cast<CView**>(&m_p_page_view));
}

void CStartupQuillmarchDialog::Open() {
  LoadDialogGroups();
  // The layout has to exist first: CreateButtons returns early without m_p_content, and the page
  // view is created as its child.
  BuildLayout();
  CreateButtons();
  m_p_page_view = NewFrom<CStartupQuillmarchView>(m_params.allocator, kOptionTag);
  if (m_p_page_view != nullptr) {
    m_p_page_view->Create(m_params.allocator, m_params.control_id_base + 1, m_params.z + 1, kPageRect, m_p_content);
  }
  DrawTitle(kBookTitle);
  CStartupBaseDialog::Open();
}

int CStartupQuillmarchDialog::Close() {
  if (!IsOpen()) return 0;
  const int result = CStartupBaseDialog::Close();
  ReleaseDialogGroups();
  return result;
}

void CStartupQuillmarchDialog::CreateButtons() {
  if (m_p_content == nullptr) return;
  CStartupBaseDialog::CreateButtons();
  // The 1 here and the 0 at the end bracket the use of these groups, as loading and releasing
  // group 80 does. An early return added in between would upset both pairs.
  LoadImageGroups6To9(1);
  LoadImageGroup(80);
  m_p_link = NewFrom<COrvexStrButton>(m_params.allocator, kOptionTag);
  if (m_p_link != nullptr) {
    // The link sits on the page frame's lower edge, above the bar that
    // holds Cancel: 20 pixels lower its right end lay over the bar at every
    // screen size. Its seventeen glyphs of the smallest font take 340
    // pixels at the normal spacing, more than the button's 330, and the
    // last was cut; one pixel less between glyphs makes them 323, laid from
    // the left of a caption rectangle that leaves the same margin on both
    // sides (a centred line is measured without the closer spacing).
    const IntRect at{m_p_content->m_x + 84, m_p_content->m_y + kBookLinkY, 330, 36};
    SetupStrButton(this, kLinkZ, m_p_link, at, m_params.control_id_base + kBookLinkId, m_params.allocator);
    SetStrButtonImagesFromBase(362, m_p_link);
    // The gap is set before SetCaption so that the caption is laid out with it.
    m_p_link->m_char_gap = -1;
    const IntRect caption{3, 0, 327, 36};
    m_p_link->SetCaption("「クイルマーチ」の紹介ページを見る"_sj, &caption, 0);
  }
  ReleaseImageGroup(80);
  LoadImageGroups6To9(0);
}

void CStartupQuillmarchDialog::DestroyButtons() {
  if (m_p_link != nullptr) {
    // The link belongs to this class, so it is detached and freed here before the base class
    // destroys the buttons it made itself.
    DetachChildView(this, m_p_link);
    m_p_link->ReleaseGraphics();
    FreeTo(&m_p_link, m_params.allocator);
  }
  CStartupBaseDialog::DestroyButtons();
}

int CStartupQuillmarchDialog::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventDeactivate) return 0;
  // The click opens the page in the browser and is then still passed on to the base class like any
  // other event.
  if (event.m_type == kViewEventClick && m_p_link != nullptr && event.m_id == m_p_link->m_id) {
    platform::OpenUrl(BookPageAddress());
  }
  return CStartupBaseDialog::OnEvent(event);
}

void CStartupQuillmarchDialog::SetVisible(bool visible) {
  if (m_p_page_view != nullptr) m_p_page_view->SetVisible(visible);
  if (m_p_link != nullptr) m_p_link->SetVisible(visible);
  CStartupBaseDialog::SetVisible(visible);
}

int CStartupQuillmarchDialog::AttachSprites() {
  // The content view is the parent of the page view, and CreateButtons makes no link without it,
  // so only the base class has work to do here.
  if (m_p_content == nullptr) return CStartupBaseDialog::AttachSprites();
  AttachStartupView(this, m_p_page_view);
  AttachChildView(m_p_link, this);
  return CStartupBaseDialog::AttachSprites();
}

int CStartupQuillmarchDialog::DetachSprites() {
  DestroyStartupView(this, reinterpret_cast<CView**>(&m_p_page_view));
  DestroyButtons();
  return CStartupBaseDialog::DetachSprites();
}

// ---- The entries ----

int RunQuillmarchPage() {
  CStartupQuillmarchDialog page;
  StartupDialogCreateParams p;
  p.allocator = StartupGeneralAllocator();
  p.z = kSettingsDialogZ;
  p.width = 1024;
  p.height = 428;
  p.control_id_base = kSettingsDialogIdBase;
  p.context_help_id = -1;
  page.Create(p);
  // Plain assignment drops all other flags, leaving Cancel as the one button; the option menu
  // below changes single flags and keeps the rest.
  page.m_dialog_flags = kStartupCancelButton;
  page.m_cancel_kind = 0;
  page.Run();
  return 5;
}

int32_t RunOptionMenuOnce(int32_t choice) {
  CStartupOptionDialog dialog;
  StartupDialogCreateParams p;
  p.allocator = StartupGeneralAllocator();
  p.z = kOptionDialogZ;
  const IntSize screen = GetStartupScreenSize();
  p.width = screen.w;
  p.height = screen.h;
  p.control_id_base = kSettingsDialogIdBase;
  p.context_help_id = -1;
  dialog.Create(p);
  // The OK button is removed because the choice itself ends the dialog: Tick calls OnOk when the
  // fade-out is over.
  dialog.m_dialog_flags = (dialog.m_dialog_flags & ~kStartupOkButton) | kStartupCancelButton |
                          kStartupDecorationSprite | kStartupHelpButton;
  dialog.m_cancel_kind = 0;
  for (;;) {
    if (choice == -1) {
      // A result of 0 means the menu was left without a choice. Otherwise Tick ended it and
      // m_option_choice holds 0 or 1.
      if (dialog.Run() == 0) return -1;
      choice = dialog.m_option_choice;
    }
    if (choice == kOptionBook) {
      // After the book page the choice returns to -1, so the loop shows the same menu again.
      RunQuillmarchPage();
      choice = -1;
    } else if (choice == kOptionSettings) {
      // This dialog was created for the old screen size, so once a new mode is applied it is given
      // up. Returning kOptionSettings makes the caller build a new one; any other result shows
      // this menu again.
      if (RunSettingsDialog(kSettingsFromOptionMenu) == kSettingsModeApplied) return kOptionSettings;
      choice = -1;
    } else {
      return -1;
    }
  }
}

int RunOptionMenu() {
  // After a mode change the call returns 1, and the next call creates its dialog at the new size
  // and goes straight to the settings without showing the menu first. Leaving those settings
  // unchanged brings up the menu, and leaving the menu gives -1 and ends the loop.
  int32_t choice = RunOptionMenuOnce(-1);
  while (choice != -1) choice = RunOptionMenuOnce(choice);
  return 5;
}
