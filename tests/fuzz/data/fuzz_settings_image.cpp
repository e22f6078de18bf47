// ReadSystemDataFile on arbitrary file contents. The bytes are put in the
// save folder as "sdata.ovx" and read through the program's file system.
// The result must match an independent check (at least 368 bytes and the
// header text), the image must hold the file's record or the defaults, the
// file must stay as it was either way, and the record taken into the game
// object must come out sanitised.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "data/resources/game_config_services.h"
#include "data/resources/system_data_file.h"
#include "foundation/hvgl/file_system.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

constexpr char kHeader[] = "VENDARIKOSQX   ";  // and its NUL: 16 bytes

std::string Image(const GameConfigRecord& record) {
  std::string bytes(kHeader, 16);
  bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
  return bytes;
}

GameConfigRecord Defaults() {
  GameConfigRecord record{};
  SetConfigDefaults(&record);
  return record;
}

// A file system over a private documents folder with its save folder.
class Harness {
 public:
  Harness() {
    std::random_device random;
    folder_ = (std::filesystem::temp_directory_path() / ("orvex-fuzz-settings-" + std::to_string(random()))).string();
    save_folder_ = folder_ + "/Hollowick/OrvexVS/SAVEDATA";
    std::filesystem::create_directories(save_folder_);
    setenv("ORVEX_DOCUMENTS_DIR", folder_.c_str(), 1);
    hvgl::SystemParams params{0x60007, 4, 0, 1, 0, 0, nullptr};
    const size_t size = hvgl::FileSystemWorkSize(&params);
    memory_ = std::make_unique<unsigned char[]>(size);
    FUZZ_CHECK(hvgl::CreateFileSystemRoot(memory_.get(), size, &params, &root_) == 0);
    FUZZ_CHECK(root_->ChangeDirectory(("C:" + folder_).c_str()) == 0);
    hvgl::SetFileSystemRootForSystem(root_);
  }
  ~Harness() {
    hvgl::SetFileSystemRootForSystem(nullptr);
    hvgl::DestroyFileSystemRoot(root_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  std::string FilePath() const { return save_folder_ + "/sdata.ovx"; }
  std::string TempPath() const { return save_folder_ + "/sdata.ovx.tmp"; }

 private:
  std::string folder_;
  std::string save_folder_;
  std::unique_ptr<unsigned char[]> memory_;
  hvgl::FileSystemRoot* root_ = nullptr;
};

std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  GameConfigRecord odd = Defaults();
  std::memset(odd.login_id, 'A', sizeof(odd.login_id));
  odd.bgm_volume = 250;
  odd.se_volume = 101;
  std::memset(odd.revealed_officers, 0xFF, sizeof(odd.revealed_officers));
  odd.notice_flags = 0xFFFFFFFFu;
  const std::string good = Image(Defaults());
  std::string foreign = good;
  foreign[3] = 'd';
  return {
      std::string(),          good, Image(odd), good.substr(0, 367), good + std::string(100, '\xFF'), foreign,
      std::string(368, '\0'),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  if (size > 4096) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(harness.FilePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }

  // Something else in the image first: the read must replace all of it.
  GameConfigRecord stale{};
  std::memset(&stale, 0xA5, sizeof(stale));
  SetSavedConfigRecord(&stale);

  const bool valid = size >= 368 && std::memcmp(data, kHeader, 16) == 0;
  FUZZ_CHECK(ReadSystemDataFile() == valid);
  GameConfigRecord record;
  GetSavedConfigRecord(&record);
  if (valid) {
    FUZZ_CHECK(std::memcmp(&record, data + 16, sizeof(record)) == 0);
  } else {
    const GameConfigRecord defaults = Defaults();
    FUZZ_CHECK(std::memcmp(&record, &defaults, sizeof(record)) == 0);
  }
  if (valid) {
    FUZZ_CHECK(ReadBack(harness.FilePath()) == bytes);
  } else {
    // Kept aside for the user, out of the next save's way.
    FUZZ_CHECK(!std::filesystem::exists(harness.FilePath()));
    FUZZ_CHECK(ReadBack(harness.FilePath() + ".bad") == bytes);
  }
  FUZZ_CHECK(!std::filesystem::exists(harness.TempPath()));

  AdoptLoadedConfig(record);
  FUZZ_CHECK(GetSavedLoginId()[kLoginIdSize - 1] == '\0');
  FUZZ_CHECK(GetBgmVolumeSetting() <= kMaxVolume && GetSeVolumeSetting() <= kMaxVolume &&
             GetVoiceVolumeSetting() <= kMaxVolume);
  for (const ConfigChoice& choice : kConfigChoices) {
    const int32_t value = g_game.m_config.*choice.field;
    FUZZ_CHECK(value >= 0 && value < choice.options);
  }
  for (int id : {0, 607, 608, 899, 1149, 1150, 1164, 1300, 1349}) {
    (void)IsPersonRevealed(id);
    (void)IsPersonAvailable(id);
  }
  for (int i : {-1, 0, 959, 960}) (void)IsProgressFlagSet(i);
  return 0;
}
