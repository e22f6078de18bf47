/*
 * Implements the DirectSound-style interfaces on top of a software mixer and an output sink. A
 * Device owns the mixer, and Initialize picks and starts the sink that pulls from it; this has to
 * succeed before buffers can be created. Each secondary Buffer wraps a mixer voice, while a
 * primary Buffer has none and reaches the shared format and listener instead. Voice, listener and
 * primary format state is guarded by the mixer's mutex, the test hooks and output texts by
 * g_hook_mutex. Buffers hold a reference on their device, so it outlives them.
 */
#include "platform/audio/direct_sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/audio/sink.h"
#include "platform/cp932.h"

namespace platform::audio {

namespace {

// ----- Test hooks and process-wide state ----------------------------------

std::mutex g_hook_mutex;
// Borrowed, never deleted here. It is read once in Initialize, so changing it does not affect a
// device that is already running.
Sink* g_test_sink = nullptr;
bool g_property_set_hooked = false;
PropertySetForTesting g_property_set;
// Negative means no override. The 64-bit type leaves room for that mark beside every 32-bit flag
// value, 0 included.
int64_t g_caps_override = -1;
// Used up by the next CreateSoundBuffer call that gets as far as the hook check, which resets it
// to S_OK.
HRESULT g_fail_next_create = S_OK;
bool g_refuse_hardware = false;
std::string g_fallback_reason;
// Belongs to the process, not to a device: the last successful Initialize sets it, and the
// property set reports it.
std::string g_output_description = "none: no output open";

// Adds up to 0xF1F. The emulated-driver bit (0x20) and the certified bit (0x40) stay clear.
constexpr uint32_t kDefaultCaps = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                                  DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                                  DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;

// A count shared by every interface of one object.
class RefCounted {
 protected:
  uint32_t AddRefImpl() { return ++refs_; }
  uint32_t ReleaseImpl() {
    // The result is kept in a local because DeleteThis destroys the object and refs_ with it;
    // nothing after that call may touch a member.
    const uint32_t left = --refs_;
    if (left == 0) DeleteThis();
    return left;
  }
  virtual void DeleteThis() = 0;
  virtual ~RefCounted() = default;

 private:
  // Starts at 1, so a new object already belongs to whoever receives its pointer, and the creating
  // functions do not call AddRef.
  std::atomic<uint32_t> refs_{1};
};

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const D3DVECTOR& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// Checks a PCM format the mixer can play; fills *out.
bool ParseFormat(const WAVEFORMATEX* wf, VoiceFormat* out) {
  if (wf == nullptr) return false;
  uint32_t mask = 0;
  if (wf->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // The longer record adds 22 bytes to the 18 of WAVEFORMATEX. This must be checked before the
    // cast, as a shorter record ends before SubFormat and the channel mask.
    if (wf->cbSize < 22) return false;
    const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wf);
    if (!(ext->SubFormat == KSDATAFORMAT_SUBTYPE_PCM)) return false;
    mask = ext->dwChannelMask;
  } else if (wf->wFormatTag != WAVE_FORMAT_PCM) {
    return false;
  }
  if (wf->nChannels < 1 || wf->nChannels > 7) return false;
  if (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16) return false;
  if (wf->nSamplesPerSec < DSBFREQUENCY_MIN || wf->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  // Requires tightly packed frames: 2 channels of 16 bits must give exactly 4 bytes. Later code
  // divides by this value and takes remainders with it, and the channel and bit checks above keep
  // it from being 0.
  if (wf->nBlockAlign != wf->nChannels * wf->wBitsPerSample / 8) return false;
  out->channels = wf->nChannels;
  out->bits = wf->wBitsPerSample;
  out->rate = wf->nSamplesPerSec;
  // Stays 0 for a plain PCM header; GetFormat uses that to choose which kind of header to report.
  out->channel_mask = mask;
  out->block_align = wf->nBlockAlign;
  return true;
}

class Device;

// ----- Buffers ---------------------------------------------------------------

// One object behind every interface of a buffer: the secondary buffer with
// its 3-D and notification controls, or the primary buffer with the
// listener.
class Buffer final : public IDirectSoundBuffer8,
                     public IDirectSound3DBuffer,
                     public IDirectSoundNotify,
                     public IDirectSound3DListener,
                     private RefCounted {
 public:
  Buffer(Device* device, uint32_t flags, Voice* voice);
  // This one override serves all four interface bases, so references taken through any of them
  // land in the same count.
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }

  // A null voice is what marks the primary buffer. Methods must test this before they touch
  // voice_, and most do so ahead of taking the mutex.
  bool primary() const { return voice_ == nullptr; }
  Voice* voice() const { return voice_; }
  Device* device() const { return device_; }

