// What the details dialog tests share: the harness, the sample cards, a
// two-page card details dialog that counts its slide steps and the keys it
// was given, and entries over stand-in items.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/input/touch_api.h"
#include "platform/sj.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/lists/columns/list_column.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {

// A card master without a record: the rows draw it without a name.
struct StandInItem : CNetCard {};

// The card details with a second page (tab "詳細").
class TwoPageDetails : public CDetailsInfoNetUserCard {
 public:
  int32_t GetPageCount() override { return pages; }
  const char* PageTitle(int32_t page) const override {
    return page == 0 ? CDetailsInfoNetUserCard::PageTitle(0) : "詳細"_sj;
  }
  void AnimateScroll() override {
    ++animations;
    // Open's first call comes after its last create step.
    if (counted != nullptr && built_allocations < 0) built_allocations = counted->LiveBlocks() + counted->FreeCount();
    CDetailsInfoNetUserCard::AnimateScroll();
  }
  void OnSysKeyDown(const RoutedInput& input) override {
    sys_keys_down.push_back(input.m_wparam);
    CDetailsInfoNetUserCard::OnSysKeyDown(input);
  }
  int32_t pages = 2;
  int animations = 0;
  std::vector<uint32_t> sys_keys_down;
  TestAllocator* counted = nullptr;
  int built_allocations = -1;
};

inline DialogParams CardDetailsParams(hvgl::IMemoryAllocator* allocator, int32_t help_id = 100) {
  DialogParams p;
  p.owner_allocator = allocator;
  p.work_allocator = allocator;
  p.view_id = 0;
  p.z = 0x58000;
  p.width = 1024;
  p.height = 372;
  p.content_id = 0x10000;
  p.title_id = help_id;
  return p;
}

class DetailsFixture : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    h_->QuitAt(600);
    ASSERT_TRUE(column_tests::LoadSampleGameData());
    h_->display()->m_input_flags &= ~kInputFlagPenFlicks;
  }
  void TearDown() override {
    if (h_ != nullptr) h_->display()->m_p_modal_root = nullptr;
    InitModalState();
  }
  static std::vector<std::string> Sounds() { return DoubleCallsStartingWith({"PlaySoundEffect"}); }
  // n entries over stand-in items.
  std::vector<ListEntry> StandIns(int n) {
    items_ = std::make_unique<StandInItem[]>(static_cast<size_t>(n > 0 ? n : 1));
    std::vector<ListEntry> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) entries[i] = {&items_[i], 1, 0};
    return entries;
  }
  // The owned sample cards.
  static std::vector<ListEntry> OwnedCards() {
    std::vector<ListEntry> entries;
    for (int i = 0; GetNetUserCard(i) != nullptr; ++i) entries.push_back({GetNetUserCard(i), 1, 0});
    return entries;
  }
  static std::vector<ListEntry> Masters() {
    std::vector<ListEntry> entries;
    for (int i = 0; GetNetCard(i) != nullptr; ++i) entries.push_back({GetNetCard(i), 1, 0});
    return entries;
  }
  // Opens the dialog over the entries (no modal loop).
  void OpenOver(CDetailsInfoNetUserCard* d, std::vector<ListEntry>* entries,
                hvgl::IMemoryAllocator* allocator = nullptr) {
    d->SetParams(CardDetailsParams(allocator != nullptr ? allocator : h_->allocator()));
    d->SetEntries(entries->empty() ? nullptr : entries->data());
    d->SetEntryCount(static_cast<int32_t>(entries->size()));
    d->m_style |= kDialogCancelButton | kDialogNoDarkening;
    d->m_frame_style = kDialogFrameNoPicture;
    d->Open();
  }
  // The middle of visible row r of the dialog's list, in client coordinates.
  static IntPoint RowPoint(const CDetailsInfoBase& d, int r) {
    const IntPoint a = d.m_list->GetAbsolutePos();
    return {a.x + 40, a.y + r * 32 + 16};
  }

  std::unique_ptr<StandInItem[]> items_;
};

}  // namespace orvex::test
