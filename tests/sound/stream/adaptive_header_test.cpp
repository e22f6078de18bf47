// Adaptive music headers: what the reader refuses at load, the next-entry
// walk of a section graph and the exit-point choice of a section list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/stream/adaptive_header.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"

namespace orvex::test {
namespace {

namespace ad = hvsl::adaptive;

constexpr uint32_t kBuffer = 131072;

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

int Load(const std::string& file, uint32_t buffer = kBuffer) {
  ad::Graph graph;
  ad::List list;
  return ad::ParseAdaptiveFile(Bytes(file), buffer, &graph, &list);
}

TEST(AdaptiveHeader, EveryFaultOfTheWritersTableIsRefusedAtLoad) {
  const std::vector<mkdata::AdaptiveCase> cases = mkdata::AdaptiveHeaderCases();
  ASSERT_GE(cases.size(), 20u);
  for (const mkdata::AdaptiveCase& c : cases) {
    const int mode = Load(c.bytes);
    if (c.valid) {
      EXPECT_GT(mode, ad::kModeOrdinary) << c.name;
    } else {
      EXPECT_EQ(mode, ad::kModeNone) << c.name;
    }
  }
}

TEST(AdaptiveHeader, ClassificationAndTheBufferLimit) {
  const std::string graph = mkdata::AdaptiveHeaderCases()[0].bytes;
  EXPECT_EQ(Load(graph), ad::kModeGraph);
  EXPECT_EQ(Load(mkdata::AdaptiveHeaderCases()[1].bytes), ad::kModeList);
  // A header larger than the player's buffer is refused.
  EXPECT_EQ(Load(graph, 64), ad::kModeNone);
  // Neither magic: an ordinary stream.
  EXPECT_EQ(Load("OggS" + std::string(100, '\0')), ad::kModeOrdinary);
  // Too short to classify, or shorter than its own header.
  EXPECT_EQ(Load(graph.substr(0, 63)), ad::kModeNone);
  EXPECT_EQ(Load(graph.substr(0, 100)), ad::kModeNone);
  // Every truncation of a good file is refused or still fits.
  for (size_t n = 0; n < graph.size(); ++n) EXPECT_NE(Load(graph.substr(0, n)), ad::kModeGraph) << n;
}

// Sections 0 and 1: 0 start link, 1 intro 0, 2 loop 0, 3 intro 1,
// 4 loop 1, 5 link into section 1, 6 link into section 0, 7 an alternative
// of section 2 with sound, 8 a link of section 0 whose successor is 1.
ad::Graph SmallGraph() {
  ad::Graph g;
  g.regions.resize(5, ad::Region{0, 16, 0, 500});
  g.entries = {
      {0, 9, 1, 5},  {0, 0, 2, 5},  {0, 1, 2, 7}, {1, 2, 4, 6},  {1, 3, 4, 6},
      {1, 9, 3, -1}, {0, 9, 1, -1}, {2, 4, 2, 5}, {0, 9, 1, -1},
  };
  return g;
}

TEST(AdaptiveGraph, NextEntryRule) {
  const ad::Graph g = SmallGraph();
  struct Case {
    const char* what;
    int entry;
    int section;
    int next;
  } cases[] = {
      {"same section: the successor", 2, 0, 2},
      {"the requested section through an alternative link", 2, 1, 3},
      {"from the start link towards section 1", 0, 1, 3},
      {"from section 1 back to section 0", 4, 0, 1},
      {"an alternative with sound leaves the successor", 2, 2, 2},
      {"no route to the section: the successor path", 2, 5, 2},
      {"a link's own successor in its section", 5, 1, 3},
      {"an index past the table", 40, 0, -1},
      {"a negative index", -1, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ad::NextEntry(g, c.entry, c.section), c.next) << c.what;
}

TEST(AdaptiveGraph, WalksPassLinksAndStopWithinTheEntryCount) {
  ad::Graph g = SmallGraph();
  EXPECT_EQ(ad::FirstSoundEntry(g, 0), 1) << "entry 0 is a link: its successor";
  EXPECT_EQ(ad::FirstSoundEntry(g, 1), 3);
  // A link entry with a successor is followed.
  g.entries[2].successor = 8;
  EXPECT_EQ(ad::WalkToSound(g, 2, 0), 1);
  // A cycle of links that avoids the first entry visited (as a fuzzed file
  // that got past the checks could hold) still ends within the entry count.
  ad::Graph cycle = SmallGraph();
  cycle.entries[1].successor = 5;
  cycle.entries[5].successor = 6;
  cycle.entries[6].successor = 8;
  cycle.entries[8].successor = 6;
  int steps = 0;
  EXPECT_EQ(ad::WalkToSound(cycle, 1, 0, &steps), -1);
  EXPECT_LE(steps, static_cast<int>(cycle.entries.size()));
  // The route ends where nothing follows.
  ad::Graph end = SmallGraph();
  end.entries[1].successor = -1;
  EXPECT_EQ(ad::WalkToSound(end, 1, 0), -1);
}

// One section of 2.5 s looping whole (period 2500 ms) and a target.
ad::List OneExitGroup(std::vector<ad::ExitPoint> points, uint32_t loop_length = 120000) {
  ad::List list;
  ad::Section from;
  from.rate = 48000;
  from.loop_length = loop_length;
  from.groups.push_back({1, std::move(points)});
  ad::Section to;
  to.id = 3;
  to.rate = 48000;
  to.lead = 40;
  list.sections = {from, to};
  return list;
}

TEST(AdaptiveList, ExitPointChoice) {
  constexpr uint32_t kRange = ad::kExitRange;
  constexpr uint32_t kFadeIn = ad::kExitOffsetFromFadeIn;
  constexpr uint32_t kFade = ad::kExitOffsetFromFade;
  struct Case {
    const char* what;
    ad::ExitPoint point;
    int64_t position;
    uint32_t loop_length;
    int chosen;
    int64_t time;
  } cases[] = {
      {"a point exactly 300 ms after the window", {0, 0, 1800, 0, 0, 0}, 500, 120000, 0, 1800},
      {"a point 301 ms after the window", {0, 0, 1801, 0, 0, 0}, 500, 120000, -1, 0},
      {"a point inside the window", {0, 0, 1500, 0, 0, 0}, 500, 120000, 0, 1500},
      {"a point before the window comes round a period later", {0, 0, 500, 0, 0, 0}, 2000, 120000, 0, 3000},
      {"a section that does not repeat", {0, 0, 500, 0, 0, 0}, 2000, 0, -1, 0},
      {"range: from <= p", {kRange, 400, 600, 0, 0, 0}, 400, 120000, 0, 400},
      {"range: p < at", {kRange, 400, 600, 0, 0, 0}, 600, 120000, -1, 0},
      {"range: before from", {kRange, 400, 600, 0, 0, 0}, 399, 120000, -1, 0},
      {"0x1000 moves the time earlier by fade - fade-in", {kFadeIn, 0, 2000, 0, 600, 200}, 500, 120000, 0, 2000},
      {"0x1000 without a longer fade moves nothing", {kFadeIn, 0, 2000, 0, 200, 600}, 500, 120000, -1, 0},
      {"0x2000 moves the time earlier by the fade", {kFade, 0, 1900, 0, 400, 0}, 500, 120000, 0, 1900},
      {"an earlier time is brought up by whole periods", {kFade, 0, 100, 0, 400, 0}, 1000, 120000, 0, 2600},
  };
  for (const Case& c : cases) {
    const ad::List list = OneExitGroup({c.point}, c.loop_length);
    const ad::ExitChoice choice = ad::ChooseExitPoint(list, 0, 1, c.position, 1000);
    EXPECT_EQ(choice.point, c.chosen) << c.what;
    if (c.chosen >= 0) {
      EXPECT_EQ(choice.time, c.time) << c.what;
    }
  }
}

TEST(AdaptiveList, ExitChoiceFieldsAndTableOrder) {
  // Both fit: the first in table order is taken.
  ad::List list = OneExitGroup({{0, 0, 1600, 0, 0, 0}, {0x21 | ad::kExitOffsetFromFadeIn, 0, 1500, 250, 400, 300}});
  ad::ExitChoice c = ad::ChooseExitPoint(list, 0, 1, 500, 1000);
  EXPECT_EQ(c.point, 0);
  EXPECT_EQ(c.start, -40) << "start 0 means minus the target's default lead";
  list = OneExitGroup({{0x21 | ad::kExitOffsetFromFadeIn, 0, 1600, 250, 400, 300}});
  c = ad::ChooseExitPoint(list, 0, 1, 500, 1000);
  ASSERT_EQ(c.point, 0);
  EXPECT_EQ(c.start, 250);
  EXPECT_EQ(c.fade, 400u);
  EXPECT_EQ(c.fade_in, 300u);
  EXPECT_EQ(c.transition_point, 1600u);
  EXPECT_EQ(c.bits, 0x100u | 0x2000u | 0x10u);
  // A range exit counts its transition point from the current position.
  list = OneExitGroup({{ad::kExitRange | ad::kExitOffsetFromFade, 0, 3000, 0, 400, 0}});
  c = ad::ChooseExitPoint(list, 0, 1, 700, 1000);
  EXPECT_EQ(c.bits & 0x21u, 0x21u);
  EXPECT_EQ(c.transition_point, 400u);
  // No group towards the target, or indices off the table.
  EXPECT_EQ(ad::ChooseExitPoint(list, 1, 0, 0, 1000).point, -1);
  EXPECT_EQ(ad::ChooseExitPoint(list, 0, 2, 0, 1000).point, -1);
  EXPECT_EQ(ad::ChooseExitPoint(list, -1, 1, 0, 1000).point, -1);
}

TEST(AdaptiveList, TransitionBits) {
  struct Case {
    uint32_t flags;
    uint32_t bits;
  } cases[] = {
      {0, 0},         {0x1, 0x100},   {0x3, 0x300},   {0x4, 0},     {0x10, 0x1000},   {0x30, 0x3000},
      {0x1000, 0x10}, {0x2000, 0x20}, {0x3000, 0x10}, {0x100, 0x1}, {0x1122, 0x2211},
  };
  for (const Case& c : cases) EXPECT_EQ(ad::TransitionBits(c.flags), c.bits) << std::hex << c.flags;
}

TEST(AdaptiveList, SampleFilesReadBack) {
  for (const mkdata::AdaptiveCase& c : mkdata::AdaptiveHeaderCases()) {
    if (!c.valid) continue;
    ad::Graph graph;
    ad::List list;
    const int mode = ad::ParseAdaptiveFile(Bytes(c.bytes), kBuffer, &graph, &list);
    if (mode == ad::kModeList) {
      for (size_t s = 0; s < list.sections.size(); ++s) {
        for (int64_t p = 0; p < 6000; p += 37) {
          const ad::ExitChoice choice =
              ad::ChooseExitPoint(list, static_cast<int>(s), 1 - static_cast<int>(s), p, 1000);
          if (choice.point >= 0 && !(choice.bits & 0x1)) {
            EXPECT_GE(choice.time, p + 1000) << c.name;
            EXPECT_LE(choice.time, p + 1300) << c.name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvex::test