  // Never refused for a valid out pointer, on primary and secondary buffers alike. The new pointer
  // carries its own reference, which the caller must release.
  HRESULT QueryBuffer8(IDirectSoundBuffer8** out) override {
    if (out == nullptr) return E_POINTER;
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT Query3DBuffer(IDirectSound3DBuffer** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The same creation flag serves two interfaces: with DSBCAPS_CTRL3D a secondary buffer answers
    // here and the primary buffer answers in QueryListener, never both. The output is already null
    // when the request is refused.
    if (primary() || !(flags_ & DSBCAPS_CTRL3D)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT QueryNotify(IDirectSoundNotify** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (primary() || !(flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT QueryListener(IDirectSound3DListener** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!primary() || !(flags_ & DSBCAPS_CTRL3D)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }

  HRESULT GetCaps(DSBCAPS* caps) override;
  HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) override;
  HRESULT GetVolume(int32_t* volume) override;
  HRESULT GetPan(int32_t* pan) override;
  HRESULT GetFrequency(uint32_t* frequency) override;
  HRESULT GetStatus(uint32_t* status) override;
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2, uint32_t* bytes2,
               uint32_t flags) override;
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
  HRESULT SetCurrentPosition(uint32_t position) override;
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetVolume(int32_t volume) override;
  HRESULT SetPan(int32_t pan) override;
  HRESULT SetFrequency(uint32_t frequency) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) override;
  HRESULT Restore() override;

  // IDirectSound3DBuffer
  HRESULT GetAllParameters(DS3DBUFFER* params) override;
  HRESULT SetAllParameters(const DS3DBUFFER* params, uint32_t apply) override;
  HRESULT SetPosition(float x, float y, float z, uint32_t apply) override;
  HRESULT SetVelocity(float x, float y, float z, uint32_t apply) override;
  HRESULT SetMinDistance(float distance, uint32_t apply) override;
  HRESULT SetMaxDistance(float distance, uint32_t apply) override;

  // IDirectSoundNotify
  HRESULT SetNotificationPositions(uint32_t count, const DSBPOSITIONNOTIFY* positions) override;

  // IDirectSound3DListener
  HRESULT GetAllParameters(DS3DLISTENER* params) override;
  HRESULT SetAllParameters(const DS3DLISTENER* params, uint32_t apply) override;
  HRESULT CommitDeferredSettings() override;

 private:
  void DeleteThis() override;
  // The mixer's mutex, shared by every buffer of the device. It is not recursive, so a method that
  // holds it must not call another one that locks it.
  std::mutex& mutex();
  // Applies a change to the 3-D set, now or at the next commit.
  template <typename Change>
  HRESULT Change3D(uint32_t apply, Change change);

  Device* device_;
  uint32_t flags_;
  Voice* voice_;
};

// ----- The device ------------------------------------------------------------

class Device final : public IDirectSound8, private RefCounted {
 public:
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }

  // Chooses the output in this order: the test sink, the one named by ORVEX_AUDIO_SINK, the system
  // output, and a null sink if the system output fails. initialized_ is set only at the end and
  // sink_ only after a successful start, so a failed call can be repeated.
  HRESULT Initialize(const GUID* device) override {
    if (initialized_) return DSERR_ALREADYINITIALIZED;
    // Only the default device exists here, named by a null pointer or by GUID_NULL.
    if (device != nullptr && !(*device == GUID_NULL)) return DSERR_NODRIVER;
    Sink* test_sink;
    {
      // Held just long enough to read the hook, so that no sink is started under the hook mutex.
      // The old fallback reason is dropped now, because the branches for a test sink or a chosen
      // sink do not write one.
      std::lock_guard<std::mutex> lock(g_hook_mutex);
      test_sink = g_test_sink;
      g_fallback_reason.clear();
    }
    std::string error;
    if (test_sink != nullptr) {
      if (!test_sink->Start(&mixer_, &error)) return DSERR_NODRIVER;
      sink_ = test_sink;
    } else {
      const char* choice = std::getenv("ORVEX_AUDIO_SINK");
      std::string value = choice ? choice : "";
      if (value == "null") {
        owned_sink_ = MakeNullSink();
      } else if (value.rfind("wav:", 0) == 0 && value.size() > 4) {
        owned_sink_ = std::make_unique<PacedSink>(value.substr(4));
      }
      // An output that was asked for by name gets no substitute: if it does not start, the call
      // fails.
      if (owned_sink_ && !owned_sink_->Start(&mixer_, &error)) {
        owned_sink_.reset();
        return DSERR_NODRIVER;
      }
      std::string reason;
      if (!owned_sink_) {
        owned_sink_ = MakeSdlSink();
        if (!owned_sink_->Start(&mixer_, &reason)) {
          // The device still comes up without a working system output. The cause is kept for
          // GetOutputFallbackReason, with a general text when the sink gave none.
          owned_sink_ = MakeNullSink();
          if (reason.empty()) reason = "the system output did not open";
          if (!owned_sink_->Start(&mixer_, &error)) {
            owned_sink_.reset();
            return DSERR_NODRIVER;
          }
        }
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        g_fallback_reason = reason;
      }
      sink_ = owned_sink_.get();
    }
    // The chunk length goes into the write cursor that GetCurrentPosition and Lock calculate.
    mixer_.set_chunk_frames(sink_->ChunkFrames());
    {
      std::lock_guard<std::mutex> lock(g_hook_mutex);
      g_output_description = sink_->Description();
    }
    initialized_ = true;
    return S_OK;
  }

  HRESULT GetCaps(DSCAPS* caps) override {
    if (!initialized_) return DSERR_UNINITIALIZED;
    // The caller must fill in dwSize beforehand; it is checked before the record is cleared and
    // written.
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    // Covers both a removal requested by a test and a sink that reports itself gone.
    if (removed_.load() || sink_->Gone()) return DSERR_NODRIVER;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(DSCAPS);
    {
      std::lock_guard<std::mutex> lock(g_hook_mutex);
      caps->dwFlags = g_caps_override >= 0 ? static_cast<uint32_t>(g_caps_override) : kDefaultCaps;
    }
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return S_OK;
  }

  HRESULT SetCooperativeLevel(WindowHandle window, uint32_t level) override {
    if (!initialized_) return DSERR_UNINITIALIZED;
    // Accepts levels 1 to 3. The window and level are only stored; no other method of the device
    // reads them.
    if (window == WindowHandle::kNone || level < 1 || level > 3) return DSERR_INVALIDPARAM;
    window_ = window;
    level_ = level;
    return S_OK;
  }

  // Checks run from the general to the specific, and *out is null on every failure after the first
  // test. The test hooks come before the flag and format checks, so an injected error hides any
  // fault in the description.
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** out, void* outer) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!initialized_) return DSERR_UNINITIALIZED;
    if (desc == nullptr || desc->dwSize != sizeof(DSBUFFERDESC) || outer != nullptr) return DSERR_INVALIDPARAM;
    {
      std::lock_guard<std::mutex> lock(g_hook_mutex);
      if (g_fail_next_create != S_OK) {
        const HRESULT hr = g_fail_next_create;
        g_fail_next_create = S_OK;
        return hr;
      }
      if (g_refuse_hardware && (desc->dwFlags & DSBCAPS_LOCHARDWARE)) return DSERR_INVALIDCALL;
    }
    if (removed_.load()) return DSERR_NODRIVER;
    const uint32_t flags = desc->dwFlags;
    if ((flags & DSBCAPS_LOCHARDWARE) && (flags & (DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER))) return DSERR_INVALIDPARAM;
    if (flags & DSBCAPS_PRIMARYBUFFER) {
      // The primary buffer takes neither a size nor a format from its description; its format is
      // set later through SetFormat.
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
      if (flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
      *out = new Buffer(this, flags, nullptr);
      return S_OK;
    }
    VoiceFormat format;
    if (!ParseFormat(desc->lpwfxFormat, &format)) return DSERR_BADFORMAT;
    // A 3-D voice must be mono, and it cannot have a pan control either, since its left and right
    // levels come from its position.
    if ((flags & DSBCAPS_CTRL3D) && format.channels != 1) return DSERR_INVALIDPARAM;
    if ((flags & DSBCAPS_CTRL3D) && (flags & DSBCAPS_CTRLPAN)) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes % format.block_align != 0)
      return DSERR_INVALIDPARAM;
    // The voice belongs to the mixer. The buffer only points to it and hands it back to
    // DestroyVoice when its last reference goes.
    Voice* voice = mixer_.CreateVoice(format, desc->dwBufferBytes, flags);
    *out = new Buffer(this, flags, voice);
    return S_OK;
  }

