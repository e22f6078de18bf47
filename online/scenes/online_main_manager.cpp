/*
 * Builds the frame shared by the online scenes and routes its buttons to whichever view is
 * current. Open loads the images, creates the buttons and narration sprites, writes the first
 * scene into the ring and leaves both bars hidden until a view shows them. The free functions
 * below then change the frame for a scene. They meet in m_dialog_flags: SetOnlineButtons and
 * SetOnlineHelpButton record which buttons a scene wants, and the Show functions read those bits,
 * so a frame can be hidden and brought back unchanged.
 */
#include "online/scenes/online_main_manager.h"

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/sjis_string.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "online/scenes/online_base_view.h"
#include "sound/game/sound_calls.h"
#include "ui/help/help_dialog.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

constexpr int kSceneGroup = 109;
// Offsets added to m_z, not absolute values: with m_z 0x50000 the backdrop is at 0x60081 and the
// text just above it at 0x60082.
constexpr uint32_t kNarrationBackdropZ = 0x10081;
constexpr uint32_t kNarrationTextZ = 0x10082;
constexpr int kOpOpaque = 0;
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr int kCancelSound = 3;
constexpr int kTitleStripW = 232;
constexpr int kTitleFirst = 97;
constexpr int kTitleCount = 18;

bool Enabled(const CView* b) { return b != nullptr && (b->m_flags & kViewEnabled) != 0; }

// An image of -1 turns the button off and leaves its old pictures in place; any other value loads
// the images and makes it both enabled and clickable, which also lifts a lock set by
// LockOnlineButtons.
void EnableButton(COrvexNarButton* b, int32_t image) {
  if (b == nullptr) return;
  const bool on = image != -1;
  if (on) SetButtonImagesFromBase(image, b);
  b->SetEnabled(on);
  b->SetClickable(on);
  b->Refresh();
}

}  // namespace

StartupDialogCreateParams OnlineManagerCreateParams(hvgl::IMemoryAllocator* allocator) {
  StartupDialogCreateParams p;
  p.allocator = allocator;
  p.view_id = 0;
  p.z = 0x50000;
  p.width = 1024;
  p.height = 464;
  p.control_id_base = 0;
  p.context_help_id = -1;
  return p;
}

int OnlineStartMusic(int32_t mode) {
  switch (mode) {
    case ONLINE_START_AFTER_P2P_BATTLE:
      return 23;
    case ONLINE_START_AFTER_OTHER_BATTLE:
      return 22;
    default:
      return 1;
  }
}

int32_t OnlineOkImage(int32_t type) {
  static constexpr int32_t kTable[] = {828, 913, 933, 908, 1678, 965, 1678};
  // The range test guards the table, and -1 is the value EnableButton takes as off. Type 3 gives
  // 908; types 4 and 6 share 1678. A new entry needs the upper bound raised too.
  return type >= 0 && type <= 6 ? kTable[type] : -1;
}

int32_t OnlineCancelImage(int32_t type) {
  static constexpr int32_t kTable[] = {843, 953, 921, 905};
  return type >= 0 && type <= 3 ? kTable[type] : -1;
}

COnlineMainManager::COnlineMainManager() = default;

COnlineMainManager::~COnlineMainManager() { ReleaseNarrationSprites(); }

void COnlineMainManager::WriteFirstScene() {
  // The first scene overwrites the top record's id in place instead of being pushed, so no extra
  // record is left beneath it.
  OnlineSceneRecord& top = m_ring.Top();
  switch (m_start_mode) {
    case ONLINE_START_AFTER_P2P_BATTLE:
      top.v[0] = ONLINE_SCENE_BATTLE_RESULT;
      break;
    case ONLINE_START_AFTER_OTHER_BATTLE:
      top.v[0] = ONLINE_SCENE_HOME;
      // The match menu goes on top of the home page, so popping it leads back to home.
      m_ring.Push(SceneRecord(ONLINE_SCENE_MATCH_MENU));
      break;
    default:
      top.v[0] = ONLINE_SCENE_HOME;
      break;
  }
}

// CreateButtons and DestroyButtons are overridden as empty, so calls through those virtuals do
// nothing. The class-qualified calls here reach the base's real work, at the moments Open and
// Close choose.
void COnlineMainManager::BuildFrameButtons() { CStartupBaseDialog::CreateButtons(); }

void COnlineMainManager::DestroyFrameButtons() { CStartupBaseDialog::DestroyButtons(); }

