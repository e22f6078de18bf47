/*
 * Shows a text with a single OK button and blocks until it is confirmed. ShowNotice puts the text
 * in the message window, opens a CNoticeWindow one z step above it and runs a modal loop; OnEvent
 * ends that loop by storing 1 in g_modalResult. Afterwards both windows close and the popup's last
 * position is remembered for the next one.
 */
#include "ui/widgets/notice_window.h"

#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace {

constexpr int kSkinPart = 994;
constexpr int kDefaultOkStyle = 913;
constexpr uint32_t kFirstNonPart = 2549;
constexpr int kSoundPress = 1;

}  // namespace

// The unsigned comparison sends negative ids to the default too: -1 becomes 4294967295 and gives
// 913, while 900 stays 900.
int NoticeOkImageBase(int32_t id) { return static_cast<uint32_t>(id) >= kFirstNonPart ? kDefaultOkStyle : id; }

CNoticeWindow::CNoticeWindow(hvgl::IMemoryAllocator* allocator) : m_p_owner_allocator(allocator) {}

CNoticeWindow::~CNoticeWindow() {
  // Close has already cleared both pointers on the normal path; this covers the button and skin of
  // a window destroyed without it.
  FreePopupButton(&m_p_ok);
  DeleteSurface(m_p_skin);
  m_p_skin = nullptr;
}

void CNoticeWindow::OpenAt(IntPoint pos) {
  SetupPopup(m_p_owner_allocator, kSkinPart, pos, g_mesWin.m_z + 1, kNoticeWindowId, &m_p_skin);
  // Centred across the popup: 142 + 76 + 142 = 360. With the message window at z 0x10001000, the
  // popup is at 0x10001001 and this button at 0x10001002.
  m_p_ok = AddPopupButton(m_p_owner_allocator, kNoticeOkId, {142, 7, 76, 56});
  if (m_p_ok != nullptr) SetButtonImagesFromBase(NoticeOkImageBase(m_ok_image_base), m_p_ok);
  OpenPopup(&m_p_prev_root);
  // Lets clicks outside the window reach OnEvent, which moves the popup there.
  m_flags |= kViewCheckedOrCatchAll;
}

int CNoticeWindow::Close() {
  SetDefaultCursor();
  ClosePopup(&m_p_prev_root);
  FreePopupButton(&m_p_ok);
  ReleasePopupSkin(&m_p_skin);
  return 1;
}

void CNoticeWindow::MoveTo(const RoutedInput& input) {
  // Replaces the base's free move, so drags and outside clicks both stay within the drag limits.
  SetPos(ClampDraggedPopup({input.m_x - m_grab.x, input.m_y - m_grab.y}));
}

void CNoticeWindow::OnMouseMove(const RoutedInput& input) {
  ShowPopupCursor(input);
  CMoveWindow::OnMouseMove(input);
}

bool CNoticeWindow::CanConfirm() const {
  // Without an OK button (it could not be made) the window itself confirms:
  // otherwise nothing could ever end its loop.
  return m_p_ok == nullptr || (m_p_ok->m_flags & kButtonClickable) != 0;
}

int CNoticeWindow::OnEvent(const ViewEvent& e) {
  switch (e.m_type) {
    case kViewEventMouseMove:
      if (e.m_id == kNoticeOkId) SetDefaultCursor();
      break;
    case kViewEventClick:
      if (e.m_id == kNoticeOkId && m_p_ok != nullptr) {
        if (CanConfirm()) {
          g_modalResult = 1;
          m_confirmed = 1;
        }
      } else if (m_p_ok == nullptr && e.m_id == m_id && IsPointInViewRect(this, {e.m_x, e.m_y})) {
        PlaySoundEffect(kSoundPress);
        g_modalResult = 1;
        m_confirmed = 1;
      } else {
        // Clicks inside the window are ignored by the callee, so just those outside move it.
        MoveOnOutsideClick(e, 64);
      }
      break;
    case kViewEventKeyDown:
      if (e.m_id == platform::VK_RETURN && m_enter_accepted != 0 && CanConfirm()) {
        PlaySoundEffect(kSoundPress);
        g_modalResult = 1;
        m_confirmed = 1;
      }
      break;
    default:
      break;
  }
  return 0;
}

void ShowNotice(hvgl::IMemoryAllocator* allocator, const char* text) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  CNoticeWindow window(allocator);
  NotifyMessageWindowTap("notice", text);
  if (text != nullptr) {
    g_mesWin.Open(kMessageWindowZ);
    g_mesWin.ShowText(0, text, nullptr, 0, 1);
  }
  // PopupPlacement is asked after the message window has opened, because without a remembered
  // position it places the popup relative to that window.
  window.OpenAt(PopupPlacement());
  // The return value is not needed, as OK is the one answer; the loop also returns when the
  // program quits, and the windows are then closed the same way.
  RunModalLoop(1);
  window.Close();
  if (text != nullptr) g_mesWin.Close();
  RememberPopupPosition(window.GetAbsolutePos());
}
