/*
 * Plays the wave layers of one cue as a chain of DirectSound buffers. Setup reads the cue record
 * and has CreateBuffer fill one voice per selected layer; Start then marks the chain ready, and
 * repeated Update calls on the head do the work: they push changed pitch and pan, run each voice's
 * Tick state machine and fade, set volumes, and start the voices that have become ready. Stop just
 * requests a fade that later ticks carry out. The head holds the request, gain and priority for
 * the chain, while buffers, fades and loop positions are per voice.
 */
#include "sound/hvsl/voice.h"

#include <algorithm>
#include <cmath>

#include "sound/hvsl/cue_engine.h"
#include "sound/hvsl/ima_adpcm.h"

namespace hvsl {

namespace audio = platform::audio;

// Describes the decoded sound, so an ADPCM wave reports 16 bits: is16 is true for it.
bool HvslWaveEntry::GetPcmFormat(audio::WAVEFORMATEX* out) const {
  if (out == nullptr) return false;
  const uint16_t bits = is16() ? 16 : 8;
  out->wFormatTag = audio::WAVE_FORMAT_PCM;
  out->nChannels = static_cast<uint16_t>(channels());
  out->nSamplesPerSec = rate();
  out->wBitsPerSample = bits;
  out->nBlockAlign = static_cast<uint16_t>(bits * channels() / 8);
  out->nAvgBytesPerSec = out->nBlockAlign * rate();
  out->cbSize = 0;
  return true;
}

// A speaker mask, from the entry or the default for 4 or 6 channels, switches the result to the
// extensible form. With no mask, as for stereo with a zero channelMask, it stays plain PCM.
bool HvslWaveEntry::GetFormat(audio::WAVEFORMATEXTENSIBLE* out) const {
  if (out == nullptr || !GetPcmFormat(&out->Format)) return false;
  const uint32_t n = channels();
  uint32_t mask = channelMask;
  if (mask == 0 && n == 4) mask = 0x33;
  if (mask == 0 && n == 6) mask = 0x3F;
  out->wValidBitsPerSample = 0;
  out->dwChannelMask = 0;
  out->SubFormat = audio::GUID_NULL;
  if (mask != 0) {
    out->Format.wFormatTag = audio::WAVE_FORMAT_EXTENSIBLE;
    out->Format.cbSize = 22;
    out->wValidBitsPerSample = out->Format.wBitsPerSample;
    out->dwChannelMask = mask;
    out->SubFormat = audio::KSDATAFORMAT_SUBTYPE_PCM;
  }
  return true;
}

// Turns a pan in hundredths of a decibel into -1 to 1, with a magnitude of 1 - 10^(-|p|/2000). A
// pan of -602 gives 10^-0.301 - 1, about -0.5, and 602 gives about 0.5.
float HvslWaveEntry::GetPan() const {
  const int32_t p = pan;
  if (p == 0) return 0.0f;
  if (p < 0) return p <= -9600 ? -1.0f : static_cast<float>(std::pow(10.0, p * 0.0005) - 1.0);
  return p >= 9600 ? 1.0f : static_cast<float>(1.0 - std::pow(10.0, -p * 0.0005));
}

// The array stays the caller's and must hold at least count elements. Each binding is reset to
// invalid, so Setup refuses its cues until a bank is bound.
void HvslBankSet::Init(uint8_t set_number, uint8_t count, HvslBankBinding* set_bindings) {
  number = set_number;
  priorityBias = 0;
  instanceLimit = 0;
  liveCount = 0;
  volume = 1.0f;
  gain = 1.0f;
  bindings = set_bindings;
  bindingCount = count;
  for (uint32_t i = 0; i < count; ++i) bindings[i] = HvslBankBinding{};
  gainChanged = 0;
}

CHvslVoice::CHvslVoice() = default;

// ----- Chain operations ------------------------------------------------------

HRESULT CHvslVoice::SetFrequencyRatio(int32_t ratio) {
  // The ratio is fixed point with 4096 as 1.0: 44100 Hz with 8192 gives 88200. A voice without a
  // buffer or frequency control sets the result to 1, but the walk goes on to the other layers.
  HRESULT result = 0;
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) {
    if (v->buffer == nullptr || !(v->caps & audio::DSBCAPS_CTRLFREQUENCY)) {
      result = 1;
      continue;
    }
    const uint64_t f = (uint64_t{v->frequency} * static_cast<uint32_t>(std::max(ratio, 0))) >> 12;
    if (audio::Failed(v->buffer->SetFrequency(static_cast<uint32_t>(f)))) result = audio::E_FAIL;
  }
  return result;
}

