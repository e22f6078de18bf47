// The game data's hot paths against plain anchors, on the sample set made
// by the writers (tools/gamedata/sample_content.h):
//
//   LoadScenario/ours                  LoadScenario(0) + LinkAll through the file layer
//   LoadScenario/anchor:pread          one pread of the same file + ScrambleBuffer over its blocks
//   OfficerAbilities/ours              four effective abilities + PersonHasSkill per valid officer
//   OfficerAbilities/anchor:owner-index the same rules over a per-officer item index (benchmark only)
//   SeededRandom/ours                  SeededRandom over varied arguments
//   SeededRandom/anchor:minstd_rand    std::minstd_rand reseeded and drawn as often
//   IntSqrt/ours                       IntSqrt over a spread of inputs
//   IntSqrt/anchor:std-sqrt            floor(std::sqrt) with a +-1 correction
//   InitDataImport/ours                tuning, three masters, 1000 cards, items, parts, composes
//   InitDataImport/anchor:memcpy       memcpy of the same bytes
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/scenario.h"
#include "data/gamedata/seeded_random.h"
#include "data/gamedata/tactic_rules.h"
#include "foundation/block_scrambler.h"
#include "tests/fuzz/data/gamedata_fuzz_support.h"
#include "tools/gamedata/sample_content.h"

namespace {

using namespace gamedata_tools;

// Times game-data code against simpler counterparts fed with the same data. LoadSample writes the
// sample files through this one shared harness and loads them into g_game_data, which the officer
// benchmarks then read. Each benchmark that needs the sample loads it itself before its timed
// loop, so none relies on another having run first. The import pair takes its input from
// InitDataSet instead, and the square-root pair from SqrtInputs. The two sides of a pair count
// their bytes or items the same way, so their rates can be compared.
orvex::fuzz::InstallHarness& Harness() {
  static orvex::fuzz::InstallHarness harness;
  return harness;
}

// Kept after the first build, since the benchmarks also use its size for their byte counts.
const std::string& ScenarioBytes() {
  static const std::string bytes = SampleScenario().Bytes();
  return bytes;
}

// The files have to be written before the calls that read them, and LinkAll follows the load
// because it works on the loaded data.
void LoadSample() {
  Harness().Write("Scenario/Scenario0.dat", ScenarioBytes());
  Harness().Write("AdjustParam/AdjustParam.dat", AdjustParamFileBytes(SampleAdjustParamValues()));
  LinkAdjustParamTable();
  LoadScenario(0);
  g_game_data.LinkAll();
}

void BM_LoadScenario(benchmark::State& state) {
  LoadSample();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadScenario(0));
    g_game_data.LinkAll();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScenarioBytes().size()));
}

void BM_LoadScenarioPread(benchmark::State& state) {
  LoadSample();
  // Read after LoadSample, which has put the file in place. The path is joined without a
  // separator, so the variable must end in a slash.
  const std::string path = std::string(std::getenv("ORVEX_INSTALL_DIR")) + "Scenario/Scenario0.dat";
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::string buffer(ScenarioBytes().size(), '\0');
  for (auto _ : state) {
    // Reading the file again in each round also restores the bytes that ScrambleBuffer changed in
    // place the round before.
    if (pread(fd, buffer.data(), buffer.size(), 0) != static_cast<ssize_t>(buffer.size())) {
      state.SkipWithError("pread failed");
      break;
    }
    uint32_t entries;
    // The entry count is at byte 4 and the table of 32-bit offsets starts at byte 8.
    std::memcpy(&entries, buffer.data() + 4, 4);
    const auto* offsets = reinterpret_cast<const uint32_t*>(buffer.data() + 8);
    // Block e runs from its own offset to the next one: offsets 100 and 260 make a block of 160
    // bytes. Entry 0 is skipped. With a count of 3, blocks 1 and 2 are processed and offsets 1 to
    // 3 are read, so the table needs one offset beyond the last block.
    for (uint32_t e = 1; e < entries; ++e) {
      ScrambleBuffer(kScrambleSeed, offsets[e + 1] - offsets[e], buffer.data() + offsets[e]);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScenarioBytes().size()));
}

