// Modes of the running selection flow that list cells read: record mode
// (the player's collection records: unrevealed officers show no data) and
// saved-progress mode (secret-plan counts from the saved progress). Both
// are off until the selection flow sets them.
#pragma once

bool IsSelectionRecordMode();
bool IsSelectionSavedProgressMode();
void SetSelectionModes(bool record, bool saved_progress);