void COnlineMainManager::Open() {
  // Set before BuildLayout and BuildFrameButtons, so both run with OK, Cancel and extra wanted.
  // SetOnlineButtons later narrows the bits to what a scene uses.
  m_dialog_flags |= kStartupOkButton | kStartupCancelButton | kStartupExtraButton | kStartupPicture498;
  LoadImageGroup(kSceneGroup);
  BuildLayout();
  BuildFrameButtons();
  CreateNarrationSprites();
  WriteFirstScene();
  PlayBgm(OnlineStartMusic(m_start_mode));
  OnBeforeOpen();
  CStartupBaseDialog::Open();
  // Hidden last, after the base dialog has opened; COnlineBaseView::Run shows the frame around its
  // own loop.
  ShowOnlineTitleBar(this, false);
  ShowOnlineCommandBar(this, false);
}

int COnlineMainManager::Close() {
  ReleaseNarrationSprites();
  DestroyFrameButtons();
  // Pairs with the LoadImageGroup in Open; keep the two balanced.
  ReleaseImageGroup(kSceneGroup);
  return CStartupBaseDialog::Close();
}

int COnlineMainManager::AttachSprites() {
  // Scene views attached under the content view receive input.
  if (m_p_content != nullptr && m_p_content->m_p_parent == this) AttachChildView(m_p_content, this);
  // A failure is remembered but does not stop the rest: the other sprites and the base's are still
  // attached, and the result is 0 if one of them failed.
  int ok = 1;
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(m_p_manager_narration_backdrop),
                          static_cast<COrvexSprite*>(m_p_manager_narration_text)}) {
    if (!view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CStartupBaseDialog::AttachSprites() == 0) ok = 0;
  return ok;
}

void COnlineMainManager::CreateNarrationSprites() {
  // Drops sprites from an earlier call first, so that the pointers can be overwritten without a
  // leak.
  ReleaseNarrationSprites();
  hvgl::IMemoryAllocator* allocator = m_params.allocator;
  const IntRect bar = m_bar_rects[1];
  // Relative to the bottom bar: the backdrop sits at +242, +15 and the text a further 42, 10
  // inside it, so at +284, +25.
  const IntPoint at{bar.x + 242, bar.y + 15};
  // The frame group must be loaded while the backdrop picture is copied, and is released once both
  // sprites exist.
  LoadImageGroup(kStartupFrameGroup);
  m_p_manager_narration_backdrop = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
  if (m_p_manager_narration_backdrop != nullptr) {
    m_p_manager_narration_backdrop->Create(allocator, at, m_z + kNarrationBackdropZ,
                                           {kStartupNarrationW, kStartupNarrationH}, this, 0);
    BlitImagePart(kStartupNarrationExtraPart, {0, 0, kStartupNarrationW, kStartupNarrationH},
                  m_p_manager_narration_backdrop->m_p_own_surface, kOpBlendMax, 0);
    // Both sprites start hidden; ShowNarration reveals them when there is text.
    m_p_manager_narration_backdrop->SetVisible(false);
  }
  m_p_manager_narration_text = NewFrom<CFontSprite>(allocator, kStartupAllocTag);
  if (m_p_manager_narration_text != nullptr) {
    m_p_manager_narration_text->Create(allocator, {at.x + 42, at.y + 10}, m_z + kNarrationTextZ,
                                       {kStartupNarrationTextW, kStartupNarrationTextH}, this);
    DrawSpriteLabelText(SpriteLabel{nullptr, 0, 0, 0}, m_p_manager_narration_text, "");
    m_p_manager_narration_text->SetVisible(false);
  }
  ReleaseImageGroup(kStartupFrameGroup);
}

void COnlineMainManager::ReleaseNarrationSprites() {
  FreeStartupSprite(&m_p_manager_narration_backdrop, m_params.allocator);
  FreeStartupSprite(&m_p_manager_narration_text, m_params.allocator);
}

void COnlineMainManager::ShowNarration(const char* text) {
  // Null and empty text both hide the backdrop and the line together. The text is redrawn even
  // then, with null drawn as an empty string, so no old line is left in the sprite.
  const bool shown = text != nullptr && CountTextChars(text) > 0;
  if (m_p_manager_narration_backdrop != nullptr) m_p_manager_narration_backdrop->SetVisible(shown);
  if (m_p_manager_narration_text != nullptr) {
    m_p_manager_narration_text->SetVisible(shown);
    DrawSpriteLabelText(SpriteLabel{nullptr, 0, 0, 0}, m_p_manager_narration_text, text != nullptr ? text : "");
  }
}