// Call it after LoadSample, as it keeps only the persons valid at that moment. The list is built
// outside the timed loops, so the scan over all ids is not measured.
std::vector<const CPerson*> ValidOfficers() {
  std::vector<const CPerson*> officers;
  for (int i = 0; i < CPersonElement::kCapacity; ++i) {
    if (GetPerson(i)->IsValid()) officers.push_back(GetPerson(i));
  }
  return officers;
}

void BM_OfficerAbilities(benchmark::State& state) {
  LoadSample();
  const std::vector<const CPerson*> officers = ValidOfficers();
  for (auto _ : state) {
    int sum = 0;
    for (const CPerson* p : officers) {
      sum += GetPersonLeadership(p) + GetPersonWar(p) + GetPersonIntelligence(p) + GetPersonPolitics(p);
      sum += PersonHasSkill(p, 25);
    }
    // Uses the sum, so the compiler cannot drop the calls that produced it.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * officers.size()));
}

// The same rules with the items indexed by owner once (what a list sort
// could keep); not part of the program.
void BM_OfficerAbilitiesIndexed(benchmark::State& state) {
  LoadSample();
  const std::vector<const CPerson*> officers = ValidOfficers();
  // One list per possible person id. It is filled before the timed loop, so the cost of building
  // the index is not part of the result.
  std::vector<std::vector<const uint8_t*>> owned(CPersonElement::kCapacity);
  for (int i = 0; i < CItemElement::kCapacity; ++i) {
    const uint8_t* item = GetItemElement()->Record(i);
    const int owner = gamedata::item::Owner::Get(item);
    // An item whose owner is outside the id range would index past the lists, so it is left out.
    if (owner >= 0 && owner < CPersonElement::kCapacity) owned[static_cast<size_t>(owner)].push_back(item);
  }
  for (auto _ : state) {
    int sum = 0;
    for (const CPerson* p : officers) {
      const uint8_t* r = p->record();
      const auto& items = owned[static_cast<size_t>(gamedata::person::Id::Get(r))];
      // Holds the best item bonus per ability. Bonuses do not add up: two items giving 3 and 5 to
      // the same ability count as 5. Starting at 0 means a negative bonus has no effect.
      int best[4] = {0, 0, 0, 0};
      // The officer's own flag is word 19 of the 32-bit skill flags. An owned item that grants
      // skill 25 sets the same result below.
      bool skill = gamedata::LoadLe32(r + gamedata::person::kSkillFlags + 4 * 19) != 0;
      for (const uint8_t* item : items) {
        const int a = gamedata::item::BonusAbility::Get(item);
        // The ability number is also the index into `best`, so any value outside 0..3 is ignored.
        if (a >= 0 && a < 4 && gamedata::item::Bonus::Get(item) > best[a]) best[a] = gamedata::item::Bonus::Get(item);
        skill = skill || gamedata::item::GrantedSkill::Get(item) == 25;
      }
      // The order is leadership, war, intelligence, politics, and must match the ability numbers
      // stored in the items.
      for (int a = 0; a < 4; ++a) {
        int v = 0;
        switch (a) {
          case 0:
            v = gamedata::person::BaseLeadership::Get(r) + gamedata::person::GrowthLeadership::Get(r);
            break;
          case 1:
            v = gamedata::person::BaseWar::Get(r) + gamedata::person::GrowthWar::Get(r);
            break;
          case 2:
            v = gamedata::person::BaseIntelligence::Get(r) + gamedata::person::GrowthIntelligence::Get(r);
            break;
          default:
            v = gamedata::person::BasePolitics::Get(r) + gamedata::person::GrowthPolitics::Get(r);
            break;
        }
        // An injury halves base plus growth before any bonus is added. With 70 + 5, an injured
        // officer gets 37; a rank bonus of 4 and an item bonus of 6 then make 47.
        int t = gamedata::person::Injury::Get(r) != 0 ? v / 2 : v;
        // Halving 1 gives 0 in integer division, so the value is raised to at least 1.
        if (t < 1) t = 1;
        // An officer without a rank record gets no rank bonus.
        if (const CRank* rank = GetRank(gamedata::person::Rank::Get(r))) {
          const int kind = gamedata::rank::BonusKind::Get(rank->record());
          // Kind 1 raises leadership and war, kind 2 intelligence and politics, and kind 3 all
          // four.
          if (a <= 1 ? (kind == 1 || kind == 3) : (kind == 2 || kind == 3))
            t += gamedata::rank::Bonus::Get(rank->record());
        }
        sum += t + best[a];
      }
      sum += skill;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * officers.size()));
}

// The arguments change with every call, so the work cannot be reduced to one constant result.
void BM_SeededRandom(benchmark::State& state) {
  LoadSample();
  int32_t a = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SeededRandom(999, a, a * 3, 11, a & 7));
    ++a;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SeededRandomMinstd(benchmark::State& state) {
  int32_t a = 0;
  for (auto _ : state) {
    // Reseeds for every result. The multiplication spreads neighbouring values of `a` over distant
    // seeds; for 0 the seed is 1.
    std::minstd_rand rng(static_cast<uint32_t>(a) * 2654435761u + 1u);
    const int skip = static_cast<int>(rng() % 100);
    // Throws away 0 to 99 draws, so the cost varies from one seed to the next.
    for (int k = 0; k < skip; ++k) rng();
    // Joins two 15-bit draws with a 16-bit shift and reduces them to 0..999: a high part of 1 and
    // a low part of 2 give 65538, and so 538.
    const uint32_t hi = rng() & 0x7FFF, lo = rng() & 0x7FFF;
    benchmark::DoNotOptimize(((hi << 16) | lo) % 1000u);
    ++a;
  }
  state.SetItemsProcessed(state.iterations());
}

// The start value is fixed, so both square-root benchmarks get the same numbers.
std::vector<int32_t> SqrtInputs() {
  std::vector<int32_t> xs;
  uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1664525u + 1013904223u;
    // The shift runs from 1 to 24, which mixes large and small inputs. A shift of at least 1 keeps
    // the value below 2^31, so it is never negative as int32_t; a shift of 24 leaves it below 256.
    xs.push_back(static_cast<int32_t>(x >> (1 + i % 24)));
  }
  return xs;
}

