// The sound-effect voice: one wave of a cue in its own buffer (with an
// optional 3-D buffer), chained behind the instance's first voice. Looping
// waves whose loop starts after the beginning get loop data written over
// their intro once it has played, so the buffer can loop as a whole.
#pragma once

#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/audio/direct_sound.h"
#include "sound/hvsl/fade_curves.h"
#include "sound/hvsl/levels.h"

namespace hvsl {

using platform::audio::HRESULT;

static_assert(std::endian::native == std::endian::little, "bank records are loaded as little-endian bytes");

// One layer of a cue record, as stored in a bank header.
struct HvslWaveEntry {
  uint32_t format;  // bits 0..26 rate; 27..29 channels; bit 30 PCM16; bit 31 IMA ADPCM
  uint16_t unused4;
  uint16_t samplesPerBlock;
  uint32_t channelMask;
  uint32_t frames;
  uint32_t dataOffset;
  uint32_t unused20;
  uint32_t loopStart;
  uint8_t flags;      // bit 0 loops; bit 4 correlated variation
  uint8_t variation;  // bits 0..4
  int16_t volume;
  uint16_t pitch;  // 4096 = 1.0
  int16_t pan;
  uint32_t unused36;
  float volumeVariation;
  float pitchVariation;
  uint16_t delay;
  uint16_t delayExtra;

  static HvslWaveEntry Load(const uint8_t* bytes) {
    HvslWaveEntry e;
    std::memcpy(&e, bytes, sizeof e);
    return e;
  }
  uint32_t rate() const { return format & 0x07FFFFFFu; }
  uint32_t channels() const { return (format >> 27) & 7u; }
  bool isAdpcm() const { return (format & 0x80000000u) != 0; }
  bool is16() const { return (format & 0x40000000u) != 0 || isAdpcm(); }
  uint32_t variationNumber() const { return variation & 0x1Fu; }

  bool GetPcmFormat(platform::audio::WAVEFORMATEX* out) const;
  bool GetFormat(platform::audio::WAVEFORMATEXTENSIBLE* out) const;
  float GetPan() const;
};
static_assert(sizeof(HvslWaveEntry) == 52);
static_assert(offsetof(HvslWaveEntry, flags) == 28 && offsetof(HvslWaveEntry, volumeVariation) == 40);

// The fixed part of a cue record; its wave entries follow it.
struct HvslCueHeader {
  uint8_t flags;  // 0x10 strict limits and stealing; 0x20 one random variation
  uint8_t unused1;
  uint8_t priority;
  uint8_t entryCount;
  uint8_t limit;
  uint8_t group;
  uint8_t groupLimit;
  uint8_t variations;
  float minDistance;
  float maxDistance;
  uint16_t stopAfter, stopAfterExtra;
  uint16_t fadeIn, fadeInExtra;
  uint16_t fadeOut, fadeOutExtra;

  static HvslCueHeader Load(const uint8_t* bytes) {
    HvslCueHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
  }
};
static_assert(sizeof(HvslCueHeader) == 28);

inline constexpr uint32_t kWaveEntryBytes = 52;
inline constexpr uint32_t kCueHeaderBytes = 28;
inline constexpr uint32_t kBankHeaderBytes = 16;

// A loaded bank: the header block (".whd") and the wave block (".wbd"),
// with their sizes. Neither is copied.
struct HvslBankData {
  const void* header = nullptr;
  const void* waves = nullptr;
  uint32_t headerBytes = 0;
  uint32_t waveBytes = 0;
};

struct HvslBankBinding {
  const uint8_t* header = nullptr;
  const uint8_t* waves = nullptr;
  uint32_t headerBytes = 0;
  uint32_t waveBytes = 0;
  uint8_t valid = 0;
  // Cues that passed validation, one bit per index.
  uint64_t cueMask[2] = {0, 0};

  bool CueValid(uint32_t cue) const { return cue < 128 && ((cueMask[cue >> 6] >> (cue & 63)) & 1u) != 0; }
};

struct HvslBankSet {
  uint8_t number = 0;
  uint8_t priorityBias = 0;
  uint8_t instanceLimit = 0;
  uint8_t liveCount = 0;
  float volume = 1.0f;
  float gain = 1.0f;
  HvslBankBinding* bindings = nullptr;
  uint8_t bindingCount = 0;
  uint8_t gainChanged = 0;

