// The sound kind. It writes the game's sound tree into install/SND/ in the
// tables' exact case (every music stream, the four adaptive files, the
// seven bank pairs, and the voices of the default list, or of the whole
// table with --voices all, each carrying its tone code), the evidence
// fixtures beside install/ (sound-fixtures/: a.ogg, loop.hvs and the test
// bank), and with --fuzz-seeds the seeds of fuzz_ima_adpcm (blocks from the
// project's encoder at 1, 2 and 7 channels, and blocks whose header step
// index lies above 88; layout: channels (1 byte), samples per block (2),
// sample count (2), then the blocks), of fuzz_bank_header, of
// fuzz_vorbis_stream and of fuzz_adaptive_header.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sound/game/sound_tables.h"
#include "sound/stream/adaptive_header.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"
#include "tools/mkdata/writers/sound/ima_adpcm_encoder.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"

namespace {

constexpr size_t kMaxSeed = 64 * 1024;

std::vector<int16_t> Tones(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double hz = 300.0 + 97.0 * c;
      s[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lrint(20000 * std::sin(2 * std::numbers::pi * hz * i / 22050.0)));
    }
  }
  return s;
}

std::string Seed(uint32_t channels, uint32_t spb, uint32_t count, const std::string& blocks) {
  std::string s;
  s.push_back(static_cast<char>(channels));
  s.push_back(static_cast<char>(spb & 0xFF));
  s.push_back(static_cast<char>(spb >> 8));
  s.push_back(static_cast<char>(count & 0xFF));
  s.push_back(static_cast<char>(count >> 8));
  return s + blocks;
}

bool WriteFixtures(mkdata::Context& ctx) {
  const std::string dir = ctx.out_root() + "/sound-fixtures/";
  const mkdata::BuiltBank bank = mkdata::FixtureTestBank();
  return ctx.WriteFile(dir + "a.ogg", mkdata::FixtureOgg()) &&
         ctx.WriteFile(dir + "loop.hvs", mkdata::FixtureLoopHvs()) &&
         ctx.WriteFile(dir + "test_bank.whd", mkdata::BankContainer(true, bank.header)) &&
         ctx.WriteFile(dir + "test_bank.wbd", mkdata::BankContainer(false, bank.waves));
}

std::string InstallPath(const char* table_path) {
  std::string s = table_path;
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// Music: every ".hvs" path of the track table once, in a mix of forms,
// rates and channel counts.
bool WriteMusic(mkdata::Context& ctx) {
  std::set<std::string> seen;
  int i = 0;
  for (const BgmTrackRow& row : g_bgm_tracks) {
    const std::string path = InstallPath(row.path);
    if (!path.ends_with(".hvs") || !seen.insert(path).second) continue;
    const int number = mkdata::MusicNumberOfPath(path);
    mkdata::MusicForm form = mkdata::MusicForm::kHwvsLoop;
    if (i % 4 == 1) form = mkdata::MusicForm::kOgg;
    if (path.find("_J") != std::string::npos) form = mkdata::MusicForm::kHwvsNoLoop;
    const uint32_t rate = i % 2 == 0 ? 48000 : 44100;
    // Stereo only: libvorbisenc leaks its setup for six channels.
    const uint32_t channels = 2;
    ++i;
    const std::string bytes = mkdata::BuildMusicFile(number, rate, channels, form);
    if (bytes.empty() || !ctx.WriteInstallFile(path, bytes)) return false;
  }
  return true;
}

// The music player's header buffer (the game asks for 131072 bytes).
constexpr uint32_t kAdaptiveHeaderBuffer = 131072;

// Adaptive music: the four .atslw files, each checked with the player's
// header reader.
bool WriteAdaptive(mkdata::Context& ctx) {
  for (const std::string& path : mkdata::AdaptivePaths()) {
    const std::string bytes = mkdata::BuildAdaptiveFile(path);
    hvsl::adaptive::Graph graph;
    hvsl::adaptive::List list;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.empty() || hvsl::adaptive::ParseAdaptiveFile({data, bytes.size()}, kAdaptiveHeaderBuffer, &graph,
                                                           &list) <= hvsl::adaptive::kModeOrdinary) {
      std::fprintf(stderr, "mkdata sound: %s does not read back\n", path.c_str());
      return false;
    }
    if (!ctx.WriteInstallFile(path, bytes)) return false;
  }
  return true;
}

// fuzz_adaptive_header: the writer's good and faulty headers, the sample
// files that fit a seed whole, and the battle file's header alone.
std::vector<std::string> AdaptiveSeeds() {
  std::vector<std::string> seeds;
  for (const mkdata::AdaptiveCase& c : mkdata::AdaptiveHeaderCases()) seeds.push_back(c.bytes);
  for (const std::string& path : mkdata::AdaptivePaths()) {
    const std::string bytes = mkdata::BuildAdaptiveFile(path);
    if (bytes.size() <= kMaxSeed) {
      seeds.push_back(bytes);
    } else if (bytes.size() >= 36) {
      const uint32_t size = static_cast<uint8_t>(bytes[32]) | static_cast<uint8_t>(bytes[33]) << 8 |
                            static_cast<uint32_t>(static_cast<uint8_t>(bytes[34])) << 16;
      seeds.push_back(bytes.substr(0, std::min<size_t>(size, kMaxSeed)));
    }
  }
  return seeds;
}

