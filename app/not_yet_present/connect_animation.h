// The connecting animation shown while the online client waits.
#pragma once

// One frame of the animation; with `pump` set it also pumps a frame.
void StepConnectAnime(int pump);
