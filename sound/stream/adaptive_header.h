// Adaptive music headers, read at the start of a music track: a section
// graph ("ATSP" v3: entries linked by successor and alternative indices,
// the route chosen by the requested section) or a section list ("ATSL" v1:
// looping sections with timed exit points towards the others). Everything
// here is pure: the music player reads the header bytes, and the tests and
// the fuzz target drive the same functions.
//
// Every index and table is checked when the header is parsed; a header
// that fails any check is refused as a whole (the music stays silent):
//   - tables lie inside the header, region and section byte ranges inside
//     the stream file;
//   - successor and alternative indices are negative (none) or name an
//     entry; a region index at or past the region count makes a link;
//   - no successor chain of links runs round for ever;
//   - exit-group targets name a section; a section's sample rate is not 0.
// Walks are still bounded by the entry count, whatever the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hvsl::adaptive {

// The player reads this much first, then the rest of a longer header.
inline constexpr uint32_t kProbeBytes = 64;
// An exit point is taken when its time lies at most this far after the
// look-ahead window.
inline constexpr uint32_t kExitWindowMs = 300;
inline constexpr uint32_t kDefaultLookAheadMs = 1000;

enum Mode : int { kModeNone = -1, kModeOrdinary = 0, kModeGraph = 1, kModeList = 2 };

// The mode of a track from its first bytes (at most kProbeBytes are read):
// kModeGraph or kModeList with *header_bytes set, kModeOrdinary for any
// other magic, kModeNone for a header that is refused (short probe, wrong
// version, byte 13 above 1, the field at 4 above 64, a size below the
// fixed part or above `buffer_bytes`).
int ClassifyHeader(std::span<const uint8_t> probe, uint32_t buffer_bytes, uint32_t* header_bytes);

// ---- Section graph ----

struct GraphEntry {
  uint16_t section = 0;
  uint16_t region = 0;     // >= region count: a link without sound
  int32_t successor = -1;  // negative: none
  int32_t alternative = -1;
};

struct Region {
  uint32_t offset = 0;  // from the stream start
  uint32_t size = 0;
  uint32_t lead = 0;    // ms
  uint32_t length = 0;  // ms
};

struct Graph {
  uint32_t look_ahead = kDefaultLookAheadMs;
  std::vector<GraphEntry> entries;
  std::vector<Region> regions;

  bool HasSound(int entry) const {
    return entry >= 0 && static_cast<size_t>(entry) < entries.size() && entries[entry].region < regions.size();
  }
};

// False (and *out left empty) for any fault listed above. `stream_bytes`:
// the bytes of the stream file from the track's start on.
bool ParseGraph(std::span<const uint8_t> header, uint64_t stream_bytes, Graph* out);

// The next-entry rule from `entry` towards `section`: its successor, unless
// its section differs and its alternative chain holds an entry of the
// section that is a link with a successor (then that successor). -1: none.
int NextEntry(const Graph& graph, int entry, int section);

// The first entry with sound after `entry`, walking with the next-entry
// rule through links; -1 when the route ends, returns to the first entry
// visited, or has taken entry-count steps. *steps (optional) counts them.
int WalkToSound(const Graph& graph, int entry, int section, int* steps = nullptr);

// Where a play starts: entry 0 when it has sound, else the walk from it.
int FirstSoundEntry(const Graph& graph, int section);

// ---- Section list ----

enum : uint32_t {
  kExitRange = 0x100,
  kExitOffsetFromFadeIn = 0x1000,  // fade-out starts fade − fade-in before the exit
  kExitOffsetFromFade = 0x2000,    // fade-out starts the whole fade before the exit
};

struct ExitPoint {
  uint32_t flags = 0;
  uint32_t from = 0;   // ms, range exits
  uint32_t at = 0;     // ms
  uint32_t start = 0;  // ms into the target; 0: minus the target's default lead
  uint32_t fade = 0;   // transition fade-out, ms
  uint32_t fade_in = 0;
};

struct ExitGroup {
  uint32_t target = 0;  // section index
  std::vector<ExitPoint> points;
};

struct Section {
  uint32_t id = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t rate = 0;
  uint32_t loop_start = 0;   // frames
  uint32_t loop_length = 0;  // frames
  uint32_t lead = 0;         // default lead, ms
  std::vector<ExitGroup> groups;

  // How often a time of the section comes round: the loop length in ms
  // (the stream jumps back from its end to the loop start, so the loop
  // start itself is not part of the period); 0: it does not repeat.
  int64_t PeriodMs() const;
};

struct List {
  uint32_t look_ahead = kDefaultLookAheadMs;
  std::vector<Section> sections;

  // The table index of section id `id`, or -1.
  int IndexOf(int id) const;
};

bool ParseList(std::span<const uint8_t> header, uint64_t stream_bytes, List* out);

// The exit taken from `section` towards section index `target` at segment
// position `position` (ms) with the look-ahead window `look_ahead`.
struct ExitChoice {
  int point = -1;    // index in the group's table; -1: none fits now
  int64_t time = 0;  // the occurrence chosen (point exits), ms
  uint32_t transition_point = 0;
  uint32_t bits = 0;  // transition bits for the engine
  int32_t start = 0;  // start in the target (negative: a lead)
  uint32_t fade = 0;
  uint32_t fade_in = 0;
};
ExitChoice ChooseExitPoint(const List& list, int section, int target, int64_t position, uint32_t look_ahead);

// A whole adaptive file in memory (tools and tests): its mode, with the
// graph or the list parsed. kModeNone when refused or shorter than its
// header; kModeOrdinary for another magic.
int ParseAdaptiveFile(std::span<const uint8_t> file, uint32_t buffer_bytes, Graph* graph, List* list);

// The engine's transition bits of an exit's flags.
uint32_t TransitionBits(uint32_t exit_flags);

}  // namespace hvsl::adaptive
