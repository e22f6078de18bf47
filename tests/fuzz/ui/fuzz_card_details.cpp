// The card details dialog over arbitrary cards. The first bytes pick the
// mode (owned cards or card masters), the number of masters and of owned
// cards, which are then read from the bytes that follow through the online
// tables' imports (which check the length), the entry count and the key.
// Each entry byte points the entry at a card of the mode's table, at no
// card, or at the previous entry's card. The dialog runs its modal loop on
// the UI harness: a few row clicks, a redraw of its contents and a right
// click. Checks: the answer is a row of the list (0 without rows), every
// entry is unchecked at the end, and the dialog's allocator is back at
// baseline.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/gamedata/game_data.h"
#include "foundation/hvgl/memory_allocator.h"
#include "data/gamedata/online_tables.h"
#include "graphics/images/image_atlas.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/tree_paths.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/lists/columns/list_column.h"
#include "ui/widgets/modal_loop.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVEX_FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORVEX_FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ORVEX_FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define ORVEX_FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kMasterBytes = 79;  // a card master record
constexpr size_t kOwnedBytes = 24;   // an owned card record

orvex::test::UiHarness* Harness() {
  static orvex::test::UiHarness* harness = [] {
    // A libFuzzer run outside CTest finds the build tree's sample data.
    setenv("ORVEX_SAMPLE_DIR", (std::string(ORVEX_BINARY_DIR) + "/sample").c_str(), 0);
    std::string error;
    orvex::test::UiHarness* h = orvex::test::UiHarness::Shared(&error);
    if (h == nullptr || !column_tests::LoadSampleGameData()) {
      std::fprintf(stderr, "fuzz_card_details: %s\n", h == nullptr ? error.c_str() : "no sample game data");
      std::abort();
    }
    return h;
  }();
  harness->Reset();  // frame numbers from 1, no steps left
  return harness;
}

// Takes a reference on every picture group loaded now that it holds none
// of yet: the dialog loads its groups (frame, parts, title, the cards')
// when it opens and releases them when it closes, and unpacking them again
// for every input was nearly all of an input's time. Held, they load once
// per process, as while a screen that holds them is open.
void HoldLoadedGroups() {
  static bool held[kImageGroupCount] = {};
  if (g_image_part_atlas == nullptr) return;
  for (int g = 0; g < kImageGroupCount; ++g) {
    if (held[g] || g_image_part_atlas->sheets[g] == nullptr) continue;
    held[g] = LoadImageGroup(g) != 0;
  }
}

// The dialog's allocator, kept for the whole process: a block freed goes
// to a list by size and alignment and is handed out again for the next
// request of that size, poisoned for ASan while it waits (a use after the
// dialog freed it is still reported). The dialog allocates the same
// multi-megabyte surfaces at every open; fresh blocks from the system cost
// a mapping and a page fault per page for every input, most of an input's
// time besides the dialog's own drawing. A block comes back as the last
// input left it, not filled: the surfaces clear their planes themselves.
class RecyclingAllocator final : public hvgl::IMemoryAllocator {
 public:
  ~RecyclingAllocator() override {
    for (auto& [key, blocks] : free_) {
      for (void* p : blocks) Release(p, key.first);
    }
    for (auto& [p, block] : live_) Release(const_cast<void*>(p), block.size);
  }

  static void Release(void* p, int size) {
    ORVEX_FUZZ_UNPOISON(p, Rounded(size));
    std::free(p);
  }

  int LiveBlocks() const { return static_cast<int>(live_.size()); }

  int GetMaxFreeBlockSize() const override { return INT32_MAX; }
  int GetUsedSizeByTag(int category) const override {
    int n = 0;
    for (const auto& [p, block] : live_) n += block.tag.category == category ? block.size : 0;
    return n;
  }
  int GetUsedSize() const override { return used_; }
  int GetCapacity() const override { return INT32_MAX; }
  void* Alloc(int size, const hvgl::AllocTag* tag) override { return AllocAligned(size, 16, tag); }
  void* AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) override {
    if (size < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0 || alignment > 64) return nullptr;
    const Key key{size, alignment};
    void* p = nullptr;
    auto it = free_.find(key);
    if (it != free_.end() && !it->second.empty()) {
      p = it->second.back();
      it->second.pop_back();
      ORVEX_FUZZ_UNPOISON(p, static_cast<size_t>(size));
    } else {
      p = std::aligned_alloc(64, Rounded(size));
      if (p == nullptr) return nullptr;
      // The rounding's bytes past the payload are never the caller's.
      ORVEX_FUZZ_POISON(static_cast<uint8_t*>(p) + size, Rounded(size) - static_cast<size_t>(size));
    }
    live_[p] = {size, alignment, tag != nullptr ? *tag : hvgl::AllocTag{}};
    used_ += size;
    peak_ = std::max(peak_, used_);
    return p;
  }
  void* Realloc(void* p, int size, const hvgl::AllocTag* tag) override { return ReallocAligned(p, size, 16, tag); }
  void* ReallocAligned(void* p, int size, int alignment, const hvgl::AllocTag* tag) override {
    auto it = live_.find(p);
    const int old_size = it != live_.end() ? it->second.size : 0;
    void* q = AllocAligned(size, alignment, tag);
    if (q == nullptr) return nullptr;
    if (it != live_.end()) {
      std::memcpy(q, p, static_cast<size_t>(std::min(old_size, size)));
      Free(p);
    }
    return q;
  }
  void Free(void* p) override {
    auto it = live_.find(p);
    if (it == live_.end()) return;
    const Block block = it->second;
    live_.erase(it);
    used_ -= block.size;
    ORVEX_FUZZ_POISON(p, static_cast<size_t>(block.size));
    free_[{block.size, block.alignment}].push_back(p);
  }
  int CountUsedBlocks() const override { return LiveBlocks(); }
  int GetPeakUsedSize() const override { return peak_; }
  void ResetPeakUsedSize() override { peak_ = used_; }
  int GetBlockSize(const void* p) const override {
    auto it = live_.find(p);
    return it != live_.end() ? it->second.size : 0;
  }
  bool IsThreadSafe() const override { return false; }
  hvgl::AllocTag* GetBlockTag(void* p) override {
    auto it = live_.find(p);
    return it != live_.end() ? &it->second.tag : nullptr;
  }

 private:
  static size_t Rounded(int size) { return (static_cast<size_t>(size) + 64) / 64 * 64; }
  struct Block {
    int size;
    int alignment;
    hvgl::AllocTag tag;
  };
  using Key = std::pair<int, int>;  // size, alignment
  std::map<const void*, Block> live_;
  std::map<Key, std::vector<void*>> free_;
  int used_ = 0;
  int peak_ = 0;
};

