// The system output over SDL's audio subsystem. SDL is started per
// subsystem (never whole); SDL counts the audio subsystem's users, and the
// last device's close shuts it down, so a later device reads
// SDL_AUDIODRIVER again.
#include <SDL.h>

#include <string>

#include "platform/audio/mixer.h"
#include "platform/audio/sink.h"

namespace platform::audio {

namespace {

class SdlSink : public Sink {
 public:
  ~SdlSink() override { Stop(); }

  bool Start(Mixer* mixer, std::string* error) override {
    mixer_ = mixer;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(Mixer::kRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlSink::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (error) *error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    chunk_frames_ = have.samples != 0 ? have.samples : 512;
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    description_ = std::string(driver ? driver : "sdl") + ": " + (name ? name : "System audio output device");
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Stop() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Gone() const override { return device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
  uint32_t ChunkFrames() const override { return chunk_frames_; }
  std::string Description() const override { return description_; }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlSink*>(userdata);
    self->mixer_->Render(static_cast<uint32_t>(len / 4), reinterpret_cast<int16_t*>(stream));
  }

  Mixer* mixer_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  uint32_t chunk_frames_ = 512;
  std::string description_;
};

}  // namespace

std::unique_ptr<Sink> MakeSdlSink() { return std::make_unique<SdlSink>(); }

}  // namespace platform::audio
