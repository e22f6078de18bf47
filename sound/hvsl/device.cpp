/*
 * Opens a DirectSound device, checks that it can do the job and then drives the registered players
 * from one update pass. Creation goes through HvslCreateDevice, which builds the object in the
 * caller's memory and undoes a failed start. Setters for the listener and ducking only store
 * values; Update later turns them into layer calls and gain changes, so nothing is heard until it
 * runs. A non-null direct_sound_ marks the device as initialised, and one recursive lock guards
 * the shared state because public methods call each other while holding it.
 */
#include "sound/hvsl/device.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "foundation/err_log.h"
#include "platform/clock.h"
#include "sound/hvsl/result.h"

namespace hvsl {

namespace audio = platform::audio;

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// A NaN fails both comparisons, so range checks built on this reject it.
bool Inside(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Null for a type of 4 or more, which is how Set3DAlgorithm recognises a bad argument.
const audio::GUID* AlgorithmGuid(uint32_t type) {
  static const audio::GUID kGuids[4] = {audio::DS3DALG_DEFAULT, audio::DS3DALG_NO_VIRTUALIZATION,
                                        audio::DS3DALG_HRTF_FULL, audio::DS3DALG_HRTF_LIGHT};
  return type < 4 ? &kGuids[type] : nullptr;
}

// Negating z turns the library's right-handed vectors into DirectSound's left-handed ones: the
// default front {0, 0, -1} becomes {0, 0, 1}. The w component is dropped.
audio::D3DVECTOR ToLayer(const HvslVector4& v) { return {v.x, v.y, -v.z}; }

}  // namespace

// ----- Silent buffer ---------------------------------------------------------

HRESULT HvslSilentBuffer::Create(audio::IDirectSound8* ds, const audio::WAVEFORMATEX* format) {
  const uint32_t align = format->nBlockAlign;
  // A quarter of a second of sound, multiplied in 64 bits so that large formats don't overflow,
  // then cut to whole sample frames. With 4-byte frames at 22050 Hz this gives 22050 bytes, and
  // the remainder of 2 is removed to leave 22048.
  uint32_t bytes = static_cast<uint32_t>(uint64_t{align} * format->nSamplesPerSec / 4);
  if (align != 0) bytes -= bytes % align;
  audio::DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = audio::DSBCAPS_LOCSOFTWARE;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = format;
  HRESULT hr = ds->CreateSoundBuffer(&desc, &buffer_, nullptr);
  if (audio::Failed(hr)) {
    buffer_ = nullptr;
    return hr;
  }
  // 8-bit PCM is unsigned with its midpoint at 0x80; wider PCM is signed and rests at 0.
  silence_ = format->wBitsPerSample == 8 ? 0x80 : 0;
  // Only a lost buffer is worth another try; success or a different error ends the loop at once.
  // Ten lost attempts block the caller for about a second. The buffer is kept on failure, and
  // Initialize frees it through ReleaseDirectSound.
  for (int attempt = 0; attempt < 10; ++attempt) {
    hr = Fill();
    if (audio::Succeeded(hr)) hr = buffer_->Play(0, 0, audio::DSBPLAY_LOOPING);
    if (hr != audio::DSERR_BUFFERLOST) break;
    platform::Clock::SleepMs(100);
  }
  return hr;
}

HRESULT HvslSilentBuffer::Fill() {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  HRESULT hr = buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER);
  // A lost buffer has no memory to lock, so it is restored and locked once more. If that fails
  // too, the caller gets the error.
  if (hr == audio::DSERR_BUFFERLOST) {
    buffer_->Restore();
    hr = buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER);
  }
  if (audio::Failed(hr)) return hr;
  // A lock of the entire buffer from offset 0 does not wrap, so the first region covers it all and
  // the second is unlocked with 0 bytes written.
  std::memset(p1, silence_, n1);
  return buffer_->Unlock(p1, n1, p2, 0);
}

HRESULT HvslSilentBuffer::Service() {
  if (buffer_ == nullptr) return 1;
  uint32_t status = 0;
  const HRESULT hr = buffer_->GetStatus(&status);
  // When the status call itself reports the loss, the buffer is given up for good: later calls
  // return 1. A loss reported only in the status bits is handled below by restoring the memory and
  // writing the silence again, since restored contents are undefined.
  if (hr == audio::DSERR_BUFFERLOST) {
    buffer_->Stop();
    buffer_->Release();
    buffer_ = nullptr;
    return hr;
  }
  if (audio::Succeeded(hr) && (status & audio::DSBSTATUS_BUFFERLOST)) {
    buffer_->Restore();
    return Fill();
  }
  return hr;
}

