/*
 * Plays the user for the online client: notices and other requests become lines of text in one
 * call list, and questions are answered from queues that the test fills beforehand. An empty queue
 * still gives an answer at once, so a script that is too short cannot block the caller. The two
 * stepping methods leave no line and just run the frame pump hook.
 */
#include "tests/online/support/scripted_online_ui.h"

#include <cstdio>

#include "foundation/file_wait.h"

namespace orvex::test {

std::vector<std::string> ScriptedOnlineUi::Notices() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The space belongs to the prefix.
    if (c.rfind("notice ", 0) == 0) out.push_back(c);
  }
  return out;
}

void ScriptedOnlineUi::ShowNotice(int message_id, const std::string&, const std::string& code) {
  Record("notice " + std::to_string(message_id) + (code.empty() ? "" : " " + code));
}

int ScriptedOnlineUi::AskYesNo(int message_id, const std::string&) {
  Record("ask " + std::to_string(message_id));
  if (answers_.empty()) return 0;
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes ? 1 : 0;
}

online::CertifyResult ScriptedOnlineUi::RunCertifyDialog(const online::CertifyRequest& request) {
  Record("dialog " + request.preset_id + "|" + request.preset_password + " focus " +
         std::to_string(request.focus_field));
  // The default result here equals what QueueCancel queues.
  if (dialogs_.empty()) return {};
  online::CertifyResult r = dialogs_.front();
  dialogs_.pop_front();
  return r;
}

void ScriptedOnlineUi::ShowNoticeTexts(const std::vector<std::string>& texts) {
  std::string line = "texts ";
  // The bar goes before each text but the first: "a" and "b" give "texts a|b".
  for (std::size_t i = 0; i < texts.size(); ++i) line += (i ? "|" : "") + texts[i];
  Record(line);
}

void ScriptedOnlineUi::PumpLoadingIndicator() {
  ++pumps_;
  CallFramePumpHook();
}

void ScriptedOnlineUi::StepConnectAnime() { CallFramePumpHook(); }

void ScriptedOnlineUi::HardExit() { online::CloseLogAndExit(); }

void ScriptedOnlineUi::OpenPatchProgress() { Record("patch open"); }
void ScriptedOnlineUi::SetPatchTotal(int64_t total) { Record("patch total " + std::to_string(total)); }
void ScriptedOnlineUi::SetPatchProgress(int64_t bytes) { Record("patch progress " + std::to_string(bytes)); }
void ScriptedOnlineUi::ClosePatchProgress() { Record("patch close"); }
void ScriptedOnlineUi::MinimiseMainWindow() { Record("minimise"); }

void ScriptedOnlineUi::Record(std::string call) {
  if (echo_) {
    std::printf("{\"ui\":\"%s\"}\n", call.c_str());
    std::fflush(stdout);
  }
  calls_.push_back(std::move(call));
}

}  // namespace orvex::test
