/*
 * Builds and runs framed dialogs: a darkened screen, a frame painted into one surface, a content
 * pane, up to four buttons and a narration bar. SetParams fixes the geometry, Create paints and
 * assembles, CreateButtons uses the rects that painting worked out, and DoModal opens, loops and
 * closes. Clicks arrive in OnEvent, and OK and Cancel leave their answer in m_result. Fields such
 * as m_darkened, m_frame_group_held and m_frame_slot record what is held, so that Close and the
 * failure path of Create know what to give back.
 */
#include "ui/widgets/dialog.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/dialog_frame.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/selection_flow.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"

namespace {

constexpr hvgl::AllocTag kDialogTag{hvgl::kAllocCategoryGame, 37, 0};
constexpr int kOpOpaque = 0;
constexpr int kOpBlendMax = 3;
constexpr int kFrameGroup = 79;
constexpr int kPartsGroup = 83;
constexpr int kPanelGroup = 44;
constexpr int kPanelFirst = 596, kPanelLast = 604, kPanelWidth = 1184;
constexpr int kTopBarPart = 1003;
constexpr int kHelpPicturePart = 860;
constexpr int kHelpButtonBase = 825;
constexpr int kNarrationW = 484, kNarrationH = 40;
constexpr int kNarrationTextW = 400, kNarrationTextH = 20;
constexpr int kButtonW = 76, kButtonH = 56;
constexpr int kTitleBoxW = 232;
constexpr int kRightClickSound = 3;

HelpBrowserHook g_help_browser = nullptr;
StartupDialogRectHook g_startup_rect = nullptr;
bool g_help_logged = false;
bool g_startup_logged = false;

void LogOnce(bool* logged, const char* text) {
  if (*logged) return;
  *logged = true;
  g_err_log.Write(text);
}

IntSize Screen() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

// The effect is looked up afresh on each call, so Start and Stop act on whichever screen is
// topmost at that moment.
COrvexScreenEffect* Darkening() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[0] : nullptr;
}

}  // namespace

void SetHelpBrowserHook(HelpBrowserHook hook) { g_help_browser = hook; }
void SetStartupDialogRectHook(StartupDialogRectHook hook) { g_startup_rect = hook; }

DialogButtonImages DialogOkImages(int32_t style) {
  static constexpr DialogButtonImages kTable[] = {{828, 1}, {913, 1}, {925, 1}, {929, 1}, {933, 1}, {937, 1}, {941, 1},
                                                  {945, 1}, {949, 1}, {908, 1}, {965, 3}, {970, 1}, {990, 3}};
  // Entry 0 doubles as the fallback: style 9 gives {908, 1}, while 0, 13 or a negative style gives
  // {828, 1}. The limit has to follow the table's length, here 13 entries. CreateButtons uses the
  // first number as the image base and the second as the press sound.
  return style >= 1 && style <= 12 ? kTable[style] : kTable[0];
}

DialogButtonImages DialogCancelImages(int32_t style) {
  static constexpr DialogButtonImages kTable[] = {{843, 3}, {953, 3}, {917, 3}, {921, 3}, {905, 3},
                                                  {974, 3}, {974, 3}, {986, 3}, {978, 1}};
  return style >= 1 && style <= 8 ? kTable[style] : kTable[0];
}

DialogButtonImages DialogThirdImages(int32_t style) {
  if (style == 0) return {925, 1};
  if (style == 2) return {982, 1};
  return {828, 1};
}

COrvexDialogView::~COrvexDialogView() = default;

COrvexDialog::COrvexDialog() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

COrvexDialog::~COrvexDialog() {
  // What Close and DestroyButtons give back, in case they did not run.
  DestroyNarration();
  if (m_p_content != nullptr) {
    DetachChildView(this, m_p_content);
    FreeTo(&m_p_content, m_params.owner_allocator);
  }
  ReleaseFrameSurface();
  ReleaseFrameGroup();
}

