// A device on a hand-driven output, buffers filled with test signals, and
// renders measured with the audio analysis toolkit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/direct_sound.h"
#include "platform/audio/sink.h"
#include "tests/support/audio/audio_analysis.h"

namespace orvex::test {

namespace pa = platform::audio;

// Owns one reference of a layer object.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over the caller's reference without adding one, so the pointer must not be released
  // elsewhere as well.
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { reset(); }
  // Copying is off because two Refs holding one pointer would both release a single reference.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // Drops the held reference before giving out the slot, so reusing a Ref for another creation
  // call does not leak. The old object is let go even when that call fails.
  T** out() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  // Gives the reference up without releasing it; the caller must take over ownership.
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

inline pa::WAVEFORMATEX PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits = 16) {
  // Bytes per frame over all channels: 6 channels of 16 bits give 12, 8-bit mono gives 1.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return {pa::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

inline pa::WAVEFORMATEXTENSIBLE ExtensibleFormat(uint16_t channels, uint32_t rate, uint32_t mask) {
  pa::WAVEFORMATEXTENSIBLE f{};
  f.Format = PcmFormat(channels, rate);
  f.Format.wFormatTag = pa::WAVE_FORMAT_EXTENSIBLE;
  // The bytes that follow the plain WAVEFORMATEX: valid bits (2), channel mask (4) and the
  // sub-format GUID (16).
  f.Format.cbSize = 22;
  f.wValidBitsPerSample = 16;
  f.dwChannelMask = mask;
  f.SubFormat = pa::KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

// 16-bit samples of a sine in one channel of an interleaved frame set.
inline std::vector<int16_t> Sine16(uint32_t frames, uint16_t channels, uint32_t rate, double hz, double amplitude,
                                   int only_channel = -1) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels, 0);
  for (uint32_t i = 0; i < frames; ++i) {
    // Amplitude 0.5 peaks at 16384. Keep amplitude below 1.0, since a peak of 32768 does not fit
    // in int16_t.
    const auto v =
        static_cast<int16_t>(std::lrint(amplitude * 32768.0 * std::sin(2 * std::numbers::pi * hz * i / rate)));
    for (uint16_t c = 0; c < channels; ++c) {
      if (only_channel < 0 || only_channel == c) s[static_cast<size_t>(i) * channels + c] = v;
    }
  }
  return s;
}

inline std::string Bytes(const std::vector<int16_t>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Writes bytes at offset through Lock/Unlock.
inline pa::HRESULT WriteBuffer(pa::IDirectSoundBuffer8* b, uint32_t offset, const std::string& bytes) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  const pa::HRESULT hr = b->Lock(offset, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2, 0);
  if (pa::Failed(hr)) return hr;
  std::memcpy(p1, bytes.data(), n1);
  // The second region is there only when the range runs past the buffer's end and goes on at
  // offset 0.
  if (n2 != 0) std::memcpy(p2, bytes.data() + n1, n2);
  return b->Unlock(p1, n1, p2, n2);
}

// Returns an empty string when the lock is refused, so a comparison with expected bytes fails
// instead of reading through null pointers.
inline std::string ReadBuffer(pa::IDirectSoundBuffer8* b, uint32_t offset, uint32_t bytes) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (pa::Failed(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0))) return {};
  std::string out(static_cast<const char*>(p1), n1);
  if (n2 != 0) out.append(static_cast<const char*>(p2), n2);
  // Zero counts write nothing back, which keeps this a pure read even while the buffer plays.
  b->Unlock(p1, 0, p2, 0);
  return out;
}

// A started device on a ManualSink.
class ManualDevice {
 public:
  explicit ManualDevice(uint32_t chunk_frames = 480) : sink_(chunk_frames) {
    // The sink hook is global, so it is set just while this device is created and initialized,
    // then cleared to keep later devices off this sink.
    pa::SetSinkForTesting(&sink_);
    pa::CreateDirectSound8(ds_.out());
    init_result_ = ds_->Initialize(nullptr);
    pa::SetSinkForTesting(nullptr);
  }
  pa::IDirectSound8* ds() const { return ds_.get(); }
  pa::ManualSink& sink() { return sink_; }
  pa::HRESULT init_result() const { return init_result_; }

  pa::HRESULT Create(const pa::WAVEFORMATEX* format, uint32_t bytes, uint32_t flags,
                     Ref<pa::IDirectSoundBuffer8>* out) {
    pa::DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = format;
    return ds_->CreateSoundBuffer(&d, out->out(), nullptr);
  }

  // A buffer holding the samples.
  pa::IDirectSoundBuffer8* Make(const pa::WAVEFORMATEX& format, const std::string& bytes, uint32_t flags) {
    // The caller owns the returned pointer and normally wraps it in a Ref. Null means creation
    // failed; EXPECT is used because ASSERT cannot return from a function with a result.
    Ref<pa::IDirectSoundBuffer8> b;
    EXPECT_EQ(Create(&format, static_cast<uint32_t>(bytes.size()), flags, &b), pa::S_OK);
    if (b.get() == nullptr) return nullptr;
    EXPECT_EQ(WriteBuffer(b.get(), 0, bytes), pa::S_OK);
    return b.release();
  }

  // Renders frames in chunks of `chunk`; interleaved stereo int16.
  std::vector<int16_t> Render(uint32_t frames, uint32_t chunk = 480) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (uint32_t at = 0; at < frames; at += chunk) {
      // The last chunk is cut to what remains: 9600 frames in chunks of 512 end with one of 384.
      const uint32_t n = std::min(chunk, frames - at);
      sink_.Render(n, out.data() + static_cast<size_t>(at) * 2);
    }
    return out;
  }
  // The same as floats of full scale 1.0, split into left and right.
  void RenderSides(uint32_t frames, std::vector<float>* left, std::vector<float>* right, uint32_t chunk = 480) {
    const auto f = audio::FromInt16(Render(frames, chunk));
    *left = audio::Channel(f, 2, 0);
    *right = audio::Channel(f, 2, 1);
  }

 private:
  // Declared before ds_ so that it is destroyed after it: the device is released while its sink
  // still exists.
  pa::ManualSink sink_;
  Ref<pa::IDirectSound8> ds_;
  pa::HRESULT init_result_ = pa::E_FAIL;
};

}  // namespace orvex::test
