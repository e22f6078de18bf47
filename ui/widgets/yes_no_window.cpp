#include "ui/widgets/yes_no_window.h"

#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace {

constexpr int kSkinPart = 912;
constexpr int32_t kYesParts[kButtonStateCount] = {908, 909, 910, 910, 908, 909};
constexpr int32_t kNoParts[kButtonStateCount] = {905, 906, 907, 907, 905, 906};
constexpr int kVirtualKeyY = 89;
constexpr int kVirtualKeyN = 78;

hvgl::IMemoryAllocator* SystemAllocatorOrNull() {
  return hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
}

}  // namespace

CYNWindow::CYNWindow(hvgl::IMemoryAllocator* allocator) : m_p_owner_allocator(allocator), m_p_owner(&g_mesWin) {}

CYNWindow::~CYNWindow() {
  FreePopupButton(&m_p_yes);
  FreePopupButton(&m_p_no);
  DeleteSurface(m_p_skin);
  m_p_skin = nullptr;
}

void CYNWindow::OpenAt(IntPoint pos, CView* owner) {
  m_p_owner = owner != nullptr ? owner : &g_mesWin;
  const bool drawn = SetupPopup(m_p_owner_allocator, kSkinPart, pos, m_p_owner->m_z + 1, kYesNoWindowId, &m_p_skin);
  m_p_yes = AddPopupButton(m_p_owner_allocator, kYesButtonId, {107, 7, 76, 56});
  if (m_p_yes != nullptr) SetButtonStateParts(m_p_yes, kYesParts);
  m_p_no = AddPopupButton(m_p_owner_allocator, kNoButtonId, {177, 7, 76, 56});
  if (m_p_no != nullptr) {
    SetButtonStateParts(m_p_no, kNoParts);
    m_p_no->m_press_sound = kSoundCancel;
  }
  OpenPopup(&m_p_prev_root);
  // Clicks hit the frame's opaque pixels; a frame that could not be drawn
  // has none, and its whole rectangle takes them so that its buttons'
  // places still answer.
  m_flags |= kViewCheckedOrCatchAll | (drawn ? kViewPixelHit : 0u);
}

int CYNWindow::Close() {
  ClosePopup(&m_p_prev_root);
  FreePopupButton(&m_p_yes);
  FreePopupButton(&m_p_no);
  ReleasePopupSkin(&m_p_skin);
  SetDefaultCursor();
  return 1;
}

void CYNWindow::MoveTo(const RoutedInput& input) {
  SetPos(ClampDraggedPopup({input.m_x - m_grab.x, input.m_y - m_grab.y}));
}

void CYNWindow::OnMouseMove(const RoutedInput& input) {
  ShowPopupCursor(input);
  CMoveWindow::OnMouseMove(input);
}

int CYNWindow::OnEvent(const ViewEvent& e) {
  switch (e.m_type) {
    case kViewEventMouseMove:
      if (e.m_id == kYesButtonId || e.m_id == kNoButtonId) SetDefaultCursor();
      break;
    case kViewEventClick:
      if (e.m_id == kYesButtonId) {
        g_modalResult = 0;
      } else if (e.m_id == kNoButtonId) {
        g_modalCancel = 1;
      } else {
        MoveOnOutsideClick(e, kPopupH / 2);
      }
      break;
    case kViewEventRightClick:
      PlaySoundEffect(kSoundCancel);
      g_modalCancel = 1;
      break;
    case kViewEventKeyDown:
      if (e.m_id == kVirtualKeyY) {
        PlaySoundEffect(kSoundPress);
        g_modalResult = 0;
      } else if (e.m_id == kVirtualKeyN) {
        PlaySoundEffect(kSoundCancel);
        g_modalCancel = 1;
      }
      break;
    default:
      break;
  }
  return 0;
}

int RunYesNoWindow() {
  CYNWindow window(SystemAllocatorOrNull());
  window.OpenAt(PopupPlacement(), &g_mesWin);
  const int r = RunModalLoop(1);
  window.Close();
  RememberPopupPosition(window.GetAbsolutePos());
  return r != -1 ? 1 : 0;
}
