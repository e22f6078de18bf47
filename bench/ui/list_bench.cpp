// The list windows, over the list box scene at 1920 x 1080:
//
//   ListRenderOneRow/ours          RenderRows after the top moved by one row
//                                  (one row drawn, the ring rotated)
//   ListRenderFraction/ours        RenderRows after a sub-row scroll (the
//                                  sprites move, nothing is drawn)
//   ListRenderFull/ours            RenderRows of a full rebuild (14 rows x 3
//                                  pictures)
//   ListSort1000/ours              SortListByColumn (StableMergeSort) of 1000
//                                  sample rows by a number column
//   ListSort1000/anchor:std-stable-sort  std::stable_sort of the same rows
//                                  with the same comparator
//   ListHeaderHover/ours           CListHeaderView::SetHoverColumn moving
//                                  between two titles (a header redraw)
//
// and over the sample officers (the list scene's data) in a CListBase of
// the officer list's first page:
//
//   ListCellTexts/ours             GetCellText of every visible cell (14
//                                  rows, as at 1280 x 720)
//   ListCellTexts/anchor:libc      snprintf of the same values (the number
//                                  of a number column, else the text)
//   ListFullRedraw/ours            CListWindow::Redraw(1) of the visible rows
//   ListFullRedraw/anchor:textarea the same strings drawn with
//                                  CTextArea::DrawStringAt alone
//   ListSlideFrame/ours            one frame of a column-page slide: the
//                                  slide's tick (16 ms on) and the present
//
// Over the build tree's sample install (the sample_data target).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui/widget_runtime.h"
#include "data/gamedata/game_data.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/list_source.h"
#include "ui/lists/list_window.h"
#include "tools/widget_demo/scenes/sample_list.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/list_header.h"
#include "ui/lists/scroll_bar.h"

