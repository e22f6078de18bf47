// Everything the login chain shows, asks, pumps or ends the process with
// goes through the one OnlineUi the shell installs; the service client
// itself shows nothing. Without one installed the built-in null UI answers
// every question "no" / cancelled, shows nothing, pumps frames through the
// foundation's frame-pump hook and ends the process after writing "Close".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace online {

// The field of the id and password dialog that gets the input focus.
inline constexpr int kFocusId = 0;
inline constexpr int kFocusPassword = 1;

struct CertifyRequest {
  std::string preset_id;
  std::string preset_password;
  int focus_field = kFocusId;
};

struct CertifyResult {
  int result = -1;  // -1 cancelled
  std::string id;
  std::string password;
};

class OnlineUi {
 public:
  virtual ~OnlineUi() = default;
  // A notice the user confirms; `code` is the five-digit code the text
  // carries (empty when it carries none).
  virtual void ShowNotice(int message_id, const std::string& text, const std::string& code) = 0;
  // 1 for yes.
  virtual int AskYesNo(int message_id, const std::string& text) = 0;
  virtual CertifyResult RunCertifyDialog(const CertifyRequest& request) = 0;
  virtual void ShowNoticeTexts(const std::vector<std::string>& texts) = 0;
  // Each pumps at least one frame.
  virtual void PumpLoadingIndicator() = 0;
  virtual void StepConnectAnime() = 0;
  // The loading indicator around a wait (ConfirmMatchReady).
  virtual void BeginLoadingIndicator() {}
  virtual void EndLoadingIndicator() {}
  // Ends the process; returns only when the end had already begun.
  virtual void HardExit() = 0;

  // The update-progress window: opened when a download starts, told the
  // total and the bytes so far, closed when the script ends.
  virtual void OpenPatchProgress() {}
  virtual void SetPatchTotal(int64_t /*total*/) {}
  virtual void SetPatchProgress(int64_t /*bytes*/) {}
  virtual void ClosePatchProgress() {}
  // The whole update is in: the main window steps aside for the installer.
  virtual void MinimiseMainWindow() {}
};

class NullOnlineUi : public OnlineUi {
 public:
  void ShowNotice(int, const std::string&, const std::string&) override {}
  int AskYesNo(int, const std::string&) override { return 0; }
  CertifyResult RunCertifyDialog(const CertifyRequest&) override { return {}; }
  void ShowNoticeTexts(const std::vector<std::string>&) override {}
  void PumpLoadingIndicator() override;
  void StepConnectAnime() override;
  void HardExit() override;
};

// Null restores the built-in UI.
void SetOnlineUi(OnlineUi* ui);
OnlineUi& GetOnlineUi();

// Writes "Close", closes the log and ends the process with exit code 1.
[[noreturn]] void CloseLogAndExit();

}  // namespace online
