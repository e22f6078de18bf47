/*
 * Builds the labelled inputs that the four fuzz targets start from. The scenario seeds trim a full
 * sample scenario down to a few blocks and records, then vary block order and contents. The tuning
 * and import seeds pair writer output with short, empty or all-ones data. Import seeds carry a
 * little-endian record count ahead of the entries, so count and data have to be cut together.
 */
#include "tools/gamedata/fuzz_seed_inputs.h"

#include "tools/gamedata/sample_content.h"

namespace gamedata_tools {

namespace {

// The cast to unsigned keeps the shifts well defined for negative values; 69 becomes the bytes 45
// 00 00 00.
std::string Le32(int v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}

// The first `records` records of a sample block.
std::string Prefix(const ScenarioWriter& sample, int block, int records) {
  // The block must have a shape and be present in the sample, since both pointers are used
  // directly. A counted block with fewer records is returned whole, because substr stops at its
  // end.
  const BlockShape* shape = FindBlockShape(block);
  const std::string* bytes = sample.Block(block);
  return bytes->substr(0, static_cast<size_t>(records) * shape->record_bytes);
}

std::vector<std::pair<std::string, std::string>> ScenarioSeeds() {
  const ScenarioWriter sample = SampleScenario();
  ScenarioWriter small;
  // A new writer already holds full-size arrays for the plain tables, so they are all removed
  // first; otherwise the seed would carry them as well.
  for (const BlockShape& s : ScenarioBlockShapes()) small.RemoveBlock(s.block);
  small.SetBlock(149, *sample.Block(149));
  small.SetBlock(137, *sample.Block(137));
  small.SetBlock(146, Prefix(sample, 146, 48));
  small.SetBlock(143, Prefix(sample, 143, 50));
  small.SetBlock(147, Prefix(sample, 147, 20));
  small.SetBlock(133, *sample.Block(133));
  small.SetBlock(135, Prefix(sample, 135, 8));
  small.SetBlock(136, Prefix(sample, 136, 8));
  small.SetBlock(130, *sample.Block(130));
  small.SetBlock(138, *sample.Block(138));
  small.SetBlock(152, Prefix(sample, 152, 10));
  small.SetBlock(140, Prefix(sample, 140, 6));
  small.SetBlock(139, *sample.Block(139));
  small.SetBlock(151, *sample.Block(151));

  ScenarioWriter units;
  for (const BlockShape& s : ScenarioBlockShapes()) units.RemoveBlock(s.block);
  units.SetBlock(149, *sample.Block(149));
  units.SetBlock(137, *sample.Block(137));
  units.SetBlock(128, Prefix(sample, 128, 12));
  units.SetBlock(129, Prefix(sample, 129, 60));
  units.SetBlock(141, Prefix(sample, 141, 20));
  units.SetBlock(142, *sample.Block(142));
  units.SetBlock(146, Prefix(sample, 146, 80));

  ScenarioWriter odd = small;
  // 131 has no entry in the shape table, so only SetBlock can add it; SetRecord would refuse it.
  odd.SetBlock(131, "skipped");
  odd.SetBlock(137, std::string(600, 'p'));  // too large: ends the walk
  odd.SetOrder({131, 149, 146, 137, 152});

  ScenarioWriter other = small;
  // Replaces the header record whole, so this seed differs from "small" in block 149 alone.
  other.SetRecord(149, 0, HeaderBuilder().ScenarioNumber(3));

  return {
      {"small", small.Bytes()}, {"units", units.Bytes()}, {"odd-order", odd.Bytes()}, {"scenario-3", other.Bytes()}};
}

std::vector<std::pair<std::string, std::string>> AdjustParamSeeds() {
  AdjustParamValues values = SampleAdjustParamValues();
  std::vector<std::pair<int32_t, int32_t>> few = {{206, 20}, {210, 40}, {224, 250}};
  std::string records = AdjustParamRecords(values);
  // The 468 records take 3744 bytes, so 3743 leaves the last one a byte short. The 180 bytes of FF
  // further down make exactly three 60-byte tactic entries.
  return {
      {"file", AdjustParamFileBytes(values)},
      {"blob", TuningBlob(few)},
      {"short-block", datafiles::ChunkContainerBytes({{127, records.substr(0, 3743)}})},
  };
}

std::vector<std::pair<std::string, std::string>> MasterSeeds() {
  return {
      {"tactics", Le32(69) + SampleServiceBlob("CTacticsElement.bin")},
      {"plans", Le32(20) + SampleServiceBlob("CHisakuElement.bin")},
      {"branches", Le32(5) + SampleServiceBlob("CHeikaElement.bin")},
      {"all-ones", Le32(3) + std::string(180, '\xFF')},
      {"none", Le32(0)},
  };
}

std::vector<std::pair<std::string, std::string>> OnlineSeeds() {
  // Table numbers as fuzz_online_imports dispatches them.
  const std::pair<const char*, int> tables[] = {
      {"CNetCardElement.bin", 0},
      {"CNetItemElement.bin", 1},
      {"CNetPartsElement.bin", 2},
      {"CNetComposeElement.bin", 3},
      {"CNetUserPartsElement.bin", 4},
      {"CNetUserCardElement.bin", 5},
      {"CNetUserCardGetElement.bin", 6},
      {"CNetUserItemElement.bin", 7},
      {"CNetUserHisakuElement.bin", 8},
      {"CNetHistoryElement.bin", 9},
      {"CNetRankingElement.bin", 10},
      {"CNetEvent.bin", 11},
      {"CNetConfig.bin", 12},
      {"CNetUser.bin", 13},
      {"CNetUser2.bin", 15},
      {"CNetDeck.bin", 16},
  };
  // Record sizes indexed by table number, not by position in the list above, which has no 14. A
  // size of 0 sends the data uncounted, with n = 0.
  const size_t sizes[] = {79, 152, 41, 16, 16, 24, 8, 8, 8, 176, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::pair<std::string, std::string>> seeds;
  const auto blobs = SampleServiceBlobs();
  for (const auto& [file, table] : tables) {
    for (const auto& [name, bytes] : blobs) {
      if (name != file) continue;
      const size_t size = sizes[table];
      // The cap leaves room for the 5-byte head below 64 KiB. Cutting to whole records then keeps
      // n true: at 79 bytes a record, 61440 bytes give n = 777 and 61383 bytes of data.
      std::string data = bytes.substr(0, 60 * 1024);
      const int n = size != 0 ? static_cast<int>(data.size() / size) : 0;
      if (size != 0) data.resize(static_cast<size_t>(n) * size);
      seeds.push_back({name, FuzzImportHead(table, n) + data});
    }
  }
  return seeds;
}

}  // namespace

// Five bytes: table 2 with 300 records gives 02 2C 01 00 00.
std::string FuzzImportHead(int table, int n) { return std::string(1, static_cast<char>(table)) + Le32(n); }

std::vector<FuzzSeedSet> GameDataFuzzSeeds() {
  return {
      {"fuzz_scenario", ScenarioSeeds()},
      {"fuzz_adjustparam", AdjustParamSeeds()},
      {"fuzz_master_imports", MasterSeeds()},
      {"fuzz_online_imports", OnlineSeeds()},
  };
}

}  // namespace gamedata_tools
