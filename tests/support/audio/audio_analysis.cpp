/*
 * Converts WAV bytes to float samples and back, and reduces samples to levels, envelopes, gaps,
 * clicks and fade errors that a test can compare with a limit. ReadWav loads a file and leaves the
 * decoding to ParseWav; both writers share one header builder. The measures treat their span as a
 * single signal, so interleaved data has to go through Channel first. Envelope applies RmsDb or
 * ToneDb window by window, and silence comes out of the level functions as minus infinity. No
 * state is kept between calls.
 */
#include "tests/support/audio/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

#include "foundation/byte_order.h"

namespace orvex::test::audio {

namespace {

// Does no bounds check: the caller must make sure that four bytes exist at this position.
uint32_t Le32(const std::string& s, size_t at) {
  return byte_order::LoadLe32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

uint16_t Le16(const std::string& s, size_t at) {
  return byte_order::LoadLe16(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

std::string Header(const WavData& d, uint16_t tag, uint16_t bits, uint32_t data_bytes) {
  std::string h = "RIFF";
  // The RIFF size leaves out its own 8-byte prefix: 4 for WAVE, 8 + 16 for the fmt chunk and 8 for
  // the data chunk header make 36.
  Put32(h, 36 + data_bytes);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, tag);
  Put16(h, d.channels);
  Put32(h, d.rate);
  // Bytes per second: 48000 Hz in stereo at 16 bits gives 48000 * 2 * 2 = 192000.
  Put32(h, d.rate * d.channels * (bits / 8));
  Put16(h, static_cast<uint16_t>(d.channels * (bits / 8)));
  Put16(h, bits);
  h += "data";
  Put32(h, data_bytes);
  return h;
}

}  // namespace

double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
double GainToDb(double gain) { return gain > 0 ? 20.0 * std::log10(gain) : -std::numeric_limits<double>::infinity(); }

// Walks the chunks until the first data chunk, skipping unknown ones, and needs fmt to come before
// data. The error pointer may be null. An unsupported sample format is noticed late, when rate and
// channels are already set and the samples cleared, so use the output only on true.
bool ParseWav(const std::string& b, WavData* out, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return fail("not a RIFF/WAVE file");
  size_t at = 12;
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  bool have_fmt = false;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > b.size()) return fail("short fmt chunk");
      tag = Le16(b, body);
      channels = Le16(b, body + 2);
      rate = Le32(b, body + 4);
      bits = Le16(b, body + 14);
      // An extensible header carries 0xFFFE as its tag, and the real format is in the first two
      // bytes of the subformat GUID, 24 bytes into the chunk.
      if (tag == 0xFFFE && size >= 40 && body + 26 <= b.size()) tag = Le16(b, body + 24);
      have_fmt = true;
    } else if (id == "data") {
      if (!have_fmt) return fail("data before fmt");
      if (channels == 0) return fail("no channels");
      // A data size larger than the file is cut to what is there: a claim of 1000 bytes with 600
      // left reads 600. The loop condition keeps body within the file, so the subtraction cannot
      // wrap.
      const size_t available = std::min<size_t>(size, b.size() - body);
      out->rate = rate;
      out->channels = channels;
      out->samples.clear();
      if (tag == 1 && bits == 16) {
        const size_t n = available / 2;
        out->samples.resize(n);
        for (size_t i = 0; i < n; ++i) out->samples[i] = static_cast<int16_t>(Le16(b, body + 2 * i)) / 32768.0f;
      } else if (tag == 3 && bits == 32) {
        const size_t n = available / 4;
        out->samples.resize(n);
        for (size_t i = 0; i < n; ++i) {
          const uint32_t u = Le32(b, body + 4 * i);
          std::memcpy(&out->samples[i], &u, 4);
        }
      } else {
        return fail("neither 16-bit PCM nor 32-bit float");
      }
      // Drops an incomplete last frame: seven samples in stereo become six.
      out->samples.resize(out->samples.size() - out->samples.size() % channels);
      return true;
    }
    // Chunks are padded to an even length that the size field does not count, so a body of 5 bytes
    // advances by 6.
    at = body + size + (size & 1);
  }
  return fail("no data chunk");
}

bool ReadWav(const std::string& path, WavData* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseWav(ss.str(), out, error);
}

std::string MakeWav16(const WavData& d) {
  std::string s = Header(d, 1, 16, static_cast<uint32_t>(d.samples.size() * 2));
  for (float v : d.samples) {
    // Full scale 1.0 would become 32768, which does not fit, so it is held at 32767, while -1.0
    // fits exactly. Samples that came from 16-bit data return to the same integers.
    const long q = std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
    Put16(s, static_cast<uint16_t>(static_cast<int16_t>(q)));
  }
  return s;
}

