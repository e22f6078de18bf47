#include "tools/mkdata/writers/sound/game_sound_files.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "sound/game/sound_tables.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"
#include "tools/mkdata/writers/sound/bank_writer.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"
#include "tools/mkdata/writers/sound/tone_code.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace mkdata {
namespace {

void PutLe32(std::string* s, uint32_t v) {
  for (int b = 0; b < 4; ++b) s->push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

// Sines with raised-cosine edges of `edge` frames.
std::vector<int16_t> Tones(uint32_t rate, uint32_t frames, uint32_t channels, const std::vector<double>& hz,
                           double amplitude, uint32_t edge) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    double v = 0.0;
    for (double f : hz) v += amplitude * std::sin(2.0 * std::numbers::pi * f * i / rate);
    double gain = 1.0;
    if (edge > 0) {
      const uint32_t from_end = frames - 1 - i;
      const uint32_t d = std::min(i, from_end);
      if (d < edge) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * d / edge);
    }
    const auto q = static_cast<int16_t>(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767.0));
    for (uint32_t c = 0; c < channels; ++c) s[static_cast<size_t>(i) * channels + c] = q;
  }
  return s;
}

std::string Ogg(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t rate, float quality,
                std::vector<std::string> comments) {
  VorbisOptions o;
  o.quality = quality;
  o.comments = std::move(comments);
  std::string ogg;
  if (!EncodeVorbis(pcm, channels, rate, o, &ogg)) ogg.clear();
  return ogg;
}

}  // namespace

std::string MemoryStreamSet(const std::vector<std::string>& tracks) {
  const uint32_t header = 24 + 4 * static_cast<uint32_t>(tracks.size());
  uint32_t total = header;
  for (const std::string& t : tracks) total += static_cast<uint32_t>(t.size());
  std::string s = "_LVH0000";
  PutLe32(&s, total);
  PutLe32(&s, header);
  PutLe32(&s, 0);
  PutLe32(&s, static_cast<uint32_t>(tracks.size()));
  uint32_t offset = header;
  for (const std::string& t : tracks) {
    PutLe32(&s, offset);
    offset += static_cast<uint32_t>(t.size());
  }
  for (const std::string& t : tracks) s += t;
  return s;
}

std::string MusicStreamSetHeader() {
  std::string s = "_LVH0000";
  for (uint32_t v : {28u, 28u, 0u, 1u, 0u}) PutLe32(&s, v);
  return s;
}

namespace {

// Sounds that show what the bank format carries. The rest are one IMA ADPCM
// mono wave at 22,050 Hz.
constexpr int kStereoIds[] = {0, 13};  // stereo ADPCM (3-D, bank 6, stays mono)
constexpr int kPcm16Id = 2;            // PCM16 at 22,050 Hz
constexpr int kPcm16FastId = 4;        // PCM16 at 44,100 Hz
constexpr int kPcm8Id = 3;
constexpr int kLayeredId = 28;       // a second, shorter layer that decays
constexpr int kVariationsId = 29;    // two random variations, other envelopes
constexpr int kPitchVariedId = 30;   // pitch varies by up to a tenth of an octave
constexpr int kVolumeVariedId = 31;  // volume varies
constexpr int kDelayedId = 32;       // starts 50 ms late
constexpr int kLimitedId = 111;      // one instance at a time
constexpr int kGroupFirst = 112;     // 112..114: a group of at most two
constexpr int kGroupLast = 114;
constexpr int kIntroLoopId = 119;  // a loop after an intro
constexpr int kPositionalLoopId = 140;

// Multiplies by a falling ramp: a decaying envelope.
void Decay(std::vector<int16_t>* s) {
  const size_t n = s->size();
  for (size_t i = 0; i < n; ++i) (*s)[i] = static_cast<int16_t>((*s)[i] * static_cast<double>(n - i) / n);
}

BankWave GameWave(int id, uint32_t frames, uint32_t rate = 22050) {
  BankWave w;
  w.kind = BankWave::Kind::kAdpcm;
  w.rate = rate;
  w.channels = std::find(std::begin(kStereoIds), std::end(kStereoIds), id) != std::end(kStereoIds) ? 2 : 1;
  w.samplesPerBlock = w.channels == 1 ? 505 : 497;
  w.samples = Tones(rate, frames, w.channels, {BankToneHz(id)}, 0.5, rate / 200);
  if (id == kPcm16Id || id == kPcm16FastId) w.kind = BankWave::Kind::kPcm16;
  if (id == kPcm8Id) w.kind = BankWave::Kind::kPcm8;
  return w;
}

BankCue GameCue(int id) {
  BankCue cue;
  cue.minDistance = 10.0f;
  cue.maxDistance = 80.0f;
  const uint32_t rate = id == kPcm16FastId ? 44100 : 22050;
  const auto frames = static_cast<uint32_t>(uint64_t{rate} * BankSoundMs(id) / 1000u);
  if (id == kIntroLoopId) {
    // The player loops only PCM waves from a point inside them (an ADPCM
    // wave with a loop start other than 0 is refused), so this one is
    // PCM8: an intro of 1470 frames, then 4410 frames (1156 whole periods
    // of the tone) that repeat. Only the intro's start has an edge.
    BankWave w;
    w.kind = BankWave::Kind::kPcm8;
    w.rate = 22050;
    w.samples = Tones(22050, 5880, 1, {BankToneHz(id)}, 0.5, 0);
    for (uint32_t i = 0; i < 110; ++i) {
      w.samples[i] = static_cast<int16_t>(w.samples[i] * (0.5 - 0.5 * std::cos(std::numbers::pi * i / 110)));
    }
    w.flags = 1;
    w.loopStart = 1470;
    cue.waves.push_back(std::move(w));
    return cue;
  }
  if (id == kPositionalLoopId) {
    // 8379 frames are 1976 whole periods: it loops whole, without edges.
    BankWave w = GameWave(id, frames);
    w.samples = Tones(22050, frames, 1, {BankToneHz(id)}, 0.5, 0);
    w.flags = 1;
    cue.waves.push_back(std::move(w));
    return cue;
  }
  cue.waves.push_back(GameWave(id, frames, rate));
  BankWave& first = cue.waves.front();
  switch (id) {
    case kLayeredId: {
      BankWave layer = GameWave(id, frames / 2);
      Decay(&layer.samples);
      cue.waves.push_back(std::move(layer));
      break;
    }
    case kVariationsId: {
      cue.flags = 0x20;
      cue.variations = 2;
      BankWave other = GameWave(id, frames);
      Decay(&other.samples);
      other.variation = 1;
      cue.waves.push_back(std::move(other));
      break;
    }
    case kPitchVariedId:
      first.pitchVariation = 0.1f;
      break;
    case kVolumeVariedId:
      first.volumeVariation = 2.0f;
      break;
    case kDelayedId:
      first.delay = 50;
      break;
    case kLimitedId:
      cue.limit = 1;
      break;
    default:
      if (id >= kGroupFirst && id <= kGroupLast) {
        cue.group = 1;
        cue.groupLimit = 2;
      }
      break;
  }
  return cue;
}

}  // namespace

