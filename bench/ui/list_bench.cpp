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
// Over the build tree's sample install (the sample_data target).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui/widget_runtime.h"
#include "tools/widget_demo/scenes/sample_list.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/list_header.h"
#include "ui/lists/scroll_bar.h"

namespace {

constexpr int kSortRows = 1000;
constexpr int kSortColumnRow = 2;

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
  list->m_top_row = 10;
  list->Redraw(1);
  int32_t top = 10;
  for (auto _ : state) {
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
    list->m_full_redraw = 1;
    list->RenderRows();
  }
}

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
    entries = input;
    SortListByColumn(entries.data(), kSortColumnRow, kSortRows, &widget_scenes::SampleListColumn, 1);
    benchmark::ClobberMemory();
  }
}

void ListSortStd(benchmark::State& state) {
  widget_scenes::SampleListDrawer drawer(kSortRows, 1, 3);
  const std::vector<ListEntry> input = SortInput(&drawer);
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
    column = column == 1 ? 2 : 1;
    header->SetHoverColumn({57 + column * 80, 0, 60, 32}, true, column, 0);
  }
}

}  // namespace

BENCHMARK(ListRenderOneRow)->Name("ListRenderOneRow/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListRenderFraction)->Name("ListRenderFraction/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListRenderFull)->Name("ListRenderFull/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSort1000)->Name("ListSort1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSortStd)->Name("ListSort1000/anchor:std-stable-sort")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListHeaderHover)->Name("ListHeaderHover/ours")->Unit(benchmark::kMicrosecond);
