#include "tests/battle/support/recording_advice.h"

#include "battle/world.h"

namespace battle::test {

void RecordingAdvice::RunFortCaptureAdvice(CBtlObjFort* fort) {
  calls.push_back({fort, CurrentWorld()->state().m_step});
}

}  // namespace battle::test
