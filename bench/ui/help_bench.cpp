// Help browser benchmarks, in <build>/bench/ui/:
//   HelpPageParseDraw/ours              CLinkTextMgr::Parse and Draw of a
//                                       2046-byte page with 20 links into a
//                                       524 x 284 page surface (a hover
//                                       change redraws the whole page)
//   HelpPageParseDraw/anchor:text-area  CTextArea::DrawString of the same
//                                       text without its tags into the same
//                                       surface
// Over the build tree's sample install (its font); the kernels the machine
// picks unless ORVEX_PORTABLE_KERNELS=1. The HelpFrame pair is a scene row
// of widgets_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ui/widget_runtime.h"
#include "graphics/text/text_area.h"
#include "platform/sj.h"
#include "ui/help/link_text.h"
#include "ui/sprites/sprite_kinds.h"

namespace {

constexpr int kPageW = 524, kPageH = 284;
constexpr size_t kPageBytes = 2046;
constexpr int kLinks = 20;

struct Page {
  std::string tagged;
  std::string plain;
};

// Lines of text with one link each until 20 links, then plain text up to
// 2046 bytes, cut on a character boundary.
Page MakePage() {
  Page page;
  const std::string sentence = "武将の組み合わせによって効き方が変わります。"_sj;
  const std::string words = "騎兵の突撃"_sj;
  for (int i = 0; page.tagged.size() < kPageBytes; ++i) {
    std::string tagged = sentence;
    std::string plain = sentence;
    if (i < kLinks) {
      char tag[16];
      std::snprintf(tag, sizeof(tag), "%08d", i);
      tagged += std::string("\x1C[\x1CI") + tag + words + "\x1C]";
      plain += words;
    }
    tagged += "\n";
    plain += "\n";
    page.tagged += tagged;
    page.plain += plain;
  }
  for (std::string* s : {&page.tagged, &page.plain}) {
    size_t cut = 0;
    while (cut < s->size()) {
      const size_t next = cut + (static_cast<unsigned char>((*s)[cut]) >= 0x81 ? 2 : 1);
      if (next > kPageBytes) break;
      cut = next;
    }
    s->resize(cut);
  }
  return page;
}

COrvexSurface* PageSurface(benchmark::State& state) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  COrvexSurface* surface = NewOwnSurface(display->m_p_allocator, {kPageW, kPageH});
  if (surface == nullptr) state.SkipWithError("no page surface");
  return surface;
}

void HelpPageParseDraw(benchmark::State& state) {
  COrvexSurface* surface = PageSurface(state);
  if (surface == nullptr) return;
  const Page page = MakePage();
  CLinkTextMgr links;
  if (links.Init(ui_bench::WidgetRuntime(nullptr)->m_p_allocator) != 1) {
    state.SkipWithError("no link text buffers");
    return;
  }
  for (auto _ : state) {
    links.Parse(page.tagged.c_str());
    links.Draw(surface);
    benchmark::ClobberMemory();
  }
  state.counters["segments"] = links.m_segment_count;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.tagged.size()));
  links.Free();
  DeleteSurface(surface);
}

void TextAreaDraw(benchmark::State& state) {
  COrvexSurface* surface = PageSurface(state);
  if (surface == nullptr) return;
  const Page page = MakePage();
  for (auto _ : state) {
    surface->Clear();
    CTextArea area(surface);
    area.SetClipRect({0, 0, kPageW, kPageH});
    area.DrawString(page.plain.c_str());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.plain.size()));
  DeleteSurface(surface);
}

}  // namespace

BENCHMARK(HelpPageParseDraw)->Name("HelpPageParseDraw/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextAreaDraw)->Name("HelpPageParseDraw/anchor:text-area")->Unit(benchmark::kMicrosecond);
