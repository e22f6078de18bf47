// The services the shell's online UI calls that are still stand-ins: the
// connecting animation and the update-progress window.
#include <string>

#include "app/not_yet_present/connect_animation.h"
#include "app/not_yet_present/patch_window.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

void StepConnectAnime(int pump) { RecordDoubleCall("StepConnectAnime " + std::to_string(pump)); }

void OpenPatchWindow() { RecordDoubleCall("OpenPatchWindow"); }

void SetPatchWindowTotal(int64_t total) { RecordDoubleCall("SetPatchWindowTotal " + std::to_string(total)); }

void SetPatchWindowProgress(int64_t bytes) { RecordDoubleCall("SetPatchWindowProgress " + std::to_string(bytes)); }

void ClosePatchWindow() { RecordDoubleCall("ClosePatchWindow"); }
