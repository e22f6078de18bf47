#include "tools/battle/ai/ai_data_writer.h"

#include <vector>

#include "tools/battle/mapgen.h"

namespace battle_tools {

namespace {

constexpr int kRecordIndexes = 30;
constexpr int kRecordBytes = 60;
constexpr int kBlockBytes = 600;

void PutLe32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool KeyPointRecordBuilder::Set(int32_t* field, int32_t v, int32_t lo, int32_t hi) {
  if (!raw_ && (v < lo || v > hi)) return false;
  *field = v;
  return true;
}

bool KeyPointRecordBuilder::SetByte(uint8_t* bytes, int index, int32_t v, int32_t hi) {
  if (index < 0 || index >= 8) return false;
  if (!raw_ && (v < 0 || v > hi)) return false;
  bytes[index] = static_cast<uint8_t>(v);
  return true;
}

bool KeyPointRecordBuilder::SetPoint(int32_t* field, int32_t v) {
  if (!raw_ && !((v >= 0 && v <= 9) || v == 255)) return false;
  *field = v;
  return true;
}

bool KeyPointRecordBuilder::flags(uint32_t v) {
  // The run-time bits (0x100000..0x800000) are the AI's, never stored.
  if (!raw_ && (v & 0xF00000u) != 0) return false;
  flags_ = v;
  return true;
}

std::string KeyPointRecordBuilder::Bytes() const {
  std::string out;
  PutLe32(&out, static_cast<uint32_t>(x_));
  PutLe32(&out, static_cast<uint32_t>(y_));
  for (const uint8_t* bytes : {line_weight_, line_rank_, line_mark_, route_order_})
    out.append(reinterpret_cast<const char*>(bytes), 8);
  PutLe32(&out, flags_);
  PutLe32(&out, static_cast<uint32_t>(linked_point_));
  PutLe32(&out, static_cast<uint32_t>(fallback_point_));
  PutLe32(&out, static_cast<uint32_t>(gate_dir_));
  PutLe32(&out, 0);
  return out;
}

std::string KeyPointResource(const std::map<int32_t, std::string>& blocks_by_index) {
  std::string out(kRecordIndexes * kBlockBytes, '\0');
  for (const auto& [index, block] : blocks_by_index) {
    if (index < 0 || index >= kRecordIndexes) continue;
    out.replace(static_cast<std::size_t>(index) * kBlockBytes, kBlockBytes, block.substr(0, kBlockBytes));
  }
  return out;
}

std::string MapFlagsResource(const std::map<int32_t, uint32_t>& flags_by_index) {
  std::string out(kRecordIndexes * kRecordBytes, '\0');
  for (const auto& [index, value] : flags_by_index) {
    if (index < 0 || index >= kRecordIndexes) continue;
    std::string word;
    PutLe32(&word, value);
    out.replace(static_cast<std::size_t>(index) * kRecordBytes, 4, word);
  }
  return out;
}

void TacticAiTableWriter::Set(int32_t tactic, int32_t priority, int32_t condition_kind) {
  if (tactic < 0 || tactic >= 69) return;
  rows_[tactic][0] = priority;
  rows_[tactic][1] = condition_kind;
}

std::string TacticAiTableWriter::Bytes() const {
  std::string out;
  for (const auto& row : rows_) {
    PutLe32(&out, static_cast<uint32_t>(row[0]));
    PutLe32(&out, static_cast<uint32_t>(row[1]));
  }
  return out;
}

namespace {

// One sample record: where it stands (an object's origin plus an offset
// into its footprint, or a free cell), its line, its route positions and
// the rest.
struct SamplePoint {
  int32_t x, y;
  int line;
  std::vector<std::pair<int, int>> routes;  // route, position
  uint32_t flags = 0;
  int32_t linked = 255, fallback = 255, gate_dir = 0;
};

// The cell one in from an object's origin: inside the 8 x 8, 6 x 6 and
// 2 x 2 footprints alike.
SamplePoint On(const ObjectPlace& o, int line, std::vector<std::pair<int, int>> routes, uint32_t flags = 0) {
  return SamplePoint{o.x + (o.name.find("gate") != std::string::npos ? 0 : 2),
                     o.y + (o.name.find("gate") != std::string::npos ? 0 : 2), line, std::move(routes), flags};
}

// A gate's record: on line 1 with its approach bits, its direction of the
// pair its part kind gives it (upright 0/1, lying 2/3); `other` picks the
// second direction of the pair.
SamplePoint Gate(const ObjectPlace& g, std::vector<std::pair<int, int>> routes, uint32_t approach, bool other,
                 int32_t linked = 255) {
  SamplePoint p = On(g, 1, std::move(routes), approach);
  p.gate_dir = (g.lying ? 2 : 0) + (other ? 1 : 0);
  p.linked = linked;
  return p;
}

std::string Block(const std::vector<SamplePoint>& points) {
  std::string out;
  for (const SamplePoint& p : points) {
    KeyPointRecordBuilder b;
    b.x(p.x);
    b.y(p.y);
    b.line_weight(p.line, 1 + p.line % 3);
    b.line_rank(p.line, 10 - p.line);
    b.line_mark(p.line, p.line == 1 ? 1 : 0);
    for (const auto& [route, position] : p.routes) b.route_order(route, position);
    b.flags(p.flags);
    b.linked_point(p.linked);
    b.fallback_point(p.fallback);
    b.gate_dir(p.gate_dir);
    out += b.Bytes();
  }
  return out;
}

// Side 1's headquarters first (record 0), side 0's last (record 9).
std::pair<const ObjectPlace*, const ObjectPlace*> Camps(const MapLayout& l, int32_t map) {
  const int zero = SideZeroHeadquarters(l, map);
  return {&l.headquarters[static_cast<std::size_t>(1 - zero)], &l.headquarters[static_cast<std::size_t>(zero)]};
}

}  // namespace

std::string SampleKeyPointBlock(int32_t map) {
  const MapLayout* l = FindLayout(map);
  if (l == nullptr || l->headquarters.size() < 2) return {};
  const auto [hq1, hq0] = Camps(*l, map);
  std::vector<SamplePoint> p;
  if (map == 14) {
    // The keep: the side gate (gate 0) and the main gate (gate 1) on line
    // 1, each pointing out of the walls (west, 1; south, 2) with approach
    // points on both sides; the three forts and two points outside. Route
    // 1 runs through the main gate, route 2 through the side gate and
    // route 3 around the walls by the north-east point and the east fort.
    p = {On(*hq1, 0, {{1, 1}, {2, 1}, {3, 1}}, 0x1),
         Gate(l->gates[0], {{2, 2}}, 0x40 | 0x80, true, 3),
         Gate(l->gates[1], {{1, 2}}, 0x40 | 0x80, false, 6),
         On(l->forts[0], 2, {{2, 3}}, 0x20),
         On(l->forts[1], 2, {{3, 3}}, 0x100),
         On(l->forts[2], 3, {}, 0x200),
         {127, 128, 3, {{1, 3}}, 0x10},
         {162, 68, 2, {{3, 2}}, 0x800 | 0x1000},
         {0, 0, 0, {}, 0},  // off the map
         On(*hq0, 5, {{1, 4}, {2, 4}, {3, 4}}, 0x1000)};
    p[3].fallback = 1;
    p[4].fallback = 7;
    p[5].fallback = 6;
    p[6].fallback = 2;
  } else if (map == 45) {
    // Open field: three forts and free points; routes 1, 3 and 4.
    p = {On(*hq1, 0, {{1, 1}, {3, 1}, {4, 1}}, 0x1),
         On(l->forts[2], 2, {{1, 2}}, 0x200),
         On(l->forts[0], 3, {{3, 2}}, 0x20),
         On(l->forts[1], 3, {{4, 2}}, 0x100),
         {126, 146, 4, {{1, 3}}, 0x10},
         {100, 150, 4, {{3, 3}}, 0x800},
         {152, 150, 5, {{4, 3}}, 0x1000},
         {126, 100, 2, {}, 0},
         {0, 0, 0, {}, 0},  // off the map
         On(*hq0, 6, {{1, 4}, {3, 4}, {4, 4}}, 0x1000)};
    p[4].fallback = 1;
    p[5].fallback = 2;
    p[6].fallback = 3;
    p[7].linked = 1;
  } else if (map == 46) {
    // The castle: four gates on line 1, the inner fort, two outposts and
    // two points before the south gate; routes 1 (south gate), 3 (west
    // gate) and 4 (east gate).
    p = {On(*hq1, 0, {{1, 1}, {3, 1}, {4, 1}}, 0x1),
         Gate(l->gates[0], {{1, 2}}, 0x40 | 0x80, true, 7),
         Gate(l->gates[2], {{3, 2}}, 0x40, false, 5),
         Gate(l->gates[3], {{4, 2}}, 0x80, true, 6),
         On(l->forts[0], 2, {}, 0x200 | 0x1000),
         On(l->forts[1], 3, {{3, 3}}, 0x20),
         On(l->forts[2], 3, {{4, 3}}, 0x100),
         {128, 124, 4, {{1, 3}}, 0x10},
         {128, 140, 5, {{1, 4}}, 0x800},
         On(*hq0, 6, {{1, 5}, {3, 4}, {4, 4}}, 0x1000)};
    p[5].fallback = 2;
    p[6].fallback = 3;
    p[7].fallback = 1;
    p[8].fallback = 7;
  } else if (map == 47) {
    // The valley: two gates on line 1 in the valley wall, a fort on each
    // side and points; routes 1 (west gate) and 3 (east gate).
    p = {On(*hq1, 0, {{1, 1}, {3, 1}}, 0x1),
         Gate(l->gates[0], {{1, 3}}, 0x40, true, 5),
         Gate(l->gates[1], {{3, 3}}, 0x80, false, 8),
         On(l->forts[0], 2, {{1, 2}}, 0x20),
         On(l->forts[1], 3, {{3, 4}}, 0x200),
         {128, 140, 4, {{1, 4}}, 0x10},
         {131, 97, 2, {{3, 2}}, 0x100},
         {110, 106, 2, {}, 0x800},
         {140, 132, 3, {}, 0x1000},
         On(*hq0, 5, {{1, 5}, {3, 5}}, 0x1000)};
    p[5].fallback = 1;
    p[8].fallback = 2;
    p[7].linked = 3;
  } else {
    return {};
  }
  return Block(p);
}

std::string SampleKeyPointResource() {
  // Record indexes are the maps' stages minus 1: 13 for map 14, 27..29 for
  // maps 45..47.
  return KeyPointResource({{13, SampleKeyPointBlock(14)},
                           {27, SampleKeyPointBlock(45)},
                           {28, SampleKeyPointBlock(46)},
                           {29, SampleKeyPointBlock(47)}});
}

std::string SampleMapFlagsResource() {
  return MapFlagsResource({{13, 0x1 | 0x2}, {27, 0x1 | 0x4}, {28, 0x2 | 0x4}, {29, 0x1 | 0x2}});
}

std::string SampleTacticAiTable() {
  // Priorities -5..20 and every condition kind 0..23 in use.
  TacticAiTableWriter w;
  for (int32_t t = 0; t < 69; ++t) w.Set(t, (t * 7) % 26 - 5, t % 24);
  return w.Bytes();
}

std::string SampleTacticMatrix() {
  std::string out;
  for (int32_t i = 0; i < 69; ++i)
    for (int32_t j = 0; j < 69; ++j) PutLe32(&out, static_cast<uint32_t>((i * 31 + j * 17) % 101 - 50));
  return out;
}

}  // namespace battle_tools
