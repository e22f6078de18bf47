/*
 * Asks for a member id and a password in a modal window, with a check box for keeping the id. The
 * two inputs are created on the buffers m_id and m_password, so the typed text is there without a
 * copying step. Open fills an empty id from the config, and Confirm writes the id, or an empty
 * one, back to it. The outcome reaches the caller's loop through g_modalResult or g_modalCancel.
 * The preset methods work before or after Open: they fill the buffers, and the inputs are drawn
 * again only when the window is open.
 */
#include "ui/login/certify_dialog.h"

#include <cstring>

#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/hvgl/system.h"
#include "foundation/sjis_string.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "sound/game/sound_calls.h"
#include "ui/login/login_dialogs.h"
#include "ui/login/login_parts.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr int kOpBlend = 2;
// Held from Open until DestroyParts, which releases the same two groups by number; keep the two
// places in step.
constexpr int kHeldGroups[] = {83, 109};
constexpr int kBackgroundPart = 1721;
constexpr int kFrameGroup = 69, kFrameFirst = 726, kFrameLast = 734;
constexpr int kSaveIdStyle = 823, kOkStyle = 828, kCancelStyle = 921;
// Label i takes its text from kLabelMessages[i] and its place from kLabelRects[i].
constexpr int32_t kLabelMessages[2] = {6272, 6273};
constexpr IntRect kLabelRects[2] = {{40, 60, 432, 24}, {40, 100, 432, 72}};
// Bit 17 of a window: it takes the input that hits none of its children.
constexpr uint32_t kCatchAllBit = kViewCheckedOrCatchAll;
constexpr int kLabelStyle = 6;
constexpr int kSoundPress = 1;
constexpr int kSoundCancel = 3;

struct Title {
  const char* text;
  IntRect rect;
};
// The third title is more than a caption: ButtonAt treats its rectangle as part of the check box.
const Title kTitles[3] = {
    {"会員ＩＤ"_sj, {70, 184, 120, 36}},
    {"パスワード"_sj, {70, 224, 120, 36}},
    {"会員ＩＤを保存する"_sj, kCertifySaveIdTitleRect},
};

// The right and bottom edges are outside: a rectangle at x 40 with width 432 takes x from 40 to
// 471.
bool Inside(const IntRect& r, IntPoint p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

}  // namespace

using login_parts::AttachSprite;
using login_parts::DetachSprite;
using login_parts::NewTextSprite;
using login_parts::ReleaseSprite;

CNetCertifyDialog::CNetCertifyDialog(hvgl::IMemoryAllocator* allocator) {
  // Without a system object either, the allocator stays null.
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_p_owner_allocator = allocator;
}

CNetCertifyDialog::~CNetCertifyDialog() {
  Close();
  // Covers a window that is not open, where Close returns before it reaches the parts.
  DestroyParts();
}

// The buffer is zeroed first, so a null id empties the field. An id set before Open also keeps
// Open from filling in the saved one.
void CNetCertifyDialog::PresetId(const char* id) {
  std::memset(m_id, 0, sizeof(m_id));
  if (id != nullptr) CopySjisStringBounded(id, m_id, nullptr, kCertifyIdBytes);
  RedrawInputs();
}

void CNetCertifyDialog::PresetPassword(const char* password) {
  std::memset(m_password, 0, sizeof(m_password));
  if (password != nullptr) CopySjisStringBounded(password, m_password, nullptr, kCertifyPasswordBytes);
  RedrawInputs();
}

// The buffers were changed behind the inputs' backs, so caret and IME state are brought up to date
// before the text is drawn. Before Open the inputs do not exist yet, and there is nothing to do.
void CNetCertifyDialog::RedrawInputs() {
  if (!IsOpen()) return;
  for (CIMEInput* input : {&m_id_input, &m_password_input}) {
    input->m_caret = -1;
    input->UpdateCaretAndIme();
    input->DrawText();
  }
}

// Goes to the first empty field, so with a remembered id typing starts at the password. With both
// filled the focus is left alone. Open does not call this.
void CNetCertifyDialog::SetInitialFocus() {
  if (m_id[0] == 0) {
    m_id_input.SetFocus();
  } else if (m_password[0] == 0) {
    m_password_input.SetFocus();
  }
}

