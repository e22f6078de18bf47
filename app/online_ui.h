// The shell's side of the online client's UI seam: notices, questions, the
// login dialogs, the loading indicator, the connecting animation, the
// update-progress window and the process end, through the shell's own
// services.
#pragma once

#include "online/client/online_ui.h"

class ShellOnlineUi : public online::OnlineUi {
 public:
  void ShowNotice(int message_id, const std::string& text, const std::string& code) override;
  int AskYesNo(int message_id, const std::string& text) override;
  online::CertifyResult RunCertifyDialog(const online::CertifyRequest& request) override;
  void ShowNoticeTexts(const std::vector<std::string>& texts) override;
  void PumpLoadingIndicator() override;
  void StepConnectAnime() override;
  void BeginLoadingIndicator() override;
  void EndLoadingIndicator() override;
  void HardExit() override;
  void OpenPatchProgress() override;
  void SetPatchTotal(int64_t total) override;
  void SetPatchProgress(int64_t bytes) override;
  void ClosePatchProgress() override;
  // Minimises the frame window and repaints while the installer takes over.
  void MinimiseMainWindow() override;
};

// Installs the shell's UI for the online client (start-up, right after
// InitOnlineClient).
void InstallShellOnlineUi();
