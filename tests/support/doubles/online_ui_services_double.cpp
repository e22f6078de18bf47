// The service the shell's online UI calls that is still a stand-in: the
// update-progress window.
#include <string>

#include "app/not_yet_present/patch_window.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

void OpenPatchWindow() { RecordDoubleCall("OpenPatchWindow"); }

void SetPatchWindowTotal(int64_t total) { RecordDoubleCall("SetPatchWindowTotal " + std::to_string(total)); }

void SetPatchWindowProgress(int64_t bytes) { RecordDoubleCall("SetPatchWindowProgress " + std::to_string(bytes)); }

void ClosePatchWindow() { RecordDoubleCall("ClosePatchWindow"); }