// Has to run before Create, which takes m_area and m_dialog_rect as given. The dialog is centred
// in area coordinates: 800 by 500 in an area of 1280 by 720 lands at x = 240, y = 110.
void COrvexDialog::SetParams(const DialogParams& params) {
  m_params = params;
  m_area = GetStandardDialogArea();
  m_dialog_rect = {(m_area.w - params.width) / 2, (m_area.h - params.height) / 2, params.width, params.height};
}

void COrvexDialog::Create() {
  // A build not closed since holds its frame surface, content pane,
  // narration sprites, frame group and darkening: building again over it
  // would lose them and make the dialog its own previous modal root.
  if (m_built && m_p_frame_surface != nullptr) {
    char text[80];
    std::snprintf(text, sizeof(text), "dialog %d is built already; Create again does nothing\n", m_params.view_id);
    g_err_log.Write(text);
    return;
  }
  m_built = false;
  if (!(m_style & kDialogNoDarkening)) {
    if (COrvexScreenEffect* effect = Darkening()) {
      effect->Start(1000, m_params.z - 1, 178, 0);
      // Set only when an effect was really started; it decides whether a Stop is due later.
      m_darkened = true;
    }
  }
  m_frame_group_held = LoadImageGroup(kFrameGroup) == 1;
  DrawBackground();
  if (m_p_frame_surface == nullptr) {
    char text[64];
    std::snprintf(text, sizeof(text), "no frame surface for dialog %d\n", m_params.view_id);
    g_err_log.Write(text);
    // What was taken so far is undone by hand, because Close returns at once for a dialog that is
    // not open. m_built stays false, so DoModal then returns 0 without a loop.
    ReleaseFrameGroup();
    if (m_darkened) {
      if (COrvexScreenEffect* effect = Darkening()) effect->Stop(500, false);
      m_darkened = false;
    }
    return;
  }
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  m_p_allocator = allocator;
  m_id = m_params.view_id;
  m_z = m_params.z;
  SetParent(nullptr);
  SetRect(m_area);
  CreateSprite({0, 0, m_area.w, m_area.h});
  SetSpriteSource(m_p_frame_surface, {0, 0, m_area.w, m_area.h});

  m_p_content = NewFrom<COrvexDialogView>(allocator, kDialogTag);
  // The pane and the two narration sprites may each fail to allocate; the dialog is still built,
  // and the code that uses these pointers tests them for null.
  if (m_p_content != nullptr) {
    m_p_content->m_z = m_z;
    m_p_content->m_id = m_params.content_id;
    m_p_content->SetParent(this);
    m_p_content->SetRect(m_dialog_rect);
    m_p_content->m_flags |= kViewVisible | kViewBubble;
    AttachChildView(m_p_content, this);
  }

  LoadImageGroup(kPartsGroup);
  m_p_narration_bar = NewFrom<CImageSprite>(allocator, kDialogTag);
  if (m_p_narration_bar != nullptr) {
    m_p_narration_bar->Create(allocator, {m_narration_rect.x, m_narration_rect.y}, m_z + 1, {kNarrationW, kNarrationH},
                              this, 0);
    const int part = (m_style & kDialogThirdButton) ? 969 : 861;
    // The picture is copied into the bar's own surface, which is why the parts group can be
    // released again further down.
    BlitImagePart(part, {0, 0, kNarrationW, kNarrationH}, m_p_narration_bar->m_p_own_surface, kOpBlendMax, 0);
    m_p_narration_bar->SetVisible(false);
  }
  m_p_narration_text = NewFrom<CFontSprite>(allocator, kDialogTag);
  if (m_p_narration_text != nullptr) {
    // The offsets centre the text in the bar: 42 + 400 + 42 = 484 across and 10 + 20 + 10 = 40
    // down.
    m_p_narration_text->Create(allocator, {m_narration_rect.x + 42, m_narration_rect.y + 10}, m_z + 1,
                               {kNarrationTextW, kNarrationTextH}, this);
    DrawSpriteLabelText(SpriteLabel{nullptr, 0, 0, 0}, m_p_narration_text, "");
    m_p_narration_text->SetVisible(false);
  }
  ReleaseImageGroup(kPartsGroup);

  SetVisible(true);
  if (g_p_display_manager != nullptr) {
    // Saving the old root lets nested dialogs unwind like a stack, each Close putting back the
    // root its Create found. That works only if they close in the reverse order of creation.
    m_p_prev_root = g_p_display_manager->m_p_modal_root;
    g_p_display_manager->m_p_modal_root = this;
  }
  m_flags |= kViewCheckedOrCatchAll;
  m_built = true;
}

