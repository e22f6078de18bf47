// Replay driver for fuzz targets in ordinary test builds: runs the target's
// code-made seeds, then the files of a seed folder given on the command
// line, then deterministic mutations of the seeds (fixed seed; 10k
// iterations or 2 s, whichever comes first; ORVEX_FUZZ_REPLAY_SECONDS
// gives another time, as the `fuzz_slow` runs do). A seed folder that does
// not exist is skipped.
#include <algorithm>
#include <chrono>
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
#include <vector>

#include "tests/fuzz/fuzz_seeds.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVEX_REPLAY_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORVEX_REPLAY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ORVEX_REPLAY_POISON(p, n) ((void)(p), (void)(n))
#define ORVEX_REPLAY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The block an input is handed in. It is kept from input to input and
// grows when an input is longer than any before: a fresh block per input
// (the map targets' inputs are 0.5 MB) cost a fresh mapping and its page
// faults on every run, more than the targets' own work. The input starts
// at an 8-byte boundary and every byte of the block outside it is
// poisoned, so that ASan sees a read before its start or past its end as
// it would on an exactly sized block.
class InputBlock {
 public:
  const uint8_t* Hold(const std::string& input) {
    const size_t need = (input.size() + 7) / 8 * 8 + 8;
    if (need > capacity_) {
      if (block_ != nullptr) ORVEX_REPLAY_UNPOISON(block_.get(), capacity_);
      block_ = std::make_unique_for_overwrite<uint8_t[]>(need);
      capacity_ = need;
    }
    ORVEX_REPLAY_UNPOISON(block_.get(), capacity_);
    uint8_t* data = block_.get();
    if (!input.empty()) std::memcpy(data, input.data(), input.size());
    ORVEX_REPLAY_POISON(data + input.size(), capacity_ - input.size());
    return input.empty() ? nullptr : data;
  }

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t capacity_ = 0;
};

void RunOne(const std::string& input) {
  static InputBlock block;
  LLVMFuzzerTestOneInput(block.Hold(input), input.size());
}

// Mutates `s` in place (its buffer is kept from input to input).
void Mutate(std::string& s, std::mt19937& rng) {
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!s.empty()) s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // set an interesting byte
        if (!s.empty()) {
          static const uint8_t kBytes[] = {0x00, 0xFF, 0x7F, 0x80, 0x81, 0x5C, 0x1B, 0x25, 0xFE, 0x01};
          s[rng() % s.size()] = static_cast<char>(kBytes[rng() % sizeof(kBytes)]);
        }
        break;
      case 2:  // insert random bytes
      {
        size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        size_t n = 1 + rng() % 8;
        std::string ins;
        for (size_t k = 0; k < n; ++k) ins.push_back(static_cast<char>(rng()));
        s.insert(at, ins);
        break;
      }
      case 3:  // erase a range
        if (!s.empty()) {
          size_t at = rng() % s.size();
          s.erase(at, 1 + rng() % 16);
        }
        break;
      case 4:  // truncate
        if (!s.empty()) s.resize(rng() % s.size());
        break;
      case 5:  // duplicate a range
        if (!s.empty() && s.size() < 1 << 16) {
          size_t at = rng() % s.size();
          s.insert(at, s.substr(at, 1 + rng() % 32));
        }
        break;
      case 6:  // overwrite a 32-bit word with an extreme value
        if (s.size() >= 4) {
          static const uint32_t kWords[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x40000000u, 258, 257, 1};
          uint32_t w = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
          size_t at = rng() % (s.size() - 3);
          for (int b = 0; b < 4; ++b) s[at + b] = static_cast<char>(w >> (8 * b));
        }
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> seeds = OrvexFuzzSeeds();
  for (const std::string& seed : seeds) RunOne(seed);
  size_t files = 0;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
      if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());  // the same order on every run
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      RunOne(bytes);
      seeds.push_back(bytes);
      ++files;
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  // The mutations' time: a short one in make test, where the same
  // mutations come first in every run and each target's slow twin goes on.
  double budget_seconds = 2.0;
  if (const char* text = std::getenv("ORVEX_FUZZ_REPLAY_SECONDS")) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0.0 && value <= 3600.0)) {
      std::fprintf(stderr, "ORVEX_FUZZ_REPLAY_SECONDS=%s: not a number of seconds in (0, 3600]\n", text);
      return 2;
    }
    budget_seconds = value;
  }
  const auto budget = std::chrono::duration<double>(budget_seconds);
  std::mt19937 rng(0x0EC5EED);
  auto start = std::chrono::steady_clock::now();
  int iterations = 0;
  std::string input;
  for (; iterations < 10000; ++iterations) {
    // Every iteration: a slow target (a whole battle a run) would otherwise
    // run 64 inputs past the budget.
    if (std::chrono::steady_clock::now() - start > budget) break;
    input = seeds[rng() % seeds.size()];
    Mutate(input, rng);
    RunOne(input);
  }
  // The mutations' rate, the figure the fuzz speed aim (1,000 runs a
  // second) is read against in this build.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("replayed %zu seeds, %zu files, %d mutations in %.2f s (%.0f runs/s)\n", OrvexFuzzSeeds().size(), files,
              iterations, seconds, seconds > 0 ? iterations / seconds : 0.0);
  return 0;
}
