/*
 * Decodes little-endian adaptive music headers into a graph of entries or a list of sections, and
 * works out from them which sound comes next. ClassifyHeader judges the first bytes and gives the
 * header's size; ParseGraph or ParseList then reads the header into a local value and moves it to
 * the caller once the checks have passed. NextEntry, WalkToSound and ChooseExitPoint work on the
 * parsed result, which they leave unchanged. No state is kept between calls.
 */
#include "sound/stream/adaptive_header.h"

#include <cstring>

#include "foundation/byte_order.h"

namespace hvsl::adaptive {
namespace {

constexpr uint32_t kGraphEntryBytes = 12;
constexpr uint32_t kRegionBytes = 16;
constexpr uint32_t kSectionBytes = 40;
constexpr uint32_t kGroupBytes = 16;
constexpr uint32_t kPointBytes = 28;
// The fixed parts end after the last field read.
constexpr uint32_t kGraphFixedBytes = 56;
constexpr uint32_t kListFixedBytes = 36;
// Exit tables may be shared between groups; what one header may expand to
// is capped so a hostile file cannot make the parse take unbounded memory.
constexpr size_t kMaxExitPoints = 1u << 16;

// A table of `count` records of `record` bytes at `offset` lies inside
// `size` bytes.
bool TableInside(uint32_t offset, uint32_t count, uint32_t record, size_t size) {
  // Widening to 64 bits keeps the product from wrapping: 0x20000000 records of 16 bytes would come
  // to 0 in 32 bits and pass. A count of 0 passes too, provided the offset itself is within the
  // size.
  return uint64_t{offset} + uint64_t{count} * record <= size;
}

bool RangeInside(uint32_t offset, uint32_t size, uint64_t stream_bytes) {
  return size != 0 && uint64_t{offset} + size <= stream_bytes;
}

bool ValidIndex(int32_t index, size_t count) { return index < 0 || static_cast<size_t>(index) < count; }

// Refuses a successor chain of links that comes back on itself: such a
// chain would never reach sound.
bool LinkChainsEnd(const Graph& g) {
  const size_t n = g.entries.size();
  // 0 not seen, 1 on the chain being followed, 2 known to end.
  std::vector<uint8_t> mark(n, 0);
  for (size_t first = 0; first < n; ++first) {
    size_t e = first;
    while (mark[e] == 0 && !g.HasSound(static_cast<int>(e))) {
      mark[e] = 1;
      const int32_t next = g.entries[e].successor;
      if (next < 0) break;
      e = static_cast<size_t>(next);
    }
    // Stopping on a 1 means the walk came back to its own chain: links 0 and 1 naming each other
    // mark both, return to 0 and are refused. The successor test lets through a chain whose last
    // link was just marked but has no successor.
    if (mark[e] == 1 && !g.HasSound(static_cast<int>(e)) && g.entries[e].successor >= 0) return false;
    // Turns the marks of this chain to 2. Left at 1, they would make a later chain that joins this
    // one look like a ring.
    for (size_t f = first; mark[f] == 1;) {
      mark[f] = 2;
      const int32_t next = g.entries[f].successor;
      if (next < 0) break;
      f = static_cast<size_t>(next);
    }
  }
  return true;
}

// Rounds up for a of at least 0 and b above 0, as both callers ensure: CeilDiv(3300, 2000) is 2.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

int ClassifyHeader(std::span<const uint8_t> probe, uint32_t buffer_bytes, uint32_t* header_bytes) {
  if (probe.size() < kProbeBytes) return kModeNone;
  int mode;
  uint32_t size;
  if (std::memcmp(probe.data(), "ATSP", 4) == 0) {
    if (probe[15] != 3) return kModeNone;
    mode = kModeGraph;
    size = byte_order::LoadLe32(probe.data() + 40);
    if (size < kGraphFixedBytes) return kModeNone;
  } else if (std::memcmp(probe.data(), "ATSL", 4) == 0) {
    if (probe[15] != 1) return kModeNone;
    mode = kModeList;
    size = byte_order::LoadLe32(probe.data() + 32);
    if (size < kListFixedBytes) return kModeNone;
  } else {
    return kModeOrdinary;
  }
  if (probe[13] > 1 || byte_order::LoadLe32(probe.data() + 4) > 64 || size > buffer_bytes) return kModeNone;
  if (header_bytes != nullptr) *header_bytes = size;
  return mode;
}

bool ParseGraph(std::span<const uint8_t> header, uint64_t stream_bytes, Graph* out) {
  *out = Graph{};
  if (header.size() < kGraphFixedBytes) return false;
  const uint32_t entry_count = byte_order::LoadLe32(header.data() + 20);
  const uint32_t region_count = byte_order::LoadLe32(header.data() + 24);
  const uint32_t entry_table = byte_order::LoadLe32(header.data() + 32);
  const uint32_t region_table = byte_order::LoadLe32(header.data() + 36);
  const uint32_t size = byte_order::LoadLe32(header.data() + 40);
  // The tables are held against the header's own size field, which may be smaller than the span.
  // This also limits the resizes below, since each record has to occupy its bytes in the header. A
  // region count of 0 is accepted and makes each entry a link.
  if (size > header.size() || entry_count == 0 || !TableInside(entry_table, entry_count, kGraphEntryBytes, size) ||
      !TableInside(region_table, region_count, kRegionBytes, size)) {
    return false;
  }
  Graph g;
  const uint32_t look_ahead = byte_order::LoadLe32(header.data() + 52);
  g.look_ahead = look_ahead == 0 ? kDefaultLookAheadMs : look_ahead;
  g.regions.resize(region_count);
  for (uint32_t i = 0; i < region_count; ++i) {
    const size_t at = region_table + size_t{i} * kRegionBytes;
    Region& r = g.regions[i];
    r = {byte_order::LoadLe32(header.data() + at), byte_order::LoadLe32(header.data() + at + 4),
         byte_order::LoadLe32(header.data() + at + 8), byte_order::LoadLe32(header.data() + at + 12)};
    if (!RangeInside(r.offset, r.size, stream_bytes)) return false;
  }
  g.entries.resize(entry_count);
  for (uint32_t i = 0; i < entry_count; ++i) {
    const size_t at = entry_table + size_t{i} * kGraphEntryBytes;
    GraphEntry& e = g.entries[i];
    e.section = byte_order::LoadLe16(header.data() + at);
    e.region = byte_order::LoadLe16(header.data() + at + 2);
    e.successor = static_cast<int32_t>(byte_order::LoadLe32(header.data() + at + 4));
    e.alternative = static_cast<int32_t>(byte_order::LoadLe32(header.data() + at + 8));
    if (!ValidIndex(e.successor, entry_count) || !ValidIndex(e.alternative, entry_count)) return false;
  }
  // Has to come last: it follows successors without a range check, and HasSound needs the region
  // count to be final.
  if (!LinkChainsEnd(g)) return false;
  *out = std::move(g);
  return true;
}

int NextEntry(const Graph& graph, int entry, int section) {
  const size_t n = graph.entries.size();
  if (entry < 0 || static_cast<size_t>(entry) >= n) return -1;
  const GraphEntry& e = graph.entries[entry];
  int candidate = e.successor < 0 ? -1 : e.successor;
  if (e.section == section) return candidate;
  // The alternative chain, at most once round the table.
  int alt = e.alternative;
  for (size_t steps = 0; alt >= 0 && static_cast<size_t>(alt) < n && steps < n; ++steps) {
    const GraphEntry& a = graph.entries[alt];
    if (a.section == section) {
      // The first match ends the search, whether or not it redirects the route. Say the entry has
      // successor 4 and its alternative 7 is in the requested section with successor 9: the result
      // is 9 if 7 is a link, and 4 if 7 has sound.
      if (!graph.HasSound(alt) && a.successor >= 0) candidate = a.successor;
      break;
    }
    alt = a.alternative;
  }
  return candidate;
}

int WalkToSound(const Graph& graph, int entry, int section, int* steps) {
  const int n = static_cast<int>(graph.entries.size());
  int count = 0;
  int result = -1;
  int current = entry;
  int first_visited = -1;
  // Parsing rules out rings of plain successors, but a jump through an alternative can still form
  // one. The step limit ends a ring that does not pass through the first visited entry.
  while (count < n) {
    const int next = NextEntry(graph, current, section);
    ++count;
    if (next < 0 || next == first_visited) break;
    if (first_visited < 0) first_visited = next;
    if (graph.HasSound(next)) {
      result = next;
      break;
    }
    current = next;
  }
  if (steps != nullptr) *steps = count;
  return result;
}

int FirstSoundEntry(const Graph& graph, int section) {
  if (graph.entries.empty()) return -1;
  return graph.HasSound(0) ? 0 : WalkToSound(graph, 0, section);
}

int64_t Section::PeriodMs() const {
  if (rate == 0) return 0;
  return static_cast<int64_t>(uint64_t{loop_length} * 1000 / rate);
}

int List::IndexOf(int id) const {
  for (size_t i = 0; i < sections.size(); ++i) {
    if (static_cast<int64_t>(sections[i].id) == id) return static_cast<int>(i);
  }
  return -1;
}

bool ParseList(std::span<const uint8_t> header, uint64_t stream_bytes, List* out) {
  *out = List{};
  if (header.size() < kListFixedBytes) return false;
  const uint32_t look_ahead = byte_order::LoadLe32(header.data() + 16);
  const uint32_t count = byte_order::LoadLe32(header.data() + 20);
  const uint32_t table = byte_order::LoadLe32(header.data() + 24);
  const uint32_t size = byte_order::LoadLe32(header.data() + 32);
  if (size > header.size() || count == 0 || !TableInside(table, count, kSectionBytes, size)) return false;
  List list;
  list.look_ahead = look_ahead == 0 ? kDefaultLookAheadMs : look_ahead;
  list.sections.resize(count);
  size_t points = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = table + size_t{i} * kSectionBytes;
    Section& s = list.sections[i];
    s.id = byte_order::LoadLe32(header.data() + at);
    s.offset = byte_order::LoadLe32(header.data() + at + 4);
    s.size = byte_order::LoadLe32(header.data() + at + 8);
    s.rate = byte_order::LoadLe32(header.data() + at + 12);
    s.loop_start = byte_order::LoadLe32(header.data() + at + 20);
    s.loop_length = byte_order::LoadLe32(header.data() + at + 24);
    s.lead = byte_order::LoadLe32(header.data() + at + 28);
    const uint32_t group_table = byte_order::LoadLe32(header.data() + at + 32);
    const uint32_t group_count = byte_order::LoadLe32(header.data() + at + 36);
    // A rate of 0 leaves no time base for the section's period.
    if (s.rate == 0 || !RangeInside(s.offset, s.size, stream_bytes) ||
        !TableInside(group_table, group_count, kGroupBytes, size)) {
      return false;
    }
    s.groups.resize(group_count);
    for (uint32_t g = 0; g < group_count; ++g) {
      const size_t gat = group_table + size_t{g} * kGroupBytes;
      ExitGroup& group = s.groups[g];
      group.target = byte_order::LoadLe32(header.data() + gat + 4);
      const uint32_t point_table = byte_order::LoadLe32(header.data() + gat + 8);
      const uint32_t point_count = byte_order::LoadLe32(header.data() + gat + 12);
      points += point_count;
      // Checked before the resize below, so an oversized total is refused before its memory is
      // asked for. The target check lets ChooseExitPoint index the sections with it.
      if (group.target >= count || !TableInside(point_table, point_count, kPointBytes, size) ||
          points > kMaxExitPoints) {
        return false;
      }
      group.points.resize(point_count);
      for (uint32_t p = 0; p < point_count; ++p) {
        const size_t pat = point_table + size_t{p} * kPointBytes;
        // The values are assigned by position and must follow the field order of ExitPoint: flags,
        // from, at, start, fade, fade_in.
        group.points[p] = {
            byte_order::LoadLe32(header.data() + pat),      byte_order::LoadLe32(header.data() + pat + 4),
            byte_order::LoadLe32(header.data() + pat + 8),  byte_order::LoadLe32(header.data() + pat + 12),
            byte_order::LoadLe32(header.data() + pat + 16), byte_order::LoadLe32(header.data() + pat + 20)};
      }
    }
  }
  *out = std::move(list);
  return true;
}

int ParseAdaptiveFile(std::span<const uint8_t> file, uint32_t buffer_bytes, Graph* graph, List* list) {
  uint32_t header_bytes = 0;
  const int mode =
      ClassifyHeader(file.first(file.size() < kProbeBytes ? file.size() : kProbeBytes), buffer_bytes, &header_bytes);
  if (mode != kModeGraph && mode != kModeList) return mode;
  // first() needs a count within the span, hence this test before the call and the clamp above.
  // Ordinary and refused files have already returned, leaving both outputs untouched.
  if (header_bytes > file.size()) return kModeNone;
  const std::span<const uint8_t> header = file.first(header_bytes);
  const bool ok = mode == kModeGraph ? ParseGraph(header, file.size(), graph) : ParseList(header, file.size(), list);
  return ok ? mode : kModeNone;
}

uint32_t TransitionBits(uint32_t flags) {
  uint32_t bits = 0;
  const uint32_t fade_curve = flags & 0xF;
  const uint32_t fade_in_curve = (flags >> 4) & 0xF;
  // Curves 1 to 3 move to bits 8 and 12; others leave their field 0. Flags 0x1132 give 0x3211:
  // curve 2 at bit 8, curve 3 at bit 12, 0x10 for the fade-in offset and 0x1 for the range.
  if (fade_curve >= 1 && fade_curve <= 3) bits |= fade_curve << 8;
  if (fade_in_curve >= 1 && fade_in_curve <= 3) bits |= fade_in_curve << 12;
  if (flags & kExitOffsetFromFadeIn) {
    bits |= 0x10;
  } else if (flags & kExitOffsetFromFade) {
    bits |= 0x20;
  }
  if (flags & kExitRange) bits |= 0x1;
  return bits;
}

ExitChoice ChooseExitPoint(const List& list, int section, int target, int64_t position, uint32_t look_ahead) {
  ExitChoice choice;
  if (section < 0 || static_cast<size_t>(section) >= list.sections.size() || target < 0 ||
      static_cast<size_t>(target) >= list.sections.size()) {
    return choice;
  }
  const Section& s = list.sections[section];
  const ExitGroup* group = nullptr;
  for (const ExitGroup& g : s.groups) {
    if (g.target == static_cast<uint32_t>(target)) {
      group = &g;
      break;
    }
  }
  if (group == nullptr) return choice;
  const int64_t period = s.PeriodMs();
  const int64_t window = position + look_ahead;
  for (size_t i = 0; i < group->points.size(); ++i) {
    const ExitPoint& p = group->points[i];
    int64_t shift = 0;  // how far before "at" the fade-out begins
    if (p.flags & kExitOffsetFromFadeIn) {
      if (p.fade > p.fade_in) shift = int64_t{p.fade} - p.fade_in;
    } else if (p.flags & kExitOffsetFromFade) {
      shift = p.fade;
    }
    if (p.flags & kExitRange) {
      // A range exit can be taken at once while the position is in [from, at). Its transition
      // point is therefore a distance from the current position, unlike the section time of a
      // point exit, and bit 0x1 tells the two apart.
      if (!(int64_t{p.from} <= position && position < int64_t{p.at})) continue;
      choice.time = position;
      choice.transition_point = static_cast<uint32_t>(shift);
    } else {
      int64_t t = int64_t{p.at} - shift;
      // A section that does not repeat (period 0) has each time once.
      if (t < 0) {
        if (period <= 0) continue;
        // With at 200, shift 500 and period 2000, t is -300 and moves to 1700.
        t += CeilDiv(-t, period) * period;
      }
      if (t < window) {
        if (period <= 0) continue;
        // Moves on to the first repeat that is not before the window: with t 1700, period 2000 and
        // window 5500, two periods give 5700. That is 200 ms past the window and is taken, with
        // time 5700 + 500 = 6200.
        t += CeilDiv(window - t, period) * period;
      }
      if (t - window > kExitWindowMs) continue;
      choice.time = t + shift;
      choice.transition_point = p.at;
    }
    // The first fitting point in table order wins, even if a later one would come sooner.
    choice.point = static_cast<int>(i);
    choice.bits = TransitionBits(p.flags);
    const Section& to = list.sections[target];
    // The mask clears bit 31, so the cast cannot turn negative and the sign is free to mark a
    // lead: start 0 and a lead of 120 give -120.
    choice.start =
        p.start != 0 ? static_cast<int32_t>(p.start & 0x7FFFFFFF) : -static_cast<int32_t>(to.lead & 0x7FFFFFFF);
    choice.fade = p.fade;
    choice.fade_in = p.fade_in;
    return choice;
  }
  return choice;
}

}  // namespace hvsl::adaptive