HRESULT CHvslVoice::SetPan(float pan) {
  HRESULT result = 0;
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) {
    if (v->buffer == nullptr || !(v->caps & audio::DSBCAPS_CTRLPAN)) {
      result = 1;
      continue;
    }
    const float p = std::clamp(v->basePan + pan, -1.0f, 1.0f);
    int32_t attenuation = 0;
    const int32_t ds_pan = PanToDirectSoundPan(p, &attenuation);
    if (audio::Failed(v->buffer->SetPan(ds_pan))) result = audio::E_FAIL;
    // The pan conversion also yields a level correction that has to go into the volume. It is
    // cached, because Update adds it whenever it sets the level again.
    if (attenuation != v->panAttenuation) {
      v->panAttenuation = attenuation;
      if (v->caps & audio::DSBCAPS_CTRLVOLUME) {
        const int32_t vol = std::clamp(v->volume + attenuation, -10000, 0);
        if (audio::Failed(v->buffer->SetVolume(vol))) result = audio::E_FAIL;
      }
    }
  }
  return result;
}

namespace {
// Applies one call to each 3-D buffer in the chain. Voices without one do not count as failures,
// so a 2-D chain returns 0, and one failure does not stop the rest.
template <typename Call>
HRESULT Each3D(CHvslVoice* head, Call call) {
  HRESULT result = 0;
  for (CHvslVoice* v = head; v != nullptr; v = v->chainNext) {
    if (v->buffer3D == nullptr) continue;
    if (audio::Failed(call(v->buffer3D))) result = audio::E_FAIL;
  }
  return result;
}
}  // namespace

HRESULT CHvslVoice::Set3DParameters(const audio::DS3DBUFFER* params, uint32_t apply) {
  return Each3D(this, [&](audio::IDirectSound3DBuffer* b) { return b->SetAllParameters(params, apply); });
}

HRESULT CHvslVoice::Set3DDistances(float minimum, float maximum, uint32_t apply) {
  return Each3D(this, [&](audio::IDirectSound3DBuffer* b) {
    const HRESULT a = b->SetMinDistance(minimum, apply);
    const HRESULT c = b->SetMaxDistance(maximum, apply);
    return audio::Failed(a) ? a : c;
  });
}

HRESULT CHvslVoice::Set3DPosition(float x, float y, float z, uint32_t apply) {
  return Each3D(this, [&](audio::IDirectSound3DBuffer* b) { return b->SetPosition(x, y, z, apply); });
}

HRESULT CHvslVoice::Set3DVelocity(float x, float y, float z, uint32_t apply) {
  return Each3D(this, [&](audio::IDirectSound3DBuffer* b) { return b->SetVelocity(x, y, z, apply); });
}

// Arms the chain; the buffers begin to play in a later Update. The head's caps pick the flags for
// all layers, and a non-zero software2D or software3D replaces the default termination flags.
void CHvslVoice::Start(uint32_t software2D, uint32_t software3D) {
  uint32_t extra;
  if (caps & audio::DSBCAPS_CTRL3D) {
    extra = software3D != 0 ? software3D : audio::DSBPLAY_TERMINATEBY_DISTANCE | audio::DSBPLAY_TERMINATEBY_PRIORITY;
  } else {
    extra = software2D != 0 ? software2D : audio::DSBPLAY_TERMINATEBY_PRIORITY;
  }
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) {
    v->playFlags |= extra;
    if (v->fadeIn != 0) {
      v->fade.Start(v->fadeIn, 0.0f, 1.0f);
    } else {
      v->fade.Start(0, 1.0f, 1.0f);
    }
    v->state = kReady;
  }
}

// use_given chooses between fade_ms and each voice's own fadeOut. The fade runs from the current
// level, so a stop during a fade-in at 0.4 goes down from 0.4 without a jump. A silent voice gets
// a zero duration.
void CHvslVoice::Stop(uint32_t fade_ms, bool use_given) {
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) {
    const uint32_t t = use_given ? fade_ms : v->fadeOut;
    const float from = v->fade.current;
    v->fade.Start(t == 0 || from == 0.0f ? 0 : t, from, 0.0f);
    v->state = kStopRequested;
  }
}

