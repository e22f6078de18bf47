// The numeral fonts and the effect manager over damaged resources: the
// sample archives copied aside with one resource's stored bytes replaced
// and opened in place of the sample's for the test's span.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/resources/link_directory.h"
#include "data/resources/resource_archives.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "tests/support/scoped_env.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/sprites/sprite_fixtures.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/hvtx_writer.h"
#include "tools/mkdata/writers/link_archive_writer.h"
#include "tools/mkdata/writers/lz_packer.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/effect_anime.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// Resources 0..501 lie in the first archive, whose directory of 8-byte
// entries (first block, byte size) follows its 16-byte head.
class PatchedArchives {
 public:
  // Leaves the old bytes where they are: the replacement is appended to the copied archive and the
  // directory entry of id is pointed at it. The sample archives themselves are not written to.
  PatchedArchives(uint32_t id, const std::string& stored) {
    std::string pattern = fs::temp_directory_path().string() + "/orvex-patched-XXXXXX";
    // mkdtemp writes the folder's final name over the X's in place, which is why the pattern is a
    // mutable string.
    folder_ = mkdtemp(pattern.data());
    const std::string sample = UiHarness::SampleInstallDir();
    for (const char* name : kResourceArchiveNames) fs::copy_file(sample + "/" + name, folder_ + "/" + name);
    std::fstream f(folder_ + "/" + kResourceArchiveNames[0], std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    const auto end = static_cast<uint64_t>(f.tellg());
    // Rounds up to the first block boundary at or after the end of the file: an end one byte past
    // two blocks gives block 3.
    const uint64_t block = (end + mkdata::kLinkBlockSize - 1) / mkdata::kLinkBlockSize;
    std::string padded = stored;
    // Fills the last block with zero bytes, so the archive still ends on a block boundary.
    padded.resize((stored.size() + mkdata::kLinkBlockSize - 1) / mkdata::kLinkBlockSize * mkdata::kLinkBlockSize);
    f.seekp(static_cast<std::streamoff>(block * mkdata::kLinkBlockSize));
    f.write(padded.data(), static_cast<std::streamsize>(padded.size()));
    // The entry records the unpadded size, so the filling does not count as part of the resource.
    const uint32_t entry[2] = {static_cast<uint32_t>(block), static_cast<uint32_t>(stored.size())};
    // For resource 93 this is byte 16 + 8 * 93 = 760.
    f.seekp(static_cast<std::streamoff>(16 + 8 * id));
    f.write(reinterpret_cast<const char*>(entry), sizeof entry);
    // Closing flushes the patched bytes to disk before the archives are opened from the folder.
    f.close();
    Reopen(folder_ + "/");
  }
  ~PatchedArchives() {
    // The sample archives are opened again first, so the folder is no longer in use when it is
    // removed.
    Reopen(UiHarness::SampleInstallDir() + "/");
    fs::remove_all(folder_);
  }
  // A copy would reopen the archives and remove the folder a second time.
  PatchedArchives(const PatchedArchives&) = delete;
  PatchedArchives& operator=(const PatchedArchives&) = delete;

 private:
  static void Reopen(const std::string& folder) {
    ReleaseResourceArchivesForTesting();
    // The variable is overridden only until this function returns, so the archives have to be
    // opened within it.
    ScopedEnv install("ORVEX_INSTALL_DIR", folder);
    EXPECT_EQ(OpenResourceArchives(), 1) << folder;
  }
  std::string folder_;
};

class SpriteResources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  }
};

TEST_F(SpriteResources, NumeralFontsRefuseAContainerOfNineImages) {
  std::vector<mkdata::HvtxImage> images(9);
  // The nine images are well formed, 16 x 16 = 256 opaque white pixels, so their number is what
  // the load has to refuse.
  for (mkdata::HvtxImage& i : images) i = {16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu)};
  const std::optional<std::string> nine = mkdata::WriteTextureContainer(images);
  ASSERT_TRUE(nine.has_value());
  PatchedArchives archives(kNumeralFontResource, *nine);
  NumeralFontTable table;
  NumeralFontTable::Init(&table);
  TestAllocator battle;
  FakeBattleView view;
  view.allocator = &battle;
  // Declared after view and battle, so the previous provider is back before either of them is
  // destroyed.
  ScopedBattleView scope(&view);
  EXPECT_EQ(LoadNumeralFonts(), 0);
  // A refused load must leave the table as unloaded: no flag, no allocator kept and no block live.
  EXPECT_EQ(table.m_loaded, 0);
  EXPECT_EQ(table.m_p_allocator, nullptr);
  EXPECT_EQ(battle.LiveBlocks(), 0);
}

// With no table current the numeral-font functions do nothing: no load, no
// release, no font.
TEST_F(SpriteResources, NumeralFontsWithoutACurrentTableDoNothing) {
  NumeralFontTable* previous = SetCurrentNumeralFonts(nullptr);
  TestAllocator battle;
  FakeBattleView view;
  view.allocator = &battle;
  ScopedBattleView scope(&view);
  EXPECT_EQ(LoadNumeralFonts(), 0);
  ReleaseNumeralFonts();
  EXPECT_EQ(GetNumeralFont(0), nullptr);
  EXPECT_EQ(battle.LiveBlocks(), 0);
  // Puts the former table back; the null it returns shows that none of the calls above made a
  // table current.
  EXPECT_EQ(SetCurrentNumeralFonts(previous), nullptr);
}

TEST_F(SpriteResources, EffectManagerRefusesAKindOfNoFrames) {
  mkdata::EffectKindFile kind;
  kind.frames = {{0, 0, 1, 1, 0.5f, 0.5f}};
  // The one frame stays in the list while the count says 0, and the size and pixels (4 x 4 = 16)
  // agree, so the count is the only thing wrong.
  kind.frame_count = 0u;
  kind.width = 4;
  kind.height = 4;
  kind.pixels.assign(16, 0xFF00FF00u);
  std::string packed;
  ASSERT_TRUE(mkdata::PackResourceLz(mkdata::WriteEffectKind(kind), &packed));
  // Kind 3 comes from resource 93: kinds 0..2 load before it.
  PatchedArchives archives(93, packed);
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  // The pool is shared with the rest of the program, so its use is compared with this earlier
  // value and not with 0.
  const int used = g_memory_pool9.GetUsedSize();
  EffectManagerState state;
  EffectManagerState::Init(&state);
  EXPECT_EQ(CreateEffectManager(), 0);
  // The tap refers to the local log, so it is removed before that goes out of scope.
  SetErrLogTapForTesting({});
  // Fatal, because the next line reads log[0].
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("bad effect kind 3\n"), std::string::npos) << log[0];
  DestroyEffectManager();
  // Read after DestroyEffectManager, which has to work after a failed create too; by then the
  // kinds loaded before the bad one must be given back.
  EXPECT_EQ(g_memory_pool9.GetUsedSize(), used);
}

}  // namespace
}  // namespace orvex::test