void COnlineMainManager::OnOk() {
  // The view's base OnOk calls back into CStartupBaseDialog::OnOk on this object. Without a
  // current view the press is dropped.
  if (m_p_current_view != nullptr) m_p_current_view->OnOk();
}

void COnlineMainManager::OnCancel() {
  if (m_p_current_view != nullptr) m_p_current_view->OnCancel();
  // Played whether or not a view took the press.
  PlaySoundEffect(kCancelSound);
}

void COnlineMainManager::OnExtra() {
  if (m_p_current_view != nullptr) m_p_current_view->OnExtra();
}

void COnlineMainManager::OnHelp() {
  // The topic is the one the view handed over in Bind; -1 means there is no help for the scene.
  if (m_help_topic == -1 || m_p_current_view == nullptr) return;
  // The manager and its page are hidden while the browser runs (their
  // panels and menus lie above it) and come back as they were.
  OpenHelpBrowser(m_params.allocator, m_help_topic, this, 0);
}

void COnlineMainManager::OnBeforeOpen() {
  if (m_p_current_view != nullptr) m_p_current_view->OnOpened();
}

void SetOnlineTitle(COnlineMainManager* manager, int32_t title) {
  if (manager == nullptr || manager->m_p_top_bar == nullptr) return;
  CImageSprite* bar = manager->m_p_top_bar;
  // A title outside 0 to 17 hides the bar and leaves its picture untouched.
  if (title < 0 || title >= kTitleCount) {
    bar->SetVisible(false);
    return;
  }
  COrvexSurface* s = bar->m_p_own_surface;
  if (s != nullptr) {
    s->Clear();
    // The empty bar is drawn again before the title, since the two share one surface and the last
    // title would otherwise stay underneath.
    BlitImagePart(kStartupTopBarPart, {0, 0, s->m_width, s->m_height}, s, kOpOpaque, 0);
    const IntRect text = GetStartupTitleTextRect();
    const IntRect strip = GetStartupTitleBarRect();
    // Title 17 uses image 114. On a surface 1024 wide the strip starts at x 396; subtracting
    // strip.y turns the text's layout position into one on the surface.
    DrawTitleImage(kTitleFirst + title, s, manager->m_params.allocator, (s->m_width - kTitleStripW) / 2,
                   text.y - strip.y);
  }
  bar->SetVisible(true);
}

void LayoutOnlineButtons(COnlineMainManager* manager, bool ok, bool cancel, bool extra) {
  if (manager == nullptr) return;
  const IntRect bar = manager->m_bar_rects[1];
  // Entry 6 is the place for a lone button, 7 and 8 for OK with Cancel, and 9, 10 and 11 for OK,
  // extra and Cancel together.
  int ok_entry = 6, cancel_entry = 6, extra_entry = 6;
  if (ok && cancel && extra) {
    ok_entry = 9, extra_entry = 10, cancel_entry = 11;
  } else if (ok && cancel) {
    ok_entry = 7, cancel_entry = 8;
  }
  const int n = (ok ? 1 : 0) + (cancel ? 1 : 0) + (extra ? 1 : 0);
  if (manager->m_p_bottom_bar != nullptr && manager->m_p_bottom_bar->m_p_own_surface != nullptr) {
    COrvexSurface* s = manager->m_p_bottom_bar->m_p_own_surface;
    s->Clear();
    // The picture follows the number of wanted buttons; with none the bar stays cleared.
    if (n > 0) BlitImagePart(StartupBottomBarPicture(n), {0, 0, s->m_width, s->m_height}, s, kOpBlend, kGeomBilinear);
  }
  const std::pair<COrvexNarButton*, int> places[] = {
      {ok ? manager->m_p_ok : nullptr, ok_entry},
      {cancel ? manager->m_p_cancel : nullptr, cancel_entry},
      {extra ? manager->m_p_extra : nullptr, extra_entry},
  };
  for (const auto& [button, entry] : places) {
    // Unwanted buttons are null in the table. They are neither moved nor disabled here; that is
    // left to SetOnlineButtons and ShowOnlineCommandBar.
    if (button == nullptr) continue;
    const IntRect e = GetStartupLayoutRect(entry);
    button->SetRect({bar.x + e.x, bar.y + e.y, e.w, e.h});
  }
  UpdateNarrationBackdrop(manager);
}

