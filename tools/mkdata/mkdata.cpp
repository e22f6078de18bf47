// mkdata --out DIR [--only kind,kind] [--screen windowed|full] [--list]
//
// Builds the sample tree: DIR/install/ (replaced whole on every run, through
// a staging folder), DIR/manifest.txt (the files of install/ with their
// sizes), and the user folders DIR/documents/ and DIR/config/, which a rerun
// keeps. The run that creates DIR/config/ presets the program's settings
// store there for the screen mode: windowed (the default) stores
// "ScreenMode"=0, full "ScreenMode"=1, both with a 1280x720 window size.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tools/mkdata/producer.h"

namespace fs = std::filesystem;

namespace mkdata {

std::vector<Producer>& Producers() {
  static std::vector<Producer> producers;
  return producers;
}

Context::Context(std::string out_root, std::string staging_install)
    : out_root_(std::move(out_root)), staging_install_(std::move(staging_install)) {}

bool Context::MakeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) {
    std::fprintf(stderr, "mkdata: cannot create %s: %s\n", path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

bool Context::WriteFile(const std::string& path, const std::string& bytes) {
  if (!MakeDirs(fs::path(path).parent_path().string())) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool Context::WriteInstallFile(const std::string& relative, const std::string& bytes) {
  if (!WriteFile(staging_install_ + "/" + relative, bytes)) return false;
  manifest_.emplace_back(relative, bytes.size());
  return true;
}

}  // namespace mkdata

namespace {

constexpr char kUsage[] = "usage: mkdata --out DIR [--only kind,...] [--screen windowed|full] | --list\n";

// The display switches of a new tree, through the program's own store.
bool PresetScreenSettings(const std::string& config_dir, bool full_screen) {
  platform::SettingsStore store(platform::RegistryStorePathIn(config_dir));
  int err = store.CreateFolder();
  if (!err) err = store.WriteDword(kSettingsKeyPath, "ScreenMode", full_screen ? 1 : 0);
  if (!err) err = store.WriteDword(kSettingsKeyPath, "WindowSizeX", 1280);
  if (!err) err = store.WriteDword(kSettingsKeyPath, "WindowSizeY", 720);
  if (err) {
    std::fprintf(stderr, "mkdata: cannot preset %s: %s\n", store.path().c_str(), std::strerror(err));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::string only;
  bool list = false;
  bool full_screen = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only = "," + std::string(argv[++i]) + ",";
    } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc &&
               (!std::strcmp(argv[i + 1], "windowed") || !std::strcmp(argv[i + 1], "full"))) {
      full_screen = !std::strcmp(argv[++i], "full");
    } else if (!std::strcmp(argv[i], "--list")) {
      list = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  auto producers = mkdata::Producers();
  std::stable_sort(producers.begin(), producers.end(),
                   [](const mkdata::Producer& a, const mkdata::Producer& b) { return a.order < b.order; });
  if (list) {
    for (const auto& p : producers) std::printf("%s\n", p.kind);
    return 0;
  }
  if (out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  out = fs::absolute(out).lexically_normal().string();
  if (!out.empty() && out.back() == '/') out.pop_back();
  std::string staging = out + "/install.staging";
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  mkdata::Context ctx(out, staging);
  const bool had_config = fs::exists(ctx.config_dir());
  for (const auto& p : producers) {
    if (!only.empty() && only.find("," + std::string(p.kind) + ",") == std::string::npos) continue;
    if (!p.run(ctx)) {
      std::fprintf(stderr, "mkdata: producer %s failed\n", p.kind);
      fs::remove_all(staging, ec);
      return 1;
    }
  }
  if (!had_config && fs::exists(ctx.config_dir()) && !PresetScreenSettings(ctx.config_dir(), full_screen)) {
    // Created by this run: gone again, so the next run presets it.
    fs::remove_all(ctx.config_dir(), ec);
    fs::remove_all(staging, ec);
    return 1;
  }
  std::string manifest;
  for (const auto& [path, size] : ctx.manifest()) manifest += path + "\t" + std::to_string(size) + "\n";
  if (!ctx.WriteFile(out + "/manifest.txt.tmp", manifest)) return 1;
  // Swap the new install folder in; the user folders stay as they are.
  std::string old = out + "/install.old";
  fs::remove_all(old, ec);
  if (fs::exists(out + "/install")) fs::rename(out + "/install", old, ec);
  fs::rename(staging, out + "/install", ec);
  if (ec) {
    std::fprintf(stderr, "mkdata: cannot move the install folder into place: %s\n", ec.message().c_str());
    return 1;
  }
  fs::rename(out + "/manifest.txt.tmp", out + "/manifest.txt", ec);
  fs::remove_all(old, ec);
  return 0;
}
