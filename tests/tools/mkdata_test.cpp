#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/resources/resource_archives.h"
#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/producer.h"

namespace {

namespace fs = std::filesystem;
using orvex::test::TempTree;

const std::string kMkdata = std::string(ORVEX_BINARY_DIR) + "/tools/mkdata/mkdata";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file under `dir` (relative path -> bytes).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = ReadAll(entry.path());
  }
  return files;
}

int RunShell(const std::string& command) { return std::system(command.c_str()); }

// The sample set is the same whichever compiler built the generator (and
// on whichever machine): the manifest's sizes and SHA-256 sums are pinned.
// A deliberate change to the sample data updates this table with it.
TEST(MkdataTest, ManifestMatchesThePinnedChecksums) {
  TempTree tree;
  ASSERT_EQ(0, RunShell("\"" + kMkdata + "\" --out \"" + tree.Path("s") + "\" >/dev/null"));
  const std::string pinned =
      "AdjustParam/AdjustParam.dat\t3768\teb251c8a18c172e36e6306e8da0eb3db82987d5636207959547d34c562d391eb\n"
      "DATA/FACEDATA.OVX\t262\taa4a23d9c4eba11eab7cb456ea996b8058781f27bac5ace53f27a2fb64d0b162\n"
      "Msg/OVXMSG00.OVX\t343\t3a6dba54f1f1c7b6afe396b78101cfb68654a4f3db2da281d72876a8826f439c\n"
      "Msg/OVXMSG01.OVX\t1414\td167624c85953811c074a7b68bd73903b0667ad1eca4be60853d890d1ea0af7e\n"
      "Msg/OVXMSG03.OVX\t1910\t9a3395efc1d2d58b2341c7a4a6e935cb79e2379ad593c94f2ac6763799f94b7f\n"
      "Msg/OVXMSG12.OVX\t2285\t5b4a087fdde0a85640967099d388a37e43721cfd634669e16ca81b4bf0a9edb5\n"
      "Scenario/Scenario0.dat\t703484\t8f4d29fd96b681a7a0b7c5ef9c6940553741956ffc2bf0dbe7325da13cdc37d4\n"
      "font/F_FONTJ.ovx\t20113468\t47afe2b4adb43d5b9f6ce870fc51502db398e1d793edde91131c510115953953\n"
      "resfiles_00.bin\t23353344\t09a5b59496714fc883f78b0ed07df7d896355e42e77dbd54d5396484226ad873\n"
      "resfiles_01.bin\t6930432\tb79a203dbbf37fcf11d745ccd837ed99cf99745e4ca70033bcacf054215c2a72\n";
  EXPECT_EQ(ReadAll(tree.Path("s/manifest.txt")), pinned);
}

TEST(MkdataTest, OutputDoesNotDependOnTheEnvironment) {
  TempTree tree;
  tree.MakeDir("cwd-a");
  tree.MakeDir("cwd-b/deeper");
  ASSERT_EQ(0, RunShell("cd '" + tree.Path("cwd-a") + "' && TZ=UTC LANG=C sh -c 'umask 022; exec \"" + kMkdata +
                        "\" --out \"" + tree.Path("a") + "\"'"));
  ASSERT_EQ(
      0, RunShell("cd '" + tree.Path("cwd-b/deeper") + "' && TZ=Asia/Tokyo LANG=ja_JP.UTF-8 sh -c 'umask 077; exec \"" +
                  kMkdata + "\" --out ../../b'"));
  const auto a = Snapshot(tree.Path("a/install"));
  const auto b = Snapshot(tree.Path("b/install"));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(a.count("resfiles_00.bin") && a.count("resfiles_01.bin"));
  const std::string manifest = ReadAll(tree.Path("a/manifest.txt"));
  EXPECT_EQ(manifest, ReadAll(tree.Path("b/manifest.txt")));
  // One line per file of install/, sorted: path, size, SHA-256.
  std::istringstream lines(manifest);
  std::string line;
  std::vector<std::string> listed;
  while (std::getline(lines, line)) {
    const auto tab1 = line.find('\t');
    const auto tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(std::string::npos, tab2) << line;
    const std::string path = line.substr(0, tab1);
    listed.push_back(path);
    ASSERT_TRUE(a.count(path)) << path;
    EXPECT_EQ(std::to_string(a.at(path).size()), line.substr(tab1 + 1, tab2 - tab1 - 1));
    EXPECT_EQ(64u, line.size() - tab2 - 1);
  }
  std::vector<std::string> present;
  for (const auto& [path, bytes] : a) present.push_back(path);
  EXPECT_EQ(present, listed);
  // The tree stays small: the font (20 MiB, its size fixed by its layout)
  // and the packed image groups (about 5 MiB) are almost all of it; the
  // battle maps' tables add 12,111,872 bytes (resources 50-53 and 66-89 of
  // resfiles_00.bin, stored unpacked, in whole 2048-byte blocks).
  size_t total = 0;
  for (const auto& [path, bytes] : a) total += bytes.size();
  EXPECT_LT(total, (48u << 20) + 12111872u);
}