void CNetCertifyDialog::Open() {
  if (IsOpen() || g_p_display_manager == nullptr) return;
  hvgl::IMemoryAllocator* allocator = m_p_owner_allocator;
  for (int g : kHeldGroups) LoadImageGroup(g);
  m_groups_loaded = true;

  const IntSize screen = PopupScreenSize();
  const IntRect rect{(screen.w - kCertifyDialogW) / 2, (screen.h - kCertifyDialogH) / 2, kCertifyDialogW,
                     kCertifyDialogH};
  Setup(allocator, kCertifyDialogId, rect, kLoginDialogZ, nullptr);
  // Brings clicks that hit no child to this window, where ButtonAt can turn one on the save title
  // into a toggle.
  m_flags |= kCatchAllBit;
  m_p_background = NewWindowSurface(allocator, {kCertifyDialogW, kCertifyDialogH});
  if (m_p_background != nullptr) {
    BlitImagePart(kBackgroundPart, {0, 0, kCertifyDialogW, kCertifyDialogH}, m_p_background, 0, 0);
    SetSpriteSource(m_p_background, {0, 0, kCertifyDialogW, kCertifyDialogH});
  }

  // Comes before GetSavedLoginId so that the id is taken from the config just loaded.
  LoadConfig();
  // A preset id, or one left in the buffer from an earlier opening, goes before the saved one.
  if (m_id[0] == 0) {
    // The record's 17 bytes, never read past them nor split in a character.
    const char* saved = GetSavedLoginId();
    CopySjisStringBounded(saved, m_id, saved + kCertifyIdBytes, kCertifyIdBytes);
    m_save_id = m_id[0] != 0 ? 1 : 0;
  }

  LoadImageGroup(kFrameGroup);
  const IntRect frames[2] = {kCertifyIdRect, kCertifyPasswordRect};
  for (int i = 0; i < 2; ++i) {
    CImageSprite* frame = NewFrom<CImageSprite>(allocator);
    if (frame == nullptr) continue;
    const IntRect& f = frames[i];
    // A frame that cannot be created is given back and skipped; the input it surrounds is still
    // made.
    if (frame->Create(allocator, {f.x, f.y}, m_z + 1, {f.w, f.h}, this, 0) != 1) {
      FreeTo(&frame, allocator);
      continue;
    }
    DrawFramedBox(kFrameFirst, kFrameLast, &frame->m_p_own_surface, {0, 0, f.w, f.h}, allocator, kOpBlend);
    m_p_frames[i] = frame;
  }
  // Released only after the loop, since both frames are drawn from this group.
  ReleaseImageGroup(kFrameGroup);

  for (int i = 0; i < 2; ++i) {
    m_p_labels[i] = NewTextSprite(allocator, this, m_z + 2, kLabelRects[i]);
    if (m_p_labels[i] == nullptr) continue;
    MessageRequest request;
    PrepareMessageRequest(&request, kLabelMessages[i]);
    const char* text = GetMessageText(&request);
    DrawSpriteLabel({text, kLabelCentre, kLabelStyle, 0}, m_p_labels[i]);
  }
  for (int i = 0; i < 3; ++i) {
    m_p_titles[i] = NewTextSprite(allocator, this, m_z + 2, kTitles[i].rect);
    if (m_p_titles[i] != nullptr) DrawSpriteLabel({kTitles[i].text, kLabelLeft, kLabelStyle, 0}, m_p_titles[i]);
  }

  const struct {
    COrvexNarButton* button;
    int32_t id;
    IntRect rect;
    int style;
  } buttons[3] = {
      {&m_save_id_button, kCertifySaveIdButton, kCertifySaveIdRect, kSaveIdStyle},
      {&m_ok, kCertifyOkButton, kCertifyOkRect, kOkStyle},
      {&m_cancel, kCertifyCancelButton, kCertifyCancelRect, kCancelStyle},
  };
  for (const auto& b : buttons) {
    SetupWidget(allocator, b.id, b.rect, b.button, m_z + 3, this);
    SetButtonImagesFromBase(b.style, b.button);
    AttachChildView(b.button, this);
  }
  m_save_id_button.m_flags |= kButtonToggle;

  // The input edits m_id in place, so the buffer must outlive it; both are members of the dialog.
  // The size passed includes the terminator, while kCertifyIdBytes limits the text itself.
  m_id_input.Create(allocator, kCertifyIdField, m_z + 3, kCertifyIdRect, kImeModeText, {m_id, sizeof(m_id)},
                    kCertifyIdBytes, false, this, false);
  m_password_input.Create(allocator, kCertifyPasswordField, m_z + 3, kCertifyPasswordRect, kImeModePassword,
                          {m_password, sizeof(m_password)}, kCertifyPasswordBytes, false, this, false);
  // The fields form a ring. With only two of them, next and previous are both the other field.
  m_id_input.m_p_next_field = &m_password_input;
  m_id_input.m_p_prev_field = &m_password_input;
  m_password_input.m_p_next_field = &m_id_input;
  m_password_input.m_p_prev_field = &m_id_input;
  AttachChildView(&m_id_input, this);
  AttachChildView(&m_password_input, this);

  // Covers the preset id, for which the block that reads the saved id was skipped. The box thus
  // opens checked exactly when the id field has text.
  if (m_id[0] != 0) m_save_id = 1;
  ShowSaveIdChecked();

  // Close puts this root back, so a dialog opened over this one has to be closed first.
  m_p_prev_head = g_p_display_manager->m_p_modal_root;
  g_p_display_manager->m_p_modal_root = this;
  CWindow::Open();
  // Must follow CWindow::Open, because RedrawInputs does nothing while the window is not open.
  RedrawInputs();
  NotifyLoginDialogTap("certify open", 0);
}