void CHvslVoice::ReleaseChain() {
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) v->ReleaseBuffers();
}

// Call on the head, whose chainCount counts the voices behind it. Links behind the appended voice
// are cut, so append one voice at a time.
void CHvslVoice::Append(CHvslVoice* voice) {
  CHvslVoice* tail = this;
  while (tail->chainNext != nullptr) tail = tail->chainNext;
  tail->chainNext = voice;
  voice->chainNext = nullptr;
  ++chainCount;
}

// Detaches the voice right behind the head, or returns null when the head is alone. The popped
// voice still holds its buffers.
CHvslVoice* CHvslVoice::PopChained() {
  CHvslVoice* v = chainNext;
  if (v == nullptr) return nullptr;
  chainNext = v->chainNext;
  v->chainNext = nullptr;
  --chainCount;
  return v;
}

// ----- Single-voice operations -----------------------------------------------

void CHvslVoice::ReleaseBuffers() {
  if (buffer3D != nullptr) {
    buffer3D->Release();
    buffer3D = nullptr;
  }
  if (buffer != nullptr) {
    buffer->Stop();
    buffer->Release();
    buffer = nullptr;
  }
  caps = 0;
  wave = nullptr;
  dataBytes = 0;
  data = nullptr;
  loopData = nullptr;
  loopBytes = 0;
  loopRemaining = 0;
}

void CHvslVoice::StopBuffer() {
  if (buffer != nullptr) buffer->Stop();
  state = kEnded;
}

