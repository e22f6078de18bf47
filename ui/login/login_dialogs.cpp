/*
 * Runs each login dialog as a blocking call: a dialog object on the stack is opened, driven by the
 * modal loop and closed before it is destroyed, with an optional tap for tests.
 */
#include "ui/login/login_dialogs.h"

#include <cstring>
#include <utility>

#include "ui/login/announce_dialog.h"
#include "ui/login/certify_dialog.h"
#include "ui/widgets/modal_loop.h"

namespace {

LoginDialogTap& Tap() {
  static LoginDialogTap tap;
  return tap;
}

}  // namespace

void SetLoginDialogTapForTesting(LoginDialogTap tap) { Tap() = std::move(tap); }

void NotifyLoginDialogTap(const char* event, int value) {
  if (Tap()) Tap()(event, value);
}

void RunNoticeDialog(const std::vector<std::string>& texts, hvgl::IMemoryAllocator* allocator, NoticeTick tick) {
  CNetAnnounceDialog dialog(allocator, tick);
  dialog.Open();
  dialog.SetTexts(texts);
  RunModalLoop(1);
  dialog.Close();
}

LoginDialogAnswer RunLoginDialog(const LoginDialogPresets& presets, hvgl::IMemoryAllocator* allocator) {
  CNetCertifyDialog dialog(allocator);
  // The presets go in before Open because Open fills only an empty id from the settings record.
  if (!presets.id.empty()) dialog.PresetId(presets.id.c_str());
  if (!presets.password.empty()) dialog.PresetPassword(presets.password.c_str());
  dialog.Open();
  dialog.SetInitialFocus();
  LoginDialogAnswer answer;
  answer.result = RunModalLoop(1);
  // Copied before Close, and on cancel too, so the caller must look at result first.
  answer.id.assign(dialog.m_id, strnlen(dialog.m_id, kCertifyIdBytes));
  answer.password.assign(dialog.m_password, strnlen(dialog.m_password, kCertifyPasswordBytes));
  dialog.Close();
  return answer;
}