int CNetCertifyDialog::Close() {
  if (!IsOpen()) return 0;
  CWindow::Close();
  if (g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = m_p_prev_head;
  m_p_prev_head = nullptr;
  DestroyParts();
  NotifyLoginDialogTap("certify close", 0);
  return 1;
}

// The inputs lose the focus before they are detached and their graphics released. Runs after Close
// and again from the destructor; m_groups_loaded keeps the image groups from being released twice.
void CNetCertifyDialog::DestroyParts() {
  hvgl::IMemoryAllocator* allocator = m_p_owner_allocator;
  for (CIMEInput* input : {&m_id_input, &m_password_input}) {
    input->KillFocus();
    if (input->m_p_parent != nullptr) DetachChildView(this, input);
    input->ReleaseGraphics();
  }
  for (COrvexNarButton* b : {&m_save_id_button, &m_ok, &m_cancel}) {
    if (b->m_p_parent != nullptr) DetachChildView(this, b);
    b->ReleaseGraphics();
  }
  for (CFontSprite*& s : m_p_titles) ReleaseSprite(&s, allocator);
  for (CFontSprite*& s : m_p_labels) ReleaseSprite(&s, allocator);
  for (CImageSprite*& s : m_p_frames) ReleaseSprite(&s, allocator);
  if (m_p_background != nullptr) {
    // The sprite must stop using the surface before it is deleted.
    if (m_p_sprite != nullptr) SetSpriteSource(nullptr, {0, 0, 0, 0});
    DeleteSurface(m_p_background);
    m_p_background = nullptr;
  }
  ReleaseGraphics();
  if (m_groups_loaded) {
    ReleaseImageGroup(109);
    ReleaseImageGroup(83);
  }
  m_groups_loaded = false;
}

int CNetCertifyDialog::AttachSprites() {
  int ok = 1;
  // The call stands on the right of &=, so each sprite is tried even after one has failed.
  for (CImageSprite* s : m_p_frames) ok &= AttachSprite(s) ? 1 : 0;
  for (CFontSprite* s : m_p_labels) ok &= AttachSprite(s) ? 1 : 0;
  for (CFontSprite* s : m_p_titles) ok &= AttachSprite(s) ? 1 : 0;
  if (CWindow::AttachSprites() == 0) ok = 0;
  return ok;
}

int CNetCertifyDialog::DetachSprites() {
  int ok = CWindow::DetachSprites();
  for (CImageSprite* s : m_p_frames) ok &= DetachSprite(s) ? 1 : 0;
  for (CFontSprite* s : m_p_labels) ok &= DetachSprite(s) ? 1 : 0;
  for (CFontSprite* s : m_p_titles) ok &= DetachSprite(s) ? 1 : 0;
  return ok;
}

// The same flag bit means "checked" on a button and "takes stray input" on a window; here it is
// the button's. Refresh is needed to show the change.
void CNetCertifyDialog::ShowSaveIdChecked() {
  if (m_save_id != 0) {
    m_save_id_button.m_flags |= kViewCheckedOrCatchAll;
  } else {
    m_save_id_button.m_flags &= ~kViewCheckedOrCatchAll;
  }
  m_save_id_button.Refresh();
}

// m_save_id holds the choice and the button's bit is rewritten from it, so both agree whether the
// click came from the box or from its title.
void CNetCertifyDialog::ToggleSaveId() {
  m_save_id = m_save_id != 0 ? 0 : 1;
  ShowSaveIdChecked();
}

// Ends the loop with result 1 and stores the id choice. With the box unchecked an empty record is
// written, which erases an id saved earlier. The password is not stored.
void CNetCertifyDialog::Confirm() {
  g_modalResult = 1;
  // The record takes 17 bytes whatever the text.
  char saved[kCertifyIdBytes + 1] = {};
  if (m_save_id != 0) std::memcpy(saved, m_id, sizeof(saved));
  saved[kCertifyIdBytes] = 0;
  SetSavedLoginId(saved);
  SaveConfig();
}

// Leaves the saved id and the config as they were.
void CNetCertifyDialog::Cancel() { g_modalCancel = 1; }

// Answers the id of the button under a screen point, or 0 for none. A button counts only when it
// is both visible and enabled.
int32_t CNetCertifyDialog::ButtonAt(IntPoint point) const {
  const uint32_t need = kViewVisible | kViewEnabled;
  for (const COrvexNarButton* b : {&m_save_id_button, &m_ok, &m_cancel}) {
    if ((b->m_flags & need) == need && IsPointInViewRect(b, point)) return b->m_id;
  }
  const IntPoint abs = GetAbsolutePos();
  // The title's rectangle is relative to the window, so the window's place is taken off first:
  // with the window at (100, 80), a click at (250, 300) is tested as (150, 220).
  if (Inside(kCertifySaveIdTitleRect, {point.x - abs.x, point.y - abs.y})) return kCertifySaveIdButton;
  return 0;
}

int CNetCertifyDialog::OnEvent(const ViewEvent& e) {
  switch (e.m_type) {
    case kViewEventClick: {
      int32_t id = e.m_id;
      if (id == kCertifyIdField) {
        m_id_input.SetFocus();
        break;
      }
      if (id == kCertifyPasswordField) {
        m_password_input.SetFocus();
        break;
      }
      // A click sent by a button carries that button's id. For other ids the position decides,
      // which is how the save title works.
      const bool by_sender = id == kCertifySaveIdButton || id == kCertifyOkButton || id == kCertifyCancelButton;
      if (!by_sender) {
        id = ButtonAt({e.m_x, e.m_y});
        if (id == 0) break;
        // Played only for clicks resolved by position; those sent by a button get no sound here.
        PlaySoundEffect(id == kCertifyCancelButton ? kSoundCancel : kSoundPress);
      }
      if (id == kCertifySaveIdButton) ToggleSaveId();
      if (id == kCertifyOkButton) Confirm();
      if (id == kCertifyCancelButton) Cancel();
      break;
    }
    case kViewEventRightClick:
      // A right click cancels wherever it lands, without a sound from here.
      Cancel();
      break;
    case kViewEventKeyDown:
      // Enter does the same as the OK button, whichever field was being edited.
      if (e.m_id == platform::VK_RETURN) Confirm();
      break;
    default:
      break;
  }
  return 0;
}