void SetOnlineButtons(COnlineMainManager* manager, int32_t ok_type, int32_t cancel_type) {
  if (manager == nullptr) return;
  // Space is laid out for a type other than -1, while enabling depends on its image. OK type 0
  // with Cancel type 1 gives images 828 and 953, placed at entries 7 and 8.
  LayoutOnlineButtons(manager, ok_type != -1, cancel_type != -1, false);
  EnableButton(manager->m_p_ok, OnlineOkImage(ok_type));
  EnableButton(manager->m_p_cancel, OnlineCancelImage(cancel_type));
  EnableButton(manager->m_p_extra, -1);
  uint32_t& flags = manager->m_dialog_flags;
  // Rebuilt from the buttons' real state, so a missing button, or one whose type has no image,
  // loses its bit and ShowOnlineCommandBar will not show it.
  flags &= ~(kStartupOkButton | kStartupCancelButton | kStartupExtraButton);
  if (Enabled(manager->m_p_ok)) flags |= kStartupOkButton;
  if (Enabled(manager->m_p_cancel)) flags |= kStartupCancelButton;
  // LayoutOnlineButtons already drew the backdrop, but before the extra button was disabled; this
  // second call picks the picture for the new state.
  UpdateNarrationBackdrop(manager);
}

void SetOnlineHelpButton(COnlineMainManager* manager, bool flag) {
  if (manager == nullptr) return;
  if (flag) {
    // Records the wish alone; the button changes at the next ShowOnlineHelpButton or
    // ShowOnlineTitleBar.
    manager->m_dialog_flags |= kStartupHelpButton;
  } else {
    manager->m_dialog_flags &= ~kStartupHelpButton;
  }
}

void ShowOnlineHelpButton(COnlineMainManager* manager, bool show) {
  if (manager == nullptr) return;
  const bool on = show && (manager->m_dialog_flags & kStartupHelpButton) != 0;
  if (manager->m_p_help_backdrop != nullptr) manager->m_p_help_backdrop->SetVisible(on);
  if (manager->m_p_help != nullptr) {
    manager->m_p_help->SetVisible(on);
    manager->m_p_help->SetEnabled(on);
  }
}

void ShowOnlineTitleBar(COnlineMainManager* manager, bool show) {
  if (manager == nullptr) return;
  if (manager->m_p_top_bar != nullptr) manager->m_p_top_bar->SetVisible(show);
  ShowOnlineHelpButton(manager, show);
}

void ShowOnlineCommandBar(COnlineMainManager* manager, bool show) {
  if (manager == nullptr) return;
  if (manager->m_p_bottom_bar != nullptr) manager->m_p_bottom_bar->SetVisible(show);
  const std::pair<COrvexNarButton*, uint32_t> buttons[] = {{manager->m_p_ok, kStartupOkButton},
                                                           {manager->m_p_cancel, kStartupCancelButton},
                                                           {manager->m_p_extra, kStartupExtraButton}};
  for (const auto& [b, bit] : buttons) {
    if (b == nullptr) continue;
    // Hiding disables the buttons but keeps their bits, so showing the bar again brings back the
    // same set.
    const bool on = show && (manager->m_dialog_flags & bit) != 0;
    b->SetVisible(on);
    b->SetEnabled(on);
  }
}

void ShowOnlineFrame(COnlineMainManager* manager, bool show) {
  ShowOnlineTitleBar(manager, show);
  ShowOnlineCommandBar(manager, show);
}

void LockOnlineButtons(COnlineMainManager* manager) {
  if (manager == nullptr) return;
  for (CButton* b : {static_cast<CButton*>(manager->m_p_ok), static_cast<CButton*>(manager->m_p_cancel),
                     static_cast<CButton*>(manager->m_p_extra), static_cast<CButton*>(manager->m_p_help)}) {
    // The buttons stay visible and enabled and the flags are untouched; they just stop taking
    // clicks. SetOnlineButtons makes OK and Cancel clickable again for types that have an image.
    if (b != nullptr) b->SetClickable(false);
  }
}

void UpdateNarrationBackdrop(COnlineMainManager* manager) {
  if (manager == nullptr || manager->m_p_manager_narration_backdrop == nullptr) return;
  COrvexSurface* s = manager->m_p_manager_narration_backdrop->m_p_own_surface;
  if (s == nullptr) return;
  // Cleared first because the picture is blended, not copied opaque, and would mix with the one
  // before it.
  s->Clear();
  const int part = Enabled(manager->m_p_extra) ? kStartupNarrationExtraPart : kStartupNarrationPart;
  BlitImagePart(part, {0, 0, kStartupNarrationW, kStartupNarrationH}, s, kOpBlendMax, 0);
}

}  // namespace online
