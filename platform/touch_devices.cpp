/*
 * Asks SDL for touch devices, but only once its video part is up.
 */
#include "platform/touch_devices.h"

#include <SDL.h>

namespace platform {

bool HasTouchDevice() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumTouchDevices() > 0; }

}  // namespace platform
