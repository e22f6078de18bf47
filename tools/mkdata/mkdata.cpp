// mkdata --out DIR [--fuzz-seeds SEEDDIR] [--only kind,kind] [--screen windowed|full]
//        [--service-port N] [--match-port N] [--service-host IP] [--voices default|all]
//        [--preset-only] | --list
//
// Builds the sample tree: DIR/install/ (replaced whole on every run, through
// a staging folder), DIR/manifest.txt (path, size and SHA-256 of every file
// of install/), and the user folders DIR/documents/ and DIR/config/, which a
// rerun keeps. The run that creates DIR/config/ presets the program's settings
// store there for the screen mode: windowed (the default) stores
// "ScreenMode"=0, full "ScreenMode"=1, both with a 1280x720 window size.
// With --fuzz-seeds it also writes the fuzz targets' seed files, one folder
// per target. The same run presets the local game service's settings:
// "HTTPServer" = the --service-port value (default 48580), "MatchServerPort" =
// the --match-port value (default 3594), "ServiceHost" and "MatchServerHost" =
// the --service-host value (default 127.0.0.1), "UseProxy" = 1 and patch
// level "PL"/"0" = 1.
// --voices all writes every one of the 3,105 voice files (the default list
// is about a hundred). --preset-only runs no producer and touches only DIR/config/: it creates it
// with every preset when it is missing, else it sets "HTTPServer",
// "MatchServerPort" (and with --service-host the two hosts) and adds the other
// service values where they are missing.
// A wrong argument is named on standard error before the usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/mkdata/producer.h"

namespace {

constexpr char kUsage[] =
    "usage: mkdata --out DIR [--fuzz-seeds SEEDDIR] [--only kind,...] [--screen windowed|full]\n"
    "              [--service-port N] [--match-port N] [--service-host IP] [--voices default|all]\n"
    "              [--preset-only]\n"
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
    "  --match-port N     the local match server's UDP port preset into DIR/config/ (3594)\n"
    "  --service-host IP  the service's and match server's IPv4 address preset into DIR/config/\n"
    "                     (127.0.0.1; given, it replaces the address a kept config/ holds)\n"
    "  --voices SET       the voice files written: default (a short list) or all (every voice)\n"
    "  --preset-only      run no producer; only make or update DIR/config/'s presets\n"
    "  --list             print the producer kinds and stop\n"
    "\n"
    "Prints one summary line on success. Exit status: 0 done, 1 a producer or a write failed,\n"
    "2 wrong arguments.\n";

// Names what was wrong, then the usage.
int WrongArguments(const std::string& what) {
  std::fprintf(stderr, "mkdata: %s\n\n", what.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// A port value in 1..65535, else 0.
int ParsePort(const char* text) {
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
}

// Whether the text is a dotted IPv4 address: four numbers 0..255 without
// leading zeros or signs.
bool IsIpv4Address(std::string_view text) {
  int parts = 0;
  size_t at = 0;
  while (parts < 4) {
    const size_t start = at;
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + (text[at++] - '0');
    }
    const size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    if (++parts < 4) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
  }
  return at == text.size();
}

// The first kind of a comma-separated list that no producer has, or "".
std::string UnknownKind(const std::string& kinds) {
  size_t start = 0;
  while (start <= kinds.size()) {
    const size_t comma = std::min(kinds.find(',', start), kinds.size());
    const std::string kind = kinds.substr(start, comma - start);
    bool known = false;
    for (const auto& p : mkdata::Producers()) known = known || kind == p.kind;
    if (!known) return kind.empty() ? "(empty)" : kind;
    start = comma + 1;
  }
  return "";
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
    const std::string_view arg = argv[i];
    const bool takes_value = arg == "--out" || arg == "--fuzz-seeds" || arg == "--only" || arg == "--screen" ||
                             arg == "--service-port" || arg == "--match-port" || arg == "--service-host" ||
                             arg == "--voices";
    if (takes_value && i + 1 >= argc) return WrongArguments(std::string(arg) + " needs a value");
    const char* value = takes_value ? argv[++i] : nullptr;
    if (arg == "--out") {
      options.out = value;
    } else if (arg == "--fuzz-seeds") {
      options.fuzz_seeds = value;
    } else if (arg == "--only") {
      const std::string unknown = UnknownKind(value);
      if (!unknown.empty()) return WrongArguments("--only: no kind " + unknown + " (mkdata --list names them)");
      options.only = "," + std::string(value) + ",";
    } else if (arg == "--screen") {
      if (std::strcmp(value, "windowed") && std::strcmp(value, "full")) {
        return WrongArguments("--screen wants windowed or full, not " + std::string(value));
      }
      options.full_screen = !std::strcmp(value, "full");
    } else if (arg == "--service-port" || arg == "--match-port") {
      const int port = ParsePort(value);
      if (port == 0) return WrongArguments(std::string(arg) + " wants 1..65535, not " + value);
      (arg == "--service-port" ? options.service_port : options.match_port) = port;
    } else if (arg == "--service-host") {
      if (!IsIpv4Address(value)) {
        return WrongArguments("--service-host wants an IPv4 address, not " + std::string(value));
      }
      options.service_host = value;
    } else if (arg == "--voices") {
      if (std::strcmp(value, "default") && std::strcmp(value, "all")) {
        return WrongArguments("--voices wants default or all, not " + std::string(value));
      }
      options.all_voices = !std::strcmp(value, "all");
    } else if (arg == "--preset-only") {
      options.preset_only = true;
    } else if (arg == "--list") {
      list = true;
    } else {
      return WrongArguments("unknown argument " + std::string(arg));
    }
  }
  if (list) {
    for (const auto& p : mkdata::Producers()) std::printf("%s\n", p.kind);
    return 0;
  }
  if (options.out.empty()) return WrongArguments("--out DIR is missing");
  const int rc = mkdata::RunMkdata(options, mkdata::Producers());
  if (rc == 0 && !options.preset_only) PrintSummary(options.out);
  return rc;
}