bool WriteOld(mkdata::Context& ctx) { return ctx.WriteInstallFile("old.bin", "old"); }
bool WriteNew(mkdata::Context& ctx) { return ctx.WriteInstallFile("new.bin", "new"); }
bool Fail(mkdata::Context&) { return false; }
bool MakeConfig(mkdata::Context& ctx) { return ctx.WriteInstallFile("a.bin", "a") && ctx.MakeDirs(ctx.config_dir()); }

TEST(MkdataTest, ServiceSettingsPresets) {
  TempTree tree;
  const std::string out = tree.Path("sample");
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"config", 1, &MakeConfig}}));
  platform::SettingsStore store(platform::RegistryStorePathIn(out + "/config"));
  const std::string configs = std::string(kSettingsKeyPath) + "\\Configs";
  const std::string levels = std::string(kSettingsKeyPath) + "\\PL";
  uint32_t dword = 0;
  std::string text;
  EXPECT_TRUE(store.ReadDword(configs, "HTTPServer", &dword));
  EXPECT_EQ(48580u, dword);
  EXPECT_TRUE(store.ReadString(configs, "ServiceHost", &text));
  EXPECT_EQ("127.0.0.1", text);
  EXPECT_TRUE(store.ReadString(configs, "MatchServerHost", &text));
  EXPECT_EQ("127.0.0.1", text);
  EXPECT_TRUE(store.ReadDword(configs, "UseProxy", &dword));
  EXPECT_EQ(1u, dword);
  EXPECT_TRUE(store.ReadDword(levels, "0", &dword));
  EXPECT_EQ(1u, dword);
  EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "ScreenMode", &dword));

  // The user's own changes stay; a tree made without the service values gets them.
  ASSERT_EQ(0, store.WriteString(configs, "ServiceHost", "localhost"));
  ASSERT_EQ(0, store.DeleteValue(configs, "MatchServerHost"));
  const std::string install_before = ReadAll(out + "/install/a.bin");
  const std::string manifest_before = ReadAll(out + "/manifest.txt");
  ASSERT_EQ(0, RunShell(kMkdata + " --out " + out + " --preset-only --service-port 50000"));
  EXPECT_TRUE(store.ReadDword(configs, "HTTPServer", &dword));
  EXPECT_EQ(50000u, dword);
  EXPECT_TRUE(store.ReadString(configs, "ServiceHost", &text));
  EXPECT_EQ("localhost", text);
  EXPECT_TRUE(store.ReadString(configs, "MatchServerHost", &text));
  EXPECT_EQ("127.0.0.1", text);
  EXPECT_EQ((std::map<std::string, std::string>{{"a.bin", install_before}}), Snapshot(out + "/install"));
  EXPECT_EQ(manifest_before, ReadAll(out + "/manifest.txt"));
  EXPECT_FALSE(fs::exists(out + "/service"));

  // --preset-only on a tree without config/ creates it with every preset.
  const std::string bare = tree.Path("bare");
  ASSERT_EQ(0, RunShell(kMkdata + " --out " + bare + " --preset-only"));
  platform::SettingsStore fresh(platform::RegistryStorePathIn(bare + "/config"));
  EXPECT_TRUE(fresh.ReadDword(configs, "HTTPServer", &dword));
  EXPECT_EQ(48580u, dword);
  EXPECT_TRUE(fresh.ReadDword(kSettingsKeyPath, "WindowSizeX", &dword));
  EXPECT_FALSE(fs::exists(bare + "/install"));
  EXPECT_NE(0, RunShell(kMkdata + " --out " + bare + " --preset-only --service-port 70000 2>/dev/null"));
}