void COrvexDialog::DrawBackground() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  if (allocator == nullptr) return;
  // A shared surface is borrowed through m_frame_slot if one is free. m_p_frame_surface merely
  // points at the shared or the private surface; ReleaseFrameSurface gives back whichever is held.
  m_p_frame_surface = AcquireSharedFrameSurface(&m_frame_slot, &g_shared_frame_surfaces, m_params.frame_preference);
  if (m_p_frame_surface == nullptr) {
    // Every shared surface is lent: a surface of our own for this dialog.
    m_p_private_frame = NewOwnedSurface(m_area.w, m_area.h, allocator);
    m_p_frame_surface = m_p_private_frame;
  }
  COrvexSurface* surface = m_p_frame_surface;
  if (surface == nullptr) return;
  const int picture = m_frame_style == 1 ? 301 : m_frame_style == 2 ? 302 : 300;
  const IntSize size = m_frame_style == 2 ? IntSize{1920, 1440} : IntSize{1920, 968};
  surface->Clear();
  if (m_frame_style != kDialogFrameNoPicture) {
    // Takes the middle of the picture at the area's size: for an area of 1280 by 720, the 1920 by
    // 968 picture is read from x = 320, y = 124.
    const IntRect source{(size.w - m_area.w) / 2, (size.h - m_area.h) / 2, m_area.w, m_area.h};
    LoadRawImageFile(picture, &surface, nullptr, size.w, size.h, source, {0, 0, m_area.w, m_area.h});
  }
  LoadImageGroup(kPartsGroup);
  const IntSize screen = Screen();
  const bool bars = m_frame_style != kDialogFrameBare;
  IntRect top = GetDialogTopBarRect(m_dialog_rect, kDialogBars, screen);
  IntRect bottom = GetDialogBottomBarRect(m_dialog_rect, kDialogBars, screen);
  if (m_frame_style == kDialogFrameStartup) {
    if (g_startup_rect != nullptr) {
      IntSize unused{0, 0};
      g_startup_rect(&top, &unused, 0, &m_dialog_rect);
      g_startup_rect(&bottom, &unused, 1, &m_dialog_rect);
      // Row 0 of the frame surface is the top of the area, so the hook's y values are shifted by
      // it: a bar at y = 100 with the area at 60 is drawn at 40.
      top.y -= m_area.y;
      bottom.y -= m_area.y;
    } else {
      LogOnce(&g_startup_logged, "start-up layout not installed; frame style 3 uses the dialog bars\n");
    }
  }
  if (bars) BlitImagePart(kTopBarPart, top, surface, kOpBlendMax, 0);
  // The third button decides first. Without it, OK and Cancel together pick 1001, and one or
  // neither picks 1000.
  const int bottom_part = (m_style & kDialogThirdButton)                               ? 1002
                          : (m_style & (kDialogOkButton | kDialogCancelButton)) == 0x3 ? 1001
                                                                                       : 1000;
  if (bars) BlitImagePart(bottom_part, bottom, surface, kOpBlendMax, 0);
  const int bx = bottom.x;
  const int by = bottom.y;
  // The rects hang on the bottom bar's position even when the frame style draws no bars, since
  // Create and CreateButtons still place things by them.
  m_narration_rect = {bx + 242, by + 15, kNarrationW, kNarrationH};
  const bool ok = (m_style & kDialogOkButton) != 0;
  const bool cancel = (m_style & kDialogCancelButton) != 0;
  const bool third = (m_style & kDialogThirdButton) != 0;
  m_third_rect = {bx + 72, by + 7, kButtonW, kButtonH};
  // Positions are 70 apart and buttons 76 wide, so neighbouring rects overlap by 6. All three
  // stand at 72, 142 and 212, OK with Cancel at 107 and 177, and OK or Cancel alone at 142.
  m_ok_rect = {bx + (cancel && !third ? 107 : 142), by + 7, kButtonW, kButtonH};
  m_cancel_rect = {bx + (third ? 212 : ok ? 177 : 142), by + 7, kButtonW, kButtonH};

  LoadImageGroup(kPanelGroup);
  COrvexSurface* box = nullptr;
  // The panel is drawn into a temporary surface at its full width of 1184, whatever the area's
  // width, and then centred or cropped onto the frame. DeleteSurface below ends its life.
  DrawFramedBox(kPanelFirst, kPanelLast, &box, {0, 0, kPanelWidth, m_dialog_rect.h}, allocator, kOpOpaque);
  ReleaseImageGroup(kPanelGroup);
  int box_right = 0;
  if (m_area.w >= kPanelWidth) {
    const int x = (m_area.w - kPanelWidth) / 2;
    if (box != nullptr) {
      BlitSurfaceOp({x, m_dialog_rect.y, kPanelWidth, m_dialog_rect.h}, {0, 0, kPanelWidth, m_dialog_rect.h}, surface,
                    box, 0, kOpBlendMax);
    }
    box_right = x + kPanelWidth;
  } else {
    if (box != nullptr) {
      // A narrower area shows the middle of the panel: at 1024 wide, columns 80 to 1103 are
      // copied. The right edge is then taken as 1064, which puts the help picture at x = 888; a
      // 1280 wide area gives 1232 and 1056.
      BlitSurfaceOp({0, m_dialog_rect.y, m_area.w, m_dialog_rect.h},
                    {(kPanelWidth - m_area.w) / 2, 0, m_area.w, m_dialog_rect.h}, surface, box, 0, kOpBlendMax);
    }
    box_right = m_area.w + 40;
  }
  DeleteSurface(box);
  if (m_help_topic != -1) {
    m_help_rect = {box_right - 176, m_dialog_rect.y - 52, 80, 60};
    // The start-up frame pins help to the right edge of the screen, 15 rows down. Converted to
    // area rows and stopped at 0, an area top of 10 gives 5 and one of 60 gives 0.
    if (m_frame_style == kDialogFrameStartup) m_help_rect = {screen.w - 80, std::max(15 - m_area.y, 0), 80, 60};
    IntRect part{0, 0, 0, 0};
    if (GetImagePart(kHelpPicturePart, &part) != nullptr) {
      BlitImagePart(kHelpPicturePart, m_help_rect, surface, kOpBlendMax, 0);
    }
  }
  ReleaseImageGroup(kPartsGroup);
  DrawTitle(m_params.title_id, top.y + 17);
}