// Builds and fills the buffer for one wave, then works out its random delay, volume and pitch. The
// voice must hold no buffer on entry, since the pointer is overwritten without a release.
// wave_data is kept, not copied, and must outlive the buffer, because a lost buffer is refilled
// from it.
HRESULT CHvslVoice::CreateBuffer(audio::IDirectSound8* ds, uint32_t buffer_caps, const audio::GUID* algorithm3D,
                                 HvslRandom* random, const HvslWaveEntry* entry, const uint8_t* wave_data) {
  volume = 0;
  panAttenuation = 0;
  if (ds == nullptr || entry == nullptr || wave_data == nullptr) return audio::E_FAIL;
  audio::WAVEFORMATEXTENSIBLE format{};
  if (!entry->GetFormat(&format)) return audio::E_FAIL;
  const uint32_t align = format.Format.nBlockAlign;
  const uint64_t pcm64 = uint64_t{entry->frames} * align;
  if (align == 0 || pcm64 < 4 || pcm64 > 0x0FFFFFFF) return audio::E_FAIL;
  const uint32_t pcmBytes = static_cast<uint32_t>(pcm64);

  uint32_t min_ms = (buffer_caps & audio::DSBCAPS_CTRLFX) ? 150 : 60;
  if (buffer_caps & audio::DSBCAPS_CTRL3D) min_ms *= 2;
  // Rounds up to whole bytes, then to whole frames: 60 ms of 11025 Hz 16-bit stereo is 2646 bytes,
  // which becomes 2648 with 4-byte frames.
  uint64_t minBytes = (uint64_t{format.Format.nAvgBytesPerSec} * min_ms + 999) / 1000;
  minBytes = (minBytes + align - 1) / align * align;

  loopData = nullptr;
  loopBytes = 0;
  loopRemaining = 0;
  introBytes = 0;
  uint32_t bytes = pcmBytes;
  if (entry->flags & 1) {
    // A loop cannot be padded, because the silence would be heard on each pass; one-shots are
    // padded instead.
    if (pcmBytes < minBytes) return audio::E_FAIL;
    const uint64_t loopStartBytes = uint64_t{entry->loopStart} * align;
    if (loopStartBytes >= pcmBytes) return audio::E_FAIL;
    // Such a wave goes into a buffer that can repeat as a whole, so the length must be a multiple
    // of loopBytes. With 1000 bytes of PCM and a loop start at 300, loopBytes is 700 and the
    // remainder 300, so introBytes becomes 400 and the buffer 1400. loopRemaining is 400 + 300 =
    // 700: 400 bytes go in front of the wave at once, and 300 replace the intro after it has
    // played.
    if (loopStartBytes != 0) {
      if (entry->isAdpcm()) return audio::E_FAIL;
      loopData = wave_data + loopStartBytes;
      loopBytes = pcmBytes - static_cast<uint32_t>(loopStartBytes);
      loopPos = writePos = 0;
      buffer_caps |= audio::DSBCAPS_GETCURRENTPOSITION2;
      const uint32_t r = pcmBytes % loopBytes;
      if (r != 0) {
        introBytes = loopBytes - r;
        bytes = pcmBytes + introBytes;
      }
      loopRemaining = introBytes + static_cast<uint32_t>(loopStartBytes);
    }
  } else {
    bytes = static_cast<uint32_t>(std::max<uint64_t>(pcmBytes, minBytes));
  }

  audio::DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = buffer_caps;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &format.Format;
  desc.guid3DAlgorithm =
      (buffer_caps & audio::DSBCAPS_CTRL3D) && algorithm3D != nullptr ? *algorithm3D : audio::GUID_NULL;
  audio::IDirectSoundBuffer8* first = nullptr;
  HRESULT hr = ds->CreateSoundBuffer(&desc, &first, nullptr);
  if (audio::Failed(hr) && (buffer_caps & audio::DSBCAPS_LOCHARDWARE)) {
    buffer_caps &= ~audio::DSBCAPS_LOCHARDWARE;
    desc.dwFlags = buffer_caps;
    hr = ds->CreateSoundBuffer(&desc, &first, nullptr);
  }
  if (audio::Failed(hr)) return hr;
  hr = first->QueryBuffer8(&buffer);
  first->Release();
  if (audio::Failed(hr)) {
    buffer = nullptr;
    return hr;
  }
  if (buffer_caps & audio::DSBCAPS_CTRL3D) {
    hr = buffer->Query3DBuffer(&buffer3D);
    if (audio::Failed(hr)) {
      buffer3D = nullptr;
      buffer->Release();
      buffer = nullptr;
      return hr;
    }
  }
  caps = buffer_caps;
  bufferBytes = bytes;
  // The caller's entry may be a local, as in Setup, so the voice keeps a copy for refills.
  waveCopy = *entry;
  wave = &waveCopy;
  dataBytes = pcmBytes;
  data = wave_data;
  hr = FillBuffer(false);
  if (audio::Failed(hr)) {
    ReleaseBuffers();
    return hr;
  }

  fade = HvslFade{};
  delay = entry->delay + (entry->delayExtra != 0 ? static_cast<uint32_t>(random->NextInt(0, entry->delayExtra)) : 0);
  basePan = entry->GetPan();

  int32_t v = entry->volume;
  uint32_t q = entry->pitch;
  // Variation factors come from bank data: an infinite or huge one must not
  // overflow the integer it is truncated to.
  auto add_db = [&v](double gain) {
    // The factor becomes hundredths of a decibel: 2.0 adds 602, so -1000 becomes -398. The sum is
    // capped at 0.
    if (gain >= 1.0) v += static_cast<int32_t>(std::min(2000.0 * std::log10(gain), 20000.0));
    v = std::min(v, 0);
  };
  auto scale_pitch = [&q](double octaves) {
    // Variation is in octaves: 1.0 takes 4096 to 8192. The comparison rejects a NaN, which leaves
    // q unchanged.
    const double r = std::pow(2.0, octaves) * q;
    if (r >= 0.0) q = static_cast<uint32_t>(std::min(r, 4294967295.0));
  };
  if (entry->flags & 0x10) {
    if (entry->volumeVariation > 1.0f || entry->pitchVariation > 0.0f) {
      // One random number drives both, so a louder draw is also a higher one; the other branch
      // draws them separately.
      const float r = random->NextUnit();
      if (entry->volumeVariation > 1.0f) add_db(1.0 + (static_cast<double>(entry->volumeVariation) - 1.0) * r);
      if (entry->pitchVariation > 0.0f) scale_pitch(static_cast<double>(entry->pitchVariation) * r);
    }
  } else {
    if (entry->volumeVariation > 1.0f) add_db(random->NextRange(1.0f, entry->volumeVariation));
    if (entry->pitchVariation > 0.0f) scale_pitch(random->NextRange(0.0f, entry->pitchVariation));
  }
  baseVolume = v;
  frequency = static_cast<uint32_t>(std::min<uint64_t>((uint64_t{entry->rate()} * q) >> 12, 0xFFFFFFFFu));
  state = kCreated;
  return 0;
}

