// mkdata --out DIR [--fuzz-seeds SEEDDIR] [--only kind,kind] [--screen windowed|full]
//        [--service-port N] [--voices default|all] [--preset-only] | --list
//
// Builds the sample tree: DIR/install/ (replaced whole on every run, through
// a staging folder), DIR/manifest.txt (path, size and SHA-256 of every file
// of install/), and the user folders DIR/documents/ and DIR/config/, which a
// rerun keeps. The run that creates DIR/config/ presets the program's settings
// store there for the screen mode: windowed (the default) stores
// "ScreenMode"=0, full "ScreenMode"=1, both with a 1280x720 window size.
// With --fuzz-seeds it also writes the fuzz targets' seed files, one folder
// per target. The same run presets the local game service's settings:
// "HTTPServer" = the --service-port value (default 48580), "ServiceHost" and
// "MatchServerHost" = 127.0.0.1, "UseProxy" = 1 and patch level "PL"/"0" = 1.
// --voices all writes every one of the 3,105 voice files (the default list
// is about a hundred). --preset-only runs no producer and touches only DIR/config/: it creates it
// with every preset when it is missing, else it sets "HTTPServer" and adds
// the other service values where they are missing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/mkdata/producer.h"

namespace {

constexpr char kUsage[] =
    "usage: mkdata --out DIR [--fuzz-seeds SEEDDIR] [--only kind,...] [--screen windowed|full]\n"
    "              [--service-port N] [--voices default|all] [--preset-only]\n"
    "       mkdata --list\n"
    "       mkdata --help\n"
    "\n"
    "  --out DIR          where the sample tree goes: DIR/install/ is replaced whole, DIR/manifest.txt\n"
    "                     lists its files; DIR/documents/ and DIR/config/ are made once and kept\n"
    "  --fuzz-seeds DIR   also write the fuzz targets' seed files, one folder per target\n"
    "  --only KINDS       run only these producers (comma-separated; see --list)\n"
    "  --screen MODE      the screen mode preset into a new DIR/config/: windowed (default, 1280x720)\n"
    "                     or full\n"
    "  --service-port N   the local game service's HTTP port preset into DIR/config/ (48580)\n"
    "  --voices SET       the voice files written: default (a short list) or all (every voice)\n"
    "  --preset-only      run no producer; only make or update DIR/config/'s presets\n"
    "  --list             print the producer kinds and stop\n"
    "\n"
    "Prints one summary line on success. Exit status: 0 done, 1 a producer or a write failed,\n"
    "2 wrong arguments.\n";

int WrongArguments() {
  std::fputs(kUsage, stderr);
  return 2;
}

// One line: the tree, its number of files and bytes, from the manifest.
void PrintSummary(const std::string& out) {
  std::ifstream manifest(out + "/manifest.txt");
  std::string line;
  unsigned long long files = 0, bytes = 0;
  while (std::getline(manifest, line)) {
    const size_t a = line.find('\t');
    if (a == std::string::npos) continue;
    ++files;
    bytes += std::strtoull(line.c_str() + a + 1, nullptr, 10);
  }
  std::printf("mkdata: %s/install: %llu files, %llu bytes\n", out.c_str(), files, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  mkdata::RunOptions options;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      options.out = argv[++i];
    } else if (!std::strcmp(argv[i], "--fuzz-seeds") && i + 1 < argc) {
      options.fuzz_seeds = argv[++i];
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      options.only = "," + std::string(argv[++i]) + ",";
    } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc &&
               (!std::strcmp(argv[i + 1], "windowed") || !std::strcmp(argv[i + 1], "full"))) {
      options.full_screen = !std::strcmp(argv[++i], "full");
    } else if (!std::strcmp(argv[i], "--service-port") && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "mkdata: --service-port wants 1..65535, not %s\n", argv[i]);
        return 2;
      }
      options.service_port = static_cast<int>(port);
    } else if (!std::strcmp(argv[i], "--voices") && i + 1 < argc &&
               (!std::strcmp(argv[i + 1], "default") || !std::strcmp(argv[i + 1], "all"))) {
      options.all_voices = !std::strcmp(argv[++i], "all");
    } else if (!std::strcmp(argv[i], "--preset-only")) {
      options.preset_only = true;
    } else if (!std::strcmp(argv[i], "--list")) {
      list = true;
    } else {
      return WrongArguments();
    }
  }
  if (list) {
    for (const auto& p : mkdata::Producers()) std::printf("%s\n", p.kind);
    return 0;
  }
  if (options.out.empty()) return WrongArguments();
  const int rc = mkdata::RunMkdata(options, mkdata::Producers());
  if (rc == 0 && !options.preset_only) PrintSummary(options.out);
  return rc;
}
