// MixerRender/<n>: one 10 ms chunk (480 frames) of n playing buffers, mixed
// 22,050 Hz mono, 44,100 Hz stereo and 48,000 Hz stereo, with volume, pan
// and pitch, a quarter of them 3-D; the anchor does the same conversions
// with SDL_AudioStream and a plain float accumulate.
// Resample/x2, Resample/x0.5: a 1 kHz sine resampled by the mixer's cubic,
// by libsamplerate's linear and fastest sinc converters; counter thdn_db.
// ImaDecode/mono, ImaDecode/stereo: 2 s at 22,050 Hz, 2041 samples per
// block, by DecodeImaAdpcm and by libsndfile from memory.
#include <SDL.h>
#include <samplerate.h>
#include <sndfile.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "sound/hvsl/ima_adpcm.h"
#include "tools/mkdata/writers/sound/ima_adpcm_encoder.h"

namespace {

namespace pa = platform::audio;

// Each Render call writes interleaved stereo, so the buffers for one chunk hold kChunk * 2 = 960
// samples.
constexpr uint32_t kChunk = 480;

// Every run reports the same counters (the CSV output needs them all):
// samples per second, and the THD+N in dB where it is measured (NaN else).
void Counters(benchmark::State& state, int64_t samples_per_iteration, double thdn_db) {
  // Call this after the timing loop, when iterations() holds the final count. The cast makes the
  // product 64-bit.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * samples_per_iteration);
  state.counters["thdn_db"] = thdn_db;
}

// Returns interleaved 16-bit sines, channel c being 50 * c Hz above hz, so the two sides of a
// stereo tone differ. The default amplitude peaks near 0.25 * 32767, about 8192. When frames
// equals rate and hz is a whole number, the buffer holds whole cycles and can loop without a step
// at the join.
std::vector<int16_t> Tone(uint32_t frames, uint32_t channels, uint32_t rate, double hz, double amplitude = 0.25) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      s[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
          std::lrint(amplitude * 32767 * std::sin(2 * std::numbers::pi * (hz + 50 * c) * i / rate)));
    }
  }
  return s;
}

struct VoiceSpec {
  uint32_t rate;
  uint16_t channels;
  bool three_d;
  int32_t volume;
  int32_t pan;
  uint32_t frequency;
};

// Derives voice i from its index alone, so the mixer run and the SDL run get identical voices.
// Voice 1 is 44,100 Hz stereo, 2-D, volume -37, pan 613 - 2000 = -1387, played at 44,400 Hz; voice
// 0 is 22,050 Hz mono, 3-D, with volume and pan 0. Volume stays within -1199..0 and pan within
// -2000..1999.
VoiceSpec Spec(int i) {
  const uint32_t rates[3] = {22050, 44100, 48000};
  const uint32_t rate = rates[i % 3];
  const bool three_d = i % 4 == 0;
  return {rate,
          static_cast<uint16_t>(three_d || rate == 22050 ? 1 : 2),
          three_d,
          -(i * 37 % 1200),
          three_d ? 0 : (i * 613 % 4000) - 2000,
          static_cast<uint32_t>(rate + (i % 5) * 300)};
}

