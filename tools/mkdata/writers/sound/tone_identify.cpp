/*
 * Finds which known tones a stretch of sound carries and turns them into named findings.
 * IdentifyTones scans the candidates of the music, voice and bank bands through Strongest, which
 * measures each one with ToneLevelDb and keeps the loudest. The winning indices become numbers and
 * names, and findings below the threshold are dropped. The functions share no mutable state, so
 * the order of calls does not matter.
 */
#include "tools/mkdata/writers/sound/tone_identify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tools/mkdata/writers/sound/tone_code.h"

namespace mkdata {

double ToneLevelDb(std::span<const float> s, double rate, double hz) {
  const size_t n = s.size();
  if (n < 16) return -200.0;
  const double w = 2.0 * std::numbers::pi * hz / rate;
  // One recurrence measures one frequency: s1 and s2 hold the last two outputs, and after the
  // final sample they alone give the squared magnitude.
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0, window_sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    window_sum += hann;
    const double s0 = s[i] * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // A sinusoid of amplitude A leaves a magnitude of about A * window_sum / 2, which this undoes.
  // Dividing by sqrt2 below turns peak into RMS, so amplitude 1.0 reads about -3.01 dB.
  const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / window_sum;
  return amplitude > 0.0 ? 20.0 * std::log10(amplitude / std::numbers::sqrt2) : -200.0;
}

namespace {

struct Best {
  int index = -1;
  double level = -200.0;
};

template <class F>
Best Strongest(std::span<const float> s, double rate, int count, F hz_of) {
  Best best;
  for (int i = 0; i < count; ++i) {
    const double level = ToneLevelDb(s, rate, hz_of(i));
    // The comparison is strict: a tie keeps the lower index, and index stays -1 when no level
    // rises above -200, as with fewer than 16 samples.
    if (level > best.level) best = {i, level};
  }
  return best;
}

}  // namespace

std::string MusicNumberName(int number) {
  char text[48];
  if (number >= 40 && number <= 49) {
    std::snprintf(text, sizeof text, "battle section %d", number - 40);
  } else if (number >= 50 && number <= 55) {
    // Two consecutive numbers share a file and parity picks the section: 53 gives "BGM30 section
    // 1".
    static const char* const kFiles[] = {"BGM27", "BGM27", "BGM30", "BGM30", "BGM32", "BGM32"};
    std::snprintf(text, sizeof text, "%s section %d", kFiles[number - 50], number % 2);
  } else if (number >= 60) {
    std::snprintf(text, sizeof text, "BGM_J%02d", number - 60);
  } else {
    std::snprintf(text, sizeof text, "BGM%02d", number);
  }
  return text;
}

std::vector<ToneFinding> IdentifyTones(std::span<const float> samples, double rate, double threshold_db) {
  std::vector<ToneFinding> found;
  const Best music = Strongest(samples, rate, 64, [](int m) { return MusicToneHz(m); });
  const Best low = Strongest(samples, rate, 56, [](int k) { return VoiceLowHz(kToneFirstVoiceId + k); });
  const Best high = Strongest(samples, rate, 56, [](int k) { return VoiceHighHz(kToneFirstVoiceId + 56 * k); });
  // A voice needs both of its tones, so the weaker one decides whether it counts.
  const double voice_level = std::min(low.level, high.level);
  // The jingles' tones (596 and 604 Hz) sit beside the lowest voice tone
  // (600 Hz), inside the window's main lobe (two bins either side): a
  // weaker music tone there beside a voice is that voice's leakage.
  const double lobe_hz = samples.empty() ? 0.0 : 2.0 * rate / static_cast<double>(samples.size());
  // At 44100 Hz, 4410 samples give a 20 Hz lobe, so tones 4 Hz apart can mask each other; 44100
  // samples give 2 Hz and they no longer do.
  const bool leakage = voice_level >= threshold_db && music.level < low.level &&
                       std::fabs(MusicToneHz(music.index) - VoiceLowHz(kToneFirstVoiceId + low.index)) < lobe_hz;
  if (music.level >= threshold_db && !leakage) {
    found.push_back({ToneFinding::Kind::kMusic, music.index, music.level, MusicNumberName(music.index)});
  }
  if (voice_level >= threshold_db) {
    // The low tone is the base-56 units digit and the high tone the next: low 3 and high 2 give an
    // offset of 115.
    const int id = kToneFirstVoiceId + low.index + 56 * high.index;
    found.push_back({ToneFinding::Kind::kVoice, id, voice_level, "voice " + std::to_string(id)});
  }
  const Best bank = Strongest(samples, rate, 168, [](int s) { return BankToneHz(s); });
  if (bank.level >= threshold_db) {
    found.push_back({ToneFinding::Kind::kBank, bank.index, bank.level, "bank sound " + std::to_string(bank.index)});
  }
  std::sort(found.begin(), found.end(), [](const ToneFinding& a, const ToneFinding& b) { return a.level > b.level; });
  return found;
}

}  // namespace mkdata
