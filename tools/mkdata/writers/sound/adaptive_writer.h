// Adaptive music files (.atslw): an "ATSP" v3 section graph (64-byte fixed
// part, 12-byte entries, 16-byte regions) or an "ATSL" v1 section list
// (64-byte fixed part, 40-byte sections, 16-byte exit groups, 28-byte exit
// points), followed by the streams the regions or sections name. Offsets
// count from the header's start, which is the track's start. The field at
// 4, byte 13 and every unlisted byte are 0.
//
// Raw-field options overwrite what the writer would put in a field, so
// tests and fuzz seeds can build headers the reader must refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mkdata {

// Fields of the fixed part both layouts share.
struct AdaptiveRawFields {
  std::optional<std::string> magic;
  std::optional<uint32_t> field4;
  std::optional<uint8_t> byte13;
  std::optional<uint8_t> version;
  std::optional<uint32_t> header_size;
  // Any 32-bit field of the header by offset, applied last.
  std::vector<std::pair<uint32_t, uint32_t>> patches;
};

struct AdaptiveRegion {
  std::string stream;  // placed after the header
  uint32_t lead = 0;   // ms
  uint32_t length = 0;
  std::optional<uint32_t> offset;  // raw
  std::optional<uint32_t> size;    // raw
};

inline AdaptiveRegion RegionOf(std::string stream, uint32_t lead, uint32_t length) {
  AdaptiveRegion r;
  r.stream = std::move(stream);
  r.lead = lead;
  r.length = length;
  return r;
}

struct AdaptiveEntry {
  uint16_t section = 0;
  uint16_t region = 0;  // >= the region count: a link
  int32_t successor = -1;
  int32_t alternative = -1;
};

struct AdaptiveGraphSpec {
  uint32_t look_ahead = 0;  // 0: the reader's default
  std::vector<AdaptiveEntry> entries;
  std::vector<AdaptiveRegion> regions;
  AdaptiveRawFields raw;
  std::optional<uint32_t> entry_count;
  std::optional<uint32_t> region_count;
  std::optional<uint32_t> entry_table;
  std::optional<uint32_t> region_table;
};

struct AdaptiveExitPoint {
  uint32_t flags = 0;
  uint32_t from = 0;
  uint32_t at = 0;
  uint32_t start = 0;
  uint32_t fade = 0;
  uint32_t fade_in = 0;
};

struct AdaptiveExitGroup {
  uint32_t target = 0;
  std::vector<AdaptiveExitPoint> points;
  std::optional<uint32_t> point_table;  // raw
  std::optional<uint32_t> point_count;  // raw
};

struct AdaptiveSection {
  uint32_t id = 0;
  std::string stream;
  uint32_t rate = 48000;
  uint32_t loop_start = 0;   // frames
  uint32_t loop_length = 0;  // frames
  uint32_t lead = 0;         // ms
  std::vector<AdaptiveExitGroup> groups;
  std::optional<uint32_t> offset;       // raw
  std::optional<uint32_t> size;         // raw
  std::optional<uint32_t> group_table;  // raw
  std::optional<uint32_t> group_count;  // raw
};

struct AdaptiveListSpec {
  uint32_t look_ahead = 0;
  std::vector<AdaptiveSection> sections;
  AdaptiveRawFields raw;
  std::optional<uint32_t> section_count;
  std::optional<uint32_t> section_table;
};

std::string BuildAdaptiveGraph(const AdaptiveGraphSpec& spec);
std::string BuildAdaptiveList(const AdaptiveListSpec& spec);

// A sample section list of two sections, ids 0 and 3 carrying music tones
// kTwoSectionOldNumber and kTwoSectionNewNumber (48 kHz stereo), each 3 s
// looping over its last 2.5 s, with point exits to the other every 500 ms:
// a 400 ms transition fade and fade-in, mode 0x1000 (the fade-out starts
// as the target starts), look-ahead 1000 ms. The adaptive render tests and
// the join benchmark play it.
inline constexpr int kTwoSectionOldNumber = 5;   // 140 Hz
inline constexpr int kTwoSectionNewNumber = 35;  // 380 Hz
std::string TwoSectionSampleList();

// Small graphs and lists with placeholder streams (the bytes are never
// decoded by the header checks), each named, for the reader's table of
// refusals and the fuzz seeds: the good ones first, then one per fault.
struct AdaptiveCase {
  std::string name;
  std::string bytes;
  bool valid = false;
};
std::vector<AdaptiveCase> AdaptiveHeaderCases();

}  // namespace mkdata
