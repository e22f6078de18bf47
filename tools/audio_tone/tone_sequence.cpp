/*
 * Builds six mono 16-bit buffers, each silent except for one second of sine at its own offset,
 * then starts them all. Played together, they are heard one after another, each under its own
 * volume, pan, frequency or 3-D setting. A table row drives each buffer, and the caller owns
 * whatever was created, even after a failure.
 */
#include "tools/audio_tone/tone_sequence.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace audio_tone {

namespace audio = platform::audio;

namespace {

// A zero volume, pan or frequency means the setter is not called and the buffer keeps its default;
// position counts only when three_d is set.
struct Segment {
  uint32_t rate;
  uint32_t flags;
  int32_t volume;
  int32_t pan;
  uint32_t frequency;
  bool three_d;
  audio::D3DVECTOR position;
};

constexpr uint32_t kControls = audio::DSBCAPS_CTRLVOLUME | audio::DSBCAPS_CTRLFREQUENCY;

const Segment kSegmentsSetup[kSegments] = {
    {48000, kControls | audio::DSBCAPS_CTRLPAN, 0, 0, 0, false, {}},
    {48000, kControls | audio::DSBCAPS_CTRLPAN, -602, 0, 0, false, {}},
    {48000, kControls | audio::DSBCAPS_CTRLPAN, 0, 10000, 0, false, {}},
    {24000, kControls | audio::DSBCAPS_CTRLPAN, 0, 0, 48000, false, {}},
    {48000, kControls | audio::DSBCAPS_CTRL3D, 0, 0, 0, true, {0.0f, 0.0f, 2.0f}},
    {48000, kControls | audio::DSBCAPS_CTRL3D, 0, 0, 0, true, {2.0f, 0.0f, 0.0f}},
};

audio::HRESULT MakeSegment(audio::IDirectSound8* ds, int index, audio::IDirectSoundBuffer8** out) {
  const Segment& s = kSegmentsSetup[index];
  audio::WAVEFORMATEX wf{audio::WAVE_FORMAT_PCM, 1, s.rate, s.rate * 2, 2, 16, 0};
  // Played one source frame per output frame, every buffer spans all six
  // seconds of output.
  const uint32_t frames = kRate * kSegments;
  audio::DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = s.flags;
  desc.dwBufferBytes = frames * 2;
  desc.lpwfxFormat = &wf;
  audio::HRESULT hr = ds->CreateSoundBuffer(&desc, out, nullptr);
  if (audio::Failed(hr)) return hr;
  audio::IDirectSoundBuffer8* b = *out;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  hr = b->Lock(0, 0, &p1, &n1, &p2, &n2, audio::DSBLOCK_ENTIREBUFFER);
  if (audio::Failed(hr)) return hr;
  auto* samples = static_cast<int16_t*>(p1);
  std::memset(samples, 0, n1);
  for (uint32_t i = 0; i < kRate; ++i) {
    const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / s.rate);
    // The peak is 16384, well inside int16_t. Segment 3 fills samples 144000 to 191999; its 24
    // samples per cycle, played at 48000 Hz, sound at 2000 Hz.
    samples[index * kRate + i] = static_cast<int16_t>(std::lrint(v * 32768.0));
  }
  hr = b->Unlock(p1, n1, p2, 0);
  if (audio::Failed(hr)) return hr;
  if (s.volume != 0 && audio::Failed(hr = b->SetVolume(s.volume))) return hr;
  if (s.pan != 0 && audio::Failed(hr = b->SetPan(s.pan))) return hr;
  if (s.frequency != 0 && audio::Failed(hr = b->SetFrequency(s.frequency))) return hr;
  if (s.three_d) {
    audio::IDirectSound3DBuffer* b3 = nullptr;
    if (audio::Failed(hr = b->Query3DBuffer(&b3))) return hr;
    // With a minimum distance of 1, a source 2 units away plays at half amplitude, about -6 dB.
    hr = b3->SetMinDistance(1.0f, audio::DS3D_IMMEDIATE);
    if (audio::Succeeded(hr)) hr = b3->SetPosition(s.position.x, s.position.y, s.position.z, audio::DS3D_IMMEDIATE);
    b3->Release();
    if (audio::Failed(hr)) return hr;
  }
  return audio::S_OK;
}

}  // namespace

audio::HRESULT StartToneSequence(audio::IDirectSound8* ds, std::vector<audio::IDirectSoundBuffer8*>* buffers) {
  for (int i = 0; i < kSegments; ++i) {
    audio::IDirectSoundBuffer8* b = nullptr;
    const audio::HRESULT hr = MakeSegment(ds, i, &b);
    // Stored before the check, because MakeSegment can fail after creating the buffer and the
    // caller must still release it.
    if (b != nullptr) buffers->push_back(b);
    if (audio::Failed(hr)) return hr;
  }
  // Starting waits until every buffer is filled, so that setup time does not shift the segments
  // against each other.
  for (audio::IDirectSoundBuffer8* b : *buffers) {
    const audio::HRESULT hr = b->Play(0, 0, 0);
    if (audio::Failed(hr)) return hr;
  }
  return audio::S_OK;
}

}  // namespace audio_tone
