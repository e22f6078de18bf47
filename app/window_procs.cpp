/*
 * Handles the frame window's messages in two layers. MainWindowProc sees each message first: a
 * case that returns swallows it or answers it, and one that breaks passes it on to
 * DefaultFrameWindowProc. That layer paints, runs the close handler and sends input through
 * DispatchInputMessage to the display manager before the platform's own default handling. The
 * layers share global window state such as g_app_active, g_fullscreen and g_close_handler.
 */
#include "app/window_procs.h"

#include "app/display_settings.h"
#include "app/error_box.h"
#include "app/frame_pump.h"
#include "app/main_window.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "ui/widgets/callback_registry.h"
#include "online/manager/online_manager.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "app/startup.h"
#include "foundation/file_wait.h"
#include "foundation/registry.h"
#include "foundation/ring_strings.h"
#include "online/client/online_client.h"
#include "platform/cursors.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/widgets/ime_manager.h"

namespace {

using namespace platform;

bool PeerToPeerRunning() {
  COnlineManager* online = GET_ONLINE_MANAGER();
  return online && online->IsRunning();
}

// Whether the display still suits the client size in the current mode.
bool DisplaySuitsSize() { return g_fullscreen ? HasDisplayModeForWindowSize() != 0 : WindowFitsDesktop() != 0; }

bool TextEntryTakesKeys(WindowHandle window) {
  return CImeManager::IsTextEntryActive() && CImeManager::IsImeAvailable(window);
}

intptr_t OnSysCommand(WindowHandle window, uintptr_t wParam, intptr_t lParam) {
  // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off:
  // 0xF093 still matches SC_MOUSEMENU, 0xF090.
  switch (wParam & 0xFFF0) {
    case SC_CLOSE: {
      if (PeerToPeerRunning()) return 0;
      ShowCursor(true);
      // Callbacks stay suspended while the modal question is up. Only No resumes them; after Yes
      // they remain suspended while the close command goes on to the default procedure.
      SuspendCallbacks();
      bool quit = AskQuitGame();
      if (!quit) ResumeCallbacks();
      ShowCursor(false);
      ShowWindow(window, SW_SHOWNORMAL);
      return quit ? DefaultFrameWindowProc(window, WM_SYSCOMMAND, wParam, lParam) : 0;
    }
    case SC_SCREENSAVE:
      // Swallowing the command keeps the screen saver from starting over the game.
      return 0;
    case SC_MOUSEMENU:
    case SC_KEYMENU:
      if (PeerToPeerRunning()) return 0;
      break;
    default:
      break;
  }
  return DefaultFrameWindowProc(window, WM_SYSCOMMAND, wParam, lParam);
}

}  // namespace

intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_SIZE: {
      CSoundManager* sound = GetSoundManager();
      if (sound) sound->SetOutputEnabled(wParam != SIZE_MINIMIZED);
      break;
    }
    case WM_ACTIVATE:
      // The low word is zero on deactivation; the high word only tells whether the window is
      // minimized.
      g_window_active = LoWord(wParam) != 0;
      break;
    case WM_QUERYOPEN:
      // Returning 0 refuses to restore the minimized window. The error is posted rather than shown
      // here, so its modal box opens after this query has been answered.
      if (!DisplaySuitsSize()) {
        PostMessage(window, WM_SHOW_DISPLAY_ERROR, 0, 0);
        return 0;
      }
      if (GetDesktopBitsPerPixel() != g_desktop_bits_per_pixel) {
        PostMessage(window, WM_SHOW_COLOR_DEPTH_ERROR, 0, 0);
        return 0;
      }
      break;
    case WM_ACTIVATEAPP: {
      int active = LoWord(wParam) != 0;
      // An activation the display cannot serve is dropped and g_app_active keeps its old value; a
      // deactivation always goes through.
      if (active && !DisplaySuitsSize()) return 0;
      g_app_active = active;
      OnFullScreenActivate(active);
      break;
    }
    case WM_SETCURSOR:
      if (g_current_cursor) {
        SetCursor(LoadCursor(g_current_cursor));
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      // The proposed position is overwritten before it takes effect, which pins the active
      // full-screen window to its monitor whatever asked for the move.
      if (g_app_active && g_fullscreen && lParam) {
        WindowPos* pos = reinterpret_cast<WindowPos*>(lParam);
        pos->x = GetMonitorLeft();
        pos->y = GetMonitorTop();
        pos->cx = GetMonitorWidth();
        pos->cy = GetMonitorHeight();
      }
      break;
    case WM_DISPLAYCHANGE:
      // Changes made while g_display_mode_changing is set need no reaction; handling them could
      // minimize the window or switch modes again halfway through.
      if (g_display_mode_changing) break;
      if (g_fullscreen) {
        ShowWindow(window, SW_SHOWMINNOACTIVE);
      } else {
        // Result 1 keeps the window as it is, 2 stores and applies screen mode 1, and anything
        // else minimizes the window.
        switch (ValidateScreenMode(0)) {
          case 1:
            break;
          case 2:
            WriteSettingDword("ScreenMode", 1);
            SetScreenMode(1, 0);
            break;
          default:
            ShowWindow(window, SW_SHOWMINNOACTIVE);
            break;
        }
      }
      break;
    case WM_NCACTIVATE:
      if (g_movie_active) return 0;
      break;
    case WM_KEYDOWN:
      // The key still goes on to the default procedure afterwards, so text entry does not hide it
      // from input routing.
      if (TextEntryTakesKeys(window)) CImeManager::OnKeyDown(static_cast<int>(wParam), window);
      break;
    case WM_CHAR:
      if (TextEntryTakesKeys(window)) CImeManager::OnChar(window, static_cast<int>(wParam));
      break;
    case WM_COMMAND:
      // OnMenuCommand does the default handling itself, so this case returns instead of breaking,
      // which would handle the command twice.
      OnMenuCommand(window, static_cast<int>(LoWord(wParam)), lParam, static_cast<int>(HiWord(wParam)));
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(window, wParam, lParam);
    case WM_SYSTEM_MENU_REQUEST:
      if (PeerToPeerRunning()) return 0;
      break;
    case WM_INITMENUPOPUP:
      // The window layer has no system menu whose move item could be greyed.
      break;
    case WM_MOUSEMOVE:
      if (g_current_cursor) SetCursor(LoadCursor(g_current_cursor));
      break;
    case WM_SHOW_COLOR_DEPTH_ERROR:
      ShowErrorBox("%s", "ゲーム開始時のカラーモードに設定されるまで\n元のサイズに戻せません。"_sj);
      break;
    case WM_SHOW_DISPLAY_ERROR:
      ShowErrorBox("現在の画面設定では『%s』を表示できません。\n画面設定を変更してください。"_sj, ProgramTitle());
      break;
    case WM_RPC_HOST_RESOLVED:
      return online::OnRpcHostResolved(wParam);
    case WM_RPC_NOTIFY:
      return online::OnRpcNotify(wParam);
    case WM_RPC_NOTIFY_TEXT:
      return online::OnRpcNotifyText(wParam);
    case WM_RPC_COMPLETED:
      return online::OnRpcCompleted(wParam, lParam);
    case WM_RPC_HTTP_STATUS:
      return online::OnRpcHttpStatus(wParam);
    case WM_RPC_HTTP_ERROR:
      return online::OnRpcHttpError(wParam);
    case WM_RPC_PATCH_EVENT:
      return online::OnRpcPatchEvent(wParam, lParam);
    default:
      break;
  }
  return DefaultFrameWindowProc(window, message, wParam, lParam);
}