// Blocks for 100 ms when a buffer exists. The cleared pointer makes a second call, such as the
// destructor's after Shutdown, return at once.
void HvslSilentBuffer::Release() {
  if (buffer_ == nullptr) return;
  platform::Clock::SleepMs(100);
  buffer_->Stop();
  buffer_->Release();
  buffer_ = nullptr;
}

// ----- Device ----------------------------------------------------------------

HvslSoundDevice::HvslSoundDevice() {
  description_.Assign("");
  // Rests the fade at full gain, equal to the initial duck_gain_, so the first Update reports no
  // change.
  duck_fade_.Start(0, 1.0f, 1.0f);
}

// Covers the silent buffer only; the listener and device objects are released by Shutdown, which
// must run first.
HvslSoundDevice::~HvslSoundDevice() { silent_buffer_.Release(); }

int32_t HvslSoundDevice::Initialize(const HvslDeviceDesc& desc) {
  Guard guard(lock_);
  if (direct_sound_ != nullptr) return kHvslInUse;
  voice_flags_ = desc.voiceFlags;
  // Checked before the device is opened, so a bad algorithm leaves nothing to undo.
  const int32_t algorithm = Set3DAlgorithm(desc.algorithm3D);
  if (algorithm != 0) return algorithm;
  if (audio::Failed(CreateDirectSound(desc))) {
    // CreateDirectSound can fail with some objects already made, and this releases whatever
    // exists.
    ReleaseDirectSound();
    return kHvslNoResource;
  }
  listener_ = SoundListener{};
  listener_.front = {0.0f, 0.0f, -1.0f, 0.0f};
  listener_.top = {0.0f, 1.0f, 0.0f, 0.0f};
  CommitListener();
  // CommitListener has just handed over every field, so nothing is left to resend. The values are
  // deferred and take effect when Update commits them.
  listener_dirty_ = 0;
  return 0;
}

