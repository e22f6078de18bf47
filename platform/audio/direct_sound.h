// The sound layer the sound library talks to: a device, primary and
// secondary buffers, a 3-D listener, 3-D buffers, position notifications and
// the driver description property set. Every object is reference counted;
// a child keeps its parent alive (a buffer its device, the listener its
// primary buffer), so references may be released in any order. All output
// goes through one software mixer per device (platform/audio/mixer.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/audio_constants.h"
#include "platform/audio/audio_records.h"
#include "platform/window_types.h"

namespace platform::audio {

class IDirectSound3DBuffer;
class IDirectSound3DListener;
class IDirectSoundNotify;

class IUnknownLike {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknownLike() = default;
};

class IDirectSoundBuffer8 : public IUnknownLike {
 public:
  // Another reference of this interface.
  virtual HRESULT QueryBuffer8(IDirectSoundBuffer8** out) = 0;
  // E_NOINTERFACE when the buffer lacks the control.
  virtual HRESULT Query3DBuffer(IDirectSound3DBuffer** out) = 0;
  virtual HRESULT QueryNotify(IDirectSoundNotify** out) = 0;
  virtual HRESULT QueryListener(IDirectSound3DListener** out) = 0;

  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
  virtual HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) = 0;
  virtual HRESULT GetVolume(int32_t* volume) = 0;
  virtual HRESULT GetPan(int32_t* pan) = 0;
  virtual HRESULT GetFrequency(uint32_t* frequency) = 0;
  virtual HRESULT GetStatus(uint32_t* status) = 0;
  virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2, uint32_t* bytes2,
                       uint32_t flags) = 0;
  virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual HRESULT SetCurrentPosition(uint32_t position) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT SetVolume(int32_t volume) = 0;
  virtual HRESULT SetPan(int32_t pan) = 0;
  virtual HRESULT SetFrequency(uint32_t frequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) = 0;
  virtual HRESULT Restore() = 0;

 protected:
  ~IDirectSoundBuffer8() = default;
};
using IDirectSoundBuffer = IDirectSoundBuffer8;

class IDirectSound3DListener : public IUnknownLike {
 public:
  virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DLISTENER* params, uint32_t apply) = 0;
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  ~IDirectSound3DListener() = default;
};

class IDirectSound3DBuffer : public IUnknownLike {
 public:
  virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* params, uint32_t apply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, uint32_t apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, uint32_t apply) = 0;
  virtual HRESULT SetMinDistance(float distance, uint32_t apply) = 0;
  virtual HRESULT SetMaxDistance(float distance, uint32_t apply) = 0;

 protected:
  ~IDirectSound3DBuffer() = default;
};

class IDirectSoundNotify : public IUnknownLike {
 public:
  // DSERR_INVALIDCALL while the buffer plays.
  virtual HRESULT SetNotificationPositions(uint32_t count, const DSBPOSITIONNOTIFY* positions) = 0;

 protected:
  ~IDirectSoundNotify() = default;
};

class IDirectSound8 : public IUnknownLike {
 public:
  // Opens the default output (null GUID); DSERR_NODRIVER for another device,
  // DSERR_ALREADYINITIALIZED the second time.
  virtual HRESULT Initialize(const GUID* device) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;
  virtual HRESULT SetCooperativeLevel(WindowHandle window, uint32_t level) = 0;
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** out, void* outer) = 0;

 protected:
  ~IDirectSound8() = default;
};

class IKsPropertySet : public IUnknownLike {
 public:
  // Answers S_OK with the size the property needs in *returned, filling
  // what fits in `data`.
  virtual HRESULT Get(const GUID& set, uint32_t id, void* instance, uint32_t instance_length, void* data,
                      uint32_t length, uint32_t* returned) = 0;

 protected:
  ~IKsPropertySet() = default;
};

// An uninitialised device object.
HRESULT CreateDirectSound8(IDirectSound8** out);
// The driver description property set; E_FAIL and null when a test removed
// it.
HRESULT OpenPrivatePropertySet(IKsPropertySet** out);

// Why the last device that asked for the system output plays on the null
// output instead ("" when it opened).
std::string GetOutputFallbackReason();

// ----- Test hooks ---------------------------------------------------------

class Sink;
// The output the next devices start on (not owned; null restores the
// normal choice).
void SetSinkForTesting(Sink* sink);

struct PropertySetForTesting {
  bool absent = false;
  uint32_t type = DIRECTSOUNDDEVICE_TYPE_WDM;
  std::string description;           // CP932; empty: the open output's own
  int64_t reported_size = -1;        // the size answered; -1 the true one
  bool description_outside = false;  // points the description outside the block
};
// Null restores the real property set.
void SetPropertySetForTesting(const PropertySetForTesting* behaviour);

// Capability flags reported by devices; a negative value restores them.
void SetCapsForTesting(int64_t flags);
// The next CreateSoundBuffer (of any device) fails with hr.
void FailNextCreateBufferForTesting(HRESULT hr);
// CreateSoundBuffer refuses DSBCAPS_LOCHARDWARE while set.
void RefuseHardwareLocationForTesting(bool refuse);
void LoseAllBuffersForTesting(IDirectSound8* device);
void RemoveDeviceForTesting(IDirectSound8* device);

struct BufferStateForTesting {
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  float distance_gain = 1.0f;  // the 3-D stage's gain by distance
  float left_3d = 1.0f;        // the 3-D stage's placement per side
  float right_3d = 1.0f;
  DS3DBUFFER applied3d{};
};
BufferStateForTesting InspectBufferForTesting(IDirectSoundBuffer8* buffer);
// The listener parameters the mixer renders with.
DS3DLISTENER CommittedListenerForTesting(IDirectSound8* device);
// The format last set on the device's primary buffer, and how often it was.
WAVEFORMATEXTENSIBLE PrimaryFormatForTesting(IDirectSound8* device, int* set_count);

}  // namespace platform::audio