void COrvexDialog::DrawTitle(int32_t title, int32_t y) {
  if (title == -1 || m_frame_style == kDialogFrameBare || m_p_frame_surface == nullptr) return;
  // Centred by the screen's width and not the area's: a 1280 wide screen gives x = 524.
  DrawTitleImage(title, m_p_frame_surface, m_params.owner_allocator, (Screen().w - kTitleBoxW) / 2, y);
}

void COrvexDialog::CreateButtons() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  LoadImageGroup(kPartsGroup);
  struct Button {
    uint32_t bit;
    COrvexNarButton** slot;
    int32_t id;
    IntRect rect;
    DialogButtonImages images;
  };
  const Button buttons[] = {
      {kDialogOkButton, &m_p_ok, kDialogOkId, m_ok_rect, DialogOkImages(m_ok_style)},
      {kDialogCancelButton, &m_p_cancel, kDialogCancelId, m_cancel_rect, DialogCancelImages(m_cancel_style)},
      {kDialogThirdButton, &m_p_third, kDialogThirdId, m_third_rect, DialogThirdImages(m_third_style)},
      {m_help_topic != -1 ? ~0u : 0u, &m_p_help, kDialogHelpId, IntRect{m_help_rect.x + 12, m_help_rect.y + 4, 48, 48},
       DialogButtonImages{kHelpButtonBase, 1}},
  };
  for (const Button& b : buttons) {
    // Help has no style bit, so m_help_topic alone decides: ~0u passes even when m_style is 0, and
    // 0 matches nothing.
    if (!(m_style & b.bit) && b.bit != ~0u) continue;
    // A filled slot is kept, so a further call adds missing buttons without replacing those
    // already there.
    if (*b.slot != nullptr) continue;
    COrvexNarButton* button = NewFrom<COrvexNarButton>(allocator, kDialogTag);
    if (button == nullptr) continue;
    // Ids are offset by content_id, which is why OnEvent compares against each button's m_id and
    // not the bare constants.
    SetupWidget(allocator, m_params.content_id + b.id, b.rect, button, m_z, this);
    button->m_flags |= kViewPixelHit;
    button->m_press_sound = b.images.sound;
    SetButtonImagesFromBase(b.images.base, button);
    AttachChildView(button, this);
    button->Refresh();
    *b.slot = button;
  }
}

