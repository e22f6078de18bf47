#include "ui/lists/selection_modes.h"

namespace {
bool g_record_mode = false;
bool g_saved_progress_mode = false;
}  // namespace

bool IsSelectionRecordMode() { return g_record_mode; }
bool IsSelectionSavedProgressMode() { return g_saved_progress_mode; }

void SetSelectionModes(bool record, bool saved_progress) {
  g_record_mode = record;
  g_saved_progress_mode = saved_progress;
}
