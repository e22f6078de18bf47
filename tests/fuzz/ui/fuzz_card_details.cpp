// The card details dialog over arbitrary cards (the input as
// card_fuzz_input.h reads it). The dialog runs its modal loop on the UI
// harness: a few row clicks, a redraw of its contents and a right click.
// Checks: the answer is a row of the list (0 without rows), every entry is
// unchecked at the end, and the dialog's allocator is back at baseline.
// Each input creates, draws and closes a whole 1920 x 1080 dialog; the
// records and the dialog's reading of them go through fuzz_card_records,
// which draws nothing.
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
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/ui/card_fuzz_input.h"
#include "tests/support/tree_paths.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/lists/columns/list_column.h"
#include "ui/widgets/modal_loop.h"

// GCC names its address sanitizer with a macro, clang (the libFuzzer tree)
// through __has_feature: without it the recycling allocator poisoned
// nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_FUZZ_ASAN 1
#endif
#endif

#if defined(ORVEX_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#define ORVEX_FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORVEX_FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ORVEX_FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define ORVEX_FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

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

}  // namespace

ORVEX_FUZZ_SEEDS { return card_fuzz::CardSeeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvex::test::UiHarness* h = Harness();
  card_fuzz::CardInput input = card_fuzz::ReadCardInput(data, size);
  const int32_t mode = input.mode;
  const int32_t key = input.key;
  const int32_t(&clicks)[4] = input.clicks;
  std::vector<ListEntry>& entries = input.entries;
  const int32_t count = static_cast<int32_t>(entries.size());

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
