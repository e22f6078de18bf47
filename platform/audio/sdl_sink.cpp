// The system output over SDL's audio subsystem. SDL is started per
// subsystem (never whole); SDL counts the audio subsystem's users, and the
// last device's close shuts it down, so a later device reads
// SDL_AUDIODRIVER again.
#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/audio/sink.h"
#include "platform/clock.h"

namespace platform::audio {

namespace {

// The ALSA library prints its errors to stderr: on a machine without a
// sound card SDL's probe of it writes eight "ALSA lib ..." lines before it
// fails, and the output falls back to the null one, whose reason the log
// already gives (SDL's error). Its error handler is taken over with one that
// drops the lines, in the library SDL loads (the same shared object, loaded
// here first); without the library there is nothing to quiet.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaErrors() {
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(&IgnoreAlsaError);
    return true;  // the library stays loaded, with the handler
  }();
  (void)done;
}

class SdlSink : public Sink {
 public:
  ~SdlSink() override { Stop(); }

  bool Start(Mixer* mixer, std::string* error) override {
    mixer_ = mixer;
    QuietAlsaErrors();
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
    // SDL's dummy driver has no device to keep time: it sleeps a whole
    // number of milliseconds after each callback (10 for a 512-frame chunk
    // of 10.67 ms), so a mix that followed its calls ran up to 6.7 % fast,
    // 2 to 4 % on a loaded machine. Its output is dropped anyway: the mix
    // follows the program's clock instead.
    on_clock_ = driver != nullptr && std::strcmp(driver, "dummy") == 0;
    last_ms_ = Clock::NowMs();
    due_frames_ = 0;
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
    const auto frames = static_cast<uint32_t>(len / 4);
    auto* out = reinterpret_cast<int16_t*>(stream);
    if (self->on_clock_) {
      self->RenderDue(frames, out);
    } else {
      self->mixer_->Render(frames, out);
    }
  }

  // Renders the whole chunks of `frames` that the clock has made due since
  // the last call, at most kCatchUpChunks a call; a debt of more than
  // kMaxDebtMs (a clock that jumped) is dropped. Silence when none is due.
  void RenderDue(uint32_t frames, int16_t* out) {
    const uint32_t now = Clock::NowMs();
    due_frames_ += uint64_t{now - last_ms_} * Mixer::kRate / 1000;
    last_ms_ = now;
    if (due_frames_ > uint64_t{kMaxDebtMs} * Mixer::kRate / 1000) due_frames_ = 0;
    bool rendered = false;
    for (int i = 0; i < kCatchUpChunks && due_frames_ >= frames; ++i) {
      mixer_->Render(frames, out);
      due_frames_ -= frames;
      rendered = true;
    }
    if (!rendered) std::memset(out, 0, size_t{frames} * 4);
  }

  static constexpr int kCatchUpChunks = 4;
  static constexpr uint32_t kMaxDebtMs = 2000;

  Mixer* mixer_ = nullptr;
  // The dummy driver's mix follows platform::Clock (callback thread only
  // once the device runs).
  bool on_clock_ = false;
  uint32_t last_ms_ = 0;
  uint64_t due_frames_ = 0;
  SDL_AudioDeviceID device_ = 0;
  uint32_t chunk_frames_ = 512;
  std::string description_;
};

}  // namespace

std::unique_ptr<Sink> MakeSdlSink() { return std::make_unique<SdlSink>(); }

}  // namespace platform::audio