// The voices: the default list, or with --voices all every id of the
// table, encoded on all cores (each file depends only on its id, so the
// output is the same however the work is split).
bool WriteVoices(mkdata::Context& ctx) {
  std::vector<int> ids = mkdata::DefaultVoiceIds();
  if (ctx.all_voices()) {
    ids.clear();
    for (int id = kFirstVoiceId; id <= kLastSoundId; ++id) ids.push_back(id);
  }
  std::vector<std::string> files(ids.size());
  std::atomic<size_t> next{0};
  auto encode = [&] {
    for (size_t i = next++; i < ids.size(); i = next++) files[i] = mkdata::BuildVoiceFile(ids[i]);
  };
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < workers && w < ids.size() / 64 + 1; ++w) threads.emplace_back(encode);
  encode();
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (files[i].empty()) {
      std::fprintf(stderr, "mkdata sound: voice %d does not encode\n", ids[i]);
      return false;
    }
    if (!ctx.WriteInstallFile(InstallPath(GetSoundIdRow(ids[i])->path), files[i])) return false;
  }
  return true;
}

bool WriteGameSound(mkdata::Context& ctx) {
  if (!WriteMusic(ctx) || !WriteAdaptive(ctx)) return false;
  for (int bank = 0; bank < 7; ++bank) {
    const mkdata::GameBankPair pair = mkdata::BuildGameBank(bank);
    const std::string stem = InstallPath(g_sound_banks[bank].stem);
    if (!ctx.WriteInstallFile(stem + ".whd", pair.whd) || !ctx.WriteInstallFile(stem + ".wbd", pair.wbd)) return false;
  }
  return WriteVoices(ctx);
}

bool WriteSeeds(mkdata::Context& ctx, const char* target, const std::vector<std::string>& seeds) {
  const std::string dir = ctx.fuzz_seeds_dir() + "/" + target;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  for (size_t i = 0; i < seeds.size(); ++i) {
    if (seeds[i].size() > kMaxSeed) {
      std::fprintf(stderr, "mkdata sound: seed %zu of %s is %zu bytes\n", i, target, seeds[i].size());
      return false;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "/%03zu", i);
    if (!ctx.WriteFile(dir + name, seeds[i])) return false;
  }
  return true;
}

bool WriteSound(mkdata::Context& ctx) {
  if (!WriteGameSound(ctx) || !WriteFixtures(ctx)) return false;
  if (ctx.fuzz_seeds_dir().empty()) return true;
  if (!WriteSeeds(ctx, "fuzz_bank_header", mkdata::BankFuzzSeeds())) return false;
  if (!WriteSeeds(ctx, "fuzz_vorbis_stream", mkdata::VorbisFuzzSeeds())) return false;
  if (!WriteSeeds(ctx, "fuzz_adaptive_header", AdaptiveSeeds())) return false;
  const std::string dir = ctx.fuzz_seeds_dir() + "/fuzz_ima_adpcm";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  int n = 0;
  auto add = [&](const char* label, const std::string& bytes) {
    if (bytes.size() > kMaxSeed) {
      std::fprintf(stderr, "mkdata sound: seed %s is %zu bytes\n", label, bytes.size());
      return false;
    }
    char name[96];
    std::snprintf(name, sizeof(name), "%03d-%s", n++, label);
    return ctx.WriteFile(dir + "/" + name, bytes);
  };
  struct Encoded {
    const char* label;
    uint32_t channels, spb, frames;
  } encoded[] = {
      {"mono-505", 1, 505, 1500},     {"mono-short-last-block", 1, 33, 100}, {"stereo-505", 2, 505, 1200},
      {"stereo-2041", 2, 2041, 2100}, {"seven-channels", 7, 65, 300},
  };
  for (const Encoded& e : encoded) {
    std::string blocks;
    if (!mkdata::EncodeImaAdpcm(Tones(e.frames, e.channels), e.channels, e.spb, &blocks)) return false;
    if (!add(e.label, Seed(e.channels, e.spb, e.frames, blocks))) return false;
  }
  // Header step indexes above 88 (decoded as 0) in every channel.
  for (uint32_t channels : {1u, 2u, 7u}) {
    std::string blocks;
    if (!mkdata::EncodeImaAdpcm(Tones(17, channels), channels, 17, &blocks)) return false;
    for (uint32_t c = 0; c < channels; ++c) blocks[4 * c + 2] = static_cast<char>(89 + 40 * c % 167);
    char label[32];
    std::snprintf(label, sizeof(label), "index-above-88-%uch", channels);
    if (!add(label, Seed(channels, 17, 17, blocks))) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("sound", 420, WriteSound);