// Runs under the lock taken by Initialize. Early returns leave created objects in the members, and
// the caller cleans them up.
HRESULT HvslSoundDevice::CreateDirectSound(const HvslDeviceDesc& desc) {
  HRESULT hr = audio::CreateDirectSound8(&direct_sound_);
  if (audio::Failed(hr)) return hr;
  hr = direct_sound_->Initialize(desc.deviceGuid);
  if (audio::Failed(hr)) return hr;
  const std::string reason = audio::GetOutputFallbackReason();
  // A fallback is only logged, and the device still opens. Text beyond the 512-byte line is cut
  // off.
  if (!reason.empty()) {
    char line[512];
    std::snprintf(line, sizeof(line), "audio output unavailable: %s\n", reason.c_str());
    g_err_log.Write(line);
  }

  audio::DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  hr = direct_sound_->GetCaps(&caps);
  if (audio::Failed(hr)) return hr;
  // An emulated driver needs flag 0x100, and once accepted it skips the capability checks below.
  if (caps.dwFlags & audio::DSCAPS_EMULDRIVER) {
    if (!(desc.flags & 0x100)) return audio::HVSL_E_EMULATED_DRIVER;
  } else {
    if (!(caps.dwFlags & audio::DSCAPS_PRIMARY16BIT)) return audio::HVSL_E_NO_PRIMARY16BIT;
    if (!(caps.dwFlags & audio::DSCAPS_PRIMARYSTEREO)) return audio::HVSL_E_NO_PRIMARYSTEREO;
    if (!(caps.dwFlags & audio::DSCAPS_SECONDARY16BIT)) return audio::HVSL_E_NO_SECONDARY16BIT;
    if (!(caps.dwFlags & audio::DSCAPS_SECONDARYMONO)) return audio::HVSL_E_NO_SECONDARYMONO;
    if (!(caps.dwFlags & audio::DSCAPS_SECONDARYSTEREO)) return audio::HVSL_E_NO_SECONDARYSTEREO;
  }

  // DirectSound wants the cooperative level set before buffers are used, and changing the primary
  // format below requires at least the priority level.
  hr = direct_sound_->SetCooperativeLevel(desc.window, desc.cooperativeLevel);
  if (audio::Failed(hr)) return hr;

  {
    CHvslDSUtil util;
    CHvslDSUtil::SDeviceDescData record;
    hr = util.GetDeviceDescription(desc.deviceGuid, &record);
    if (audio::Failed(hr)) return hr;
    // The text must lie inside the returned block and end in it.
    const char* block = reinterpret_cast<const char*>(record.data());
    const char* text = record.data()->Description;
    const size_t fixed = sizeof(CHvslDSUtil::DescriptionRecord);
    // The range tests come first so that the length given to memchr is positive and the search
    // stays inside the block. A pointer into the fixed record itself is refused as well.
    if (text == nullptr || text < block + fixed || text >= block + record.capacity() ||
        std::memchr(text, 0, static_cast<size_t>(block + record.capacity() - text)) == nullptr)
      return audio::E_FAIL;
    switch (record.data()->Type) {
      case audio::DIRECTSOUNDDEVICE_TYPE_EMULATED:
        driver_kind_ = 1;
        break;
      case audio::DIRECTSOUNDDEVICE_TYPE_VXD:
        driver_kind_ = 2;
        break;
      case audio::DIRECTSOUNDDEVICE_TYPE_WDM:
        driver_kind_ = 3;
        break;
      default:
        return audio::E_FAIL;
    }
    description_.Assign(text);
  }

  audio::WAVEFORMATEXTENSIBLE format{};
  // Bytes per frame: 6 channels of 16 bits give 6 * 2 = 12, and at 48000 Hz that makes 576000
  // bytes per second.
  const uint16_t block_align = static_cast<uint16_t>(desc.channels * (desc.bitsPerSample / 8));
  format.Format.nChannels = static_cast<uint16_t>(desc.channels);
  format.Format.nSamplesPerSec = desc.sampleRate;
  format.Format.wBitsPerSample = desc.bitsPerSample;
  format.Format.nBlockAlign = block_align;
  format.Format.nAvgBytesPerSec = desc.sampleRate * block_align;
  if (desc.channels <= 2) {
    format.Format.wFormatTag = audio::WAVE_FORMAT_PCM;
    format.Format.cbSize = 0;
  } else {
    format.Format.wFormatTag = audio::WAVE_FORMAT_EXTENSIBLE;
    // The number of bytes that WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX.
    format.Format.cbSize = 22;
    format.wValidBitsPerSample = desc.bitsPerSample;
    format.SubFormat = audio::KSDATAFORMAT_SUBTYPE_PCM;
    // The mask has one bit per channel: 0x33 is front and back pairs, 0x37 adds the front centre
    // and 0x3F the low-frequency channel. Other counts above two, such as 3, are refused.
    switch (desc.channels) {
      case 4:
        format.dwChannelMask = 0x33;
        break;
      case 5:
        format.dwChannelMask = 0x37;
        break;
      case 6:
        format.dwChannelMask = 0x3F;
        break;
      default:
        return audio::E_UNEXPECTED;
    }
  }

  // The output format is applied to the primary buffer only for drivers other than WDM. On WDM it
  // serves just the optional silent buffer.
  if (driver_kind_ != 3) {
    audio::DSBUFFERDESC primary_desc{};
    primary_desc.dwSize = sizeof(primary_desc);
    primary_desc.dwFlags = audio::DSBCAPS_PRIMARYBUFFER;
    audio::IDirectSoundBuffer8* primary = nullptr;
    hr = direct_sound_->CreateSoundBuffer(&primary_desc, &primary, nullptr);
    if (audio::Failed(hr)) return hr;
    hr = primary->SetFormat(&format.Format);
    // Released before the result is tested so that a failed SetFormat doesn't leak the reference.
    primary->Release();
    if (audio::Failed(hr)) return hr;
  } else if (desc.flags & 0x200) {
    hr = silent_buffer_.Create(direct_sound_, &format.Format);
    if (audio::Failed(hr)) return hr;
  }

  device_guid_ = desc.deviceGuid != nullptr ? *desc.deviceGuid : audio::GUID_NULL;

  // The listener interface can be obtained only from a primary buffer created with 3-D control,
  // whatever the driver kind. It holds its own reference, so the buffer can be released straight
  // after the query.
  audio::DSBUFFERDESC listener_desc{};
  listener_desc.dwSize = sizeof(listener_desc);
  listener_desc.dwFlags = audio::DSBCAPS_PRIMARYBUFFER | audio::DSBCAPS_CTRL3D;
  audio::IDirectSoundBuffer8* primary = nullptr;
  hr = direct_sound_->CreateSoundBuffer(&listener_desc, &primary, nullptr);
  if (audio::Failed(hr)) return hr;
  hr = primary->QueryListener(&listener3d_);
  primary->Release();
  if (audio::Failed(hr)) listener3d_ = nullptr;
  return hr;
}

