// audio_tone --sink wav:OUT.wav | sdl | null
//
// Plays the sound layer's evidence sequence (six one-second segments of a
// 1000 Hz sine: volume, pan, frequency and 3-D settings) in real time.
// With wav: and null the output starts only once all six buffers play, so
// second s of the file is segment s. With sdl the device opens as the
// program's does: without a usable system output it plays on the null
// output and says why.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/direct_sound.h"
#include "platform/audio/sink.h"
#include "platform/clock.h"
#include "tools/audio_tone/tone_sequence.h"

namespace audio = platform::audio;

namespace {

// Holds the real output back until Go().
class DeferredSink : public audio::Sink {
 public:
  explicit DeferredSink(std::unique_ptr<audio::Sink> inner) : inner_(std::move(inner)) {}
  bool Start(audio::Mixer* mixer, std::string*) override {
    mixer_ = mixer;
    return true;
  }
  bool Go(std::string* error) { return inner_->Start(mixer_, error); }
  void Stop() override { inner_->Stop(); }
  uint32_t ChunkFrames() const override { return inner_->ChunkFrames(); }
  std::string Description() const override { return inner_->Description(); }

 private:
  std::unique_ptr<audio::Sink> inner_;
  audio::Mixer* mixer_ = nullptr;
};

// The usage: on standard error for a wrong argument (exit 2), on standard
// output for --help (exit 0).
int Usage(std::FILE* out = stderr) {
  std::fprintf(out, "usage: audio_tone --sink wav:OUT.wav | sdl | null\n");
  if (out == stdout) return 0;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout);
  if (argc != 3 || std::strcmp(argv[1], "--sink") != 0) return Usage();
  const std::string sink = argv[2];
  std::unique_ptr<DeferredSink> deferred;
  if (sink.rfind("wav:", 0) == 0 && sink.size() > 4) {
    deferred = std::make_unique<DeferredSink>(std::make_unique<audio::PacedSink>(sink.substr(4)));
  } else if (sink == "null") {
    deferred = std::make_unique<DeferredSink>(audio::MakeNullSink());
  } else if (sink != "sdl") {
    return Usage();
  }
  if (deferred) audio::SetSinkForTesting(deferred.get());

  audio::IDirectSound8* ds = nullptr;
  audio::CreateDirectSound8(&ds);
  audio::HRESULT hr = ds->Initialize(nullptr);
  if (audio::Failed(hr)) {
    std::fprintf(stderr, "audio_tone: the output did not open (0x%08X)\n", static_cast<unsigned>(hr));
    ds->Release();
    return 1;
  }
  const std::string reason = audio::GetOutputFallbackReason();
  if (!reason.empty()) std::printf("audio output unavailable: %s (playing on the null output)\n", reason.c_str());

  std::vector<audio::IDirectSoundBuffer8*> buffers;
  hr = audio_tone::StartToneSequence(ds, &buffers);
  int status = 0;
  if (audio::Failed(hr)) {
    std::fprintf(stderr, "audio_tone: the sequence did not start (0x%08X)\n", static_cast<unsigned>(hr));
    status = 1;
  } else {
    std::string error;
    if (deferred && !deferred->Go(&error)) {
      std::fprintf(stderr, "audio_tone: %s\n", error.c_str());
      status = 1;
    } else {
      for (int s = 0; s < audio_tone::kSegments; ++s) {
        std::printf("%d-%d s: %s\n", s, s + 1, audio_tone::kExpected[s].setting);
        std::fflush(stdout);
        platform::Clock::SleepMs(1000);
      }
      platform::Clock::SleepMs(100);
    }
  }
  for (audio::IDirectSoundBuffer8* b : buffers) b->Release();
  ds->Release();
  audio::SetSinkForTesting(nullptr);
  return status;
}
