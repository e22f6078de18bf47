#include "app/online_ui.h"

#include "app/not_yet_present/connect_animation.h"
#include "app/not_yet_present/loading_indicator.h"
#include "app/not_yet_present/login_dialogs.h"
#include "app/not_yet_present/notice_windows.h"
#include "app/startup.h"
#include "online/document/online_alloc.h"

void ShellOnlineUi::ShowNotice(int, const std::string& text, const std::string&) {
  ::ShowNotice(online::OnlineAllocator(), text.c_str());
}

int ShellOnlineUi::AskYesNo(int, const std::string& text) { return ::AskYesNo(text.c_str()); }

online::CertifyResult ShellOnlineUi::RunCertifyDialog(const online::CertifyRequest& request) {
  const LoginDialogAnswer answer =
      RunLoginDialog(LoginDialogPresets{request.preset_id, request.preset_password, request.focus_field});
  return online::CertifyResult{answer.result, answer.id, answer.password};
}

void ShellOnlineUi::ShowNoticeTexts(const std::vector<std::string>& texts) { RunNoticeDialog(texts); }

void ShellOnlineUi::PumpLoadingIndicator() { ::PumpLoadingIndicator(); }

void ShellOnlineUi::StepConnectAnime() { ::StepConnectAnime(1); }

void ShellOnlineUi::BeginLoadingIndicator() { ::BeginLoadingIndicator(); }

void ShellOnlineUi::EndLoadingIndicator() { ::EndLoadingIndicator(); }

void ShellOnlineUi::HardExit() { ::HardExit(); }

void InstallShellOnlineUi() {
  static ShellOnlineUi ui;
  online::SetOnlineUi(&ui);
}