int32_t HvslSoundDevice::Shutdown() {
  Guard guard(lock_);
  // Slots are cleared without telling the players. A player that unregisters afterwards gets
  // kHvslNotInitialized.
  for (IHvslDevicePlayer*& p : players_) p = nullptr;
  ReleaseDirectSound();
  return 0;
}

// Objects made from the device go before the device itself. Each pointer is nulled, so this may
// run after a partial start or more than once.
void HvslSoundDevice::ReleaseDirectSound() {
  Guard guard(lock_);
  silent_buffer_.Release();
  if (listener3d_ != nullptr) {
    listener3d_->Release();
    listener3d_ = nullptr;
  }
  if (direct_sound_ != nullptr) {
    direct_sound_->Release();
    direct_sound_ = nullptr;
  }
  device_guid_ = audio::GUID_NULL;
  description_.Assign("");
  driver_kind_ = 0;
}

audio::IDirectSound8* HvslSoundDevice::GetDirectSound() {
  Guard guard(lock_);
  // The reference is added under the lock so that a Shutdown on another thread cannot free the
  // object before the caller owns its share.
  if (direct_sound_ != nullptr) direct_sound_->AddRef();
  return direct_sound_;
}

uint32_t HvslSoundDevice::GetFlags() {
  Guard guard(lock_);
  return voice_flags_;
}

const audio::GUID* HvslSoundDevice::Get3DAlgorithm() {
  Guard guard(lock_);
  return &algorithm3d_;
}

float HvslSoundDevice::GetDistanceFactor() {
  Guard guard(lock_);
  return listener_.distanceFactor;
}

int32_t HvslSoundDevice::GetDriverKind() {
  Guard guard(lock_);
  return driver_kind_;
}

const char* HvslSoundDevice::GetDescription() {
  Guard guard(lock_);
  return description_.c_str();
}

// All checks come before the first copy, so a rejected call changes nothing: position plus a
// rolloff of 12 leaves the old position in place. Accepted parts are marked dirty and sent by the
// next Update that includes the listener.
int32_t HvslSoundDevice::SetListener(const SoundListener& listener, uint32_t flags) {
  Guard guard(lock_);
  if (direct_sound_ == nullptr) return kHvslNotInitialized;
  flags &= 0x7F;
  if (flags == 0) return 0;
  // The FLT_MIN bound refuses zero and negative factors, and FLT_MAX refuses infinity.
  if ((flags & kListenerDistanceFactor) && !Inside(listener.distanceFactor, FLT_MIN, FLT_MAX))
    return kHvslInvalidArgument;
  if ((flags & kListenerRolloffFactor) && !Inside(listener.rolloffFactor, 0.0f, 10.0f)) return kHvslInvalidArgument;
  if ((flags & kListenerDopplerFactor) && !Inside(listener.dopplerFactor, 0.0f, 10.0f)) return kHvslInvalidArgument;
  if (flags & kListenerPosition) listener_.position = listener.position;
  if (flags & kListenerVelocity) listener_.velocity = listener.velocity;
  if (flags & kListenerFront) listener_.front = listener.front;
  if (flags & kListenerTop) listener_.top = listener.top;
  if (flags & kListenerDistanceFactor) listener_.distanceFactor = listener.distanceFactor;
  if (flags & kListenerRolloffFactor) listener_.rolloffFactor = listener.rolloffFactor;
  if (flags & kListenerDopplerFactor) listener_.dopplerFactor = listener.dopplerFactor;
  listener_dirty_ |= flags;
  return 0;
}

int32_t HvslSoundDevice::GetListener(SoundListener* out) {
  Guard guard(lock_);
  if (direct_sound_ == nullptr) return kHvslNotInitialized;
  if (out != nullptr) *out = listener_;
  return 0;
}

