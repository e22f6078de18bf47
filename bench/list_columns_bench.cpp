// Sorting officer lists by a column, over 1500 officers made with the
// record builders (readings of two to five random kana, abilities spread
// over 1..99 with many ties).
//
//   SortListByColumn/reading/ours                    the reading column (Japanese collation per comparison)
//   SortListByColumn/reading/anchor:icu-sortkeys     ucol_getSortKey once per officer, std::stable_sort by memcmp
//   SortListByColumn/numeric/ours                    the leadership column
//   SortListByColumn/numeric/anchor:std-stable_sort  std::stable_sort with the row's compare
//   StableMergeSort/ours                             1500 entries, values 0..99, plain comparator
//   StableMergeSort/anchor:std-stable_sort           the same comparator through std::stable_sort
//   Collation/ours                                   platform::CompareLocaleSjis of neighbouring readings
//   Collation/anchor:ucol_strcollUTF8                the collator on UTF-8 converted beforehand
//   Collation/anchor:sortkey-memcmp                  memcmp of precomputed sort keys
//
// Sorts restore the same shuffled order before each run (a 24 KB copy,
// timed in ours and anchors alike). Items are officers (sorts) or
// comparisons (collation).
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/cp932.h"
#include "platform/locale_compare.h"
#include "platform/sj.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/columns/officer_columns.h"

namespace {

// Also the length of the integer arrays in the StableMergeSort rows, so those sort as many
// elements as the officer rows do. The collation rows make one comparison fewer, 1499 neighbouring
// pairs.
constexpr int kOfficers = 1500;
namespace person = gamedata::person;

// Opened on the first call and kept for the whole process. The sort keys and the direct
// ucol_strcollUTF8 row share it, so both work at the same strength, one level finer than ICU's
// default tertiary.
UCollator* Collator() {
  static UCollator* c = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("ja", &status);
    if (collator) ucol_setStrength(collator, UCOL_QUATERNARY);
    return collator;
  }();
  return c;
}

// The data the officer and collation rows share. `readings`, `utf8` and `keys` are indexed by
// officer id, while `shuffled` is in random order, so going from an entry to its strings takes
// Index(). Construction also fills the global pool 3 and the global game data.
struct World {
  std::vector<ListEntry> shuffled;
  std::vector<std::string> readings;  // CP932, by officer index
  std::vector<std::string> utf8;
  std::vector<std::string> keys;  // ICU sort keys
  // Both rows stay -1 when no column has the title looked for; BM_SortByColumn tests for that
  // before it sorts.
  int reading_row = -1;
  int numeric_row = -1;
  // Owns the memory g_memory_pool3 hands out, so it has to live as long as anything sorts through
  // that pool.
  std::unique_ptr<unsigned char[]> pool;

  World() {
    // The merge sort's scratch buffer comes from pool 3.
    constexpr int kPool3 = 1 << 20;
    // The 64 spare bytes pay for rounding the start up to a 64-byte boundary, which skips at most
    // 63. An address ending in 0x10 moves up 48 bytes to one ending in 0x40, and kPool3 bytes
    // still fit behind it.
    pool.reset(new unsigned char[kPool3 + 64]);
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(pool.get()) + 63) & ~uintptr_t{63});
    g_memory_pool3.Initialize(aligned, kPool3, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                              kMemoryPoolBucketCount);
    g_game_data.ResetToConstructedState();
    // One fixed seed drives readings, abilities and the shuffle in turn, so an extra draw anywhere
    // changes all the data after it.
    std::mt19937 rng(1500);
    // Plain, voiced and small kana, hiragana beside katakana and the long-vowel mark are mixed so
    // that readings can differ in more than their base letters.
    static const char* const kKana[] = {"あ"_sj, "い"_sj, "う"_sj, "か"_sj, "が"_sj, "き"_sj, "さ"_sj, "し"_sj,
                                        "た"_sj, "ち"_sj, "な"_sj, "は"_sj, "ば"_sj, "ぱ"_sj, "ま"_sj, "や"_sj,
                                        "ら"_sj, "わ"_sj, "ん"_sj, "ア"_sj, "カ"_sj, "ガ"_sj, "ー"_sj, "ゃ"_sj};
    for (int id = 0; id < kOfficers; ++id) {
      std::string reading;
      // rng() % 4 gives 0..3, hence 2..5 kana, or 4 to 10 bytes in CP932.
      const int n = 2 + static_cast<int>(rng() % 4);
      for (int k = 0; k < n; ++k) reading += kKana[rng() % std::size(kKana)];
      gamedata_tools::PersonBuilder b = gamedata_tools::PersonBuilder::Blank(id);
      b.FamilyName("姓"_sj).GivenName("名"_sj).Reading(reading).Status(3).BirthYear(250);
      // 1500 officers over 99 values leave about 15 on each, so the numeric sort meets many equal
      // pairs.
      b.BaseLeadership(1 + static_cast<int>(rng() % 99));
      std::memcpy(g_game_data.m_person.Record(id), b.bytes().data(), b.size());
      // Pushed in id order, which is what makes readings[id] the reading of officer id.
      readings.push_back(reading);
    }
    g_game_data.LinkAll();
    for (int id = 0; id < kOfficers; ++id) shuffled.push_back({GetPerson(id), 1, 0});
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const std::string& r : readings) {
      utf8.push_back(platform::Cp932ToUtf8(r));
      keys.push_back(SortKey(utf8.back()));
    }
    // Walks the table up to its end row and keeps the first column with a matching title. The
    // titles are compared as CP932 bytes, hence the _sj literals.
    for (int n = 0; !IsListColumnEndRow(OfficerColumnTable(n)); ++n) {
      const char* title = OfficerColumnTable(n)->m_title;
      if (reading_row < 0 && std::strcmp(title, "読み"_sj) == 0) reading_row = n;
      if (numeric_row < 0 && std::strcmp(title, "統率"_sj) == 0) numeric_row = n;
    }
  }

  // Returns the binary key whose memcmp order is the collator's order. The stored length is the
  // one ICU reports, which counts the key's terminating zero byte.
  static std::string SortKey(const std::string& utf8_text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8_text);
    std::string key(64, '\0');
    int32_t n = ucol_getSortKey(Collator(), u.getBuffer(), u.length(), reinterpret_cast<uint8_t*>(key.data()),
                                static_cast<int32_t>(key.size()));
    // ucol_getSortKey returns the length it needs even when the buffer is too small. A result of
    // 80 against the first 64 bytes means the key is incomplete, so the string grows to 80 and the
    // key is made again.
    if (n > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<size_t>(n));
      n = ucol_getSortKey(Collator(), u.getBuffer(), u.length(), reinterpret_cast<uint8_t*>(key.data()), n);
    }
    key.resize(static_cast<size_t>(n));
    return key;
  }
  // Reads the id out of the record, so it holds wherever sorting has moved the entry.
  static int Index(const ListEntry& e) { return person::Id::Get(e.item->record()); }
};

