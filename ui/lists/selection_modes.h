// Modes of the running selection flow that list cells read: record mode
// (the player's collection records: unrevealed officers show no data) and
// saved-progress mode (secret-plan counts from the saved progress). Both
// are off without a running flow (ui/lists/selection_flow.h).
#pragma once

bool IsSelectionRecordMode();
bool IsSelectionSavedProgressMode();