int32_t HvslSoundDevice::Set3DAlgorithm(uint32_t type) {
  const audio::GUID* guid = AlgorithmGuid(type);
  if (guid == nullptr) return kHvslInvalidArgument;
  Guard guard(lock_);
  algorithm3d_ = *guid;
  return 0;
}

// The settings are read only when Update starts a fade, so a change made while sounds are already
// ducked waits for the next fade that uses it.
int32_t HvslSoundDevice::SetDucking(float level, uint32_t attack_ms, uint32_t release_ms) {
  if (!Inside(level, 0.0f, 1.0f) || attack_ms > 1000 || release_ms > 10000) return kHvslInvalidArgument;
  Guard guard(lock_);
  if (direct_sound_ == nullptr) return kHvslNotInitialized;
  duck_level_ = level;
  duck_attack_ = attack_ms;
  duck_release_ = release_ms;
  return 0;
}

float HvslSoundDevice::GetDuckGain() {
  Guard guard(lock_);
  return duck_gain_;
}

bool HvslSoundDevice::GetDuckGainChanged() {
  Guard guard(lock_);
  return duck_gain_changed_;
}

// Takes the first free slot in the range and returns its position within that range, not the index
// in players_. A stream player placed in players_[3] gets 2, matching the update flag
// kUpdateStream0 << 2.
int32_t HvslSoundDevice::Register(IHvslDevicePlayer* player, int first, int count) {
  if (player == nullptr) return kHvslInvalidArgument;
  Guard guard(lock_);
  if (direct_sound_ == nullptr) return kHvslNotInitialized;
  for (int i = 0; i < count; ++i) {
    if (players_[first + i] == nullptr) {
      players_[first + i] = player;
      return i;
    }
  }
  return kHvslInUse;
}

// Clears the first slot in the range that holds the player and returns the same relative position
// as Register.
int32_t HvslSoundDevice::Unregister(IHvslDevicePlayer* player, int first, int count) {
  if (player == nullptr) return kHvslInvalidArgument;
  Guard guard(lock_);
  if (direct_sound_ == nullptr) return kHvslNotInitialized;
  for (int i = 0; i < count; ++i) {
    if (players_[first + i] == player) {
      players_[first + i] = nullptr;
      return i;
    }
  }
  return kHvslInvalidArgument;
}

// These ranges must agree with the fixed indexes that Update uses: 0, 1 to 4, and 5.
int32_t HvslSoundDevice::RegisterEffectPlayer(IHvslDevicePlayer* p) { return Register(p, 0, 1); }
int32_t HvslSoundDevice::RegisterStreamPlayer(IHvslDevicePlayer* p) { return Register(p, 1, 4); }
int32_t HvslSoundDevice::RegisterMultiStreamPlayer(IHvslDevicePlayer* p) { return Register(p, 5, 1); }
int32_t HvslSoundDevice::UnregisterEffectPlayer(IHvslDevicePlayer* p) { return Unregister(p, 0, 1); }
int32_t HvslSoundDevice::UnregisterStreamPlayer(IHvslDevicePlayer* p) { return Unregister(p, 1, 4); }
int32_t HvslSoundDevice::UnregisterMultiStreamPlayer(IHvslDevicePlayer* p) { return Unregister(p, 5, 1); }

void HvslSoundDevice::CommitListener() {
  if (listener3d_ == nullptr) return;
  audio::DS3DLISTENER params{};
  params.dwSize = sizeof(params);
  // Reads the current block first so that the write below starts from a valid, complete structure.
  if (audio::Failed(listener3d_->GetAllParameters(&params))) return;
  params.vPosition = ToLayer(listener_.position);
  params.vVelocity = ToLayer(listener_.velocity);
  params.vOrientFront = ToLayer(listener_.front);
  params.vOrientTop = ToLayer(listener_.top);
  params.flDistanceFactor = listener_.distanceFactor;
  params.flRolloffFactor = listener_.rolloffFactor;
  params.flDopplerFactor = listener_.dopplerFactor;
  // Deferred, so all listener changes take effect together at CommitDeferredSettings.
  listener3d_->SetAllParameters(&params, audio::DS3D_DEFERRED);
}

