// Whether the machine has a touch screen or pen digitizer.
#pragma once

namespace platform {

// True when the display system reports at least one touch device. False
// while the display system has not been started.
bool HasTouchDevice();

}  // namespace platform
