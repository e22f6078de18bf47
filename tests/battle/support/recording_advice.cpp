/*
 * Logs fort captures with the current world's step, so a world must be current, and unit targets
 * by slot.
 */
#include "tests/battle/support/recording_advice.h"

#include "battle/units/unit_formation.h"
#include "battle/world.h"

namespace battle::test {

void RecordingAdvice::RunFortCaptureAdvice(CBtlObjFort* fort) {
  calls.push_back({fort, CurrentWorld()->state().m_step});
}

void RecordingAdvice::ShowAdviceUnitTarget(CUnitFormation* unit) { Note("unit_target", unit->m_slot, 0); }

}  // namespace battle::test