namespace {

// Times the list windows on two long-lived fixtures, a list box scene and an officer list, each
// built on first use and then shared by later benchmarks. The render benchmarks change the list's
// scroll fields directly and then call for a render, and those that move the list put it back
// afterwards because the next one finds the same object. The sort pair works on its own rows
// instead. The reference rows gather their strings through the same cell walk as the measured
// ones, before timing starts, so that both sides handle the same content.
constexpr int kSortRows = 1000;
constexpr int kSortColumnRow = 2;

// Returns the shared scene, opening it on the first call, or null after marking the run as
// skipped. The static keeps ownership, so callers must not delete the pointer. A failed opening
// leaves it null and the next call tries again.
widget_scenes::ListboxSceneBase* Scene(benchmark::State& state) {
  static std::unique_ptr<widget_scenes::ListboxSceneBase> scene;
  std::string error;
  if (ui_bench::WidgetRuntime(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  if (scene == nullptr) scene = widget_scenes::OpenListboxScene(ui_bench::kScreenW, ui_bench::kScreenH, nullptr);
  if (scene == nullptr) state.SkipWithError("the list box scene could not be opened");
  return scene.get();
}

void ListRenderOneRow(benchmark::State& state) {
  widget_scenes::ListboxSceneBase* scene = Scene(state);
  if (scene == nullptr) return;
  widget_scenes::SampleList* list = scene->list();
  // Start from a fully drawn list at row 10, so that the first timed step, to row 11, already
  // differs by exactly one row.
  list->m_top_row = 10;
  list->Redraw(1);
  int32_t top = 10;
  for (auto _ : state) {
    // Going back and forth between 10 and 11 keeps every step at one row however many iterations
    // run, with no end of the list to reach.
    top = top == 10 ? 11 : 10;
    list->m_top_row = top;
    list->RenderRows();
  }
  list->m_top_row = 0;
  list->Redraw(1);
}

void ListRenderFraction(benchmark::State& state) {
  widget_scenes::ListboxSceneBase* scene = Scene(state);
  if (scene == nullptr) return;
  widget_scenes::SampleList* list = scene->list();
  int32_t fraction = 0;
  for (auto _ : state) {
    // The value changes on each pass, 10 then 0 then 10, while the top row stays put, so no new
    // row comes into view.
    fraction = fraction == 0 ? 10 : 0;
    list->m_p_scroll_bar->m_fraction = fraction;
    list->RenderRows();
  }
  list->m_p_scroll_bar->m_fraction = 0;
  list->RenderRows();
}

void ListRenderFull(benchmark::State& state) {
  widget_scenes::ListboxSceneBase* scene = Scene(state);
  if (scene == nullptr) return;
  widget_scenes::SampleList* list = scene->list();
  for (auto _ : state) {
    // Raised again before every call, so that each pass is a full rebuild whatever the previous
    // one left in the flag.
    list->m_full_redraw = 1;
    list->RenderRows();
  }
}

// Copies the drawer's rows, which must lie one after another in memory from entry 0. The order
// depends on the row count alone.
std::vector<ListEntry> SortInput(widget_scenes::SampleListDrawer* drawer) {
  std::vector<ListEntry> entries(drawer->GetEntry(0), drawer->GetEntry(0) + drawer->rows());
  // A shuffled order: a fixed permutation so both rows sort the same input.
  for (size_t i = 0; i < entries.size(); ++i) std::swap(entries[i], entries[(i * 7919) % entries.size()]);
  return entries;
}

void ListSort1000(benchmark::State& state) {
  widget_scenes::SampleListDrawer drawer(kSortRows, 1, 3);
  const std::vector<ListEntry> input = SortInput(&drawer);
  std::vector<ListEntry> entries;
  for (auto _ : state) {
    // Sorting happens in place, so the shuffled order must be restored or later passes would sort
    // sorted rows. The copy is timed here and in the std::stable_sort row alike.
    entries = input;
    SortListByColumn(entries.data(), kSortColumnRow, kSortRows, &widget_scenes::SampleListColumn, 1);
    benchmark::ClobberMemory();
  }
}

void ListSortStd(benchmark::State& state) {
  widget_scenes::SampleListDrawer drawer(kSortRows, 1, 3);
  const std::vector<ListEntry> input = SortInput(&drawer);
  // The comparator is looked up once, before timing, from the same column that the other sort is
  // given.
  const ListColumnCompareFn compare = widget_scenes::SampleListColumn(kSortColumnRow)->m_compare;
  std::vector<ListEntry> entries;
  for (auto _ : state) {
    entries = input;
    std::stable_sort(entries.begin(), entries.end(),
                     [compare](const ListEntry& a, const ListEntry& b) { return compare(&a, &b) < 0; });
    benchmark::ClobberMemory();
  }
}

void ListHeaderHover(benchmark::State& state) {
  widget_scenes::ListboxSceneBase* scene = Scene(state);
  if (scene == nullptr) return;
  CListHeaderView* header = scene->list()->m_p_header;
  int32_t column = 1;
  for (auto _ : state) {
    // The first call passes column 2 with its rectangle at x 217, the next column 1 at x 137, so
    // no call repeats the column before it.
    column = column == 1 ? 2 : 1;
    header->SetHoverColumn({57 + column * 80, 0, 60, 32}, true, column, 0);
  }
}

// The officer list over the sample officers, open on the runtime's screen.
constexpr int kVisibleRows = 14;
// The source is built over the entries and the list over the source. Members are destroyed in
// reverse order, so the list goes first and the entries last; keep this declaration order.
struct OfficerList {
  std::vector<ListEntry> entries;
  ListSource source{};
  std::unique_ptr<CListBase> list;
  bool open = false;
};

// Builds the officer list on the first call and returns it only if it opened. Unlike the list box
// scene, a failure is final: the object exists with its open flag false, and each later call skips
// its run.
OfficerList* Officers(benchmark::State& state) {
  static std::unique_ptr<OfficerList> made;
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  if (made == nullptr) {
    made = std::make_unique<OfficerList>();
    if (widget_scenes::LoadListSceneData(ORVEX_BINARY_DIR "/sample/install")) {
      // All 100 entries are added before the vector's address is handed on, since growing it could
      // move the storage.
      for (int i = 0; i < 100; ++i) made->entries.push_back({g_game_data.m_person.Item(i), 1, 0});
      made->source.Init(made->entries.data(), static_cast<uint32_t>(made->entries.size()), 0, 1, 0, 0,
                        OfficerColumnTable, kOfficerMainPages);
      made->source.Prepare(display->m_p_allocator);
      made->list = std::make_unique<CListBase>(&made->source);
      made->open = made->list->Open(kListTypeOfficers, display->m_p_allocator, 0, 1, 0, 0x60000, 32);
    }
  }
  if (!made->open) state.SkipWithError("the officer list could not be opened over the sample data");
  return made->open ? made.get() : nullptr;
}

// f(row, column index, column, text) for every visible cell of the first
// page, row by row.
template <class F>
void ForEachVisibleCell(CListBase& list, F f) {
  // Columns are read until the end marker, with 64 as an upper bound. The text handed to the
  // callback may be null, and callbacks that keep it make their own copy.
  CListBaseDL* painter = list.m_painter;
  for (int32_t r = 0; r < kVisibleRows; ++r) {
    for (int32_t c = 0; c < 64 && !IsListColumnEndRow(painter->GetColumn(c, 0, 0)); ++c) {
      // Reset for each cell, so a style written for one cell cannot carry over into the next call.
      int32_t style = 0;
      f(r, c, painter->GetColumn(c, 0, 0), painter->GetCellText(r, c, &style, 0, 0));
    }
  }
}

void ListCellTexts(benchmark::State& state) {
  OfficerList* o = Officers(state);
  if (o == nullptr) return;
  int64_t cells = 0;
  for (auto _ : state) {
    ForEachVisibleCell(*o->list, [&cells](int32_t, int32_t, const ListColumn*, const char* text) {
      benchmark::DoNotOptimize(text);
      // Counted across all iterations, so the total goes to the item counter without being
      // multiplied by the iteration count.
      ++cells;
    });
  }
  state.SetItemsProcessed(cells);
}

void ListCellTextsLibc(benchmark::State& state) {
  OfficerList* o = Officers(state);
  if (o == nullptr) return;
  struct Cell {
    bool number;
    int32_t value;
    std::string text;
  };
  std::vector<Cell> cells;
  CListBaseDL* painter = o->list->m_painter;
  ForEachVisibleCell(*o->list, [&](int32_t r, int32_t, const ListColumn* column, const char* text) {
    // A cell counts as a number only if its column has a value function and its text starts with a
    // digit. A text of "85" is formatted from its integer, while "-" or an empty text is printed
    // as a string. Null is tested before the first character is read.
    const bool number = column->m_value != nullptr && text != nullptr && text[0] >= '0' && text[0] <= '9';
    cells.push_back({number, number ? column->m_value(painter->GetEntry(r)->item) : 0, text != nullptr ? text : ""});
  });
  // Texts longer than 127 bytes are cut by snprintf, which keeps the terminating zero.
  char buffer[128];
  for (auto _ : state) {
    for (const Cell& cell : cells) {
      if (cell.number) {
        std::snprintf(buffer, sizeof(buffer), "%d", cell.value);
      } else {
        std::snprintf(buffer, sizeof(buffer), "%s", cell.text.c_str());
      }
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

void ListFullRedraw(benchmark::State& state) {
  OfficerList* o = Officers(state);
  if (o == nullptr) return;
  for (auto _ : state) {
    o->list->Redraw(1);
    benchmark::ClobberMemory();
  }
}

void ListFullRedrawTextArea(benchmark::State& state) {
  OfficerList* o = Officers(state);
  if (o == nullptr) return;
  struct Cell {
    int x, y;
    std::string text;
  };
  std::vector<Cell> cells;
  int x = 0;
  ForEachVisibleCell(*o->list, [&](int32_t r, int32_t c, const ListColumn* column, const char* text) {
    // The running x is shared between calls and starts over at each row's first column. Column
    // widths of 80 and 60 would place the first three cells at 0, 80 and 140.
    if (c == 0) x = 0;
    // Rows are 32 pixels high with the text 4 pixels down, so row 13 is drawn at y 420 on a
    // surface 448 high.
    cells.push_back({x, r * 32 + 4, text != nullptr ? text : ""});
    x += column->m_width;
  });
  COrvexSurface* surface = NewOwnedSurface(1024, 32 * kVisibleRows, ui_bench::WidgetRuntime(nullptr)->m_p_allocator);
  if (surface == nullptr) {
    state.SkipWithError("no surface");
    return;
  }
  for (auto _ : state) {
    // Clearing the surface and setting up the text area are repeated on each pass and are part of
    // the measured time.
    surface->Clear();
    CTextArea area(surface);
    SetTextAreaStyle(0, &area);
    for (const Cell& cell : cells) area.DrawStringAt(cell.x, cell.y, 0, cell.text.c_str());
    benchmark::ClobberMemory();
  }
  DeleteSurface(surface);
}

void ListSlideFrame(benchmark::State& state) {
  OfficerList* o = Officers(state);
  if (o == nullptr) return;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(nullptr);
  CListBase& list = *o->list;
  int32_t target = 1;
  // Starts a slide by sending the list the click event of a page tab, then flips the target so
  // that the next click asks for the other page: 1, 0, 1 and so on.
  const auto start = [&] {
    ViewEvent click;
    click.m_type = kViewEventClick;
    click.m_id = kListTabBaseId + target;
    list.OnEvent(click);
    target = target == 1 ? 0 : 1;
  };
  start();
  for (auto _ : state) {
    // The runtime's clock is moved by hand, so each pass stands for a frame 16 ms later however
    // long the drawing took.
    ui_bench::RuntimeClock().now_ms += 16;
    list.m_p_callback->OnTick();
    PresentFrame(display);
    // A mode of 0 means that no slide is running any more. The next one is started with the timer
    // paused, so the click's own work is left out and the following pass has a slide to advance.
    if (list.m_p_callback->m_mode == 0) {
      state.PauseTiming();
      start();
      state.ResumeTiming();
    }
  }
}

}  // namespace

// The given names replace the function names in the output and are what a benchmark filter
// matches.
BENCHMARK(ListRenderOneRow)->Name("ListRenderOneRow/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListRenderFraction)->Name("ListRenderFraction/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListRenderFull)->Name("ListRenderFull/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSort1000)->Name("ListSort1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSortStd)->Name("ListSort1000/anchor:std-stable-sort")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListHeaderHover)->Name("ListHeaderHover/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListCellTexts)->Name("ListCellTexts/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListCellTextsLibc)->Name("ListCellTexts/anchor:libc")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListFullRedraw)->Name("ListFullRedraw/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListFullRedrawTextArea)->Name("ListFullRedraw/anchor:textarea")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSlideFrame)->Name("ListSlideFrame/ours")->Unit(benchmark::kMicrosecond);