HRESULT CHvslVoice::FillBuffer(bool from_loop) {
  if (buffer == nullptr) return audio::E_FAIL;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HRESULT hr = buffer->Lock(0, bufferBytes, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER);
  if (hr == audio::DSERR_BUFFERLOST) {
    buffer->Restore();
    hr = buffer->Lock(0, bufferBytes, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER);
  }
  if (audio::Failed(hr)) return hr;
  auto* out = static_cast<uint8_t*>(p1);
  if (n1 != bufferBytes) {
    std::memset(out, 0, n1);
    buffer->Unlock(p1, n1, p2, n2);
    return audio::E_UNEXPECTED;
  }
  // When a lost buffer is refilled, the intro is left out and the buffer becomes repeats of the
  // loop, which fit because its size is a multiple of loopBytes. This uses up loopRemaining, so
  // StreamLoop has nothing left to do.
  if (from_loop && loopData != nullptr) {
    loopPos = writePos = 0;
    loopRemaining = n1;
    CopyLoopData(out, n1);
  } else {
    // The layout is introBytes of loop data, then the wave. Play starts behind the loop data, so
    // it is first heard after the wrap, where it carries the loop on from its start.
    if (loopData != nullptr) {
      CopyLoopData(out, introBytes);
    } else {
      std::memset(out, 0, introBytes);
    }
    writePos = introBytes;
    uint8_t* dst = out + introBytes;
    if (wave->isAdpcm()) {
      if (DecodeImaAdpcm(wave->channels(), wave->frames, wave->samplesPerBlock, data,
                         reinterpret_cast<int16_t*>(dst)) == 0) {
        std::memset(dst, 0, dataBytes);
      }
    } else {
      std::memcpy(dst, data, dataBytes);
    }
    if (loopData == nullptr && n1 > introBytes + dataBytes) {
      std::memset(dst + dataBytes, 0, n1 - introBytes - dataBytes);
    }
  }
  buffer->Unlock(p1, n1, p2, n2);
  return 0;
}

// Reads the loop as a ring and returns the bytes copied, fewer than asked when loopRemaining runs
// out. With loopBytes 700 and loopPos 400, a request for 500 copies 300, wraps, copies 200 and
// leaves loopPos at 200.
uint32_t CHvslVoice::CopyLoopData(uint8_t* destination, uint32_t bytes) {
  if (destination == nullptr || bytes == 0 || loopBytes == 0) return 0;
  const uint32_t n = std::min(bytes, loopRemaining);
  loopRemaining -= n;
  uint32_t done = 0;
  while (done < n) {
    const uint32_t part = std::min(n - done, loopBytes - loopPos);
    std::memcpy(destination + done, loopData + loopPos, part);
    done += part;
    loopPos += part;
    if (loopPos >= loopBytes) loopPos = 0;
  }
  return n;
}

// Overwrites the played part of the intro with loop data before playback comes round again.
// Returns 1 when there is nothing to write yet or nothing left.
HRESULT CHvslVoice::StreamLoop() {
  if (buffer == nullptr) return audio::E_FAIL;
  uint32_t play = 0, write = 0;
  const HRESULT hr = buffer->GetCurrentPosition(&play, &write);
  if (audio::Failed(hr)) return hr;
  // Bytes between the play and write cursors are committed to playback and must not be touched.
  // The second form covers a write cursor that has wrapped.
  const bool inside = play <= write ? (writePos >= play && writePos < write) : (writePos >= play || writePos < write);
  if (inside) return 1;
  // With writePos 400 and play 500, 100 bytes have been heard and can be replaced. A play cursor
  // below writePos has wrapped, so everything up to the buffer end is free.
  uint32_t n = play >= writePos ? play - writePos : bufferBytes - writePos;
  n = std::min(n, loopRemaining);
  if (n == 0) return 1;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (audio::Failed(buffer->Lock(writePos, n, &p1, &n1, &p2, &n2, 0))) return audio::E_FAIL;
  const uint32_t c1 = CopyLoopData(static_cast<uint8_t*>(p1), n1);
  const uint32_t c2 = CopyLoopData(static_cast<uint8_t*>(p2), n2);
  buffer->Unlock(p1, c1, p2, c2);
  writePos += c1 + c2;
  return 0;
}

