// Stand-in for the top-level flow until the start-up screens land: it takes
// the flow's first step (the settings record), records itself and keeps
// frames running until the quit message.
#include "app/not_yet_present/top_level_flow.h"

#include "app/frame_pump.h"
#include "app/not_yet_present.h"
#include "app/startup.h"
#include "data/resources/game_config_services.h"
#include "platform/clock.h"

void RunGame() {
  InitGameConfig();
  if (const char* failure = GameDataLoadFailure()) {
    // A data file the program cannot run without: start-up ends here.
    ReportStartFailure(failure);
    return;
  }
  NOT_YET_PRESENT("top-level flow");
  // Nothing is drawn yet, so a frame need not come round faster than this.
  while (PumpFrame() != 1) platform::Clock::SleepMs(10);
}