std::string MakeWavFloat(const WavData& d) {
  std::string s = Header(d, 3, 32, static_cast<uint32_t>(d.samples.size() * 4));
  for (float v : d.samples) {
    uint32_t u;
    // Copies the bit pattern, so values beyond full scale survive, unlike in the 16-bit writer.
    std::memcpy(&u, &v, 4);
    Put32(s, u);
  }
  return s;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<float> Channel(std::span<const float> interleaved, int channels, int channel) {
  std::vector<float> out;
  out.reserve(interleaved.size() / channels);
  for (size_t i = channel; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

std::vector<float> FromInt16(std::span<const int16_t> samples) {
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0f;
  return out;
}

double RmsDb(std::span<const float> s) {
  if (s.empty()) return -std::numeric_limits<double>::infinity();
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return GainToDb(std::sqrt(sum / s.size()));
}

double PeakDb(std::span<const float> s) {
  double peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(double(v)));
  return GainToDb(peak);
}

double ToneDb(std::span<const float> s, double rate, double frequency) {
  const size_t n = s.size();
  if (n < 2) return -std::numeric_limits<double>::infinity();
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, window_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // The window divides by n - 1, which is why spans shorter than two samples return early.
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    window_sum += hann;
    const double s0 = s[i] * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  // A tone of amplitude A gives a magnitude of about A * window_sum / 2, so this scaling recovers
  // A whatever the window length.
  const double amplitude = 2.0 * std::sqrt(re * re + im * im) / window_sum;
  // Turns peak amplitude into RMS: a full-scale sine reads about -3.01 dB, as it does in RmsDb.
  return GainToDb(amplitude / std::numbers::sqrt2);
}

std::vector<double> Envelope(std::span<const float> s, double rate, double window_ms, double frequency) {
  // 10 ms at 48000 Hz is 480 samples. The minimum of 1 keeps the loop below advancing.
  const size_t window = std::max<size_t>(1, static_cast<size_t>(rate * window_ms / 1000.0));
  std::vector<double> out;
  // Only whole windows count: 1000 samples in windows of 480 give two values, and the last 40 are
  // ignored.
  for (size_t at = 0; at + window <= s.size(); at += window) {
    const auto part = s.subspan(at, window);
    out.push_back(frequency > 0 ? ToneDb(part, rate, frequency) : RmsDb(part));
  }
  return out;
}

std::vector<Run> FindGaps(std::span<const float> s, double rate, double threshold_db, double min_ms) {
  const double threshold = DbToGain(threshold_db);
  // Rounded up so that a gap is never shorter than asked: 1 ms at 44100 Hz needs 45 samples.
  const size_t min_len = static_cast<size_t>(std::ceil(rate * min_ms / 1000.0));
  std::vector<Run> gaps;
  size_t i = 0;
  while (i < s.size()) {
    if (std::fabs(s[i]) >= threshold) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && std::fabs(s[j]) < threshold) ++j;
    if (j - i >= min_len) gaps.push_back({i, j - i});
    // Sample j is either loud or the end of the signal, so the scan resumes there without missing
    // a run.
    i = j;
  }
  return gaps;
}

std::vector<size_t> FindClicks(std::span<const float> s, double factor) {
  std::vector<size_t> clicks;
  if (s.size() < 3) return clicks;
  std::vector<double> d2(s.size() - 2);
  for (size_t i = 2; i < s.size(); ++i) d2[i - 2] = std::fabs(double(s[i]) - 2.0 * s[i - 1] + s[i - 2]);
  std::vector<double> sorted = d2;
  const size_t k = std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * 0.999));
  // Puts just the k-th value in its sorted place, on a copy, because d2 must keep its order to
  // give positions.
  std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
  const double p999 = sorted[k];
  // A floor keeps digital silence from calling its rounding noise clicks.
  const double limit = std::max(p999 * factor, 4.0 / 32768.0);
  for (size_t i = 0; i < d2.size(); ++i) {
    // Entry i is computed from samples i to i + 2 and is reported at the last of them, so one
    // spike can appear at up to three neighbouring positions.
    if (d2[i] > limit) clicks.push_back(i + 2);
  }
  return clicks;
}

// Maps 0..1 to 0..1 with fixed ends. At 0.5 the sine gives 0.707, the square 0.25 and the S-curve
// 0.5; an unlisted number is treated as linear.
double CurveValue(int curve, double x) {
  switch (curve) {
    case 2:
      return std::sin(x * std::numbers::pi / 2.0);
    case 3:
      return x * x;
    case 4:
      return (std::sin((x - 0.5) * std::numbers::pi) + 1.0) * 0.5;
    default:
      return x;
  }
}

double CurveFitError(std::span<const double> gains, double from, double to, int curve) {
  // One point cannot show a fade, and an infinite error makes FitsCurve fail for any finite
  // tolerance.
  if (gains.size() < 2) return std::numeric_limits<double>::infinity();
  double worst = 0;
  for (size_t i = 0; i < gains.size(); ++i) {
    const double t = static_cast<double>(i) / (gains.size() - 1);
    // A falling fade is the rising curve run backwards, not turned upside down: from 1 to 0 on the
    // square curve, t = 0.25 expects 0.75 * 0.75 = 0.5625, not 1 - 0.0625.
    const double expected =
        to < from ? to + CurveValue(curve, 1.0 - t) * (from - to) : from + CurveValue(curve, t) * (to - from);
    worst = std::max(worst, std::fabs(gains[i] - expected));
  }
  return worst;
}

}  // namespace orvex::test::audio
