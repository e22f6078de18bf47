// The sample set's sound tree (ORVEX_SAMPLE_DIR): every music and bank path
// of the tables and every voice of the default list is there in exact case,
// nothing else, within its size budget, and every file opens with the
// program's own readers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/hvgl/input_stream.h"
#include "sound/stream/adaptive_header.h"
#include "sound/stream/sound_stream_set.h"
#include "tests/sound/game/sound_test_support.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// Checks a generated install folder against the sound tables, first by name and size, then by
// loading. The constructor builds the library system, a pool, a test sink and a sound device;
// SetUp then finds the folder or skips the test. One test gathers the paths the tables imply and
// compares them with a walk of the disk. The other feeds the same paths to the device's loaders
// and, for adaptive music, to the header parser. Both turn table paths into disk paths through
// TreePath.
class SampleSoundTree : public testing::Test {
 protected:
  SampleSoundTree() : system_(&kProgramSystemParams) {
    platform::audio::SetSinkForTesting(&sink_);
    hvsl::SoundDeviceSettings settings;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    // The members are already built when this body runs, so pool 10 has its block before the
    // device is created from it.
    device_ = hvsl::CreateSoundDevice(&settings, &g_memory_pool10);
  }
  // Runs for skipped tests too, since the device is made in the constructor. The loop releases
  // until the global device is gone, while the pool and the sink, destroyed after this body, still
  // exist.
  ~SampleSoundTree() override {
    while (hvsl::GetSoundDevice() != nullptr) hvgl::ReleaseResource(hvsl::GetSoundDevice());
    platform::audio::SetSinkForTesting(nullptr);
  }
  void SetUp() override {
    const char* dir = std::getenv("ORVEX_SAMPLE_DIR");
    if (dir == nullptr) GTEST_SKIP() << "ORVEX_SAMPLE_DIR is not set";
    install_ = std::string(dir) + "/install/";
#ifdef __SANITIZE_THREAD__
    // Only thread-sanitizer builds skip here; in others a missing SND folder makes the directory
    // walk throw, which fails the test.
    if (!fs::exists(install_ + "SND")) GTEST_SKIP() << "this tree builds no sample set";
#endif
  }
  std::string Native(const char* table_path) const { return install_ + TreePath(table_path); }

  ScopedSystem system_;
  ScopedPool10 pool_;
  platform::audio::ManualSink sink_;
  hvsl::CSoundDevice* device_ = nullptr;
  std::string install_;
};

TEST_F(SampleSoundTree, EveryTablePathIsThereAndNothingElse) {
  std::set<std::string> expected;
  int music = 0, adaptive = 0;
  for (const BgmTrackRow& row : g_bgm_tracks) {
    const std::string path = TreePath(row.path);
    // Rows may share a path: insert reports false for a repeat, so the totals below count distinct
    // files, not rows.
    const bool inserted = expected.insert(path).second;
    if (inserted && path.ends_with(".hvs")) ++music;
    if (inserted && path.ends_with(".atslw")) ++adaptive;
  }
  EXPECT_EQ(music, 23);
  EXPECT_EQ(adaptive, 4);
  for (const SoundBankRow& bank : g_sound_banks) {
    expected.insert(TreePath(bank.stem) + ".whd");
    expected.insert(TreePath(bank.stem) + ".wbd");
  }
  for (int id : mkdata::DefaultVoiceIds()) expected.insert(TreePath(GetSoundIdRow(id)->path));
  std::set<std::string> present;
  uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(install_ + "SND")) {
    if (!entry.is_regular_file()) continue;
    // Taken relative to the install folder with forward slashes, so that names start at SND/ and
    // compare directly with TreePath's spelling.
    present.insert(fs::relative(entry.path(), install_).generic_string());
    bytes += entry.file_size();
  }
  EXPECT_EQ(present, expected);
  // 3 << 19 is 1,572,864 bytes; a total of exactly that fails.
  EXPECT_LT(bytes, 3u << 19) << "install/SND/ stays under 1.5 MiB";
}

TEST_F(SampleSoundTree, EveryFileOpensWithTheProgramsReaders) {
  ASSERT_NE(device_, nullptr);
  for (const SoundBankRow& bank : g_sound_banks) {
    hvgl::CSimpleFileInputStream in;
    ASSERT_TRUE(in.Open((Native(bank.stem) + ".whd").c_str(), hvgl::kFileModeNative, 2, 0)) << bank.stem;
    hvsl::CSoundBankHeaderData* header = device_->LoadBankHeader(&in);
    in.Close();
    ASSERT_TRUE(in.Open((Native(bank.stem) + ".wbd").c_str(), hvgl::kFileModeNative, 2, 0)) << bank.stem;
    hvsl::CSoundBankData* data = device_->LoadBankData(&in);
    in.Close();
    EXPECT_NE(header, nullptr) << bank.stem;
    EXPECT_NE(data, nullptr) << bank.stem;
    hvgl::ReleaseResource(header);
    hvgl::ReleaseResource(data);
  }
  for (int id : mkdata::DefaultVoiceIds()) {
    hvgl::CSimpleFileInputStream in;
    ASSERT_TRUE(in.Open(Native(GetSoundIdRow(id)->path).c_str(), hvgl::kFileModeNative, 2, 0)) << id;
    hvsl::CSoundStreamset* set = device_->LoadStreamSet(&in);
    EXPECT_NE(set, nullptr) << id;
    // EXPECT_NE lets the test run on after a failure, so the null check must guard the track
    // count.
    if (set != nullptr) {
      EXPECT_EQ(set->track_count(), 1u);
    }
    hvgl::ReleaseResource(set);
  }
  const std::string header = mkdata::MusicStreamSetHeader();
  for (const BgmTrackRow& row : g_bgm_tracks) {
    if (std::string(row.path).ends_with(".atslw")) {
      // The music player's header reader, with the game's 131072-byte buffer.
      std::ifstream file(Native(row.path), std::ios::binary);
      // The extra parentheses keep this from being parsed as a function declaration.
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      hvsl::adaptive::Graph graph;
      hvsl::adaptive::List list;
      const int mode = hvsl::adaptive::ParseAdaptiveFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                                         131072, &graph, &list);
      EXPECT_GT(mode, hvsl::adaptive::kModeOrdinary) << row.path;
      for (const hvsl::adaptive::Section& section : list.sections) {
        // The bound works out to 75776, and a loop of exactly that length fails.
        EXPECT_GT(section.loop_length, 303104u / 4) << row.path << ": a looped section is longer than the ring";
      }
    }
    hvgl::CByteArrayInputStream in;
    in.Open(header.data(), 0, static_cast<int>(header.size()));
    // The header comes from memory and is shared by all rows, while the audio is named by path;
    // adaptive files go through this as well.
    hvsl::CSoundStreamset* set = device_->OpenStreamSet(&in, Native(row.path).c_str());
    EXPECT_NE(set, nullptr) << row.path;
    hvgl::ReleaseResource(set);
  }
}

}  // namespace
}  // namespace orvex::test