HRESULT CHvslVoice::Play(uint32_t reserved, uint32_t play_priority, uint32_t flags) {
  if (buffer == nullptr) return audio::E_FAIL;
  uint32_t status = 0;
  if (audio::Failed(buffer->GetStatus(&status))) return audio::E_FAIL;
  if ((status & audio::DSBSTATUS_BUFFERLOST) && audio::Failed(FillBuffer(true))) return audio::E_FAIL;
  if (audio::Failed(buffer->SetCurrentPosition(introBytes))) return audio::E_FAIL;
  // Without deferred placement, DirectSound takes no priority and no placement or termination
  // flags, so just the loop flag is kept.
  if (!(caps & audio::DSBCAPS_LOCDEFER)) {
    flags &= audio::DSBPLAY_LOOPING;
    play_priority = 0;
  }
  HRESULT hr = buffer->Play(reserved, play_priority, flags);
  if (audio::Failed(hr) && (flags & audio::DSBPLAY_LOCHARDWARE)) {
    hr = buffer->Play(reserved, play_priority, flags & ~audio::DSBPLAY_LOCHARDWARE);
  }
  return audio::Failed(hr) ? audio::E_FAIL : 0;
}

// Advances one voice and returns false once it has ended. A voice left in kReady is one that
// Update must now play.
bool CHvslVoice::Tick(uint32_t now, bool* changed) {
  if (state == kEnded) return false;
  if (state == kReady) {
    startTick = now;
    if (delay != 0) state = kDelaying;
  }
  if (state == kDelaying) {
    // Unsigned subtraction stays right when the counter wraps: 5 - 0xFFFFFFF0 is 21. When the
    // delay is over, the voice goes on to the kReady block below in this same call.
    if (now - startTick < delay) return true;
    state = kReady;
  }
  if (state == kPlaying) {
    uint32_t status = 0;
    if (buffer == nullptr || audio::Failed(buffer->GetStatus(&status))) {
      StopBuffer();
      return false;
    }
    if (status & audio::DSBSTATUS_BUFFERLOST) {
      FillBuffer(true);
      // The refilled buffer has to be played again; marking the local status keeps the next test
      // from taking the voice as finished.
      if (buffer->GetStatus(&status) >= 0 && !(status & audio::DSBSTATUS_PLAYING)) {
        buffer->Play(0, 0, playFlags & audio::DSBPLAY_LOOPING);
        status |= audio::DSBSTATUS_PLAYING;
      }
    }
    if (!(status & audio::DSBSTATUS_PLAYING)) {
      state = kEnded;
      return false;
    }
    if (loopRemaining != 0 && loopData != nullptr) StreamLoop();
    // The time counts from the start of play, not of the delay, because startTick is set again
    // below. Clearing stopAfter makes this fire once.
    if (stopAfter != 0 && now - startTick >= stopAfter) {
      stopAfter = 0;
      fade.Start(fadeOut, fade.current, 0.0f);
      state = kStopRequested;
    }
  }
  if (fade.duration != 0 && !fade.start_pending) {
    if (fade.Tick(now)) *changed = true;
    // A finished fade at zero ends the voice, while a finished fade-in sits at 1 and plays on.
    if (fade.duration == 0 && fade.current < 0.00001f) {
      StopBuffer();
      *changed = false;
      return false;
    }
  }
  // Stop has no clock, so the fade is timed from the tick that picks the request up.
  if (state == kStopRequested) {
    fade.start = now;
    fade.start_pending = false;
    if (fade.duration == 0) {
      StopBuffer();
      *changed = false;
      return false;
    }
    state = kFadingOut;
    *changed = true;
  }
  if (state == kReady) {
    fade.start = now;
    fade.start_pending = false;
    startTick = now;
    *changed = true;
  }
  return true;
}

