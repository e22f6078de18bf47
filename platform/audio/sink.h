// Where a device's mix goes: the system output (SDL), a WAV file rendered
// in real time, nowhere, or a test that renders by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/thread.h"

namespace platform::audio {

class Mixer;

class Sink {
 public:
  virtual ~Sink() = default;
  // Starts rendering from the mixer; false with the reason in *error.
  virtual bool Start(Mixer* mixer, std::string* error) = 0;
  virtual void Stop() = 0;
  // True once the output has gone away (the device is then unusable).
  virtual bool Gone() const { return false; }
  // Frames of one render chunk.
  virtual uint32_t ChunkFrames() const = 0;
  // "driver: device" for the driver description.
  virtual std::string Description() const = 0;
};

// The system output through SDL's audio subsystem (48 kHz, 16-bit stereo,
// 512-frame callbacks). Over SDL's dummy driver, which keeps no time of its
// own, the mix follows platform::Clock: 48000 frames a second of it.
std::unique_ptr<Sink> MakeSdlSink();

// A thread renders 480 frames every 10 ms of platform::Clock; with a path
// it writes them to a 16-bit stereo 48 kHz WAV file whose sizes are
// rewritten every second and at the end.
class PacedSink : public Sink {
 public:
  explicit PacedSink(std::string wav_path = "");
  ~PacedSink() override;
  bool Start(Mixer* mixer, std::string* error) override;
  void Stop() override;
  // Asks the thread to end without waiting for it.
  void RequestStop() { stop_.store(true); }
  uint32_t ChunkFrames() const override { return kChunkFrames; }
  std::string Description() const override;
  uint64_t frames_rendered() const { return frames_.load(); }

  static constexpr uint32_t kChunkFrames = 480;
  static constexpr uint32_t kChunkMs = 10;

 private:
  static int Entry(void* self);
  int Run();
  bool WriteHeader();

  std::string path_;
  int fd_ = -1;
  Mixer* mixer_ = nullptr;
  Thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> frames_{0};
  bool running_ = false;
};

// Paced like the WAV output, discarding what it renders.
inline std::unique_ptr<Sink> MakeNullSink() { return std::make_unique<PacedSink>(); }

// No thread: the test renders chunks itself.
class ManualSink : public Sink {
 public:
  explicit ManualSink(uint32_t chunk_frames = 480) : chunk_frames_(chunk_frames) {}
  bool Start(Mixer* mixer, std::string*) override {
    mixer_ = mixer;
    return true;
  }
  void Stop() override { mixer_ = nullptr; }
  uint32_t ChunkFrames() const override { return chunk_frames_; }
  std::string Description() const override { return "manual: test output"; }
  // Renders one chunk of `frames` stereo frames into out (zeros when no
  // device is started on this output).
  void Render(uint32_t frames, int16_t* out);
  void RenderFloat(uint32_t frames, float* out);
  bool started() const { return mixer_ != nullptr; }

 private:
  uint32_t chunk_frames_;
  Mixer* mixer_ = nullptr;
};

// Writes a 44-byte RIFF/WAVE header for 16-bit PCM.
std::string WavHeader(uint32_t rate, uint16_t channels, uint32_t data_bytes);

}  // namespace platform::audio
