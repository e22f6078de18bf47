/*
 * Serialises two kinds of music header, a graph and a section list, each followed by its audio
 * streams. Both builders work out the table positions first, size the header once, fill the
 * records in place and collect the streams in a separate string. This order matters because stream
 * offsets count from the header's start and so need its final size. Optional fields in the specs
 * replace the computed values as they are written, and Finish applies the last overrides before
 * the streams are appended. The rest of the code uses these builders to make one playable sample
 * and a table of good and damaged headers.
 */
#include "tools/mkdata/writers/sound/adaptive_writer.h"

#include "tools/mkdata/writers/byte_writer.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"

namespace mkdata {
namespace {

constexpr uint32_t kFixedBytes = 64;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kRegionBytes = 16;
constexpr uint32_t kSectionBytes = 40;
constexpr uint32_t kGroupBytes = 16;
constexpr uint32_t kPointBytes = 28;

// Overwrites two bytes, low byte first; the string must already reach at + 2.
void Set16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

std::string FixedPart(const AdaptiveRawFields& raw, const char* magic, uint8_t version) {
  std::string h(kFixedBytes, '\0');
  const std::string m = raw.magic.value_or(magic);
  // A shorter magic leaves zero bytes behind it, and a longer one is cut after four.
  for (size_t i = 0; i < 4 && i < m.size(); ++i) h[i] = m[i];
  SetLe32(h, 4, raw.field4.value_or(0));
  h[13] = static_cast<char>(raw.byte13.value_or(0));
  h[15] = static_cast<char>(raw.version.value_or(version));
  return h;
}

// Must run while the string holds the header alone, since its length becomes the size field. The
// two layouts keep that field at different offsets, 40 in the graph and 32 in the list. Patches
// come last and can therefore replace the size as well.
void Finish(std::string& header, const AdaptiveRawFields& raw, uint32_t size_field_at) {
  SetLe32(header, size_field_at, raw.header_size.value_or(static_cast<uint32_t>(header.size())));
  for (const auto& [at, value] : raw.patches) {
    if (at + 4 <= header.size()) SetLe32(header, at, value);
  }
}

}  // namespace

std::string BuildAdaptiveGraph(const AdaptiveGraphSpec& spec) {
  std::string h = FixedPart(spec.raw, "ATSP", 3);
  const auto entries = static_cast<uint32_t>(spec.entries.size());
  const auto regions = static_cast<uint32_t>(spec.regions.size());
  const uint32_t entry_table = kFixedBytes;
  // With 7 entries and 4 regions, the region table starts at 64 + 84 = 148 and the header ends at
  // 148 + 64 = 212.
  const uint32_t region_table = entry_table + entries * kEntryBytes;
  const uint32_t size = region_table + regions * kRegionBytes;
  h.resize(size, '\0');
  // An override changes what the header claims, not where the records below are written; those
  // keep the computed positions.
  SetLe32(h, 20, spec.entry_count.value_or(entries));
  SetLe32(h, 24, spec.region_count.value_or(regions));
  SetLe32(h, 32, spec.entry_table.value_or(entry_table));
  SetLe32(h, 36, spec.region_table.value_or(region_table));
  SetLe32(h, 52, spec.look_ahead);
  for (uint32_t i = 0; i < entries; ++i) {
    const AdaptiveEntry& e = spec.entries[i];
    const size_t at = entry_table + size_t{i} * kEntryBytes;
    Set16(h, at, e.section);
    Set16(h, at + 2, e.region);
    // The cast stores -1, meaning no entry, as 0xFFFFFFFF.
    SetLe32(h, at + 4, static_cast<uint32_t>(e.successor));
    SetLe32(h, at + 8, static_cast<uint32_t>(e.alternative));
  }
  std::string streams;
  for (uint32_t i = 0; i < regions; ++i) {
    const AdaptiveRegion& r = spec.regions[i];
    const size_t at = region_table + size_t{i} * kRegionBytes;
    // Read before this region's stream is appended, so streams.size() is still the stream's own
    // start. With a 212-byte header and 32-byte streams, the offsets are 212, 244, 276 and 308.
    SetLe32(h, at, r.offset.value_or(size + static_cast<uint32_t>(streams.size())));
    SetLe32(h, at + 4, r.size.value_or(static_cast<uint32_t>(r.stream.size())));
    SetLe32(h, at + 8, r.lead);
    SetLe32(h, at + 12, r.length);
    streams += r.stream;
  }
  Finish(h, spec.raw, 40);
  return h + streams;
}

std::string BuildAdaptiveList(const AdaptiveListSpec& spec) {
  std::string h = FixedPart(spec.raw, "ATSL", 1);
  const auto count = static_cast<uint32_t>(spec.sections.size());
  const uint32_t section_table = kFixedBytes;
  // Sections, then each section's groups, then every group's points.
  uint32_t size = section_table + count * kSectionBytes;
  std::vector<uint32_t> group_tables;
  // The group tables of the whole list come before the first point table, so this loop has to
  // finish before the next one can give out positions. Two sections with one group each put the
  // group tables at 144 and 160, and the points begin at 176.
  for (const AdaptiveSection& s : spec.sections) {
    group_tables.push_back(size);
    size += static_cast<uint32_t>(s.groups.size()) * kGroupBytes;
  }
  // Indexed by section, then by group. In the same example, two points per group take 56 bytes,
  // giving tables at 176 and 232 and a header of 288 bytes.
  std::vector<std::vector<uint32_t>> point_tables;
  for (const AdaptiveSection& s : spec.sections) {
    point_tables.emplace_back();
    for (const AdaptiveExitGroup& g : s.groups) {
      point_tables.back().push_back(size);
      size += static_cast<uint32_t>(g.points.size()) * kPointBytes;
    }
  }
  // From here size is final and serves as the base of the stream offsets. The zero fill also
  // covers what is not set below: bytes 16 to 19 of a section, the first four of a group and the
  // last four of a point.
  h.resize(size, '\0');
  SetLe32(h, 16, spec.look_ahead);
  SetLe32(h, 20, spec.section_count.value_or(count));
  SetLe32(h, 24, spec.section_table.value_or(section_table));
  std::string streams;
  for (uint32_t i = 0; i < count; ++i) {
    const AdaptiveSection& s = spec.sections[i];
    const size_t at = section_table + size_t{i} * kSectionBytes;
    SetLe32(h, at, s.id);
    SetLe32(h, at + 4, s.offset.value_or(size + static_cast<uint32_t>(streams.size())));
    SetLe32(h, at + 8, s.size.value_or(static_cast<uint32_t>(s.stream.size())));
    SetLe32(h, at + 12, s.rate);
    SetLe32(h, at + 20, s.loop_start);
    SetLe32(h, at + 24, s.loop_length);
    SetLe32(h, at + 28, s.lead);
    SetLe32(h, at + 32, s.group_table.value_or(group_tables[i]));
    SetLe32(h, at + 36, s.group_count.value_or(static_cast<uint32_t>(s.groups.size())));
    streams += s.stream;
    for (size_t g = 0; g < s.groups.size(); ++g) {
      const AdaptiveExitGroup& group = s.groups[g];
      const size_t gat = group_tables[i] + g * kGroupBytes;
      // The target is the position of a section in the table, not its id.
      SetLe32(h, gat + 4, group.target);
      SetLe32(h, gat + 8, group.point_table.value_or(point_tables[i][g]));
      SetLe32(h, gat + 12, group.point_count.value_or(static_cast<uint32_t>(group.points.size())));
      for (size_t p = 0; p < group.points.size(); ++p) {
        const AdaptiveExitPoint& point = group.points[p];
        const size_t pat = point_tables[i][g] + p * kPointBytes;
        SetLe32(h, pat, point.flags);
        SetLe32(h, pat + 4, point.from);
        SetLe32(h, pat + 8, point.at);
        SetLe32(h, pat + 12, point.start);
        SetLe32(h, pat + 16, point.fade);
        SetLe32(h, pat + 20, point.fade_in);
      }
    }
  }
  Finish(h, spec.raw, 32);
  return h + streams;
}

namespace {

// Two sections: an intro and a looping entry each, a start link, and
// alternative links from each section to the other.
AdaptiveGraphSpec SmallGraph() {
  AdaptiveGraphSpec g;
  for (int r = 0; r < 4; ++r) g.regions.push_back(RegionOf(std::string(32, static_cast<char>('a' + r)), 0, 500));
  // There are four regions, so region 4 is the first index that makes an entry a link.
  g.entries = {
      {0, 4, 1, 5},   // 0 start link -> intro of section 0, or section 1
      {0, 0, 2, 5},   // 1 intro 0
      {0, 1, 2, 5},   // 2 loop 0
      {1, 2, 4, 6},   // 3 intro 1
      {1, 3, 4, 6},   // 4 loop 1
      {1, 4, 3, -1},  // 5 link to section 1
      {0, 4, 1, -1},  // 6 link to section 0
  };
  return g;
}

AdaptiveListSpec SmallList() {
  AdaptiveListSpec l;
  for (uint32_t s = 0; s < 2; ++s) {
    AdaptiveSection section;
    section.id = s;
    section.stream = std::string(48, static_cast<char>('k' + s));
    section.rate = 48000;
    section.loop_length = 48000;
    AdaptiveExitGroup group;
    group.target = 1 - s;
    // The loop is 48000 frames at 48 kHz, or 1000 ms, so the exits lie at its middle and its end.
    group.points = {{0x1000, 0, 500, 0, 400, 400}, {0x100 | 0x1000, 0, 1000, 0, 400, 400}};
    section.groups.push_back(group);
    l.sections.push_back(section);
  }
  return l;
}

}  // namespace

std::vector<AdaptiveCase> AdaptiveHeaderCases() {
  std::vector<AdaptiveCase> cases;
  // Applies one edit to a fresh copy of the good graph, so a case differs from it in that edit
  // alone and is listed as invalid. Cases expected to pass are pushed directly instead.
  auto graph = [&](const char* name, auto edit) {
    AdaptiveGraphSpec g = SmallGraph();
    edit(g);
    cases.push_back({name, BuildAdaptiveGraph(g), false});
  };
  auto list = [&](const char* name, auto edit) {
    AdaptiveListSpec l = SmallList();
    edit(l);
    cases.push_back({name, BuildAdaptiveList(l), false});
  };
  cases.push_back({"graph", BuildAdaptiveGraph(SmallGraph()), true});
  cases.push_back({"list", BuildAdaptiveList(SmallList()), true});
  {
    // A looping entry that is its own successor avoids entry 0 and is fine:
    // it has sound.
    AdaptiveGraphSpec g = SmallGraph();
    g.entries[2].successor = 2;
    cases.push_back({"graph-self-loop-with-sound", BuildAdaptiveGraph(g), true});
  }
  // The table has entries 0 to 6, so 7 is the first index outside it.
  graph("graph-successor-past-table", [](AdaptiveGraphSpec& g) { g.entries[2].successor = 7; });
  graph("graph-alternative-past-table", [](AdaptiveGraphSpec& g) { g.entries[1].alternative = 100; });
  // Entries 5 and 6 are both links, so following them goes round without reaching a region with
  // sound.
  graph("graph-link-cycle-avoiding-entry-0", [](AdaptiveGraphSpec& g) {
    g.entries[5].successor = 6;
    g.entries[6].successor = 5;
  });
  // 40 entries would need 64 + 480 = 544 bytes, while the header has 212.
  graph("graph-entry-table-past-header", [](AdaptiveGraphSpec& g) { g.entry_count = 40; });
  // The table's end, 0xFFFFFFF0 + 64, wraps to 0x30 in 32 bits, so a bounds check done in 32-bit
  // arithmetic would let it through.
  graph("graph-region-table-past-header", [](AdaptiveGraphSpec& g) { g.region_table = 0xFFFFFFF0u; });
  // One byte too many: the last stream starts at 308 and the file ends at 340, but 308 + 33 = 341.
  graph("graph-region-past-file", [](AdaptiveGraphSpec& g) { g.regions[3].size = 33; });
  graph("graph-region-offset-wraps", [](AdaptiveGraphSpec& g) { g.regions[1].offset = 0xFFFFFFFFu; });
  graph("graph-no-entries", [](AdaptiveGraphSpec& g) { g.entry_count = 0; });
  graph("graph-version-2", [](AdaptiveGraphSpec& g) { g.raw.version = 2; });
  graph("graph-field4-above-64", [](AdaptiveGraphSpec& g) { g.raw.field4 = 65; });
  graph("graph-byte13-above-1", [](AdaptiveGraphSpec& g) { g.raw.byte13 = 2; });
  graph("graph-size-below-fixed-part", [](AdaptiveGraphSpec& g) { g.raw.header_size = 40; });
  graph("graph-size-past-buffer", [](AdaptiveGraphSpec& g) { g.raw.header_size = 0x7FFFFFFF; });
  list("list-section-table-past-header", [](AdaptiveListSpec& l) { l.section_count = 9; });
  list("list-group-table-past-header", [](AdaptiveListSpec& l) { l.sections[1].group_count = 1000; });
  // Valid targets are 0 and 1, so 2 is the first one past the two sections.
  list("list-group-target-past-table", [](AdaptiveListSpec& l) { l.sections[0].groups[0].target = 2; });
  list("list-point-table-past-header", [](AdaptiveListSpec& l) { l.sections[0].groups[0].point_table = 0xFFFFFFF0u; });
  // The second stream starts at 336 in a file of 384 bytes, and 336 + 49 = 385.
  list("list-section-past-file", [](AdaptiveListSpec& l) { l.sections[1].size = 49; });
  list("list-rate-0", [](AdaptiveListSpec& l) { l.sections[1].rate = 0; });
  list("list-no-sections", [](AdaptiveListSpec& l) { l.section_count = 0; });
  list("list-version-3", [](AdaptiveListSpec& l) { l.raw.version = 3; });
  list("list-size-below-fixed-part", [](AdaptiveListSpec& l) { l.raw.header_size = 20; });
  {
    // Loop length 0 gives a period of 0: a section that does not repeat.
    AdaptiveListSpec l = SmallList();
    l.sections[0].loop_length = 0;
    cases.push_back({"list-period-0", BuildAdaptiveList(l), true});
  }
  return cases;
}

std::string TwoSectionSampleList() {
  constexpr uint32_t kRate = 48000;
  AdaptiveListSpec spec;
  spec.look_ahead = 1000;
  const int ids[2] = {0, 3};
  const int numbers[2] = {kTwoSectionOldNumber, kTwoSectionNewNumber};
  for (int s = 0; s < 2; ++s) {
    AdaptiveSection section;
    section.id = static_cast<uint32_t>(ids[s]);
    section.stream = BuildAdaptiveStream(numbers[s], 3000, 500, true);
    section.rate = kRate;
    // The loop starts at frame 24000 (0.5 s) and runs for 120000 frames (2.5 s), ending at frame
    // 144000, which is 3 s.
    section.loop_start = kRate / 2;
    section.loop_length = kRate * 5 / 2;
    AdaptiveExitGroup group;
    // Gives position 1 or 0. The ids are 0 and 3, so an id used here would point outside the
    // table.
    group.target = static_cast<uint32_t>(1 - s);
    // Six exits, the last at 3000 ms, where the loop ends.
    for (uint32_t at = 500; at <= 3000; at += 500) group.points.push_back({0x1000, 0, at, 0, 400, 400});
    section.groups.push_back(group);
    spec.sections.push_back(section);
  }
  return BuildAdaptiveList(spec);
}

}  // namespace mkdata