// Voices are built and filled before the loop, so only Render is timed.
void MixerRender_ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  pa::Mixer mixer;
  for (int i = 0; i < n; ++i) {
    const VoiceSpec s = Spec(i);
    pa::VoiceFormat f{s.channels, 16, s.rate, 0, static_cast<uint16_t>(2 * s.channels)};
    // One second at a whole number of hertz, so the looping voice wraps without a click.
    const auto samples = Tone(s.rate, s.channels, s.rate, 300 + 20 * i);
    // A voice gets either the 3-D or the pan control, matching Spec, which gives 3-D voices a pan
    // of 0.
    const uint32_t flags =
        pa::DSBCAPS_CTRLVOLUME | pa::DSBCAPS_CTRLFREQUENCY | (s.three_d ? pa::DSBCAPS_CTRL3D : pa::DSBCAPS_CTRLPAN);
    pa::Voice* v = mixer.CreateVoice(f, static_cast<uint32_t>(samples.size() * 2), flags);
    // Held while the voice's memory and playback fields are written. The lock ends with each pass
    // of the loop, so this thread holds none when Render is called.
    std::lock_guard<std::mutex> lock(mixer.mutex());
    std::memcpy(v->memory.data(), samples.data(), samples.size() * 2);
    v->volume = s.volume;
    v->pan = s.pan;
    v->frequency = s.frequency;
    v->params3d.vPosition = {static_cast<float>(i % 7) - 3, 0, 2};
    // Set last, once memory and parameters are in place. Looping keeps the voice sounding however
    // many iterations the benchmark runs.
    v->playing = v->looping = true;
  }
  std::vector<int16_t> out(kChunk * 2);
  for (auto _ : state) {
    mixer.Render(kChunk, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Counts voice frames, not output samples: 8 voices give 3840 items per chunk.
  Counters(state, kChunk * n, NAN);
}

// The anchor: one SDL stream per voice converts rate, format and channel count, then the loop
// applies the gains, sums and clips. 3-D voices have pan 0 here and get no positioning.
void MixerRender_sdl(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // No subsystem is requested, as audio streams convert in memory and need no open device.
  SDL_Init(0);
  struct Stream {
    SDL_AudioStream* stream;
    std::vector<int16_t> samples;
    // Read position in samples, not frames, so it moves by frames * channels.
    size_t at;
    uint16_t channels;
    float left, right;
  };
  std::vector<Stream> streams;
  for (int i = 0; i < n; ++i) {
    const VoiceSpec s = Spec(i);
    // The source rate is the voice's playback frequency rather than its recorded rate, so the
    // pitch change is part of the same conversion to 48 kHz.
    SDL_AudioStream* st = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(s.channels),
                                             static_cast<int>(s.frequency), AUDIO_F32SYS, 2, 48000);
    // Volume and pan are in hundredths of a decibel, hence the division by 2000: -600 is -6 dB, a
    // gain of about 0.501. Pan only attenuates the opposite side, so pan 1000 leaves the right at
    // 1 and takes the left to about 0.316.
    const float gain = std::pow(10.0f, s.volume / 2000.0f);
    const float l = s.pan > 0 ? std::pow(10.0f, -s.pan / 2000.0f) : 1.0f;
    const float r = s.pan < 0 ? std::pow(10.0f, s.pan / 2000.0f) : 1.0f;
    streams.push_back({st, Tone(s.rate, s.channels, s.rate, 300 + 20 * i), 0, s.channels, gain * l, gain * r});
  }
  std::vector<float> acc(kChunk * 2), got(kChunk * 2);
  std::vector<int16_t> out(kChunk * 2);
  for (auto _ : state) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (Stream& s : streams) {
      // Tops the stream up until it can deliver a full chunk of 3840 bytes. Low-rate voices use
      // fewer than 512 source frames per chunk, so some chunks need no put at all.
      while (SDL_AudioStreamAvailable(s.stream) < static_cast<int>(kChunk * 2 * sizeof(float))) {
        const size_t frames = 512;
        const size_t count = frames * s.channels;
        // Restarts when a whole put no longer fits, leaving out the short tail: a 22,050-sample
        // mono tone gives 43 puts (22,016 samples) before it goes back to 0.
        if (s.at + count > s.samples.size()) s.at = 0;
        SDL_AudioStreamPut(s.stream, s.samples.data() + s.at, static_cast<int>(count * 2));
        s.at += count;
      }
      SDL_AudioStreamGet(s.stream, got.data(), static_cast<int>(got.size() * sizeof(float)));
      for (uint32_t i = 0; i < kChunk; ++i) {
        acc[2 * i] += got[2 * i] * s.left;
        acc[2 * i + 1] += got[2 * i + 1] * s.right;
      }
    }
    for (size_t i = 0; i < acc.size(); ++i) {
      // The streams deliver floats in the ±1 range. The sum is clipped before the narrowing cast,
      // since several voices together can pass full scale.
      const float v = acc[i] * 32768.0f;
      out[i] = static_cast<int16_t>(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : std::lrint(v));
    }
    benchmark::DoNotOptimize(out.data());
  }
  for (Stream& s : streams) SDL_FreeAudioStream(s.stream);
  Counters(state, kChunk * n, NAN);
}

