// The whole voice set (mkdata --voices all): every one of the 3,105 voice
// files is written at its table path, opens with the program's stream-set
// reader, and carries its own tone code, checked for ids drawn over the
// whole table.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/input_stream.h"
#include "sound/hvsl/str_file.h"
#include "sound/hvsl/vorbis_loader.h"
#include "sound/stream/sound_stream_set.h"
#include "tests/sound/game/sound_test_support.h"
#include "tools/mkdata/writers/sound/tone_identify.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

const std::string kMkdata = std::string(ORVEX_BINARY_DIR) + "/tools/mkdata/mkdata";

// A file that cannot be opened reads as an empty string, so a missing voice shows up only in what
// the caller makes of the bytes.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mono samples of a one-track memory-form voice file, through the
// program's Vorbis stream loader; empty when it does not decode.
std::vector<float> DecodeVoice(const std::string& bytes, uint32_t* rate) {
  // Declared before the loader, which reads through it, so it is destroyed after the loader.
  hvsl::CHvslStrFile file;
  if (file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return {};
  hvsl::CHvslVorbisStrLoader loader;
  // The header of a one-track set: 24 bytes and one track offset.
  if (loader.Open(&file, 28) != 0) return {};
  const auto& format = loader.GetFormat()->Format;
  // The buffer below holds one 16-bit mono sample per element, so any other layout would be
  // misread.
  if (format.nChannels != 1 || format.wBitsPerSample != 16) return {};
  *rate = format.nSamplesPerSec;
  std::vector<float> samples;
  std::vector<int16_t> buffer(8192);
  for (;;) {
    // Read takes the room in bytes and writes back the bytes delivered, so n is set to 16,384
    // again on every pass; 0 delivered ends the stream.
    uint32_t n = static_cast<uint32_t>(buffer.size() * sizeof(int16_t));
    if (loader.Read(buffer.data(), &n) != 0) return {};
    if (n == 0) break;
    for (uint32_t i = 0; i < n / 2; ++i) samples.push_back(buffer[i] / 32768.0f);
  }
  return samples;
}

class FullVoiceSet : public testing::Test {
 protected:
  FullVoiceSet() : system_(&kProgramSystemParams) {
    platform::audio::SetSinkForTesting(&sink_);
    hvsl::SoundDeviceSettings settings;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    device_ = hvsl::CreateSoundDevice(&settings, &g_memory_pool10);
  }
  // Releases until no device is left, however many references are held, and only then takes the
  // sink away; the members are destroyed after this body.
  ~FullVoiceSet() override {
    while (hvsl::GetSoundDevice() != nullptr) hvgl::ReleaseResource(hvsl::GetSoundDevice());
    platform::audio::SetSinkForTesting(nullptr);
  }

  ScopedSystem system_;
  ScopedPool10 pool_;
  platform::audio::ManualSink sink_;
  hvsl::CSoundDevice* device_ = nullptr;
};

TEST_F(FullVoiceSet, EveryVoiceIsWrittenOpensAndCarriesItsTone) {
  ASSERT_NE(device_, nullptr);
  TempTree tree;
  const std::string out = tree.Path("full");
  ASSERT_EQ(0, std::system(("\"" + kMkdata + "\" --out \"" + out + "\" --only sound --voices all >/dev/null").c_str()));
  const std::string install = out + "/install/";

  std::set<std::string> expected;
  // Two ids sharing a path would merge in the set and bring it below 3,105, so the count also
  // proves the paths distinct.
  for (int id = kFirstVoiceId; id <= kLastSoundId; ++id) expected.insert(TreePath(GetSoundIdRow(id)->path));
  ASSERT_EQ(expected.size(), 3105u);
  std::set<std::string> present;
  for (const auto& entry : fs::recursive_directory_iterator(install + "SND")) {
    if (entry.is_regular_file() && entry.path().extension() == ".hvl") {
      present.insert(fs::relative(entry.path(), install).generic_string());
    }
  }
  EXPECT_EQ(present.size(), 3105u);
  // Comparing the sets catches a stray .hvl file in place of a missing voice, which equal counts
  // would hide.
  EXPECT_EQ(present, expected);

  int opened = 0;
  for (int id = kFirstVoiceId; id <= kLastSoundId; ++id) {
    hvgl::CSimpleFileInputStream in;
    ASSERT_TRUE(in.Open((install + TreePath(GetSoundIdRow(id)->path)).c_str(), hvgl::kFileModeNative, 2, 0)) << id;
    hvsl::CSoundStreamset* set = device_->LoadStreamSet(&in);
    // Not fatal, so one run names every id whose set fails to load.
    EXPECT_NE(set, nullptr) << id;
    if (set != nullptr && set->track_count() == 1u) ++opened;
    hvgl::ReleaseResource(set);
  }
  EXPECT_EQ(opened, 3105);

  // 50 ids, one from each fiftieth of the table.
  std::mt19937 random(23);
  for (int k = 0; k < 50; ++k) {
    // Multiplying before dividing spreads the remainder: with 3,105 voices, k = 0 covers offsets 0
    // to 61 and k = 9 covers 558 to 620, and the ranges meet without gap or overlap.
    const int from = kFirstVoiceId + kVoiceCount * k / 50;
    const int to = kFirstVoiceId + kVoiceCount * (k + 1) / 50 - 1;
    const int id = std::uniform_int_distribution<int>(from, to)(random);
    uint32_t rate = 0;
    const std::vector<float> samples = DecodeVoice(ReadAll(install + TreePath(GetSoundIdRow(id)->path)), &rate);
    // DecodeVoice sets the rate only once the format is accepted, so an empty result has to stop
    // here, before the rate is used.
    ASSERT_FALSE(samples.empty()) << id;
    const std::vector<mkdata::ToneFinding> found = mkdata::IdentifyTones(samples, rate);
    std::string names;
    for (const mkdata::ToneFinding& f : found) names += " " + f.name + " (" + std::to_string(f.level) + " dB)";
    // Fatal because found[0] is read next; a second tone in the file fails too, and the message
    // lists what was found.
    ASSERT_EQ(found.size(), 1u) << id << ":" << names;
    EXPECT_EQ(found[0].kind, mkdata::ToneFinding::Kind::kVoice) << id;
    EXPECT_EQ(found[0].number, id) << found[0].name;
  }
}

}  // namespace
}  // namespace orvex::test
