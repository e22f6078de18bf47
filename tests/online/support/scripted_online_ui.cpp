#include "tests/online/support/scripted_online_ui.h"

#include "foundation/file_wait.h"

namespace orvex::test {

std::vector<std::string> ScriptedOnlineUi::Notices() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) {
    if (c.rfind("notice ", 0) == 0) out.push_back(c);
  }
  return out;
}

void ScriptedOnlineUi::ShowNotice(int message_id, const std::string&, const std::string& code) {
  calls_.push_back("notice " + std::to_string(message_id) + (code.empty() ? "" : " " + code));
}

int ScriptedOnlineUi::AskYesNo(int message_id, const std::string&) {
  calls_.push_back("ask " + std::to_string(message_id));
  if (answers_.empty()) return 0;
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes ? 1 : 0;
}

online::CertifyResult ScriptedOnlineUi::RunCertifyDialog(const online::CertifyRequest& request) {
  calls_.push_back("dialog " + request.preset_id + "|" + request.preset_password + " focus " +
                   std::to_string(request.focus_field));
  if (dialogs_.empty()) return {};
  online::CertifyResult r = dialogs_.front();
  dialogs_.pop_front();
  return r;
}

void ScriptedOnlineUi::ShowNoticeTexts(const std::vector<std::string>& texts) {
  std::string line = "texts ";
  for (std::size_t i = 0; i < texts.size(); ++i) line += (i ? "|" : "") + texts[i];
  calls_.push_back(line);
}

void ScriptedOnlineUi::PumpLoadingIndicator() {
  ++pumps_;
  CallFramePumpHook();
}

void ScriptedOnlineUi::StepConnectAnime() { CallFramePumpHook(); }

void ScriptedOnlineUi::HardExit() { online::CloseLogAndExit(); }

}  // namespace orvex::test
