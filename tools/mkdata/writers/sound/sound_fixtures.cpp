/*
 * Builds sound fixtures in memory from generated sines, so that no recorded files are needed.
 * MakeTone supplies the samples, which go through BuildBank to become banks or through
 * EncodeVorbis to become streams, with WrapHwvs adding the HWVS form. The fuzz seeds start from
 * well-formed data and add variants with damaged fields or a cut-off stream.
 */
#include "tools/mkdata/writers/sound/sound_fixtures.h"

#include <cstring>

#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/tone.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace mkdata {

namespace {

// Joins both halves of a bank into one seed. The little-endian length in front marks where the
// header ends, so the header must stay below 65536 bytes: 300 is stored as 2C 01.
std::string BankSeed(const BuiltBank& bank) {
  const auto h = static_cast<uint16_t>(bank.header.size());
  std::string s;
  s.push_back(static_cast<char>(h & 0xFF));
  s.push_back(static_cast<char>(h >> 8));
  return s + bank.header + bank.waves;
}

BankWave Wave(BankWave::Kind kind, uint32_t frames, uint32_t channels = 1) {
  BankWave w;
  w.kind = kind;
  w.rate = 22050;
  w.channels = channels;
  ToneSpec t;
  t.rate = 22050;
  t.channels = channels;
  t.frames = frames;
  t.hz = 700;
  w.samples = MakeTone(t);
  // Both counts meet the rules of EncodeImaAdpcm: 505 is odd, and 497 is one more than 62 * 8.
  if (kind == BankWave::Kind::kAdpcm) w.samplesPerBlock = channels == 1 ? 505 : 497;
  return w;
}

std::string Ogg(uint32_t channels, uint32_t rate, uint32_t frames, double hz, std::vector<std::string> comments,
                float quality = 0.4f) {
  ToneSpec t;
  t.rate = rate;
  t.channels = channels;
  t.frames = frames;
  t.hz = hz;
  VorbisOptions o;
  o.quality = quality;
  o.comments = std::move(comments);
  std::string ogg;
  EncodeVorbis(MakeTone(t), channels, rate, o, &ogg);
  return ogg;
}

}  // namespace

std::string BankContainer(bool header, const std::string& block) {
  std::string out = header ? "_HBW0000" : "_DBW0000";
  // The total includes the eight tag bytes and these four: a block of 100 bytes gives 112.
  const auto total = static_cast<uint32_t>(block.size() + 12);
  out.append(reinterpret_cast<const char*>(&total), 4);
  return out + block;
}

// The loop from 48000 lasts 2 s, which is 880 whole periods of 440 Hz.
std::string FixtureOgg() { return Ogg(2, 48000, 3 * 48000, 440.0, {"TITLE=a", "LOOP=48000"}); }

std::string FixtureLoopHvs() {
  const uint32_t frames = 120000;
  // The loop section has 96000 frames, where 440 Hz already makes 880 whole periods, so the
  // frequency comes back unchanged.
  const double hz = SeamlessFrequency(48000, frames - kFixtureLoopStart, 440.0);
  HwvsOptions o;
  o.loopStart = kFixtureLoopStart;
  return WrapHwvs(Ogg(2, 48000, frames, hz, {}, 0.6f), o);
}