// Built by the first caller. The benchmarks call it ahead of their timing loops, which keeps the
// set-up out of the figures.
World& TheWorld() {
  static World world;
  return world;
}

// The order a reading sort must give: collation, then bytes.
bool KeyLess(const World& w, const ListEntry& a, const ListEntry& b) {
  // Two different readings can share a key, and then their CP932 bytes decide. Identical readings
  // are less in neither direction, so a stable sort leaves them in shuffled order.
  const std::string& ka = w.keys[static_cast<size_t>(World::Index(a))];
  const std::string& kb = w.keys[static_cast<size_t>(World::Index(b))];
  const int c = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
  if (c != 0) return c < 0;
  if (ka.size() != kb.size()) return ka.size() < kb.size();
  return w.readings[static_cast<size_t>(World::Index(a))] < w.readings[static_cast<size_t>(World::Index(b))];
}

void BM_SortByColumn(benchmark::State& state, bool reading) {
  World& w = TheWorld();
  const int row = reading ? w.reading_row : w.numeric_row;
  if (row < 0) {
    state.SkipWithError("column not found");
    return;
  }
  std::vector<ListEntry> entries = w.shuffled;
  for (auto _ : state) {
    // Without this, runs after the first would time the sorting of an already sorted list.
    std::memcpy(entries.data(), w.shuffled.data(), entries.size() * sizeof(ListEntry));
    SortListByColumn(entries.data(), row, kOfficers, OfficerColumnTable, 1);
    benchmark::DoNotOptimize(entries.data());
  }
  // Runs after timing, on what the last iteration left in `entries`.
  if (reading) {
    // The order of the key anchor, so both do the same work.
    std::vector<ListEntry> expected = w.shuffled;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const ListEntry& a, const ListEntry& b) { return KeyLess(w, a, b); });
    for (int i = 0; i < kOfficers; ++i) {
      // Compares ids, not readings, so officers with the same reading must also have kept their
      // shuffled order: the check covers stability too.
      if (World::Index(entries[static_cast<size_t>(i)]) != World::Index(expected[static_cast<size_t>(i)])) {
        state.SkipWithError("the column sort and the key sort disagree");
        break;
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOfficers));
}

// Making the 1500 keys is part of the timed work, unlike in the sortkey-memcmp row, which reads
// the ones stored in World.
void BM_SortByKeys(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<ListEntry> entries = w.shuffled;
  std::vector<std::string> keys(kOfficers);
  for (auto _ : state) {
    std::memcpy(entries.data(), w.shuffled.data(), entries.size() * sizeof(ListEntry));
    // Keys made per sort: reading, UTF-8, sort key.
    for (int i = 0; i < kOfficers; ++i) {
      const char* r = gamedata::ReadText<person::Reading>(entries[static_cast<size_t>(i)].item->record());
      // Stored by officer id because the sort moves the entries but not the keys.
      keys[static_cast<size_t>(World::Index(entries[static_cast<size_t>(i)]))] =
          World::SortKey(platform::Cp932ToUtf8(r));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const ListEntry& a, const ListEntry& b) {
      const std::string& ka = keys[static_cast<size_t>(World::Index(a))];
      const std::string& kb = keys[static_cast<size_t>(World::Index(b))];
      const int c = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
      // Equal keys count as ties here, without KeyLess's fall-back to the reading's bytes.
      return c != 0 ? c < 0 : ka.size() < kb.size();
    });
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOfficers));
}