int32_t HvslSoundDevice::Update(uint32_t flags) {
  Guard guard(lock_);
  if (direct_sound_ == nullptr) return kHvslNotInitialized;
  // The flags choose the player passes and the listener step; ducking and the silent buffer are
  // serviced on every call.
  if (flags == 0) flags = 0xFFFFFFFFu;

  // 1. The ducking gain.
  duck_fade_.Tick(platform::Clock::NowMs());
  // Settled before any player runs, so all passes of this Update see one gain. The changed mark
  // lasts until the next Update.
  if (duck_fade_.current != duck_gain_) {
    duck_gain_ = duck_fade_.current;
    duck_gain_changed_ = true;
  } else {
    duck_gain_changed_ = false;
  }
  // 2. Command passes.
  if ((flags & kUpdateEffect) && players_[0] != nullptr) players_[0]->CommandPass();
  if ((flags & kUpdateMultiStream) && players_[5] != nullptr) players_[5]->CommandPass();
  // 3. The listener, and every deferred 3-D setting with it.
  if (flags & kUpdateListener) {
    if (listener_dirty_ != 0) {
      CommitListener();
      listener_dirty_ = 0;
    }
    // Committed even when the listener is unchanged, because deferred settings made in the command
    // passes above may be waiting.
    if (listener3d_ != nullptr) listener3d_->CommitDeferredSettings();
  }
  // 4. Update passes.
  if ((flags & kUpdateEffect) && players_[0] != nullptr) players_[0]->UpdatePass();
  for (int i = 0; i < 4; ++i) {
    // Stream i uses bit 0x100 << i and slot 1 + i, so flag 0x400 runs players_[3].
    if ((flags & (kUpdateStream0 << i)) && players_[1 + i] != nullptr) players_[1 + i]->UpdatePass();
  }
  if ((flags & kUpdateMultiStream) && players_[5] != nullptr) players_[5]->UpdatePass();
  // 5. Ducking requests since the last pass.
  const int32_t d = duck_requests_.exchange(0);
  // The exchange takes the net sum, so a start and an end between two passes cancel out and begin
  // no fade.
  if (d != 0) {
    const int32_t n = duck_count_ + d;
    // The attack starts when the count leaves zero, the release when it falls back. With level
    // 0.4, a sum of +2 fades towards 0.4, a following -1 leaves the fade alone, and another -1
    // fades to 1.0. Both start from the current gain, so turning round halfway causes no jump.
    if (duck_count_ == 0) {
      duck_fade_.Start(duck_attack_, duck_fade_.current, duck_level_);
    } else if (n <= 0) {
      duck_fade_.Start(duck_release_, duck_fade_.current, 1.0f);
    }
    // Stamps the new fade with the present time. Its effect reaches duck_gain_ at the next Update,
    // since the tick comes first in the pass.
    if (duck_fade_.start_pending) {
      duck_fade_.start = platform::Clock::NowMs();
      duck_fade_.start_pending = false;
    }
    duck_count_ = n;
  }
  // 6. The silent buffer.
  silent_buffer_.Service();
  return 0;
}

// The description does not affect the size. Rounding works as in 1000 + 15 = 1015, masked down to
// 1008.
size_t HvslGetDeviceWorkSize(const HvslDeviceDesc*) { return (sizeof(HvslSoundDevice) + 15) & ~size_t{15}; }

// The caller owns the memory and must keep it until HvslDestroyDevice; *out stays null unless the
// start succeeds.
int32_t HvslCreateDevice(HvslSoundDevice** out, const HvslDeviceDesc* desc, void* memory, size_t size) {
  if (out == nullptr) return kHvslInvalidArgument;
  *out = nullptr;
  if (desc == nullptr || memory == nullptr || size < HvslGetDeviceWorkSize(desc)) return kHvslInvalidArgument;
  if (reinterpret_cast<uintptr_t>(memory) % alignof(HvslSoundDevice) != 0) return kHvslInvalidArgument;
  auto* device = new (memory) HvslSoundDevice();
  const int32_t result = device->Initialize(*desc);
  if (result != 0) {
    // Shutdown releases the layer's objects, then the destructor is called by hand because
    // placement new has no matching delete. The memory goes back to the caller unfreed.
    device->Shutdown();
    device->~HvslSoundDevice();
    return result;
  }
  *out = device;
  return 0;
}

// Accepts null. Ends the object but leaves its memory to the caller.
void HvslDestroyDevice(HvslSoundDevice* device) {
  if (device == nullptr) return;
  device->Shutdown();
  device->~HvslSoundDevice();
}

}  // namespace hvsl