// THD+N of a 1 kHz tone at 48 kHz: the residual after a least-squares fit
// of the tone, against the tone (dB).
double ThdN(const std::vector<float>& s) {
  const size_t skip = 256;  // converter start-up
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  // Leaves out 256 frames at both ends. Writing the test as i + skip keeps the unsigned arithmetic
  // from wrapping on short input; with 512 frames or fewer nothing is summed and the result is
  // NaN.
  for (size_t i = skip; i + skip < s.size(); ++i) {
    const double a = 2 * std::numbers::pi * 1000.0 * i / 48000.0;
    const double si = std::sin(a), co = std::cos(a);
    ss += si * si;
    sc += si * co;
    cc += co * co;
    ys += s[i] * si;
    yc += s[i] * co;
  }
  // Solves the 2 x 2 normal equations for A * sin + B * cos. Fitting both terms absorbs the
  // converter's gain and delay, so neither counts as distortion.
  const double det = ss * cc - sc * sc;
  const double A = (ys * cc - yc * sc) / det, B = (yc * ss - ys * sc) / det;
  double tone = 0, residual = 0;
  for (size_t i = skip; i + skip < s.size(); ++i) {
    const double a = 2 * std::numbers::pi * 1000.0 * i / 48000.0;
    const double fit = A * std::sin(a) + B * std::cos(a);
    tone += fit * fit;
    residual += (s[i] - fit) * (s[i] - fit);
  }
  // A ratio of energies, so lower is better and the scale of s drops out: a residual of one
  // millionth of the tone's energy gives -60 dB.
  return 10 * std::log10(residual / tone);
}

// Source rate for an output of 48 kHz.
uint32_t SourceRate(double factor) { return static_cast<uint32_t>(48000 / factor); }

