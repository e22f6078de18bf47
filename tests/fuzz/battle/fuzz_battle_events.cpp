// The battle input under arbitrary events (battle_events_harness.h): the
// input's event stream fed to the battle input of the sample practice
// battle, which plays from a point saved after its open until
// kFramesAfterEvents frames after the input's last event (at most 600
// frames). Nothing crashes or reads out of bounds, and the input changes
// the battle only through commands: the trace of the run first parts from
// the trace of the same battle without input at a line of an executed
// command, never at a step's digest, and the run's recorded commands
// played alone into the battle for as many steps end on its digest.
// BattleEventsFuzzRuns checks on the seeds that the shortened run executes
// every command of the input's side that the 600 frames execute.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/battle/battle_events_harness.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

ORVEX_FUZZ_SEEDS { return battle_events_fuzz::Seeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace battle_events_fuzz;
  const std::vector<std::string>& quiet = QuietTrace();
  if (size < 1) return 0;
  const int32_t steps = PlayedSteps(data, size, kFramesAfterEvents);
  const battle::headless::RunResult r = PlayEvents(data, size, kFramesAfterEvents);
  FUZZ_CHECK(r.opened);
  // Where the run first parts from the quiet one, an executed command
  // stands. The run's end line is not one of the battle's lines.
  FUZZ_CHECK(!r.trace.empty());
  const std::size_t n = std::min(quiet.size(), r.trace.size() - 1);
  std::size_t i = 0;
  while (i < n && quiet[i] == r.trace[i]) ++i;
  if (i < n) FUZZ_CHECK(r.trace[i].rfind("cmd ", 0) == 0);
  if (i == n) return 0;
  // The recorded commands alone, played into the same battle, end on the
  // same digest.
  bool ok = false;
  const battle::headless::RunResult again = ReplayRecordedCommands(r, steps, &ok);
  FUZZ_CHECK(ok);
  FUZZ_CHECK(again.opened);
  FUZZ_CHECK(again.end_step == r.end_step);
  FUZZ_CHECK(again.last_digest == r.last_digest);
  return 0;
}
