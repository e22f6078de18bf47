// A stream loader over bytes the test chooses (or a fixed pattern), with
// knobs for failures and slow reads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "sound/hvsl/vorbis_loader.h"

namespace hvsl::test {

// Keeps its position as a byte offset that Read advances and Seek sets from a frame number. Read
// applies the knobs in a fixed order: sleep, stall, failure, then the limits on size.
class ScriptedLoader : public CHvslStrLoader {
 public:
  ScriptedLoader(uint32_t frames, uint32_t align, uint32_t loop_start, uint32_t rate = 44100)
      : frames_(frames), align_(align), loop_start_(loop_start) {
    format_.Format.wFormatTag = platform::audio::WAVE_FORMAT_PCM;
    // align is the size of one frame in bytes and samples are 16-bit, so an align of 6 means 3
    // channels.
    format_.Format.nChannels = static_cast<uint16_t>(align / 2);
    format_.Format.nSamplesPerSec = rate;
    format_.Format.nBlockAlign = static_cast<uint16_t>(align);
    format_.Format.nAvgBytesPerSec = rate * align;
    format_.Format.wBitsPerSample = 16;
  }
  // 16-bit samples instead of the pattern.
  explicit ScriptedLoader(std::vector<int16_t> samples, uint32_t channels, uint32_t loop_start, uint32_t rate)
      : ScriptedLoader(static_cast<uint32_t>(samples.size() / channels), channels * 2, loop_start, rate) {
    // Two bytes per sample. A non-empty data_ is also what makes Read use these bytes in place of
    // the pattern.
    data_.resize(samples.size() * 2);
    std::copy_n(reinterpret_cast<const uint8_t*>(samples.data()), data_.size(), data_.data());
  }
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so data shifted by exactly
  // 256 is still caught. Byte 251 gives (1757 + 1) & 0xFF = 222.
  static uint8_t Pattern(uint64_t i) { return static_cast<uint8_t>((i * 7 + i / 251) & 0xFF); }

  HRESULT Open(CHvslStrFile*, uint32_t) override { return 0; }
  HRESULT Close() override { return 0; }
  HRESULT Read(void* buffer, uint32_t* bytes) override {
    if (slow_ms_ != 0) platform::Clock::SleepMs(slow_ms_);
    while (stall_.load()) platform::Clock::SleepMs(2);
    const uint32_t size = frames_ * align_;
    // The whole read fails, with the position and *bytes unchanged. With fail_at_ 10000, a read of
    // 4096 at 8192 would reach 12288 and fails.
    if (fail_at_ != 0 && pos_ + *bytes > fail_at_) return platform::audio::E_FAIL;
    // At the end of the data n is 0 and the result is still success, so the caller learns of the
    // end only from the byte count.
    uint32_t n = std::min(*bytes, size - pos_);
    if (max_read_ != 0) n = std::min(n, max_read_);
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < n; ++i) out[i] = data_.empty() ? Pattern(pos_ + i) : data_[pos_ + i];
    pos_ += n;
    *bytes = n;
    return 0;
  }
  HRESULT Seek(uint32_t frame) override {
    // Seeking to exactly frames_ is allowed, and the next Read then gives 0 bytes.
    if (frame > frames_) return platform::audio::E_FAIL;
    pos_ = frame * align_;
    return 0;
  }
  void CopyFormat(platform::audio::WAVEFORMATEXTENSIBLE* out) override { *out = format_; }
  const platform::audio::WAVEFORMATEXTENSIBLE* GetFormat() override { return &format_; }
  uint32_t GetDataSize() override { return frames_ * align_; }
  // Runs from the loop start to the end, so a loop start equal to the frame count gives 0.
  uint32_t GetLoopSize() override { return no_loop_ ? 0 : (frames_ - loop_start_) * align_; }
  uint32_t GetBlockAlign() override { return align_; }
  uint32_t GetSampleCount() override { return frames_; }
  uint32_t GetLoopStart() override { return loop_start_; }
  uint32_t GetInfo(HvslStreamInfo*) override { return 0; }

  uint32_t fail_at_ = 0;   // a Read reaching this byte fails
  uint32_t slow_ms_ = 0;   // each Read sleeps this long
  uint32_t max_read_ = 0;  // bytes per Read at most (0: any)
  bool no_loop_ = false;
  // Atomic because Read polls it while another thread changes it. The other knobs are plain fields
  // and should be set before a reader thread starts.
  std::atomic<bool> stall_{false};  // while set, a Read waits (another thread may set it)

 private:
  uint32_t frames_, align_, loop_start_;
  uint32_t pos_ = 0;
  std::vector<uint8_t> data_;
  platform::audio::WAVEFORMATEXTENSIBLE format_{};
};

}  // namespace hvsl::test