// Factor 2 plays a 24,000 Hz source and factor 0.5 a 96,000 Hz one. Each iteration renders one
// second of output.
void Resample_ours(benchmark::State& state, double factor) {
  const uint32_t rate = SourceRate(factor);
  const uint32_t out_frames = 48000;
  pa::Mixer mixer;
  // Exactly 1000 cycles, so the loop point keeps the phase and adds nothing to the measured
  // residual.
  const auto samples = Tone(rate, 1, rate, 1000, 0.5);
  pa::Voice* v = mixer.CreateVoice({1, 16, rate, 0, 2}, static_cast<uint32_t>(samples.size() * 2), 0);
  {
    std::lock_guard<std::mutex> lock(mixer.mutex());
    std::memcpy(v->memory.data(), samples.data(), samples.size() * 2);
    v->playing = v->looping = true;
  }
  std::vector<float> out(out_frames * 2), left(out_frames);
  for (auto _ : state) {
    mixer.RenderFloat(out_frames, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Takes the left channel of the last iteration's output for the fit.
  for (uint32_t i = 0; i < out_frames; ++i) left[i] = out[2 * i] / 32768.0f;
  Counters(state, out_frames, ThdN(left));
}

void Resample_src(benchmark::State& state, double factor, int converter) {
  const uint32_t rate = SourceRate(factor);
  const auto samples = Tone(rate, 1, rate, 1000, 0.5);
  std::vector<float> in(samples.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = samples[i] / 32768.0f;
  // The 64 spare frames leave room for a converter that yields slightly more than 48,000.
  std::vector<float> out(48000 + 64);
  long produced = 0;
  for (auto _ : state) {
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(in.size());
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    // Output rate over input rate: 48000 / 24000 = 2 for the x2 case.
    d.src_ratio = 48000.0 / rate;
    d.end_of_input = 1;
    // The one-shot call sets up a new converter state each time, so that setup is part of the
    // timing.
    src_simple(&d, converter, 1);
    produced = d.output_frames_gen;
    benchmark::DoNotOptimize(out.data());
  }
  // Drops the unused end of the buffer, which would otherwise count as residual in the fit.
  out.resize(static_cast<size_t>(produced));
  Counters(state, produced, ThdN(out));
}

// Encodes one PCM tone twice: as bare blocks for DecodeImaAdpcm and as a WAV for libsndfile. The
// 44,100 frames are not a multiple of 2041: 21 blocks cover 42,861 and 1239 remain, so the decoder
// is given the frame count as well as the block size.
struct ImaCue {
  uint32_t channels;
  uint32_t frames = 2 * 22050;
  uint32_t spb = 2041;
  std::string blocks;
  std::string wav;
  explicit ImaCue(uint32_t c) : channels(c) {
    const auto pcm = Tone(frames, c, 22050, 440, 0.5);
    mkdata::EncodeImaAdpcm(pcm, c, spb, &blocks);
    mkdata::WriteImaAdpcmWav(pcm, c, 22050, spb, &wav);
  }
};

void ImaDecode_ours(benchmark::State& state, uint32_t channels) {
  const ImaCue cue(channels);
  std::vector<int16_t> out(static_cast<size_t>(cue.frames) * channels);
  for (auto _ : state) {
    hvsl::DecodeImaAdpcm(channels, cue.frames, cue.spb, reinterpret_cast<const uint8_t*>(cue.blocks.data()),
                         out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Counters(state, cue.frames * channels, NAN);
}

// The user data behind the libsndfile callbacks. It only points at the bytes, so the string must
// outlive the open file.
struct MemoryFile {
  const std::string* bytes;
  sf_count_t at = 0;
};

sf_count_t VLength(void* u) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(u)->bytes->size()); }
sf_count_t VSeek(sf_count_t offset, int whence, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  const sf_count_t size = static_cast<sf_count_t>(m->bytes->size());
  m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
  return m->at;
}
sf_count_t VRead(void* ptr, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  const sf_count_t size = static_cast<sf_count_t>(m->bytes->size());
  // Past the end size - at is negative, and the max turns that into a read of 0 bytes.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->at));
  std::memcpy(ptr, m->bytes->data() + m->at, static_cast<size_t>(n));
  m->at += n;
  return n;
}
// Fills the callback table's write slot; the file is opened with SFM_READ.
sf_count_t VWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VTell(void* u) { return static_cast<MemoryFile*>(u)->at; }

void ImaDecode_sndfile(benchmark::State& state, uint32_t channels) {
  const ImaCue cue(channels);
  std::vector<int16_t> out(static_cast<size_t>(cue.frames) * channels);
  SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
  for (auto _ : state) {
    // A new reader per iteration starts at byte 0, so header parsing is timed along with the
    // decode.
    MemoryFile m{&cue.wav};
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
    if (f == nullptr) {
      // With no handle, sf_strerror reports why the last open failed. The loop must be left by
      // hand after SkipWithError.
      state.SkipWithError(sf_strerror(nullptr));
      break;
    }
    sf_readf_short(f, out.data(), cue.frames);
    sf_close(f);
    benchmark::DoNotOptimize(out.data());
  }
  Counters(state, cue.frames * channels, NAN);
}

int Register() {
  for (int n : {8, 32, 74}) {
    const std::string p = "MixerRender/" + std::to_string(n) + "/";
    // Arg(n) passes the voice count to state.range(0); the library also appends it to the printed
    // name.
    benchmark::RegisterBenchmark((p + "ours").c_str(), MixerRender_ours)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + "anchor:sdl2").c_str(), MixerRender_sdl)->Arg(n)->Unit(benchmark::kMicrosecond);
  }
  for (auto [name, factor] : {std::pair{"x2", 2.0}, std::pair{"x0.5", 0.5}}) {
    const std::string p = std::string("Resample/") + name + "/";
    benchmark::RegisterBenchmark((p + "ours").c_str(), Resample_ours, factor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + "anchor:samplerate-linear").c_str(), Resample_src, factor, SRC_LINEAR)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + "anchor:samplerate-sinc-fastest").c_str(), Resample_src, factor, SRC_SINC_FASTEST)
        ->Unit(benchmark::kMicrosecond);
  }
  for (auto [name, channels] : {std::pair{"mono", 1u}, std::pair{"stereo", 2u}}) {
    const std::string p = std::string("ImaDecode/") + name + "/";
    benchmark::RegisterBenchmark((p + "ours").c_str(), ImaDecode_ours, channels)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((p + "anchor:sndfile").c_str(), ImaDecode_sndfile, channels)
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}

// Initialising this constant runs Register before main begins, so the benchmarks are known when
// the library starts them.
const int registered = Register();

}  // namespace
