// Opening, running and closing a battle in a world from its setup record.
// The presentation steps of the open (images, fonts, camera, fog, HUD,
// sound, scene window) belong to the presentation slot and are not part of
// the battle state opened here.
#pragma once

#include <cstdint>
#include <string>

#include "battle/result_record.h"

namespace battle {

class BattleWorld;
struct BtlSetup;
struct BattleState;

// The view settings between the settings record and the battle state: auto
// pause and speed only in mode 0 (0 otherwise), the scroll speed (0..2).
void ApplyViewSettings(BattleState* s);
// Writes them back with the zoomed-out flag and the player's delegation
// toggles, and saves the settings through the save hook.
void SaveViewSettings(const BattleState& s);
// The settings file's save (the program installs SaveConfig; none: the
// record is changed in memory only).
using SettingsSaveHook = void (*)();
void SetBattleSettingsSaveHook(SettingsSaveHook hook);
// Online: sends the start marker and waits for the peer's (at most tuning
// value 382 seconds of the world's clock). 1 when the start may proceed;
// always 1 offline.
int WaitForPeerStart(BattleWorld& world);

// The battle state's start values for a record and a commander code (-1:
// the player commands nothing and sees both sides).
int SetupBattleScene(BattleWorld& world, int32_t commander_code, BtlSetup* setup, int tutorial);
// The units of the record at their start positions.
int CreateBattleUnits(BattleWorld& world, const BtlSetup& setup);
// Field, gates, stores, units and the AI's start. 1, or 0 with everything
// opened closed again.
int OpenBattle(BattleWorld& world, BtlSetup* setup);
// Closes what the open did (nothing when no battle is open).
void ReleaseSprite(BattleWorld& world);

// Everything before the frame loop: validation, the record's magic, the
// scene, the open, the plans and the opening direction, the clock reset.
// 0 when the record is refused or the open fails (no battle is open then).
int BeginBattle(BattleWorld& world, BtlSetup* setup, int32_t commander_code, int tutorial);
// The sequencer emptied and the opening of the player's side requested: in
// battle mode 0 for its commander officer, otherwise for its first unit
// (slot side x 16). RunBattle does it after the war council; the headless
// runner after BeginBattle, so that both play the same opening.
void RequestBattleOpening(BattleWorld& world);
// The tutorial's introduction advice, requested after the opening in a
// tutorial battle (not online) with advice on; nothing otherwise.
void RequestTutorialIntro(BattleWorld& world);
// Replay file number of the world's counter (0..9, then the counter moves
// on; a counter above 9 goes back to 0 without a file).
void WriteNextReplay(BattleWorld& world);
// The line a battle's end leaves in the log, alike on both peers of an
// online battle and in the headless runner's output, so that two runs can
// be compared from their logs:
//   battle end: mode M step N turn T winner A,B cs 0xCCCCCCCC
//     dg 0xDDDDDDDDDDDDDDDD commands C0,C1
// (one line, no line end): the last lockstep checksum (the history's entry
// of turn T), the digest of the state's `sim` section and the write
// indexes of the two sides' delayed command stores. A battle cut short
// mid-turn (a runner's step limit) is the exception for the command
// counts only: a command a world stored in its last turn has not yet gone
// to the peer, so each world's own count can stand one higher there.
std::string BattleEndLine(BattleWorld& world);
// The whole battle with the world's clock: 1 when it ended with an end
// state other than 0, 1 and 2, else 0. The battle is closed on return,
// after BattleEndLine has gone to the log.
// The record's seed values are taken from the progress block first, the
// peer's start is awaited and the war council runs when the player has a
// commander (`result` goes to the council).
int RunBattle(BattleWorld& world, BtlSetup* setup, int32_t commander_code, int tutorial, BtlResult* result = nullptr);

}  // namespace battle
