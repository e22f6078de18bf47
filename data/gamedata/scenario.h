// Scenario loading and the save stream of the game data object.
//
// A scenario file "Scenario\Scenario%d.dat" is a keyed chunk container whose
// blocks are the tables' record arrays (ids 128..159); the game header is
// block 149 and the progress block 137. The save stream holds 27 blocks in
// a fixed order without ids (CGameData::WriteSave / ReadSave).
#pragma once

#include "data/gamedata/game_data.h"

class CLnkFile;

// Opens scenario n and reads its blocks (ReadScenarioBlocks); 1 on success,
// 0 when the file cannot be opened (the tables keep their contents) or the
// walk fails. Does not link the tables.
int LoadScenario(int scenario);

// The block walk over an open container: the header first (0, no message,
// when it cannot be read); a header for another scenario shows
// "無効なシナリオデータのため\n読み込めません" (ShowMessageAndWait) and gives 0 with no table touched; then each
// listed id in stored order feeds its table (135 brings 136 with it; an
// unreadable 137 ends the walk with 0). A block larger than its table is
// refused and logged ("block %d too large"), the table and its count left
// as they were. 1 at the end.
int ReadScenarioBlocks(int scenario, CLnkFile* file);

// Links every table of the game data object.
void LinkAllGameData();