intptr_t OnMenuCommand(WindowHandle window, int id, intptr_t control, int code) {
  switch (id) {
    case ID_ONLINE_OPEN_SESSION:
      online::OnlineStepOpenSession();
      break;
    case ID_ONLINE_LOGIN_START:
      online::RunOnlineLogin(0);
      break;
    case ID_ONLINE_NEGOTIATE:
      online::OnlineStepNegotiate();
      break;
    case ID_ONLINE_AUTHENTICATE:
      online::OnlineStepAuthenticate();
      break;
    case ID_ONLINE_LOGIN:
      online::OnlineStepLogin();
      break;
    case ID_ONLINE_DOWNLOAD:
      online::OnlineStepDownload();
      break;
    default:
      break;
  }
  // Packs the command back into its message form, id in the low word and code in the high word: id
  // 5 with code 1 gives 0x10005. The 16-bit casts keep a negative value from spilling into the
  // other bits.
  uintptr_t wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(code)) << 16) | static_cast<uint16_t>(id);
  return DefWindowProc(window, WM_COMMAND, wParam, control);
}

intptr_t DefaultFrameWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_DESTROY:
      HardExit();
      return 0;
    case WM_SETFOCUS:
      if (g_p_display_manager) InvalidateRect(window);
      return 0;
    case WM_ERASEBKGND:
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      // Nothing is erased here; the picture comes from PaintFrameWindow.
      return 0;
    case WM_PAINT:
      PaintFrameWindow(window);
      return DefWindowProc(window, message, wParam, lParam);
    case WM_CLOSE:
      // The handler is taken out while it runs, so a second WM_CLOSE pumped by a dialog inside it
      // does nothing. It is put back afterwards, replacing any handler set in the meantime. With
      // no handler the close request is ignored.
      if (CloseHandler handler = g_close_handler) {
        g_close_handler = nullptr;
        handler();
        g_close_handler = handler;
      }
      return 0;
    default:
      DispatchInputMessage(window, message, wParam, lParam);
      return DefWindowProc(window, message, wParam, lParam);
  }
}

void DispatchInputMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (g_wheel_message != 0 && message == g_wheel_message) {
    // The registered wheel message carries its delta in the low word, WM_MOUSEWHEEL in the high
    // word: 120 becomes 0x780000. Sending it to the same window brings it back through these
    // procedures as ordinary input.
    SendMessage(window, WM_MOUSEWHEEL, static_cast<uintptr_t>(LoWord(wParam)) << 16, lParam);
    return;
  }
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETWHEELSCROLLLINES) {
    InitMouseWheelSupport();
    return;
  }
  // Input that arrives during a file wait, or before the display manager exists, is dropped and
  // not queued for later.
  if (IsRoutedInput(message) && !g_file_wait_active && g_p_display_manager) {
    g_p_display_manager->RouteInput(message, wParam, lParam);
  }
}

void PaintFrameWindow(WindowHandle window) {
  // Paint requests before the device context exists draw nothing.
  if (g_p_display_manager && g_p_display_manager->HasDeviceContext()) g_p_display_manager->Present(window);
}

bool AskQuitGame() {
  const char* question = g_ring_strings.Format("%s を終了しますか？"_sj, ProgramTitle());
  return ShowMessageBoxOfType(ProgramTitle(), question, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
}