  void Init(uint8_t set_number, uint8_t count, HvslBankBinding* set_bindings);
};

struct HvslCueRequest;

class CHvslVoice {
 public:
  enum State : uint32_t {
    kCreated = 0,
    kDelaying = 1,
    kReady = 2,
    kPlaying = 3,
    kStopRequested = 4,
    kFadingOut = 5,
    kEnded = 6,
  };

  CHvslVoice();

  // Chain operations: the voice and every voice behind it.
  HRESULT SetFrequencyRatio(int32_t ratio);
  HRESULT SetPan(float pan);
  HRESULT Set3DParameters(const platform::audio::DS3DBUFFER* params, uint32_t apply);
  HRESULT Set3DDistances(float minimum, float maximum, uint32_t apply);
  HRESULT Set3DPosition(float x, float y, float z, uint32_t apply);
  HRESULT Set3DVelocity(float x, float y, float z, uint32_t apply);
  void Start(uint32_t software2D, uint32_t software3D);
  void Stop(uint32_t fade, bool use_given);
  void ReleaseChain();
  void Append(CHvslVoice* voice);
  CHvslVoice* PopChained();

  // Single-voice operations.
  void ReleaseBuffers();
  void Release() { ReleaseBuffers(); }
  void StopBuffer();
  HRESULT CreateBuffer(platform::audio::IDirectSound8* ds, uint32_t caps, const platform::audio::GUID* algorithm3D,
                       HvslRandom* random, const HvslWaveEntry* entry, const uint8_t* wave_data);
  HRESULT FillBuffer(bool from_loop);
  uint32_t CopyLoopData(uint8_t* destination, uint32_t bytes);
  HRESULT StreamLoop();
  HRESULT Play(uint32_t reserved, uint32_t play_priority, uint32_t flags);
  bool Tick(uint32_t now, bool* changed);
  bool Update(uint32_t now);
  HRESULT Setup(platform::audio::IDirectSound8* ds, const platform::audio::GUID* algorithm3D, uint32_t caps,
                HvslRandom* random, const std::bitset<256>& entry_mask, const HvslBankSet* bank_set,
                const platform::audio::DS3DBUFFER* params3D, const HvslCueRequest* request);

  // Links of the engine's free or active list, and of the chain.
  CHvslVoice* next = nullptr;
  CHvslVoice* prev = nullptr;
  CHvslVoice* chainNext = nullptr;

  HvslFade fade;
  uint32_t fadeIn = 0;
  uint32_t fadeOut = 0;
  uint32_t delay = 0;
  uint32_t startTick = 0;
  uint32_t stopAfter = 0;
  uint32_t duckMode = 0;

  platform::audio::IDirectSoundBuffer8* buffer = nullptr;
  platform::audio::IDirectSound3DBuffer* buffer3D = nullptr;
  uint32_t bufferBytes = 0;
  uint32_t caps = 0;
  const HvslWaveEntry* wave = nullptr;
  HvslWaveEntry waveCopy{};  // the entry, loaded from its unaligned bytes
  uint32_t dataBytes = 0;
  const uint8_t* data = nullptr;
  const uint8_t* loopData = nullptr;
  uint32_t loopBytes = 0;
  uint32_t loopRemaining = 0;
  uint32_t loopPos = 0;
  uint32_t writePos = 0;
  uint32_t introBytes = 0;

  int32_t baseVolume = 0;
  float basePan = 0.0f;
  int32_t volume = 0;
  int32_t panAttenuation = 0;
  uint32_t frequency = 0;
  uint32_t playFlags = 0;
  uint32_t state = kEnded;

  // Instance fields, meaningful in the first voice only.
  float gain = 1.0f;
  uint8_t keySet = 0;
  uint8_t keySlot = 0;
  uint8_t keyCue = 0;
  uint8_t keyTag = 0;
  uint32_t requestIndex = 0;
  float requestVolume = 1.0f;
  float requestPan = 0.0f;
  float requestPitch = 0.0f;
  uint16_t priority = 0;
  uint8_t chainCount = 0;
  uint8_t dirty = 0;
  uint8_t group = 0;
  uint8_t alive = 0;

  uint32_t Key24() const { return keySet | uint32_t{keySlot} << 8 | uint32_t{keyCue} << 16; }
};

}  // namespace hvsl
