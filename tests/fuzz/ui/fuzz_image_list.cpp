// The image lists on arbitrary shapes and input. The first bytes pick a
// lapped kind or the control and its sizes (degenerate ones included: a view
// no taller than its small picture, a picture width of 0, 0..200 entries);
// then each step is a wheel, a pan with any flags, a timer tick, a click on
// a button, new entries, a new count, a check or a clear. Checks: no
// undefined behaviour; after 40 quiet ticks the position has reached the
// target, at a rest position inside the entry range; a single-choice list
// holds at most one check; only buttons with an entry are visible.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "graphics/view/view_event.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/test_allocator.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/image_list_button.h"
#include "ui/lists/image_list_ctrl.h"
#include "ui/lists/lapped_image_list.h"

namespace {

// A lapped list of the officer fan's kind at any size, with the control's
// buttons (no game data needed).
struct FanProbe : CLappedImageList {
  FanProbe(const IntRect& rect, int32_t count, ListEntry* entries, uint32_t max_checked, int32_t visible, IntSize small,
           IntSize large, hvgl::IMemoryAllocator* allocator)
      : CLappedImageList(0x1000, rect, count, entries, max_checked, visible, nullptr, allocator, {90, 128}, small,
                         large) {
    Build();
  }
  void CreateItemButton(int32_t index) override {
    m_buttons[index] =
        NewImageListButton<CImageListNetUserCardBtn>(m_p_allocator, 1, m_p_allocator, CentreButtonSize());
  }
  // Every click acts like the control's: a toggle.
  void SelectButton(int32_t index) override {
    const int32_t e = EntryOfButton(index);
    SetEntryChecked(e, !IsEntryChecked(e));
  }
};

struct ControlProbe : CImageListCtrl {
  ControlProbe(int32_t count, ListEntry* entries, int32_t gap, int32_t iw, int32_t ih,
               hvgl::IMemoryAllocator* allocator)
      : CImageListCtrl(0x1000, count, 0, entries, nullptr, nullptr, nullptr, allocator, gap, iw, ih, 8, 4, nullptr) {
    Build();
  }
  void CreateItemButton(int32_t index) override {
    m_buttons[index] = NewImageListButton<CImageListNetUserCardBtn>(
        m_p_allocator, 3, m_p_allocator, IntSize{std::max(m_image_width, 1), m_image_height});
  }
};

ViewEvent Event(int32_t type, int32_t id, int32_t x, int32_t y, int32_t value) {
  ViewEvent e;
  e.m_type = type;
  e.m_id = id;
  e.m_x = x;
  e.m_y = y;
  e.m_value = value;
  return e;
}

void CheckInvariants(CImageListBase& list) {
  int checked = 0;
  for (int32_t i = 0; i < list.m_entry_count; ++i) checked += list.IsEntryChecked(i) ? 1 : 0;
  if (list.m_max_checked < 2) FUZZ_CHECK(checked <= 1);
  for (int32_t i = 0; i < list.m_slot_count; ++i) {
    const CImageListBtn* b = list.m_buttons[i];
    if (b == nullptr || !(b->m_flags & kViewVisible)) continue;
    const int32_t entry = list.FirstEntryAt(list.m_pos) - list.m_centre_slot + list.RelativeSlot(i);
    FUZZ_CHECK(entry >= 0 && entry < list.m_entry_count);
  }
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string("\x00\x0a\x00\x60\x05\x00", 6) + std::string("\x00\x01\x00\x02\x00\x00\x03\x00", 8),
      std::string("\x01\x20\x00\x10\x01\x01", 6) + std::string("\x01\x10\x00\x04\x00\x02\x00\x00\x04\x03\x00", 11),
      std::string("\x00\x03\x02\x01\x05\x00", 6) + std::string("\x05\x03\x00\x06\x07\x00\x02\x00", 8),
      std::string("\x01\x00\x00\x00\x00\x00", 6) + std::string("\x03\x01\x00\x04\x00\x07\x00", 7),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  const bool control = in.Byte() & 1;
  int32_t count = in.Byte() % 201;
  const uint8_t a = in.Byte();
  const uint8_t b = in.Byte();
  const uint8_t c = in.Byte();
  const uint32_t max_checked = in.Byte() % 3;

  // Cards without records: the buttons draw their frames only.
  static CNetUserCard items[200];
  std::vector<ListEntry> entries;
  for (int32_t i = 0; i < 200; ++i) entries.push_back({&items[i], i % 9 != 8, 0});
  std::vector<ListEntry> others = entries;

  orvex::test::TestAllocator alloc;
  {
    // Views come from the system allocator through new; these live here.
    std::optional<ControlProbe> ctrl;
    std::optional<FanProbe> fan;
    CImageListBase* list = nullptr;
    if (control) {
      list = &ctrl.emplace(count, entries.data(), a % 8, b % 40, 1 + c % 40, &alloc);
    } else {
      // Heights from 1, small sizes up to 99: low views included.
      const IntRect rect{0, 0, 1 + a % 64, 1 + b};
      const IntSize small{1 + c % 40, 1 + (c * 7) % 99};
      list = &fan.emplace(rect, count, entries.data(), max_checked, 1 + a % 7, small, IntSize{small.w * 2, small.h * 2},
                          &alloc);
    }
    list->SetVisible(true);
    list->SetEnabled(true);
    ListEntry* current = entries.data();
    for (int step = 0; step < 64 && !in.Done(); ++step) {
      switch (in.Byte() % 8) {
        case 0:
          list->OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, in.Signed16() % 50));
          break;
        case 1: {
          const int32_t flags = in.Byte();
          list->OnEvent(Event(kViewEventPan, flags, in.Signed16(), in.Signed16(), 0));
          break;
        }
        case 2:
          list->OnTimer(list->TimerId(), 1);
          break;
        case 3: {
          const int32_t index = in.Byte() % std::max(list->m_slot_count, 1);
          if (list->m_buttons[index] != nullptr) list->OnButtonClicked(list->m_buttons[index]);
          break;
        }
        case 4:
          count = in.Byte() % 201;
          current = (in.Byte() & 1) ? others.data() : entries.data();
          list->SetEntries(count, current);
          break;
        case 5:
          count = std::min<int32_t>(in.Byte() % 201, 200);
          list->SetEntryCount(count);
          break;
        case 6:
          list->SetEntryChecked(in.Signed16(), in.Byte() & 1);
          break;
        case 7:
          list->ClearChecked();
          break;
      }
      CheckInvariants(*list);
    }
    // The finger lifts, then 40 quiet ticks.
    list->OnEvent(Event(kViewEventPan, 4, 0, 0, 0));
    for (int i = 0; i < 40; ++i) list->OnTimer(list->TimerId(), 1);
    FUZZ_CHECK(list->m_pos == list->m_target);
    int32_t rest = list->m_pos;
    FUZZ_CHECK(list->ClampTarget(0, &rest) == 0);
    if (list->m_pitch != 0 && list->m_entry_count > 0) FUZZ_CHECK(IsStepBoundary(list->m_pitch, list->m_pos));
    CheckInvariants(*list);
    list->ReleaseGraphics();
  }
  FUZZ_CHECK(alloc.LiveBlocks() == 0);
  return 0;
}