  Mixer& mixer() { return mixer_; }
  // Expects a header that ParseFormat has accepted. The record is cleared first because a plain
  // header fills only 18 of its 40 bytes, and the extended fields of an earlier format would
  // otherwise remain.
  void SetPrimaryFormat(const WAVEFORMATEX* wf) {
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    std::memset(&primary_format_, 0, sizeof(primary_format_));
    const size_t size = wf->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    std::memcpy(&primary_format_, wf, size);
    ++primary_format_sets_;
  }
  WAVEFORMATEXTENSIBLE PrimaryFormat(int* sets) {
    // Takes the mixer's mutex itself, so callers must not be holding it. The format is returned by
    // value and stays valid after the unlock.
    std::lock_guard<std::mutex> lock(mixer_.mutex());
    if (sets) *sets = primary_format_sets_;
    return primary_format_;
  }
  void Remove() { removed_.store(true); }

 private:
  // The constructor is private, so devices come from this function alone. The test helpers rely on
  // that when they cast an interface pointer back to Device.
  friend HRESULT platform::audio::CreateDirectSound8(IDirectSound8** out);
  // Until SetFormat is called the primary format is 16-bit stereo at the mixer's rate: 4 bytes a
  // frame, hence kRate * 4 bytes a second.
  Device() { primary_format_.Format = {WAVE_FORMAT_PCM, 2, Mixer::kRate, Mixer::kRate * 4, 4, 16, 0}; }
  ~Device() override {
    // The sink was started with a pointer to mixer_, so it has to stop before the members go. For
    // a borrowed test sink this is the only thing that ends its use of the mixer.
    if (sink_ != nullptr) sink_->Stop();
  }
  void DeleteThis() override { delete this; }