TEST(MkdataTest, RerunsSwapOnlyInstallAndTheManifest) {
  TempTree tree;
  const std::string out = tree.Path("sample");
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"old", 1, &WriteOld}}));
  const std::map<std::string, std::string> markers = {
      {"documents/marker.txt", "doc"}, {"config/marker.txt", "cfg"}, {"service/marker.txt", "svc"}};
  for (const auto& [path, bytes] : markers) tree.WriteFile("sample/" + path, bytes);
  const std::string old_manifest = ReadAll(out + "/manifest.txt");

  // A producer failing midway leaves everything as it was.
  EXPECT_NE(0, mkdata::RunMkdata({out, "", ""}, {{"new", 1, &WriteNew}, {"broken", 2, &Fail}}));
  EXPECT_EQ((std::map<std::string, std::string>{{"old.bin", "old"}}), Snapshot(out + "/install"));
  EXPECT_EQ(old_manifest, ReadAll(out + "/manifest.txt"));
  EXPECT_FALSE(fs::exists(out + "/install.staging"));

  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"new", 1, &WriteNew}}));
  EXPECT_EQ((std::map<std::string, std::string>{{"new.bin", "new"}}), Snapshot(out + "/install"));
  EXPECT_EQ(0u, ReadAll(out + "/manifest.txt").find("new.bin\t3\t"));
  for (const auto& [path, bytes] : markers) EXPECT_EQ(bytes, ReadAll(out + "/" + path)) << path;
}

TEST(MkdataTest, ResourceClaims) {
  mkdata::Context ctx("/nonexistent", "/nonexistent/install");
  ctx.set_current_producer("first");
  EXPECT_TRUE(ctx.ClaimResource(10, "a", false));
  EXPECT_TRUE(ctx.ClaimResource(11, "p", true, /*placeholder=*/true));
  ctx.set_current_producer("second");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ctx.ClaimResource(10, "b", false));
  EXPECT_FALSE(ctx.ClaimResource(11, "q", true));  // a placeholder is replaced only on request
  EXPECT_FALSE(ctx.ClaimResource(1330, "x", false));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("resource 10 claimed by both first and second"));
  EXPECT_TRUE(ctx.ClaimResource(11, "q", true, false, /*replace_placeholder=*/true));
  EXPECT_EQ("a", ctx.resource_claims().at(10).bytes);
  EXPECT_EQ("second", ctx.resource_claims().at(11).producer);
  EXPECT_FALSE(ctx.resource_claims().at(11).placeholder);
}

class ArchiveWriterTest : public orvex::test::ResourceTest {};

TEST_F(ArchiveWriterTest, RandomResourcesReadBack) {
  mkdata::DetRandom rng(99);
  std::map<uint32_t, std::string> by_id;
  const size_t sizes[] = {0, 1, 2047, 2048, 2049};
  for (int i = 0; i < 60; ++i) {
    const uint32_t id = rng.Below(RESOURCE_COUNT);
    std::string bytes(i < 5 ? sizes[i] : rng.Below(5000), '\0');
    for (char& c : bytes) c = static_cast<char>(rng.Byte());
    by_id[id] = bytes;
  }
  by_id[501] = "end of the first";
  by_id[502] = "start of the second";
  WriteArchives(by_id);
  ASSERT_EQ(1, OpenResourceArchives());
  for (uint32_t id = 0; id < RESOURCE_COUNT; ++id) {
    const auto it = by_id.find(id);
    const std::string want = it == by_id.end() ? std::string() : it->second;
    CFileResMan view;
    ASSERT_EQ(1, view.BindResource(static_cast<int>(id)));
    ASSERT_EQ(want.size(), view.GetSize()) << id;
    std::string got(want.size(), '\0');
    uint32_t count = 7;
    EXPECT_EQ(1, ReadResourceBytes(static_cast<int>(id), 0, static_cast<uint32_t>(want.size()), got.data(), &count));
    EXPECT_EQ(want.size(), count);
    EXPECT_TRUE(got == want) << id;
  }
}

}  // namespace
