// The services the shell's online UI calls: login dialogs, the connecting
// animation and the update-progress window.
#include <string>

#include "app/not_yet_present/connect_animation.h"
#include "app/not_yet_present/login_dialogs.h"
#include "app/not_yet_present/patch_window.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

LoginDialogAnswer RunLoginDialog(const LoginDialogPresets& presets) {
  RecordDoubleCall("RunLoginDialog " + presets.id + " " + std::to_string(presets.focus_field));
  return {};
}

void RunNoticeDialog(const std::vector<std::string>& texts) {
  RecordDoubleCall("RunNoticeDialog " + std::to_string(texts.size()));
}

void StepConnectAnime(int pump) { RecordDoubleCall("StepConnectAnime " + std::to_string(pump)); }

void OpenPatchWindow() { RecordDoubleCall("OpenPatchWindow"); }

void SetPatchWindowTotal(int64_t total) { RecordDoubleCall("SetPatchWindowTotal " + std::to_string(total)); }

void SetPatchWindowProgress(int64_t bytes) { RecordDoubleCall("SetPatchWindowProgress " + std::to_string(bytes)); }

void ClosePatchWindow() { RecordDoubleCall("ClosePatchWindow"); }