  Mixer mixer_;
  Sink* sink_ = nullptr;
  std::unique_ptr<Sink> owned_sink_;
  bool initialized_ = false;
  std::atomic<bool> removed_{false};
  WindowHandle window_ = WindowHandle::kNone;
  uint32_t level_ = 0;
  WAVEFORMATEXTENSIBLE primary_format_{};
  int primary_format_sets_ = 0;
};

Buffer::Buffer(Device* device, uint32_t flags, Voice* voice) : device_(device), flags_(flags), voice_(voice) {
  // Keeps the device, and with it the mixer and the voice, alive for as long as the buffer exists,
  // even if the caller releases the device first.
  device_->AddRef();
}

// The order matters. The voice is returned while the mixer still exists, the device pointer is
// copied because the member dies with the object, and the device is released last since that may
// destroy the mixer.
void Buffer::DeleteThis() {
  Device* device = device_;
  if (voice_ != nullptr) device->mixer().DestroyVoice(voice_);
  delete this;
  device->Release();
}

std::mutex& Buffer::mutex() { return device_->mixer().mutex(); }

HRESULT Buffer::GetCaps(DSBCAPS* caps) {
  if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  std::memset(caps, 0, sizeof(*caps));
  caps->dwSize = sizeof(DSBCAPS);
  // Works on a copy, because Play still needs the original DSBCAPS_LOCDEFER bit in flags_. A
  // secondary buffer created with 0x40080 (deferred location, volume control) reports 0x88.
  uint32_t flags = flags_;
  // The location decided at creation (software here).
  if (!primary() && !(flags & DSBCAPS_LOCHARDWARE)) flags = (flags & ~DSBCAPS_LOCDEFER) | DSBCAPS_LOCSOFTWARE;
  caps->dwFlags = flags;
  // The primary buffer has no memory of its own and reports half a second of 16-bit stereo at the
  // mixer's rate.
  caps->dwBufferBytes = primary() ? Mixer::kRate * 4 / 2 : static_cast<uint32_t>(voice_->memory.size());
  return S_OK;
}

HRESULT Buffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (primary()) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex());
  const uint32_t size = static_cast<uint32_t>(voice_->memory.size());
  const uint32_t p = voice_->PlayBytes();
  if (play) *play = p;
  if (write) {
    const uint64_t chunk = device_->mixer().chunk_frames();
    // Converts one output chunk into frames at the voice's rate, rounded up so that the write
    // cursor does not fall short. A chunk of 100 frames at a third of the mixer's rate gives 34,
    // not 33. The remainder below wraps the cursor at the buffer's end.
    const uint64_t source_frames = (chunk * voice_->Rate() + Mixer::kRate - 1) / Mixer::kRate;
    *write = static_cast<uint32_t>((p + source_frames * voice_->format.block_align) % size);
  }
  return S_OK;
}

