#include "tools/mkdata/writers/sound/game_sound_files.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "sound/game/sound_tables.h"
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

GameBankPair BuildGameBank(int bank) {
  BankSpec spec;
  for (int id = 0; id < kFirstVoiceId; ++id) {
    const SoundIdRow* row = GetSoundIdRow(id);
    if (row == nullptr || row->bank != bank) continue;
    if (spec.cues.size() <= static_cast<size_t>(row->cue)) spec.cues.resize(row->cue + 1);
    BankWave w;
    w.kind = BankWave::Kind::kAdpcm;
    w.rate = 22050;
    w.channels = 1;
    w.samplesPerBlock = 505;
    const auto frames = static_cast<uint32_t>(22050u * BankSoundMs(id) / 1000u);
    w.samples = Tones(22050, frames, 1, {BankToneHz(id)}, 0.5, 110);
    if (id == 119 || id == 140) {
      w.flags = 1;
      w.loopStart = id == 119 ? frames / 4 : 0;
    }
    BankCue cue;
    cue.waves.push_back(std::move(w));
    cue.minDistance = 10.0f;
    cue.maxDistance = 80.0f;
    spec.cues[row->cue] = std::move(cue);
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