void BM_IntSqrt(benchmark::State& state) {
  const std::vector<int32_t> xs = SqrtInputs();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t x : xs) sum += IntSqrt(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * xs.size()));
}

void BM_IntSqrtStd(benchmark::State& state) {
  const std::vector<int32_t> xs = SqrtInputs();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t x : xs) {
      // The truncated root is checked against both neighbours: for 15 it is 3, as 9 fits and 16
      // does not. The 64-bit type matters near the top of the range, where (r + 1) * (r + 1)
      // reaches 46341 squared, more than an int32_t can hold.
      int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(x)));
      if (r * r > x) --r;
      if ((r + 1) * (r + 1) <= x) ++r;
      sum += r;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * xs.size()));
}

struct InitData {
  std::string tuning, tactics, plans, branches, cards, items, parts, composes;
  // Serves both as the byte count of the two rates and as the size of the memcpy target, so it has
  // to cover every string in the struct.
  size_t Bytes() const {
    return tuning.size() + tactics.size() + plans.size() + branches.size() + cards.size() + items.size() +
           parts.size() + composes.size();
  }
};

const InitData& InitDataSet() {
  static const InitData data = [] {
    InitData d;
    d.tuning = SampleServiceBlob("CAdjustParamElement.bin");
    d.tactics = SampleServiceBlob("CTacticsElement.bin");
    d.plans = SampleServiceBlob("CHisakuElement.bin");
    d.branches = SampleServiceBlob("CHeikaElement.bin");
    d.cards = SampleServiceBlob("CNetCardElement.bin");
    // Appends the data to itself until there are 1000 cards of 79 bytes, 79000 in all. From 50
    // cards, 3950 bytes, it doubles four times to 63200 and then adds the missing 15800. The
    // sample must not be empty, or the loop would never grow it.
    while (d.cards.size() < 1000u * 79)
      d.cards += d.cards.substr(0, std::min<size_t>(d.cards.size(), 1000u * 79 - d.cards.size()));
    // The items, parts and composes are filler of one repeated letter; only their sizes, 1000
    // records of 152, 41 and 16 bytes, are meant to fit the import calls.
    d.items = std::string(1000u * 152, 'i');
    d.parts = std::string(1000u * 41, 'p');
    d.composes = std::string(1000u * 16, 'c');
    return d;
  }();
  return data;
}