void COrvexDialog::DestroyButtons() {
  for (COrvexNarButton** slot : {&m_p_ok, &m_p_cancel, &m_p_third, &m_p_help}) {
    if (*slot == nullptr) continue;
    DetachChildView(this, *slot);
    FreeTo(slot, m_params.owner_allocator);
  }
  // Answers the load in CreateButtons, which keeps the parts group held while the buttons exist.
  ReleaseImageGroup(kPartsGroup);
}

int COrvexDialog::DoModal() {
  // An unbuilt dialog gives 0, the same value as a cancel, so callers cannot tell the two apart by
  // the result.
  if (!m_built) return 0;
  Open();
  RunModalLoop(1);
  Close();
  return m_result;
}

void COrvexDialog::OnOK() {
  // DoModal returns this value once the loop has ended. The handler itself does not close the
  // dialog, and neither does OnCancel.
  m_result = 1;
  g_modalResult = 0;
}

void COrvexDialog::OnCancel() {
  m_result = 0;
  g_modalCancel = 1;
}

void COrvexDialog::OnHelp() {
  if (g_help_browser == nullptr) {
    LogOnce(&g_help_logged, "help browser not installed\n");
    return;
  }
  g_help_browser(m_params.owner_allocator, m_help_topic, this, m_frame_style);
}

int COrvexDialog::OnEvent(const ViewEvent& event) {
  const auto usable = [](const COrvexNarButton* b) { return b != nullptr && (b->m_flags & kButtonClickable); };
  if (event.m_type == kViewEventClick) {
    if (usable(m_p_ok) && m_p_ok->m_id == event.m_id) {
      OnOK();
    } else if (usable(m_p_cancel) && m_p_cancel->m_id == event.m_id) {
      OnCancel();
    } else if (usable(m_p_third) && m_p_third->m_id == event.m_id) {
      OnExtraButton();
    } else if (usable(m_p_help) && m_p_help->m_id == event.m_id) {
      OnHelp();
    }
  } else if (event.m_type == kViewEventRightClick && usable(m_p_cancel)) {
    PlaySoundEffect(kRightClickSound);
    // A right click counts as an answer only while Cancel is clickable. At a selection depth of 2
    // or more it acts as OK, at 1 or less as Cancel.
    if (GetSelectionDepth() > 1) {
      OnOK();
    } else {
      OnCancel();
    }
  }
  return 0;
}

void COrvexDialog::OnMouseMove(const RoutedInput& input) { CView::OnMouseMove(input); }

void COrvexDialog::SetVisible(bool visible) {
  COrvexSprite* narration[] = {m_p_narration_bar, m_p_narration_text};
  for (COrvexSprite* s : narration) {
    if (s != nullptr && (s->m_flags & kSpriteVisible)) s->m_flags &= ~kSpriteHiddenByOwner;
  }
  for (COrvexSprite* s : narration) {
    if (s != nullptr) s->SetShownByOwner(visible);
  }
  if (!visible) ShowBalloon(false);
  CView::SetVisible(visible);
}