void BM_SortByColumnStd(benchmark::State& state) {
  World& w = TheWorld();
  const ListColumn* row = OfficerColumnTable(w.numeric_row);
  std::vector<ListEntry> entries = w.shuffled;
  for (auto _ : state) {
    std::memcpy(entries.data(), w.shuffled.data(), entries.size() * sizeof(ListEntry));
    // "a before b" is asked as "b compares greater than a". Ties answer false both ways, as a
    // strict ordering needs, and so keep their order.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const ListEntry& a, const ListEntry& b) { return row->m_compare(&b, &a) > 0; });
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOfficers));
}

// The fixed seed gives both merge sort rows the same input, with about 15 copies of each value.
std::vector<int32_t> Values() {
  std::mt19937 rng(7);
  std::vector<int32_t> v(kOfficers);
  for (int32_t& x : v) x = static_cast<int32_t>(rng() % 100);
  return v;
}

// The first parameter is the caller's context, unused here. Subtracting two truth values gives -1,
// 0 or 1 without the overflow a - b could have: 3 against 7 gives 0 - 1 = -1.
int CompareInts(const void*, const void* l, const void* r) {
  const int32_t a = *static_cast<const int32_t*>(l);
  const int32_t b = *static_cast<const int32_t*>(r);
  return (a > b) - (a < b);
}

void BM_StableMergeSort(benchmark::State& state) {
  // Called for its side effect: StableMergeSort takes its scratch buffer from the pool that World
  // sets up.
  TheWorld();  // pool 3
  const std::vector<int32_t> source = Values();
  std::vector<int32_t> v = source;
  for (auto _ : state) {
    std::memcpy(v.data(), source.data(), v.size() * sizeof(int32_t));
    StableMergeSort(v.data(), v.size(), sizeof(int32_t), CompareInts, nullptr);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOfficers));
}

void BM_StdStableSort(benchmark::State& state) {
  const std::vector<int32_t> source = Values();
  std::vector<int32_t> v = source;
  for (auto _ : state) {
    std::memcpy(v.data(), source.data(), v.size() * sizeof(int32_t));
    // Swapped arguments turn the three-way result into "less": for x = 3 and y = 7, CompareInts
    // sees 7 against 3, returns 1, and x goes first.
    std::stable_sort(v.begin(), v.end(),
                     [](const int32_t& x, const int32_t& y) { return CompareInts(nullptr, &y, &x) > 0; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOfficers));
}

// `how` picks the comparison: 0 the platform's, 1 ICU on UTF-8, anything else the stored keys.
// Neighbours are by officer id, so the pairs are in random order, not sorted. `sum` merely keeps
// the results in use.
void BM_Collation(benchmark::State& state, int how) {
  World& w = TheWorld();
  int sum = 0;
  for (auto _ : state) {
    for (int i = 0; i + 1 < kOfficers; ++i) {
      const size_t a = static_cast<size_t>(i);
      const size_t b = a + 1;
      if (how == 0) {
        sum += platform::CompareLocaleSjis(w.readings[a].c_str(), w.readings[b].c_str());
      } else if (how == 1) {
        // Set afresh for each comparison, since ICU calls do nothing when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        sum += ucol_strcollUTF8(Collator(), w.utf8[a].data(), static_cast<int32_t>(w.utf8[a].size()), w.utf8[b].data(),
                                static_cast<int32_t>(w.utf8[b].size()), &status);
      } else {
        // Compares up to the shorter key's length, with no tie-break on size as the sorts have.
        const size_t n = std::min(w.keys[a].size(), w.keys[b].size());
        sum += std::memcmp(w.keys[a].data(), w.keys[b].data(), n);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kOfficers - 1)));
}

BENCHMARK_CAPTURE(BM_SortByColumn, reading, true)->Name("SortListByColumn/reading/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByKeys)->Name("SortListByColumn/reading/anchor:icu-sortkeys")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortByColumn, numeric, false)
    ->Name("SortListByColumn/numeric/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortByColumnStd)->Name("SortListByColumn/numeric/anchor:std-stable_sort")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableMergeSort)->Name("StableMergeSort/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdStableSort)->Name("StableMergeSort/anchor:std-stable_sort")->Unit(benchmark::kMicrosecond);
// The last argument becomes `how`, so 0, 1 and 2 here must match the branches in BM_Collation.
BENCHMARK_CAPTURE(BM_Collation, ours, 0)->Name("Collation/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Collation, strcoll, 1)->Name("Collation/anchor:ucol_strcollUTF8")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Collation, keys, 2)->Name("Collation/anchor:sortkey-memcmp")->Unit(benchmark::kMicrosecond);

}  // namespace