bool BankSoundHasPitchVariation(int id) { return id == kPitchVariedId; }

GameBankPair BuildGameBank(int bank) {
  BankSpec spec;
  for (int id = 0; id < kFirstVoiceId; ++id) {
    const SoundIdRow* row = GetSoundIdRow(id);
    if (row == nullptr || row->bank != bank) continue;
    if (spec.cues.size() <= static_cast<size_t>(row->cue)) spec.cues.resize(row->cue + 1);
    spec.cues[row->cue] = GameCue(id);
  }
  const BuiltBank built = BuildBank(spec);
  return {BankContainer(true, built.header), BankContainer(false, built.waves)};
}

std::string BuildVoiceFile(int id) {
  const auto frames = static_cast<uint32_t>(kVoiceToneRate * kVoiceToneSeconds);
  const std::vector<int16_t> pcm =
      Tones(kVoiceToneRate, frames, 1, {VoiceLowHz(id), VoiceHighHz(id)}, kVoiceToneAmplitude, kVoiceToneRate / 100);
  HwvsOptions o;
  o.noLoop = true;
  const std::string ogg = Ogg(pcm, 1, kVoiceToneRate, 0.0f, {});
  return ogg.empty() ? std::string() : MemoryStreamSet({WrapHwvs(ogg, o)});
}

std::string BuildMusicFile(int number, uint32_t rate, uint32_t channels, MusicForm form) {
  const uint32_t frames = rate * 7 / 2;
  const uint32_t loop_start = rate;
  const std::vector<int16_t> pcm = Tones(rate, frames, channels, {MusicToneHz(number)}, kMusicToneAmplitude, 0);
  if (form == MusicForm::kOgg) return Ogg(pcm, channels, rate, 0.0f, {"LOOP=" + std::to_string(loop_start)});
  const std::string ogg = Ogg(pcm, channels, rate, 0.0f, {});
  if (ogg.empty()) return ogg;
  HwvsOptions o;
  o.loopStart = loop_start;
  o.noLoop = form == MusicForm::kHwvsNoLoop;
  return WrapHwvs(ogg, o);
}

int MusicNumberOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  int number = 0;
  for (char c : name) {
    if (c == '.') break;
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  }
  return name.find("_J") != std::string::npos ? 60 + number : number;
}

namespace {

constexpr uint32_t kAdaptiveRate = 48000;

}  // namespace