BuiltBank FixtureTestBank() {
  BankSpec spec;
  // Cue 0: a looping 1 kHz wave whose loop (from frame 1000) holds whole
  // periods, so the rewritten intro joins without a seam.
  BankCue looping;
  BankWave w;
  w.rate = 48000;
  ToneSpec t;
  t.frames = 9000;
  // 8000 is the 9000 frames less the loop start of 1000, so the three must change together. 1000
  // Hz would make 166.67 periods; 167 give 1002 Hz.
  t.hz = SeamlessFrequency(48000, 8000, 1000.0);
  w.samples = MakeTone(t);
  w.flags = 1;
  w.loopStart = 1000;
  looping.waves = {w};
  looping.fadeOut = 100;
  looping.stopAfter = 1500;
  // Cue 1: two layers, 500 Hz and 1500 Hz.
  BankCue layered;
  for (double hz : {500.0, 1500.0}) {
    BankWave l;
    l.rate = 48000;
    ToneSpec lt;
    lt.frames = 9600;
    lt.hz = hz;
    // Half the default amplitude, so the two layers add up to at most 0.5.
    lt.amplitude = 0.25;
    l.samples = MakeTone(lt);
    layered.waves.push_back(l);
  }
  // Cue 2: a mono cue for 3-D placement.
  BankCue placed;
  BankWave p;
  p.rate = 48000;
  ToneSpec pt;
  pt.frames = 9600;
  pt.hz = 800;
  p.samples = MakeTone(pt);
  placed.waves = {p};
  placed.minDistance = 1.0f;
  placed.maxDistance = 100.0f;
  spec.cues = {looping, layered, placed};
  return BuildBank(spec);
}

std::vector<std::string> BankFuzzSeeds() {
  using Kind = BankWave::Kind;
  BankSpec good;
  BankCue layered;
  layered.waves = {Wave(Kind::kPcm16, 2000), Wave(Kind::kPcm8, 1500), Wave(Kind::kAdpcm, 1010)};
  layered.fadeIn = 20;
  layered.fadeOut = 30;
  BankCue looping;
  looping.waves = {Wave(Kind::kPcm16, 3000, 2)};
  looping.waves[0].flags = 1;
  looping.waves[0].loopStart = 700;
  looping.limit = 1;
  BankCue variations;
  variations.flags = 0x20;
  variations.variations = 2;
  variations.waves = {Wave(Kind::kPcm16, 800), Wave(Kind::kPcm16, 900)};
  variations.waves[1].variation = 1;
  variations.waves[0].delay = 15;
  // The empty third slot leaves a gap between cues; the variants below must not dereference
  // cues[2].
  good.cues = {layered, looping, std::nullopt, variations};
  std::vector<std::string> seeds = {BankSeed(BuildBank(good))};
  // Every variant starts again from the good bank, so damage does not pile up from seed to seed.
  BankSpec bad = good;
  bad.cueCount = 90;
  seeds.push_back(BankSeed(BuildBank(bad)));
  bad = good;
  // So near the top of 32 bits that adding a size can wrap: plus 0x20 it becomes 0x10.
  bad.cues[0]->waves[0].dataOffset = 0xFFFFFFF0u;
  // Beyond the end of the wave, which has 3000 frames.
  bad.cues[1]->waves[0].loopStart = 5000;
  bad.cues[3]->entryCount = 60;
  seeds.push_back(BankSeed(BuildBank(bad)));
  bad = good;
  bad.cues[0]->waves[2].samplesPerBlock = 4;
  bad.cues[1]->waves[0].formatWord = 0x7FFFFFFFu;
  seeds.push_back(BankSeed(BuildBank(bad)));
  bad = good;
  bad.flags = 0x00;
  seeds.push_back(BankSeed(BuildBank(bad)));
  return seeds;
}

std::vector<std::string> VorbisFuzzSeeds() {
  const std::string mono = Ogg(1, 22050, 6000, 300, {"LOOP=1000"}, 0.0f);
  const std::string stereo = Ogg(2, 11025, 3000, 600, {"TITLE=x"}, 0.0f);
  const std::string six = Ogg(6, 8000, 1000, 200, {}, 0.0f);
  // The explicit length of 4 keeps the zero bytes, at which a plain literal would end. "\x05"
  // stands apart from "abcde" because a hex escape would swallow those letters as further digits.
  return {
      std::string(1, '\0') + mono,
      std::string(1, '\1') + std::string("\x10\x00\x00\x00", 4) + stereo,
      std::string(1, '\1') + std::string("\x00\x00\x00\x00", 4) + six,
      std::string(1, '\2') + "\x05" + "abcde" + mono,
      std::string(1, '\0') + mono.substr(0, mono.size() / 2),
  };
}

}  // namespace mkdata