HRESULT Buffer::GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) {
  WAVEFORMATEXTENSIBLE f{};
  if (primary()) {
    // Fetched without holding the mutex, because PrimaryFormat locks it.
    f = device_->PrimaryFormat(nullptr);
  } else {
    const VoiceFormat& v = voice_->format;
    f.Format = {WAVE_FORMAT_PCM, v.channels, v.rate, v.rate * v.block_align, v.block_align, v.bits, 0};
    // A secondary buffer created from an extensible header whose mask was 0 is described as plain
    // PCM from here on.
    if (v.channel_mask != 0) {
      f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
      f.Format.cbSize = 22;
      f.wValidBitsPerSample = v.bits;
      f.dwChannelMask = v.channel_mask;
      f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
  }
  const uint32_t need = sizeof(WAVEFORMATEX) + f.Format.cbSize;
  // Without a target this is a size query, and then written is required. A plain secondary format
  // needs 18 bytes, an extensible one 18 + 22 = 40.
  if (format == nullptr) {
    if (written == nullptr) return DSERR_INVALIDPARAM;
    *written = need;
    return S_OK;
  }
  if (size < need) return DSERR_INVALIDPARAM;
  std::memcpy(format, &f, need);
  if (written) *written = need;
  return S_OK;
}

HRESULT Buffer::GetVolume(int32_t* volume) {
  if (volume == nullptr) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  // The primary buffer stores no volume: SetVolume checks the value and drops it, so this reads 0
  // whatever was set. Pan behaves the same way.
  if (primary()) {
    *volume = 0;
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(mutex());
  *volume = voice_->volume;
  return S_OK;
}

HRESULT Buffer::GetPan(int32_t* pan) {
  if (pan == nullptr) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (primary()) {
    *pan = 0;
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(mutex());
  *pan = voice_->pan;
  return S_OK;
}

HRESULT Buffer::GetFrequency(uint32_t* frequency) {
  if (frequency == nullptr) return DSERR_INVALIDPARAM;
  if (primary() || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(mutex());
  *frequency = voice_->Rate();
  return S_OK;
}

HRESULT Buffer::GetStatus(uint32_t* status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  // The primary buffer counts as always running, so Play and Stop do not change this answer.
  if (primary()) {
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(mutex());
  uint32_t s = 0;
  // Loss hides the playing state: a lost voice reports DSBSTATUS_BUFFERLOST alone, even if its
  // playing flag is still set. A looping voice that is playing gives 0x1 | 0x4 = 0x5.
  if (voice_->lost) {
    s |= DSBSTATUS_BUFFERLOST;
  } else if (voice_->playing) {
    s |= DSBSTATUS_PLAYING;
    if (voice_->looping) s |= DSBSTATUS_LOOPING;
  }
  *status = s;
  return S_OK;
}

// Hands out pointers into a staging copy, not into the voice's own memory; what the caller writes
// takes effect in Unlock. The mutex is released on return, so the mixer is not held up while the
// caller fills the region.
HRESULT Buffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2, uint32_t* bytes2,
                     uint32_t flags) {
  if (primary()) return DSERR_INVALIDCALL;
  if (ptr1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex());
  if (voice_->lost) return DSERR_BUFFERLOST;
  const uint32_t size = static_cast<uint32_t>(voice_->memory.size());
  // The caller's offset is ignored and replaced by the write cursor, worked out as in
  // GetCurrentPosition.
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    const uint64_t chunk = device_->mixer().chunk_frames();
    const uint64_t source_frames = (chunk * voice_->Rate() + Mixer::kRate - 1) / Mixer::kRate;
    offset = static_cast<uint32_t>((voice_->PlayBytes() + source_frames * voice_->format.block_align) % size);
  }
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // Splits a region that runs past the end. In a buffer of 1000 bytes, offset 900 with 300 bytes
  // gives 100 bytes at 900 and 200 bytes at the start.
  const uint32_t first = std::min(bytes, size - offset);
  const uint32_t second = bytes - first;
  // A region that wraps needs the second pair of outputs. Without them the call fails before any
  // output is written.
  if (second != 0 && (ptr2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
  uint8_t* staging = voice_->staging.data();
  // Staging is refreshed from the current memory, so bytes the caller leaves alone go back
  // unchanged when the region is unlocked.
  std::memcpy(staging + offset, voice_->memory.data() + offset, first);
  if (second != 0) std::memcpy(staging, voice_->memory.data(), second);
  *ptr1 = staging + offset;
  *bytes1 = first;
  if (ptr2) *ptr2 = second != 0 ? staging : nullptr;
  if (bytes2) *bytes2 = second;
  return S_OK;
}

HRESULT Buffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) {
  if (primary()) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex());
  uint8_t* staging = voice_->staging.data();
  const size_t size = voice_->staging.size();
  // Copies one region from staging to the same offset in the voice's memory. A null pointer or a
  // count of 0 succeeds without copying, which lets the empty second region of an unsplit lock
  // pass.
  auto copy_back = [&](void* p, uint32_t n) -> bool {
    if (p == nullptr || n == 0) return true;
    auto* b = static_cast<uint8_t*>(p);
    // The range must lie wholly inside staging. The count is compared with the bytes left, so with
    // 1000 bytes a pointer at 900 allows 100 at most.
    if (b < staging || b >= staging + size || n > static_cast<size_t>(staging + size - b)) return false;
    std::memcpy(voice_->memory.data() + (b - staging), b, n);
    return true;
  };
  if (!copy_back(ptr1, bytes1) || !copy_back(ptr2, bytes2)) return DSERR_INVALIDPARAM;
  return S_OK;
}

HRESULT Buffer::Play(uint32_t reserved, uint32_t priority, uint32_t flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  // The primary buffer can only be played looping, and the call changes nothing.
  if (primary()) return (flags & DSBPLAY_LOOPING) ? S_OK : DSERR_INVALIDPARAM;
  if ((flags & ~DSBPLAY_LOOPING) != 0 && !(flags_ & DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
  if (priority != 0 && !(flags_ & DSBCAPS_LOCDEFER)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex());
  if (voice_->lost) return DSERR_BUFFERLOST;
  // The position is left alone, so a voice goes on from where it stands. Calling this on a playing
  // voice only updates its looping state.
  voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
  voice_->playing = true;
  return S_OK;
}

HRESULT Buffer::SetCurrentPosition(uint32_t position) {
  if (primary()) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(mutex());
  // Any byte inside the buffer is allowed; the position equal to the size is not.
  if (position >= voice_->memory.size()) return DSERR_INVALIDPARAM;
  // The position is held in frames with 32 fraction bits. The division rounds down to a whole
  // frame: byte 10 with 4-byte frames becomes frame 2, stored as 2 << 32.
  voice_->position = static_cast<uint64_t>(position / voice_->format.block_align) << 32;
  return S_OK;
}

HRESULT Buffer::SetFormat(const WAVEFORMATEX* format) {
  if (!primary()) return DSERR_INVALIDCALL;
  VoiceFormat parsed;
  if (!ParseFormat(format, &parsed)) return DSERR_BADFORMAT;
  // The format is validated first, since SetPrimaryFormat reads the header unchecked. It is
  // recorded for GetFormat; the mixer's own rate stays fixed at kRate.
  device_->SetPrimaryFormat(format);
  return S_OK;
}

HRESULT Buffer::SetVolume(int32_t volume) {
  // The control flag is tested before the range, so a buffer without volume control reports that
  // even for a value out of range.
  if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  if (primary()) return S_OK;
  std::lock_guard<std::mutex> lock(mutex());
  voice_->volume = volume;
  return S_OK;
}

HRESULT Buffer::SetPan(int32_t pan) {
  if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  if (primary()) return S_OK;
  std::lock_guard<std::mutex> lock(mutex());
  voice_->pan = pan;
  return S_OK;
}

HRESULT Buffer::SetFrequency(uint32_t frequency) {
  if (primary() || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  // 0 is let through although it is below the minimum, as it selects the original rate.
  if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
    return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex());
  voice_->frequency = frequency;
  return S_OK;
}

HRESULT Buffer::Stop() {
  if (primary()) return S_OK;
  std::lock_guard<std::mutex> lock(mutex());
  // Runs with the mixer's mutex already held, as LoseAllLocked and CommitDeferredLocked do at
  // their calls.
  device_->mixer().StopLocked(voice_);
  return S_OK;
}

HRESULT Buffer::Restore() {
  if (primary()) return S_OK;
  std::lock_guard<std::mutex> lock(mutex());
  // Only a lost buffer is cleared and rewound. For any other the call succeeds and leaves its data
  // and position as they were, so a caller must refill the memory only after a loss.
  if (voice_->lost) {
    voice_->lost = false;
    std::fill(voice_->memory.begin(), voice_->memory.end(), 0);
    voice_->position = 0;
  }
  return S_OK;
}

template <typename Change>
HRESULT Buffer::Change3D(uint32_t apply, Change change) {
  if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex());
  if (apply == DS3D_DEFERRED) {
    // The first deferred change starts from the applied values; later ones build on the pending
    // set, so several changes add up until the commit.
    if (!voice_->pending3d_set) voice_->pending3d = voice_->params3d;
    change(voice_->pending3d);
    voice_->pending3d_set = true;
  } else {
    change(voice_->params3d);
    // An immediate change also goes into a waiting pending set, or the next commit would undo it.
    // After a deferred position and then an immediate minimum distance of 2, the pending set holds
    // both the new position and the 2.
    if (voice_->pending3d_set) change(voice_->pending3d);
  }
  return S_OK;
}

HRESULT Buffer::GetAllParameters(DS3DBUFFER* params) {
  if (params == nullptr || params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
  // While a deferred set is waiting, the caller reads that one back, not the values in use.
  std::lock_guard<std::mutex> lock(mutex());
  *params = voice_->pending3d_set ? voice_->pending3d : voice_->params3d;
  return S_OK;
}

HRESULT Buffer::SetAllParameters(const DS3DBUFFER* params, uint32_t apply) {
  if (params == nullptr || params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
  // Written as !(x > 0) so that NaN is refused along with zero and negative distances. Nothing is
  // stored unless the whole record passes.
  if (!Finite(params->vPosition) || !Finite(params->vVelocity) || !Finite(params->vConeOrientation) ||
      !(params->flMinDistance > 0.0f) || !(params->flMaxDistance > 0.0f) || !Finite(params->flMinDistance) ||
      !Finite(params->flMaxDistance) || params->dwMode > 2)
    return DSERR_INVALIDPARAM;
  const DS3DBUFFER copy = *params;
  return Change3D(apply, [&copy](DS3DBUFFER& b) { b = copy; });
}

HRESULT Buffer::SetPosition(float x, float y, float z, uint32_t apply) {
  if (!Finite(D3DVECTOR{x, y, z})) return DSERR_INVALIDPARAM;
  return Change3D(apply, [=](DS3DBUFFER& b) { b.vPosition = {x, y, z}; });
}

HRESULT Buffer::SetVelocity(float x, float y, float z, uint32_t apply) {
  if (!Finite(D3DVECTOR{x, y, z})) return DSERR_INVALIDPARAM;
  return Change3D(apply, [=](DS3DBUFFER& b) { b.vVelocity = {x, y, z}; });
}

HRESULT Buffer::SetMinDistance(float distance, uint32_t apply) {
  if (!(distance > 0.0f) || !Finite(distance)) return DSERR_INVALIDPARAM;
  return Change3D(apply, [=](DS3DBUFFER& b) { b.flMinDistance = distance; });
}

HRESULT Buffer::SetMaxDistance(float distance, uint32_t apply) {
  if (!(distance > 0.0f) || !Finite(distance)) return DSERR_INVALIDPARAM;
  return Change3D(apply, [=](DS3DBUFFER& b) { b.flMaxDistance = distance; });
}

// Replaces the whole list; a count of 0 empties it. All entries are checked before the old list is
// touched, so a refused call leaves it as it was. Only the event pointers are kept, so the events
// must live as long as the list.
HRESULT Buffer::SetNotificationPositions(uint32_t count, const DSBPOSITIONNOTIFY* positions) {
  if (count != 0 && positions == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(mutex());
  // The list can be changed only while the voice is not playing.
  if (voice_->playing) return DSERR_INVALIDCALL;
  const uint32_t size = static_cast<uint32_t>(voice_->memory.size());
  for (uint32_t i = 0; i < count; ++i) {
    if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= size) return DSERR_INVALIDPARAM;
    if (positions[i].hEventNotify == nullptr) return DSERR_INVALIDPARAM;
  }
  voice_->notify.assign(positions, positions + count);
  // Ordered by offset, with entries at the same offset kept in the caller's order.
  // DSBPN_OFFSETSTOP is the largest 32-bit value and so ends up last.
  std::stable_sort(voice_->notify.begin(), voice_->notify.end(),
                   [](const DSBPOSITIONNOTIFY& a, const DSBPOSITIONNOTIFY& b) { return a.dwOffset < b.dwOffset; });
  return S_OK;
}

HRESULT Buffer::GetAllParameters(DS3DLISTENER* params) {
  if (params == nullptr || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
  Mixer& m = device_->mixer();
  std::lock_guard<std::mutex> lock(mutex());
  *params = m.pending_listener_set() ? m.pending_listener() : m.listener();
  return S_OK;
}

HRESULT Buffer::SetAllParameters(const DS3DLISTENER* params, uint32_t apply) {
  if (params == nullptr || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
  if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
  // A rolloff factor of 0 is allowed, but the distance factor must be above 0. The Doppler factor
  // only has to be finite.
  if (!Finite(params->vPosition) || !Finite(params->vVelocity) || !Finite(params->vOrientFront) ||
      !Finite(params->vOrientTop) || !Finite(params->flDistanceFactor) || !Finite(params->flRolloffFactor) ||
      !Finite(params->flDopplerFactor) || params->flRolloffFactor < 0.0f || params->flDistanceFactor <= 0.0f)
    return DSERR_INVALIDPARAM;
  Mixer& m = device_->mixer();
  std::lock_guard<std::mutex> lock(mutex());
  if (apply == DS3D_DEFERRED) {
    m.pending_listener() = *params;
    m.pending_listener_set() = true;
  } else {
    m.listener() = *params;
    // As in Change3D, an immediate set also replaces a waiting one, so that a later commit does
    // not bring back older listener values.
    if (m.pending_listener_set()) m.pending_listener() = *params;
  }
  return S_OK;
}

HRESULT Buffer::CommitDeferredSettings() {
  Mixer& m = device_->mixer();
  std::lock_guard<std::mutex> lock(mutex());
  m.CommitDeferredLocked();
  return S_OK;
}

// ----- The driver description property set ---------------------------------

class PropertySet final : public IKsPropertySet, private RefCounted {
 public:
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }

  // Fills the fixed record and, if the caller's buffer is long enough, the three texts behind it.
  // The needed size is returned in either case, so a caller can ask with no buffer first and call
  // again with one that fits.
  HRESULT Get(const GUID& set, uint32_t id, void*, uint32_t, void* data, uint32_t length, uint32_t* returned) override {
    if (!(set == DSPROPSETID_DirectSoundDevice) || id != DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A)
      return E_INVALIDARG;
    if (returned == nullptr) return E_POINTER;
    PropertySetForTesting behaviour;
    std::string description;
    {
      std::lock_guard<std::mutex> lock(g_hook_mutex);
      // Without a hook the default-constructed behaviour applies. Both values are copied under the
      // mutex, so the rest works on a consistent pair.
      if (g_property_set_hooked) behaviour = g_property_set;
      description = g_output_description;
    }
    // A text set by a test is used byte for byte; the output's own description is converted from
    // UTF-8 to code page 932.
    description = behaviour.description.empty() ? platform::Utf8ToCp932(description) : behaviour.description;
    static const char kModule[] = "sdl2";
    using Record = DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA;
    const uint32_t fixed = sizeof(Record);
    // Counts the record, the description with its terminator, the module name with its terminator,
    // and one byte for the empty interface text. For "abc" this is 56 + 4 + 5 + 1 = 66.
    const uint32_t need = fixed + static_cast<uint32_t>(description.size() + 1 + sizeof(kModule) + 1);
    *returned = behaviour.reported_size >= 0 ? static_cast<uint32_t>(behaviour.reported_size) : need;
    // Still a success: a buffer too small for the fixed part receives nothing but the needed size.
    if (data == nullptr || length < fixed) return S_OK;
    auto* record = static_cast<Record*>(data);
    record->Type = behaviour.type;
    record->WaveDeviceId = 0;
    // The pointers stay null when the fixed part fits but the texts do not, so callers must test
    // them before reading.
    record->Description = record->Module = record->Interface = nullptr;
    if (length >= need) {
      // The texts follow the record without gaps and the pointers lead into the caller's own
      // buffer, so they are valid only as long as it is. With "abc" they start at bytes 56, 60 and
      // 65.
      char* text = static_cast<char*>(data) + fixed;
      std::memcpy(text, description.c_str(), description.size() + 1);
      record->Description = text;
      text += description.size() + 1;
      std::memcpy(text, kModule, sizeof(kModule));
      record->Module = text;
      text += sizeof(kModule);
      *text = '\0';
      record->Interface = text;
      // Lets a test see a description pointer that leads outside the caller's buffer.
      if (behaviour.description_outside) record->Description = const_cast<char*>(kModule);
    }
    return S_OK;
  }

 private:
  void DeleteThis() override { delete this; }
};

}  // namespace

HRESULT CreateDirectSound8(IDirectSound8** out) {
  // The new device holds one reference for the caller and has no output yet: until Initialize
  // succeeds, GetCaps, SetCooperativeLevel and CreateSoundBuffer answer DSERR_UNINITIALIZED.
  if (out == nullptr) return E_POINTER;
  *out = new Device();
  return S_OK;
}

HRESULT OpenPrivatePropertySet(IKsPropertySet** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    // A hooked set marked absent makes the open itself fail, with *out already null.
    if (g_property_set_hooked && g_property_set.absent) return E_FAIL;
  }
  *out = new PropertySet();
  return S_OK;
}

std::string GetOutputFallbackReason() {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  return g_fallback_reason;
}

// The sink is not owned. It must outlive every device initialized with it, because the device's
// destructor stops it.
void SetSinkForTesting(Sink* sink) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_test_sink = sink;
}

void SetPropertySetForTesting(const PropertySetForTesting* behaviour) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  // A null behaviour removes the hook and resets the stored one, so nothing of an earlier test is
  // left behind.
  g_property_set_hooked = behaviour != nullptr;
  g_property_set = behaviour ? *behaviour : PropertySetForTesting{};
}

void SetCapsForTesting(int64_t flags) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_caps_override = flags;
}

void FailNextCreateBufferForTesting(HRESULT hr) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_fail_next_create = hr;
}

void RefuseHardwareLocationForTesting(bool refuse) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_refuse_hardware = refuse;
}

