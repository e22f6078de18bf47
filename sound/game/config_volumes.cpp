// The settings record's volume hook; alone in its file so that a test
// linking the call-recording double sees the three calls on the double.
#include "sound/game/sound_calls.h"

void PushConfigVolumes(int bgm, int effects, int voices) {
  SetBgmVolumeWithFade(0, bgm);
  SetSoundEffectVolume(effects);
  SetVoiceVolume(voices);
}