std::string BuildAdaptiveStream(int number, uint32_t ms, uint32_t loop_start_ms, bool loop) {
  const uint32_t frames = kAdaptiveRate / 1000 * ms;
  const std::string ogg =
      Ogg(Tones(kAdaptiveRate, frames, 2, {MusicToneHz(number)}, kMusicToneAmplitude, 0), 2, kAdaptiveRate, 0.0f, {});
  if (ogg.empty()) return ogg;
  HwvsOptions o;
  o.loopStart = kAdaptiveRate / 1000 * loop_start_ms;
  o.noLoop = !loop;
  return WrapHwvs(ogg, o);
}

namespace {

// Sections of 3 s looping over their last 2.5 s, with exit groups to every
// other section: point exits every 500 ms (400 ms linear cross-fade, the
// fade-out starting as the target starts), then one range exit late in the
// loop.
std::string AdaptiveListFile(const std::string& path, int sections) {
  AdaptiveListSpec spec;
  spec.look_ahead = 1000;
  for (int s = 0; s < sections; ++s) {
    AdaptiveSection section;
    section.id = static_cast<uint32_t>(s);
    section.stream = BuildAdaptiveStream(AdaptiveSectionNumber(path, s), 3000, 500, true);
    if (section.stream.empty()) return {};
    section.rate = kAdaptiveRate;
    section.loop_start = kAdaptiveRate / 2;
    section.loop_length = kAdaptiveRate * 5 / 2;
    for (int t = 0; t < sections; ++t) {
      if (t == s) continue;
      AdaptiveExitGroup group;
      group.target = static_cast<uint32_t>(t);
      for (uint32_t at = 500; at <= 3000; at += 500) group.points.push_back({0x1000, 0, at, 0, 400, 400});
      group.points.push_back({0x1000 | 0x100, 2600, 2900, 0, 400, 400});
      section.groups.push_back(std::move(group));
    }
    spec.sections.push_back(std::move(section));
  }
  return BuildAdaptiveList(spec);
}

// Two sections, each an intro (1 s) and a 2 s entry that is its own
// successor; a start link, and alternative links from each section to the
// other's intro.
std::string AdaptiveGraphFile(const std::string& path) {
  AdaptiveGraphSpec spec;
  spec.look_ahead = 1000;
  for (int s = 0; s < 2; ++s) {
    const int number = AdaptiveSectionNumber(path, s);
    spec.regions.push_back(RegionOf(BuildAdaptiveStream(number, 1000, 0, false), 0, 1000));
    spec.regions.push_back(RegionOf(BuildAdaptiveStream(number, 2000, 0, false), 0, 2000));
  }
  for (const AdaptiveRegion& r : spec.regions) {
    if (r.stream.empty()) return {};
  }
  spec.entries = {
      {0, 4, 1, 5},   // 0: the start, a link to intro 0 (or to section 1)
      {0, 0, 2, 5},   // 1: intro of section 0
      {0, 1, 2, 5},   // 2: loop of section 0
      {1, 2, 4, 6},   // 3: intro of section 1
      {1, 3, 4, 6},   // 4: loop of section 1
      {1, 4, 3, -1},  // 5: link into section 1
      {0, 4, 1, -1},  // 6: link into section 0
  };
  return BuildAdaptiveGraph(spec);
}

}  // namespace

const std::vector<std::string>& AdaptivePaths() {
  static const std::vector<std::string> paths = {
      "SND/BGM/Battle/ORVEX_BATTLE.atslw",
      "SND/BGM/Strategy/BGM27.atslw",
      "SND/BGM/Strategy/BGM30.atslw",
      "SND/BGM/Strategy/BGM32.atslw",
  };
  return paths;
}

int AdaptiveSectionNumber(const std::string& path, int section) {
  if (path.find("BGM27") != std::string::npos) return 50 + section;
  if (path.find("BGM30") != std::string::npos) return 52 + section;
  if (path.find("BGM32") != std::string::npos) return 54 + section;
  return 40 + section;
}

std::string BuildAdaptiveFile(const std::string& path) {
  if (path.find("BGM27") != std::string::npos || path.find("BGM32") != std::string::npos) {
    return AdaptiveGraphFile(path);
  }
  return AdaptiveListFile(path, path.find("BGM30") != std::string::npos ? 2 : 10);
}

const std::vector<int>& DefaultVoiceIds() {
  static const std::vector<int> ids = [] {
    std::set<int> s = {168, 920, 963, 3272};
    for (int id = 920; id <= 925; ++id) s.insert(id);
    for (const VoiceFamily& f : g_voice_families) {
      s.insert(f.first_id);
      s.insert(f.last_id);
    }
    for (int t = 0; t < 14; ++t) s.insert(1021 + 10 * t);
    // Named by the tests and the sndplay scripts.
    for (int id : {169, 170, 1030}) s.insert(id);
    return std::vector<int>(s.begin(), s.end());
  }();
  return ids;
}

}  // namespace mkdata
