// Provisional connecting animation: draws nothing, but still pumps the
// frame the real step pumps, so every wait of the login keeps running.
#include "app/not_yet_present/connect_animation.h"

#include "app/frame_pump.h"
#include "app/not_yet_present.h"

void StepConnectAnime(int pump) {
  NOT_YET_PRESENT("connecting animation");
  if (pump) PumpFrame();
}