// n records of varied bytes.
std::string Records(size_t n, size_t bytes, uint8_t seed) {
  std::string s(n * bytes, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  // mode, masters, owned, entries, key (i16), click rows (4), then the
  // records, then the entry bytes.
  const auto head = [](uint8_t mode, uint8_t masters, uint8_t owned, uint8_t entries, uint8_t key) {
    return std::string{static_cast<char>(mode),
                       static_cast<char>(masters),
                       static_cast<char>(owned),
                       static_cast<char>(entries),
                       static_cast<char>(key),
                       0,
                       1,
                       3,
                       5,
                       0x7f};
  };
  return {
      head(0, 3, 4, 4, 1) + Records(3, kMasterBytes, 1) + Records(4, kOwnedBytes, 2) + std::string("\x00\x01\x02\x03"),
      head(1, 5, 0, 6, 2) + Records(5, kMasterBytes, 9) + std::string("\x00\x41\x82\x01\xc0\x04", 6),
      head(0, 2, 6, 12, 0) + Records(2, kMasterBytes, 0) + Records(6, kOwnedBytes, 0) + std::string(12, '\x05'),
      head(1, 0, 0, 3, 0),
      head(0, 1, 1, 0, 0) + Records(1, kMasterBytes, 3),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvex::test::UiHarness* h = Harness();
  FuzzReader in{data, size};
  const int32_t mode = in.Byte() & 1;
  const int32_t masters = in.Byte() % 9;
  const int32_t owned = in.Byte() % 9;
  const int32_t count = in.Byte() % 24;
  const int32_t key = in.Signed16();
  int32_t clicks[4];
  for (int32_t& c : clicks) c = in.Byte();

  // The tables hold only what this input brings: emptied, then imported.
  const char none = 0;
  FUZZ_CHECK(ImportNetCards(GetNetCardElement(), &none, 0, 0));
  FUZZ_CHECK(ImportNetUserCards(GetNetUserCardElement(), &none, 0, 0));
  const std::string master_bytes = in.Take(masters * kMasterBytes);
  const std::string owned_bytes = in.Take(owned * kOwnedBytes);
  ImportNetCards(GetNetCardElement(), master_bytes.data(), master_bytes.size(), masters);
  ImportNetUserCards(GetNetUserCardElement(), owned_bytes.data(), owned_bytes.size(), owned);

  std::vector<ListEntry> entries(static_cast<size_t>(count));
  CObject* previous = nullptr;
  for (ListEntry& e : entries) {
    const uint8_t b = in.Byte();
    CObject* item = nullptr;
    if ((b >> 6) == 1) {
      item = previous;
    } else if ((b >> 6) == 0) {
      item = mode != 0 ? static_cast<CObject*>(GetNetCard(b & 0x3f)) : GetNetUserCard(b & 0x3f);
    }
    e = {item, 1, (b >> 5) & 1};
    previous = item;
  }

  static RecyclingAllocator alloc;
  h->QuitAt(400);  // a dialog that never ends stops the run
  h->WhenModalRoot(0, [&] {
    CDetailsInfoNetUserCard* d =
        static_cast<CDetailsInfoNetUserCard*>(static_cast<CView*>(h->display()->m_p_modal_root));
    const IntPoint a = d->m_list->GetAbsolutePos();
    for (int32_t c : clicks) {
      if (c == 0x7f) break;
      h->script().MoveTo(a.x + 40, a.y + (c % 12) * 32 + 16).LeftDown().LeftUp();
    }
    d->DrawContents();
    HoldLoadedGroups();
    h->script().RightDown().RightUp();
  });
  const int32_t row = mode != 0 ? RunNetCardDetails(key, nullptr, &alloc, &alloc, entries.data(), count)
                                : RunNetUserCardDetails(key, nullptr, &alloc, &alloc, entries.data(), count);
  InitModalState();
  h->display()->m_p_modal_root = nullptr;

  FUZZ_CHECK(row >= 0 && (row < count || row == 0));
  for (const ListEntry& e : entries) FUZZ_CHECK(e.checked == 0);
  FUZZ_CHECK(alloc.LiveBlocks() == 0);
  return 0;
}
