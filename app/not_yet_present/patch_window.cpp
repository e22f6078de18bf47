// Provisional update-progress window: shows nothing; the update goes on
// without it.
#include "app/not_yet_present/patch_window.h"

#include "app/not_yet_present.h"

void OpenPatchWindow() { NOT_YET_PRESENT("patch download window"); }

void SetPatchWindowTotal(int64_t) { NOT_YET_PRESENT("patch download window"); }

void SetPatchWindowProgress(int64_t) { NOT_YET_PRESENT("patch download window"); }

void ClosePatchWindow() { NOT_YET_PRESENT("patch download window"); }