void LoseAllBuffersForTesting(IDirectSound8* device) {
  // The cast holds only for devices made by CreateDirectSound8.
  auto* d = static_cast<Device*>(device);
  std::lock_guard<std::mutex> lock(d->mixer().mutex());
  d->mixer().LoseAllLocked();
}

// Sets a flag that GetCaps and CreateSoundBuffer check; the methods of existing buffers do not
// look at it.
void RemoveDeviceForTesting(IDirectSound8* device) { static_cast<Device*>(device)->Remove(); }

BufferStateForTesting InspectBufferForTesting(IDirectSoundBuffer8* buffer) {
  auto* b = static_cast<Buffer*>(buffer);
  BufferStateForTesting s;
  // The primary buffer has no voice to read, so its result is the default state.
  if (b->primary()) return s;
  Mixer& m = b->device()->mixer();
  std::lock_guard<std::mutex> lock(m.mutex());
  const Voice* v = b->voice();
  s.volume = v->volume;
  s.pan = v->pan;
  s.frequency = v->Rate();
  s.applied3d = v->params3d;
  if (v->flags & DSBCAPS_CTRL3D) {
    // Calculated from the committed listener and the applied parameters, so deferred changes do
    // not show here before they are committed.
    const Gains3D g = Compute3D(m.listener(), v->params3d, (v->flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
    s.distance_gain = g.distance;
    s.left_3d = g.left;
    s.right_3d = g.right;
  }
  return s;
}

DS3DLISTENER CommittedListenerForTesting(IDirectSound8* device) {
  Mixer& m = static_cast<Device*>(device)->mixer();
  std::lock_guard<std::mutex> lock(m.mutex());
  // Returns the set in use, whereas the listener's GetAllParameters prefers a pending one.
  return m.listener();
}

WAVEFORMATEXTENSIBLE PrimaryFormatForTesting(IDirectSound8* device, int* set_count) {
  return static_cast<Device*>(device)->PrimaryFormat(set_count);
}

}  // namespace platform::audio
