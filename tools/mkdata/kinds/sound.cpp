// The sound kind. It adds no file to install/ yet; with --fuzz-seeds it
// writes the seeds of fuzz_ima_adpcm: blocks from the project's encoder at
// 1, 2 and 7 channels, and blocks whose header step index lies above 88.
// Seed layout: channels (1 byte), samples per block (2), sample count (2),
// then the blocks.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/sound/ima_adpcm_encoder.h"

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

bool WriteSound(mkdata::Context& ctx) {
  if (ctx.fuzz_seeds_dir().empty()) return true;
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
