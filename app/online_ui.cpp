/*
 * Carries the online client's requests for windows, dialogs and progress over to the shell's own
 * functions. InstallShellOnlineUi registers one object with the client, which then reaches the
 * shell through its virtual methods. The object has no fields, so the same instance serves every
 * request.
 */
#include "app/online_ui.h"

#include "app/frame_pump.h"
#include "app/startup.h"
#include "online/client/online_client.h"
#include "online/document/online_alloc.h"
#include "online/scenes/connect_anime.h"
#include "online/scenes/patch_dialog.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/win_constants.h"
#include "ui/login/login_dialogs.h"
#include "ui/sprites/loading_view.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/notice_window.h"

// Only the text is shown; the message id and the code are dropped.
void ShellOnlineUi::ShowNotice(int, const std::string& text, const std::string&) {
  ::ShowNotice(online::OnlineAllocator(), text.c_str());
}

int ShellOnlineUi::AskYesNo(int, const std::string& text) { return ::AskYesNo(text.c_str()); }

online::CertifyResult ShellOnlineUi::RunCertifyDialog(const online::CertifyRequest& request) {
  const LoginDialogAnswer answer = RunLoginDialog(
      LoginDialogPresets{request.preset_id, request.preset_password, request.focus_field}, online::OnlineAllocator());
  return online::CertifyResult{answer.result, answer.id, answer.password};
}

void ShellOnlineUi::ShowNoticeTexts(const std::vector<std::string>& texts) {
  // TickRpcDocument goes along so that the connection can be kept alive while the notices are up.
  RunNoticeDialog(texts, online::OnlineAllocator(), online::TickRpcDocument);
}

// The leading :: reaches the free function; without it this method would call itself without end.
// The same holds for the begin, end and exit methods below.
void ShellOnlineUi::PumpLoadingIndicator() { ::PumpLoadingIndicator(); }

// The login chain's waits rely on a frame per step: without an animation
// shown the step pumps none, so the frame is pumped here.
void ShellOnlineUi::StepConnectAnime() {
  if (g_p_connect_anime != nullptr) {
    ::StepConnectAnime(1);
  } else {
    PumpFrame();
  }
}

void ShellOnlineUi::BeginLoadingIndicator() { ::BeginLoadingIndicator(); }

void ShellOnlineUi::EndLoadingIndicator() { ::EndLoadingIndicator(); }

void ShellOnlineUi::HardExit() { ::HardExit(); }

void ShellOnlineUi::OpenPatchProgress() { OpenPatchWindow(); }

void ShellOnlineUi::SetPatchTotal(int64_t total) { SetPatchWindowTotal(total); }

void ShellOnlineUi::SetPatchProgress(int64_t bytes) { SetPatchWindowProgress(bytes); }

void ShellOnlineUi::ClosePatchProgress() { ClosePatchWindow(); }

void ShellOnlineUi::MinimiseMainWindow() {
  const platform::WindowHandle frame = platform::GetFrameWindow();
  platform::ShowWindow(frame, platform::SW_MINIMIZE);
  // Each pause gives the window system 10 ms to act on the step before it.
  platform::Clock::SleepMs(10);
  // Has to precede UpdateWindow, which under Win32 rules paints only when some area is marked
  // invalid.
  platform::InvalidateRect(frame);
  platform::UpdateWindow(frame);
  platform::Clock::SleepMs(10);
}

void InstallShellOnlineUi() {
  // Static because the client is given its address and calls through it after this function
  // returns; installing again passes the same object.
  static ShellOnlineUi ui;
  online::SetOnlineUi(&ui);
}