void COrvexDialog::ShowNarration(const char* text) {
  const bool shown = text != nullptr && text[0] != '\0';
  if (m_p_narration_bar != nullptr) m_p_narration_bar->SetVisible(shown);
  if (m_p_narration_text != nullptr) {
    m_p_narration_text->SetVisible(shown);
    // Null and empty text both hide the two sprites, yet the text is still redrawn, so an old line
    // does not linger in the hidden sprite.
    DrawSpriteLabelText(SpriteLabel{nullptr, 0, 0, 0}, m_p_narration_text, text != nullptr ? text : "");
  }
}

int COrvexDialog::AttachSprites() {
  int ok = 1;
  for (COrvexNarButton* b : {m_p_ok, m_p_cancel, m_p_third, m_p_help}) {
    if (b != nullptr && b->m_p_parent == this) AttachChildView(b, this);
  }
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  for (COrvexSprite* s :
       {static_cast<COrvexSprite*>(m_p_narration_bar), static_cast<COrvexSprite*>(m_p_narration_text)}) {
    // Sprites that already have a screen are skipped, so attaching again does not add them twice.
    // A failure is noted in the result, but the remaining sprites are still tried.
    if (s == nullptr || s->m_p_screen != nullptr) continue;
    if (screen == nullptr || !AddSpriteToScreen(s, screen)) {
      ok = 0;
    } else {
      s->m_p_screen = screen;
    }
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

int COrvexDialog::DetachSprites() {
  if (m_p_content != nullptr) {
    m_p_content->DetachSprites();
    DetachChildView(this, m_p_content);
    // The pane is destroyed here and not just detached; AttachSprites does not bring it back, only
    // Create makes a new one.
    FreeTo(&m_p_content, m_params.owner_allocator);
  }
  return CView::DetachSprites();
}

void COrvexDialog::Open() {
  // An open dialog has its help id on the stack already; Close takes it off once.
  if (!IsOpen()) PushHelpId(m_params.title_id);
  ShowBalloon(false);
  if (IsOpen()) {
    if (g_p_display_manager != nullptr) g_p_display_manager->ActivateWindow(this);
    return;
  }
  CWindow::Open();
}

int COrvexDialog::Close() {
  // Because of this test a second Close does nothing, and the help id, the darkening and the modal
  // root are given back once per opening.
  if (!IsOpen()) return 0;
  RemoveHelpId(m_params.title_id);
  if (m_darkened) {
    if (COrvexScreenEffect* effect = Darkening()) effect->Stop(500, false);
    m_darkened = false;
  }
  if (g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = m_p_prev_root;
  DestroyNarration();
  CWindow::Close();
  // The frame surface goes after CWindow::Close, so the window is not left open without its
  // picture.
  ReleaseFrameSurface();
  ReleaseFrameGroup();
  ShowBalloon(false);
  return 1;
}

void COrvexDialog::ReleaseFrameGroup() {
  if (m_frame_group_held) ReleaseImageGroup(kFrameGroup);
  m_frame_group_held = false;
}

void COrvexDialog::DestroyNarration() {
  for (CImageSprite** s : {&m_p_narration_bar}) {
    if (*s != nullptr) (*s)->Release();
    FreeTo(s, m_params.owner_allocator);
  }
  if (m_p_narration_text != nullptr) m_p_narration_text->Release();
  FreeTo(&m_p_narration_text, m_params.owner_allocator);
}

void COrvexDialog::ReleaseFrameSurface() {
  ReleaseSharedFrameSurface(&g_shared_frame_surfaces, &m_frame_slot);
  if (m_p_private_frame != nullptr) {
    DeleteSurface(m_p_private_frame);
    m_p_private_frame = nullptr;
  }
  m_p_frame_surface = nullptr;
  // Without this the sprite would keep pointing at a surface that has been deleted or may be lent
  // to another dialog.
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_p_source = nullptr;
}
