// Measures of rendered audio for tests: WAV files in and out, levels,
// tone levels, envelopes, gaps, clicks and the fit of a fade to a curve.
// Samples are floats with full scale at 1.0 (16-bit values / 32768).
// Depends on the C++ library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvex::test::audio {

struct WavData {
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<float> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads 16-bit PCM or 32-bit float WAV bytes; false with *error on
// anything else or on a damaged file.
bool ParseWav(const std::string& bytes, WavData* out, std::string* error);
bool ReadWav(const std::string& path, WavData* out, std::string* error);
std::string MakeWav16(const WavData& data);
std::string MakeWavFloat(const WavData& data);
bool WriteFile(const std::string& path, const std::string& bytes);

// One channel of interleaved samples.
std::vector<float> Channel(std::span<const float> interleaved, int channels, int channel);
std::vector<float> FromInt16(std::span<const int16_t> samples);

// 20 log10 of the RMS and of the peak; -inf for silence.
double RmsDb(std::span<const float> samples);
double PeakDb(std::span<const float> samples);

// The level of a sinusoid at `frequency` (Goertzel over a Hann window),
// as the RMS level in dB a pure tone of that amplitude would read.
double ToneDb(std::span<const float> samples, double rate, double frequency);

// Level per window of window_ms: RMS, or the tone level at `frequency`
// when it is above 0.
std::vector<double> Envelope(std::span<const float> samples, double rate, double window_ms, double frequency = 0);

struct Run {
  size_t start;
  size_t length;
};
// Runs of samples whose magnitude stays below threshold_db (dBFS) for at
// least min_ms.
std::vector<Run> FindGaps(std::span<const float> samples, double rate, double threshold_db, double min_ms);

// Samples whose second difference exceeds `factor` times the 99.9th
// percentile of the second differences of the rest of the signal.
std::vector<size_t> FindClicks(std::span<const float> samples, double factor = 4.0);

// The fade curves: 1 linear, 2 sine, 3 square, 4 S-curve.
double CurveValue(int curve, double x);
// The largest deviation of an envelope of gains (sampled evenly from the
// fade's start to its end) from a fade along `curve` from `from` to `to`.
double CurveFitError(std::span<const double> gains, double from, double to, int curve);
inline bool FitsCurve(std::span<const double> gains, double from, double to, int curve, double tolerance) {
  return CurveFitError(gains, from, to, curve) <= tolerance;
}

double DbToGain(double db);
double GainToDb(double gain);

}  // namespace orvex::test::audio
