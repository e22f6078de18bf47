/*
 * Keeps the program running frame by frame: PumpFrame presents, drains messages through
 * PumpMessages, then runs window ticks, timers, callbacks, sound and online work. A press on the
 * caption starts a drag that is carried out by hand: BeginCaptionDrag stores the cursor position
 * and captures the mouse, and later PumpMessages calls move the window through TrackCaptionDrag
 * until the button is up. The wheel set-up stands apart and fills the globals for the roll message
 * and the scroll lines.
 */
#include "app/frame_pump.h"

#include "app/main_window.h"
#include "graphics/display/display_manager.h"
#include "app/startup.h"
#include "ui/widgets/callback_registry.h"
#include "online/manager/online_manager.h"
#include "sound/game/sound_calls.h"
#include "foundation/file_wait.h"
#include "online/client/online_client.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/system_parameters.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/widgets/ui_trace.h"

int g_caption_drag_active = 0;
platform::Point g_caption_drag_last{0, 0};
uint32_t g_wheel_message = 0;
int g_quit_taken = 0;
int g_quit_ends_run = 0;

int PumpFrame() {
  COrvexDisplayManager* manager = g_p_display_manager;
  if (!manager) return 0;
  PresentFrame(manager);
  TraceFramePresented();
  online::TickRpcDocument();
  int quit = PumpMessages();
  // The file-wait hook runs whole frames while a file is awaited; skipping these keeps window code
  // from being entered again in the middle of that wait.
  if (!g_file_wait_active) {
    manager->TickWindows();
    manager->RunTimers();
    TickCallbacks();
  }
  UpdateSound();
  COnlineManager* online = GET_ONLINE_MANAGER();
  if (online && online->IsRunning()) online->Update();
  // g_quit_taken stays set, so a quit taken during a file wait is acted on by the first frame that
  // completes after it.
  if (g_quit_taken && g_quit_ends_run && !g_file_wait_active) ExitGame();
  return quit;
}

void PumpFrameForFileWait() { PumpFrame(); }

int PumpMessages() {
  using namespace platform;
  if (g_caption_drag_active) TrackCaptionDrag();
  PlatformMessage m;
  while (PeekMessage(&m)) {
    TranslateMessage(m);
    // The press is not dispatched: on Windows the default handling would enter its own move loop
    // and hold up frames until the button is released. The break leaves further messages for the
    // next call.
    if (m.message == WM_NCLBUTTONDOWN && m.wParam == HTCAPTION) {
      BeginCaptionDrag();
      break;
    }
    if ((m.message == WM_NCRBUTTONDOWN || m.message == WM_NCMBUTTONDOWN) &&
        (m.wParam == HTCAPTION || m.wParam == HTSYSMENU || m.wParam == HTMINBUTTON)) {
      break;
    }
    DispatchMessage(m);
    if (m.message == WM_QUIT) {
      g_quit_taken = 1;
      return 1;
    }
  }
  if (g_p_display_manager) g_p_display_manager->m_input_flags &= ~kInputFlagDiscard;
  return 0;
}

void BeginCaptionDrag() {
  using namespace platform;
  g_caption_drag_active = 1;
  SetFocus(g_frame_window);
  SendMessage(g_frame_window, WM_ENTERSIZEMOVE, 0, 0);
  GetCursorPos(&g_caption_drag_last);
  SetCapture(g_frame_window);
}

void TrackCaptionDrag() {
  using namespace platform;
  Point cursor;
  if (GetCursorPos(&cursor) && !(cursor == g_caption_drag_last)) {
    Rect frame{0, 0, 0, 0};
    GetWindowRect(g_frame_window, &frame);
    // The window moves by the cursor's change since the last move: from (100, 100) to (110, 95), a
    // frame at left 50, top 40 goes to 60, 35.
    int dx = cursor.x - g_caption_drag_last.x;
    int dy = cursor.y - g_caption_drag_last.y;
    frame = Rect{frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy};
    g_caption_drag_last = cursor;
    Point client = cursor;
    ScreenToClient(g_frame_window, &client);
    SendMessage(g_frame_window, WM_MOUSEMOVE, 0, MakePointParam(client.x, client.y));
    // The handler gets the address of frame and may alter it; SetWindowPos below uses whatever
    // position is left there.
    SendMessage(g_frame_window, WM_MOVING, 0, reinterpret_cast<intptr_t>(&frame));
    SetWindowPos(g_frame_window, InsertAfter::kTop, frame.left, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    UpdateWindow(g_frame_window);
  }
  // The layer knows no swapped buttons: the primary button is the left one.
  if (GetAsyncKeyState(VK_LBUTTON) == 0) {
    ReleaseCapture();
    SendMessage(g_frame_window, WM_EXITSIZEMOVE, 0, 0);
    g_caption_drag_active = 0;
  }
}

platform::WindowHandle RegisterLegacyWheelMessages(uint32_t* roll_message, uint32_t* support_message,
                                                   uint32_t* scroll_lines_message, int* support_answer,
                                                   int* scroll_lines) {
  using namespace platform;
  WindowHandle driver = FindWindow("MouseZ", "Magellan MSWHEEL");
  *roll_message = RegisterWindowMessage("MSWHEEL_ROLLMSG");
  *support_message = RegisterWindowMessage("MSH_WHEELSUPPORT_MSG");
  *scroll_lines_message = RegisterWindowMessage("MSH_SCROLL_LINES_MSG");
  bool have_driver = driver != WindowHandle::kNone;
  *support_answer = have_driver && *support_message ? static_cast<int>(SendMessage(driver, *support_message, 0, 0)) : 0;
  *scroll_lines = have_driver && *scroll_lines_message
                      ? static_cast<int>(SendMessage(driver, *scroll_lines_message, 0, 0))
                      : kDefaultWheelScrollLines;
  return driver;
}

void InitMouseWheelSupport() {
  uint32_t support_message = 0, scroll_lines_message = 0;
  int support_answer = 0;
  RegisterLegacyWheelMessages(&g_wheel_message, &support_message, &scroll_lines_message, &support_answer,
                              &g_wheel_scroll_lines);
  platform::OsVersion version = platform::GetOsVersion();
  constexpr uint32_t kPlatformWindows = 1;
  // Version 4.0 on the older platform is left out and keeps the legacy driver's answer or the
  // default; 4.10 passes and takes the system setting.
  if (version.platform_id == platform::kPlatformNt ||
      (version.platform_id == kPlatformWindows && (version.major > 4 || (version.major == 4 && version.minor != 0)))) {
    g_wheel_scroll_lines = platform::GetWheelScrollLines();
  }
}
