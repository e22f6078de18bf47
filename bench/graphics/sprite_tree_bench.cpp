// The sprite tree with 10,000 sprites on keys 0..999 (many ties): inserting
// all, removing all, re-sorting each after a key change, and walking the
// draw list, beside std::multiset<(key, sequence)> doing the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "graphics/sprites/sprite.h"
#include "tools/mkdata/gen/det_random.h"

namespace {

// Times four operations on the sprite tree and the same four on a std::multiset, so that each pair
// of rows can be compared. Keys feeds both sides from fixed seeds, which gives the two containers
// equal keys in equal order. Tree owns the sprites and the screen that links them, while the set
// rows hold pairs of key and sequence number. Filling or emptying that a row does not measure is
// left out of its time.
constexpr int kCount = 10000;

std::vector<uint32_t> Keys(uint64_t seed) {
  mkdata::DetRandom random(seed);
  std::vector<uint32_t> keys(kCount);
  for (uint32_t& k : keys) k = random.Next32() % 1000;
  return keys;
}

// Each sprite has its own allocation because the tree links sprites by address, which must hold
// while the vector grows. The sprites are destroyed before the screen (reverse member order), so a
// row has to empty the tree before it goes out of scope.
struct Tree {
  COrvexSpriteManager screen;
  std::vector<std::unique_ptr<COrvexSprite>> sprites;
  explicit Tree(const std::vector<uint32_t>& keys) {
    for (uint32_t k : keys) {
      sprites.push_back(std::make_unique<COrvexSprite>());
      sprites.back()->m_z = k;
    }
  }
  void InsertAll() {
    for (auto& s : sprites) AddSpriteToScreen(s.get(), &screen);
  }
  void RemoveAll() {
    for (auto& s : sprites) RemoveSpriteFromScreen(s.get(), &screen);
  }
};

void TreeInsert(benchmark::State& state) {
  Tree tree(Keys(1));
  for (auto _ : state) {
    tree.InsertAll();
    // Emptied with the clock stopped, so the next pass starts from an empty tree and adds no
    // sprite twice.
    state.PauseTiming();
    tree.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void TreeRemove(benchmark::State& state) {
  Tree tree(Keys(1));
  for (auto _ : state) {
    state.PauseTiming();
    tree.InsertAll();
    state.ResumeTiming();
    tree.RemoveAll();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void TreeResort(benchmark::State& state) {
  Tree tree(Keys(1));
  tree.InsertAll();
  const std::vector<uint32_t> next = Keys(2);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      COrvexSprite* s = tree.sprites[static_cast<size_t>(i)].get();
      // The old key's low bit is xored into the new key, which stays within 0..999. With a next
      // key of 7 and an old key of 4 the passes give 7, 6, 7; with a next key of 6 they give 6
      // each time.
      s->m_z = next[static_cast<size_t>(i)] ^ (s->m_z & 1);
      ResortSprite(s, &tree.screen);
    }
  }
  tree.RemoveAll();
  state.SetItemsProcessed(state.iterations() * kCount);
}

void TreeWalk(benchmark::State& state) {
  Tree tree(Keys(1));
  tree.InsertAll();
  for (auto _ : state) {
    uint64_t sum = 0;
    COrvexBaseLink* head = &tree.screen.m_header;
    // The draw list is a ring through the header, which is no sprite: the walk ends on reaching it
    // again, before the cast.
    for (COrvexBaseLink* link = head->m_p_next; link != head; link = link->m_p_next) {
      sum += static_cast<COrvexSprite*>(link)->m_z;
    }
    benchmark::DoNotOptimize(sum);
  }
  tree.RemoveAll();
  state.SetItemsProcessed(state.iterations() * kCount);
}

using Model = std::multiset<std::pair<uint32_t, int>>;

void SetInsert(benchmark::State& state) {
  const std::vector<uint32_t> keys = Keys(1);
  for (auto _ : state) {
    Model model;
    for (int i = 0; i < kCount; ++i) model.insert({keys[static_cast<size_t>(i)], i});
    state.PauseTiming();
    // Cleared while paused, so that freeing the nodes is not counted as insertion.
    model.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void SetRemove(benchmark::State& state) {
  const std::vector<uint32_t> keys = Keys(1);
  for (auto _ : state) {
    state.PauseTiming();
    Model model;
    std::vector<Model::iterator> at;
    for (int i = 0; i < kCount; ++i) at.push_back(model.insert({keys[static_cast<size_t>(i)], i}));
    state.ResumeTiming();
    // Erasing through a saved iterator needs no key search, and a multiset erase leaves the other
    // iterators valid.
    for (auto it : at) model.erase(it);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void SetResort(benchmark::State& state) {
  const std::vector<uint32_t> keys = Keys(1), next = Keys(2);
  Model model;
  std::vector<Model::iterator> at;
  for (int i = 0; i < kCount; ++i) at.push_back(model.insert({keys[static_cast<size_t>(i)], i}));
  int seq = kCount;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      // The old key is read before the erase, which invalidates its iterator. The rising sequence
      // number then puts the entry behind its equals.
      const uint32_t k = next[static_cast<size_t>(i)] ^ (at[static_cast<size_t>(i)]->first & 1);
      model.erase(at[static_cast<size_t>(i)]);
      at[static_cast<size_t>(i)] = model.insert({k, seq++});
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void SetWalk(benchmark::State& state) {
  const std::vector<uint32_t> keys = Keys(1);
  Model model;
  for (int i = 0; i < kCount; ++i) model.insert({keys[static_cast<size_t>(i)], i});
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& e : model) sum += e.first;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("SpriteTree/insert/ours", TreeInsert)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/insert/anchor:std-multiset", SetInsert)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/remove/ours", TreeRemove)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/remove/anchor:std-multiset", SetRemove)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/resort/ours", TreeResort)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/resort/anchor:std-multiset", SetResort)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/walk/ours", TreeWalk)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SpriteTree/walk/anchor:std-multiset", SetWalk)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
