// The card details dialog, over the widget gallery's details scene at
// 1920 x 1080 (the sample card masters and owned cards):
//
//   CardDetailsOpen/ours        a user-card details dialog over 1000 rows (the
//                               sample's owned cards over and over) opened
//                               up to its first presented frame, then
//                               closed
//   CardDetailsRowClick/ours    DrawContents after a row click (cards 1 and
//                               2 in turn): the class-3 face, the wrapped
//                               biography, the two text boxes, the marker
//   CardDetailsRowClick/anchor:painters  the painters it calls, called
//                               directly on the same data: DrawNetCard of
//                               the face, WrapMessageText of the biography
//                               and CTextArea::DrawStringAt of the tactic's
//                               description and the biography
//
// Over the build tree's sample install (the sample_data target); the kernels
// the machine picks unless ORVEX_PORTABLE_KERNELS=1.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "bench/ui/widget_runtime.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/game_objects.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_text.h"
#include "foundation/hvgl/system.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/labels.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "ui/lists/card_details_dialog.h"

namespace {

constexpr int kRows = 1000;

// Runs `body` with the details scene (card mode, card 0) open and held
// still; the row is skipped when it cannot be had.
void WithDetails(benchmark::State& state,
                 const std::function<void(COrvexDisplayManager*, CDetailsInfoNetUserCard*)>& body) {
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = ui_bench::OpenBenchScene("details:card");
  auto* dialog = scene != nullptr ? dynamic_cast<CDetailsInfoNetUserCard*>(scene->window()) : nullptr;
  if (dialog == nullptr) {
    state.SkipWithError("the details scene could not be opened");
    return;
  }
  if (!ui_bench::WhenHeld(display, *scene, [&] { body(display, dialog); })) {
    state.SkipWithError("the scene did not hold still");
    return;
  }
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

void CardDetailsOpen(benchmark::State& state) {
  WithDetails(state, [&](COrvexDisplayManager* display, CDetailsInfoNetUserCard*) {
    std::vector<CObject*> owned;
    for (int32_t i = 0; CNetUserCard* card = GetNetUserCard(i); ++i) owned.push_back(card);
    if (owned.empty()) {
      state.SkipWithError("no owned cards");
      return;
    }
    std::vector<ListEntry> entries;
    for (int i = 0; i < kRows; ++i) entries.push_back({owned[static_cast<size_t>(i) % owned.size()], 0, 1});
    const int32_t identifier = gamedata::net_user_card::Identifier::Get(owned[0]->record());
    hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
    DialogParams params;
    params.owner_allocator = system;
    params.work_allocator = system;
    params.z = 0x60000;
    params.width = 1024;
    params.height = 372;
    params.content_id = 0x10000;
    params.title_id = 100;
    for (auto _ : state) {
      CDetailsInfoNetUserCard dialog;
      dialog.SetParams(params);
      dialog.SetEntries(entries.data());
      dialog.SetEntryCount(kRows);
      dialog.SelectNetUserCard(identifier);
      dialog.m_style |= kDialogCancelButton | kDialogNoDarkening;
      dialog.m_frame_style = kDialogFrameNoPicture;
      dialog.Open();
      PresentFrame(display);
      state.PauseTiming();
      if (dialog.m_failed) state.SkipWithError("the dialog did not open");
      dialog.Close();
      dialog.DetachSprites();
      state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
  });
}

void CardDetailsRowClick(benchmark::State& state) {
  WithDetails(state, [&](COrvexDisplayManager*, CDetailsInfoNetUserCard* dialog) {
    int32_t card = 1;
    for (auto _ : state) {
      dialog->SelectNetCard(card);
      dialog->DrawContents();
      card = 3 - card;
      benchmark::ClobberMemory();
    }
    dialog->SelectNetCard(0);
    dialog->DrawContents();
  });
}

// DrawNetCard, WrapMessageText and DrawStringAt on their own over cards 1
// and 2, into surfaces of the dialog's sizes.
void CardDetailsPainters(benchmark::State& state) {
  WithDetails(state, [&](COrvexDisplayManager* display, CDetailsInfoNetUserCard*) {
    hvgl::IMemoryAllocator* allocator = display->m_p_allocator;
    COrvexSurface* face = NewOwnedSurface(256, 360, allocator);
    COrvexSurface* tactic_box = NewOwnedSurface(500, 36, allocator);
    COrvexSurface* text_box = NewOwnedSurface(540, 252, allocator);
    const CNetCard* cards[2] = {GetNetCard(1), GetNetCard(2)};
    if (face == nullptr || tactic_box == nullptr || text_box == nullptr || cards[0] == nullptr || cards[1] == nullptr) {
      state.SkipWithError("the painters' fixture could not be had");
      return;
    }
    int k = 0;
    for (auto _ : state) {
      const CNetCard* card = cards[k];
      face->Clear();
      DrawNetCard(allocator, 1 + k, 0, 3, face, 0);
      const CTactics* tactic = GetTactics(gamedata::net_card::Tactic::Get(card->record()));
      tactic_box->Clear();
      CTextArea tactic_area(tactic_box);
      SetTextAreaStyle(0, &tactic_area);
      tactic_area.SetFontSize(0);
      tactic_area.DrawStringAt(
          10, 8, 0, tactic != nullptr ? gamedata::ReadText<gamedata::tactic::Description>(tactic->record()) : "");
      char wrapped[2048] = {};
      WrapMessageText(std::span<char>(wrapped, sizeof(wrapped)), GetNetCardBiography(card));
      text_box->Clear();
      CTextArea text_area(text_box);
      SetTextAreaStyle(0, &text_area);
      text_area.SetFontSize(0);
      text_area.SetClipRect({10, 8, 540, 252});
      text_area.m_char_gap = 0;
      text_area.m_line_gap = 4;
      text_area.DrawStringAt(0, 0, 0, wrapped);
      k = 1 - k;
      benchmark::ClobberMemory();
    }
    DeleteSurface(text_box);
    DeleteSurface(tactic_box);
    DeleteSurface(face);
  });
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("CardDetailsOpen/ours", CardDetailsOpen)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CardDetailsRowClick/ours", CardDetailsRowClick)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CardDetailsRowClick/anchor:painters", CardDetailsPainters)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
