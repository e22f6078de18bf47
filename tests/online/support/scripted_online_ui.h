// An OnlineUi that answers from a script and records every call, for the
// tests and the command-line driver. Its pumps run the foundation's frame
// pump hook; its HardExit writes "Close", closes the log and ends the
// process (for tests that run in a child process).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "online/client/online_ui.h"

namespace orvex::test {

class ScriptedOnlineUi : public online::OnlineUi {
 public:
  // Dialog answers in order; once they run out the dialog is cancelled.
  void QueueDialog(std::string id, std::string password) {
    dialogs_.push_back(online::CertifyResult{0, std::move(id), std::move(password)});
  }
  void QueueCancel() { dialogs_.push_back(online::CertifyResult{}); }
  // Yes/no answers in order; once they run out the answer is no.
  void QueueAnswer(bool yes) { answers_.push_back(yes); }

  // "notice <id> <code>", "ask <id>", "dialog <id>|<password> focus <n>",
  // "texts <a>|<b>...", "patch open", "patch total <n>", "patch progress
  // <n>", "patch close", "minimise".
  const std::vector<std::string>& calls() const { return calls_; }
  std::vector<std::string> Notices() const;  // the "notice" calls only
  void ClearCalls() { calls_.clear(); }
  int pumps() const { return pumps_; }

  void ShowNotice(int message_id, const std::string& text, const std::string& code) override;
  int AskYesNo(int message_id, const std::string& text) override;
  online::CertifyResult RunCertifyDialog(const online::CertifyRequest& request) override;
  void ShowNoticeTexts(const std::vector<std::string>& texts) override;
  void PumpLoadingIndicator() override;
  void StepConnectAnime() override;
  // Recorded as "loading begin" / "loading end".
  void BeginLoadingIndicator() override { calls_.push_back("loading begin"); }
  void EndLoadingIndicator() override { calls_.push_back("loading end"); }
  void HardExit() override;
  void OpenPatchProgress() override;
  void SetPatchTotal(int64_t total) override;
  void SetPatchProgress(int64_t bytes) override;
  void ClosePatchProgress() override;
  void MinimiseMainWindow() override;

  // Prints every call as it happens, one JSON line {"ui": "..."} (flushed,
  // so lines printed before a hard exit are not lost).
  void SetEcho(bool echo) { echo_ = echo; }

 private:
  std::deque<online::CertifyResult> dialogs_;
  std::deque<bool> answers_;
  std::vector<std::string> calls_;
  int pumps_ = 0;
  bool echo_ = false;
  void Record(std::string call);
};

}  // namespace orvex::test
