// The duel and war council slot. The duel screen and the council sit above
// the battle library: the program installs them at start-up; until then
// (and in headless worlds) an empty slot accepts no challenge.
#pragma once

#include <cstdint>

#include "battle/duel_outcome.h"
#include "battle/result_record.h"

namespace battle {

class CUnitFormation;
struct BtlSetup;

class DuelCouncil {
 public:
  virtual ~DuelCouncil() = default;
  // 1 when unit b takes up a duel challenge from unit a, else 0. `roll`: the
  // acceptance is drawn (a striking unit proposing the challenge); without
  // it the challenge's command is about to run the duel.
  virtual int CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) = 0;
  // Plays the duel of a against b and fills `result` (left as it is when
  // the duel gave none).
  virtual DuelOutcome RunDuel(CUnitFormation* /*a*/, CUnitFormation* /*b*/, DuelResult* /*result*/) {
    return DuelOutcome::Finished;
  }
  // The war council before the battle, which may change the record's
  // secret plans: 1 to go on, 0 fails the battle. Skipped by default, so
  // the record's plans stand.
  virtual int RunWarCouncil(BtlSetup* /*setup*/, BtlResult* /*result*/) { return 1; }
};

class AbsentDuelCouncil : public DuelCouncil {
 public:
  int CheckDuelChallenge(CUnitFormation*, CUnitFormation*, int) override { return 0; }
};

// What an empty slot uses: the absent council until the program installs
// its own (null restores the absent one).
DuelCouncil* DefaultDuelCouncil();
void SetDefaultDuelCouncil(DuelCouncil* council);

}  // namespace battle
