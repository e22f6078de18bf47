// Adaptive music files from arbitrary bytes: the input is a whole .atslw,
// classified and checked as the music player does. For an accepted header
// every table index lies inside its table and every byte range inside the
// file; the next-entry rule runs for every (entry, section) and the
// exit-point choice over a grid of positions, and each stays within its
// step bound and answers inside the tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sound/stream/adaptive_header.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"

namespace {

namespace ad = hvsl::adaptive;

constexpr uint32_t kBuffer = 131072;
constexpr size_t kMaxEntries = 256;
constexpr size_t kMaxSections = 16;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckGraph(const ad::Graph& g, size_t file_size) {
  const size_t n = g.entries.size();
  Require(n > 0);
  for (const ad::Region& r : g.regions) Require(uint64_t{r.offset} + r.size <= file_size);
  for (const ad::GraphEntry& e : g.entries) {
    Require(e.successor < 0 || static_cast<size_t>(e.successor) < n);
    Require(e.alternative < 0 || static_cast<size_t>(e.alternative) < n);
  }
  std::set<int> sections = {-1, 0x10000};
  for (size_t e = 0; e < std::min(n, kMaxEntries) && sections.size() < kMaxSections; ++e) {
    sections.insert(g.entries[e].section);
  }
  for (int section : sections) {
    const int first = ad::FirstSoundEntry(g, section);
    Require(first < 0 || g.HasSound(first));
    for (size_t e = 0; e < std::min(n, kMaxEntries); ++e) {
      const int next = ad::NextEntry(g, static_cast<int>(e), section);
      Require(next >= -1 && next < static_cast<int>(n));
      int steps = 0;
      const int sound = ad::WalkToSound(g, static_cast<int>(e), section, &steps);
      Require(steps <= static_cast<int>(n));
      Require(sound < 0 || g.HasSound(sound));
    }
  }
}

void CheckList(const ad::List& l, size_t file_size) {
  Require(!l.sections.empty());
  const size_t count = l.sections.size();
  for (const ad::Section& s : l.sections) {
    Require(s.rate != 0);
    Require(uint64_t{s.offset} + s.size <= file_size);
    for (const ad::ExitGroup& g : s.groups) Require(g.target < count);
  }
  const uint32_t look_ahead = l.look_ahead;
  for (size_t s = 0; s < std::min(count, kMaxSections); ++s) {
    const int64_t period = l.sections[s].PeriodMs();
    for (size_t t = 0; t < std::min(count, kMaxSections); ++t) {
      for (int64_t p : {int64_t{0}, int64_t{1}, int64_t{499}, int64_t{2500}, period, period + 1, int64_t{1} << 40}) {
        const ad::ExitChoice c = ad::ChooseExitPoint(l, static_cast<int>(s), static_cast<int>(t), p, look_ahead);
        if (c.point < 0 || (c.bits & 0x1)) continue;
        // A point exit's occurrence lies after the look-ahead window.
        Require(c.time >= p + look_ahead);
      }
    }
  }
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds;
  for (const mkdata::AdaptiveCase& c : mkdata::AdaptiveHeaderCases()) seeds.push_back(c.bytes);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::span<const uint8_t> file(data, size);
  ad::Graph graph;
  ad::List list;
  const int mode = ad::ParseAdaptiveFile(file, kBuffer, &graph, &list);
  Require(mode >= ad::kModeNone && mode <= ad::kModeList);
  if (mode == ad::kModeGraph) CheckGraph(graph, size);
  if (mode == ad::kModeList) CheckList(list, size);
  return 0;
}