void BM_InitDataImport(benchmark::State& state) {
  const InitData& d = InitDataSet();
  CGameData& gd = g_game_data;
  for (auto _ : state) {
    // This import takes the size first and the data last, unlike the calls after it.
    ImportAdjustParam(d.tuning.size(), &g_adjust_param, d.tuning.data());
    ImportTacticMaster(&gd.m_tactics, d.tactics.data(), d.tactics.size(), 69);
    ImportHisakuMaster(&gd.m_hisaku, d.plans.data(), d.plans.size(), 20);
    ImportHeikaMaster(&gd.m_heika, d.branches.data(), d.branches.size(), 5);
    // The record count of 1000 here and below must match the lengths built in InitDataSet.
    ImportNetCards(&gd.m_net_card, d.cards.data(), d.cards.size(), 1000);
    ImportNetItems(&gd.m_net_item, d.items.data(), d.items.size(), 1000);
    ImportNetParts(&gd.m_net_parts, d.parts.data(), d.parts.size(), 1000);
    ImportNetComposes(&gd.m_net_compose, d.composes.data(), d.composes.size(), 1000);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.Bytes()));
}

void BM_InitDataMemcpy(benchmark::State& state) {
  const InitData& d = InitDataSet();
  // Allocated and zeroed before the loop, so only the copying is timed.
  std::string out(d.Bytes(), '\0');
  for (auto _ : state) {
    size_t at = 0;
    // Lists pointers, so the strings themselves are not copied. They are packed end to end, and
    // `at` finishes at exactly d.Bytes().
    for (const std::string* s :
         {&d.tuning, &d.tactics, &d.plans, &d.branches, &d.cards, &d.items, &d.parts, &d.composes}) {
      std::memcpy(out.data() + at, s->data(), s->size());
      at += s->size();
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.Bytes()));
}

}  // namespace

BENCHMARK(BM_LoadScenario)->Name("LoadScenario/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadScenarioPread)->Name("LoadScenario/anchor:pread")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OfficerAbilities)->Name("OfficerAbilities/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OfficerAbilitiesIndexed)->Name("OfficerAbilities/anchor:owner-index")->Unit(benchmark::kMicrosecond);
// This pair keeps the default nanosecond unit, since an iteration makes a single number rather
// than going through a whole list.
BENCHMARK(BM_SeededRandom)->Name("SeededRandom/ours");
BENCHMARK(BM_SeededRandomMinstd)->Name("SeededRandom/anchor:minstd_rand");
BENCHMARK(BM_IntSqrt)->Name("IntSqrt/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntSqrtStd)->Name("IntSqrt/anchor:std-sqrt")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitDataImport)->Name("InitDataImport/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitDataMemcpy)->Name("InitDataImport/anchor:memcpy")->Unit(benchmark::kMicrosecond);
