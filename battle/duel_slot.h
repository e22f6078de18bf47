// The duel and war council slot. The duel rules and screen sit above the
// battle library; until the application installs them as the process
// default, no challenge is accepted.
#pragma once

namespace battle {

class CUnitFormation;

class DuelCouncil {
 public:
  virtual ~DuelCouncil() = default;
  // 1 when unit b takes up a duel challenge from unit a, else 0.
  virtual int CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b) = 0;
};

class AbsentDuelCouncil final : public DuelCouncil {
 public:
  int CheckDuelChallenge(CUnitFormation*, CUnitFormation*) override { return 0; }
};

// The process default (set once by the application before any battle).
void SetDefaultDuelCouncil(DuelCouncil* council);
DuelCouncil* DefaultDuelCouncil();

}  // namespace battle
