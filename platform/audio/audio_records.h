// Records passed across the sound layer, laid out byte for byte as the sound
// library's callers fill them (packed where the original layouts are).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/audio_constants.h"

namespace platform {
class Event;
}

namespace platform::audio {

#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
static_assert(sizeof(WAVEFORMATEX) == 18);

struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  GUID SubFormat;
};
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
#pragma pack(pop)

struct DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
  uint32_t dwPrimaryBuffers;
  uint32_t dwMaxHwMixingAllBuffers;
  uint32_t dwMaxHwMixingStaticBuffers;
  uint32_t dwMaxHwMixingStreamingBuffers;
  uint32_t dwFreeHwMixingAllBuffers;
  uint32_t dwFreeHwMixingStaticBuffers;
  uint32_t dwFreeHwMixingStreamingBuffers;
  uint32_t dwMaxHw3DAllBuffers;
  uint32_t dwMaxHw3DStaticBuffers;
  uint32_t dwMaxHw3DStreamingBuffers;
  uint32_t dwFreeHw3DAllBuffers;
  uint32_t dwFreeHw3DStaticBuffers;
  uint32_t dwFreeHw3DStreamingBuffers;
  uint32_t dwTotalHwMemBytes;
  uint32_t dwFreeHwMemBytes;
  uint32_t dwMaxContigFreeHwMemBytes;
  uint32_t dwUnlockTransferRateHwBuffers;
  uint32_t dwPlayCpuOverheadSwBuffers;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96);

struct DSBCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwUnlockTransferRate;
  uint32_t dwPlayCpuOverhead;
};
static_assert(sizeof(DSBCAPS) == 20);

// 36 bytes where pointers are 4 bytes wide; 40 here.
struct DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  const WAVEFORMATEX* lpwfxFormat;
  GUID guid3DAlgorithm;
};
static_assert(sizeof(DSBUFFERDESC) == 40);

struct D3DVECTOR {
  float x;
  float y;
  float z;
};
static_assert(sizeof(D3DVECTOR) == 12);

struct DS3DBUFFER {
  uint32_t dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  uint32_t dwInsideConeAngle;
  uint32_t dwOutsideConeAngle;
  D3DVECTOR vConeOrientation;
  int32_t lConeOutsideVolume;
  float flMinDistance;
  float flMaxDistance;
  uint32_t dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

struct DS3DLISTENER {
  uint32_t dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  D3DVECTOR vOrientFront;
  D3DVECTOR vOrientTop;
  float flDistanceFactor;
  float flRolloffFactor;
  float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64);

// A notification: the event is set when the play cursor passes dwOffset
// (DSBPN_OFFSETSTOP: when the buffer stops).
struct DSBPOSITIONNOTIFY {
  uint32_t dwOffset;
  platform::Event* hEventNotify;
};
static_assert(sizeof(DSBPOSITIONNOTIFY) == 16);

// The driver description: this fixed part, then the texts it points to.
struct DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA {
  uint32_t Type;
  uint32_t DataFlow;  // 0 render
  GUID DeviceId;
  char* Description;
  char* Module;
  char* Interface;
  uint32_t WaveDeviceId;
};
static_assert(sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA) == 56);
static_assert(offsetof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA, Description) == 24);

}  // namespace platform::audio