// Call on the head. In dirty, 1 means volume, 2 pitch and 4 pan; a changed request field needs its
// bit set to take effect, and the bits are cleared at the end.
bool CHvslVoice::Update(uint32_t now) {
  if (dirty & 2) SetFrequencyRatio(PitchToFrequencyRatio(requestPitch));
  if (dirty & 4) SetPan(requestPan);
  const float level = requestVolume * gain;
  bool any_alive = false;
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) {
    bool changed = (dirty & (1 | 4)) != 0;
    any_alive |= v->Tick(now, &changed);
    if (changed) {
      v->volume = GainToVolume(v->fade.current * level) + v->baseVolume;
      if (v->buffer != nullptr && (v->caps & audio::DSBCAPS_CTRLVOLUME)) {
        v->buffer->SetVolume(std::clamp(v->volume + v->panAttenuation, -10000, 0));
      }
    }
  }
  // Starting voices in a second pass means their levels are set first and the layers begin close
  // together. any_alive was taken before this, so a voice whose Play fails still counts as alive
  // until the next Update.
  for (CHvslVoice* v = this; v != nullptr; v = v->chainNext) {
    if (v->state != kReady) continue;
    // Each layer plays with its own flags (its loop bit) and the head's
    // priority: a one-shot layer behind a looping head still ends.
    v->state = audio::Failed(v->Play(0, priority, v->playFlags)) ? kEnded : kPlaying;
  }
  dirty = 0;
  alive = any_alive ? 1 : 0;
  return any_alive;
}

// The chain must already hold one voice for each bit of entry_mask set below entryCount. On
// failure, voices filled so far keep their buffers, so the caller has to release the chain.
HRESULT CHvslVoice::Setup(audio::IDirectSound8* ds, const audio::GUID* algorithm3D, uint32_t buffer_caps,
                          HvslRandom* random, const std::bitset<256>& entry_mask, const HvslBankSet* bank_set,
                          const audio::DS3DBUFFER* params3D, const HvslCueRequest* request) {
  gain = bank_set->gain * bank_set->volume;
  requestVolume = request->volume;
  requestPitch = request->pitch;
  requestPan = params3D != nullptr ? 0.0f : request->pan;
  dirty = static_cast<uint8_t>(1 | 2 | (params3D != nullptr ? 0 : 4));
  alive = 1;
  requestIndex = request->index;
  keySet = bank_set->number;
  keySlot = request->bankSlot;
  keyCue = request->cue;
  keyTag = request->tag;

  if (request->bankSlot >= bank_set->bindingCount) return audio::E_INVALIDARG;
  const HvslBankBinding& binding = bank_set->bindings[request->bankSlot];
  if (!binding.valid || !binding.CueValid(request->cue)) return audio::E_INVALIDARG;
  uint32_t cue_offset;
  // Cue offsets are 32-bit values behind the 16-byte bank header: cue 3 is read at 16 + 12 = 28.
  // memcpy copes with unaligned bytes.
  std::memcpy(&cue_offset, binding.header + kBankHeaderBytes + 4u * request->cue, 4);
  const uint8_t* record = binding.header + cue_offset;
  const HvslCueHeader cue = HvslCueHeader::Load(record);

  priority = static_cast<uint16_t>(cue.priority + binding.header[1] + bank_set->priorityBias);
  group = cue.group;
  auto draw = [&](uint16_t base, uint16_t extra) {
    return base + (extra != 0 ? static_cast<uint32_t>(random->NextInt(0, extra)) : 0u);
  };
  // Drawn once, so all layers share the same stop time and fades; the delay is drawn per layer in
  // CreateBuffer.
  const uint32_t stop_after = draw(cue.stopAfter, cue.stopAfterExtra);
  const uint32_t fade_in = draw(cue.fadeIn, cue.fadeInExtra);
  const uint32_t fade_out = draw(cue.fadeOut, cue.fadeOutExtra);

  const uint32_t voice_caps = buffer_caps | (params3D != nullptr ? 0x600B0u : 0x400E0u);
  CHvslVoice* v = this;
  for (uint32_t i = 0; i < cue.entryCount; ++i) {
    if (!entry_mask.test(i)) continue;
    if (v == nullptr) return audio::E_FAIL;
    // Entry 2 lies 28 + 2 * 52 = 132 bytes into the record.
    const HvslWaveEntry entry = HvslWaveEntry::Load(record + kCueHeaderBytes + i * kWaveEntryBytes);
    const HRESULT hr = v->CreateBuffer(ds, voice_caps, algorithm3D, random, &entry, binding.waves + entry.dataOffset);
    if (audio::Failed(hr)) return hr;
    v->fadeIn = fade_in;
    v->fadeOut = fade_out;
    v->stopAfter = stop_after;
    v->playFlags = (entry.flags & 1u) | (params3D != nullptr ? 0x30u : 0x28u);
    v = v->chainNext;
  }
  if (params3D != nullptr) return Set3DParameters(params3D, audio::DS3D_DEFERRED);
  return 0;
}

}  // namespace hvsl
