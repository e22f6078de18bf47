// The card details dialog over the sample cards on the UI harness, alone
// and as the card flow's details: the card shown on opening and after row
// clicks in both modes, the answer whatever ends the dialog, the row
// colours, the biography switch, the tactic texts, look-ups by id and
// identifier over shuffled tables, and the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/skin/framed_box.h"
#include "graphics/widgets/param_view.h"
#include "tests/ui/lists/details_fixture.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/marker_view.h"

namespace orvex::test {
namespace {

namespace gd = gamedata;
using CardDetails = DetailsFixture;

// Opens the card details dialog in two ways and reads its members, surfaces and final answer. The
// Run functions do not return until the dialog ends, so a callback registered beforehand with
// WhenModalRoot inspects it, clicks in it and has to close it. Other tests build the dialog
// themselves, open it with OpenOver and finish with Close. A selected card drives the card drawing
// and the text boxes, and its row in the entries becomes the result. While open, the dialog marks
// the selected entry as checked; the tests require those marks to be gone afterwards.
bool SamePixels(const COrvexSurface* a, const COrvexSurface* b) {
  if (a->m_width != b->m_width || a->m_height != b->m_height) return false;
  for (int y = 0; y < a->m_height; ++y) {
    // The pitch counts pixels and may exceed the width, so each row is compared on its own and
    // what lies beyond the width is left out. A pixel has 4 bytes.
    if (std::memcmp(a->m_pixels + y * a->m_pitch, b->m_pixels + y * b->m_pitch, 4u * a->m_width) != 0) return false;
  }
  return true;
}

// Whether the box holds its frame alone (the frame copied onto a cleared
// surface, as the dialog starts each box).
bool HoldsFrameOnly(const COrvexSurface* box, COrvexSurface* frame, hvgl::IMemoryAllocator* allocator) {
  // Built from the frame's size, so a box of another size counts as different.
  COrvexSurface* empty = NewOwnSurface(allocator, {frame->m_width, frame->m_height});
  const IntRect all{0, 0, frame->m_width, frame->m_height};
  BlitSurfaceOp(all, all, empty, frame, 0, 2);
  const bool same = SamePixels(box, empty);
  // Deleted after the comparison and before returning, which gives its block back to the caller's
  // allocator.
  DeleteSurface(empty);
  return same;
}

// Only for entries that hold owned cards; the cast is unchecked, and entries from Masters() hold
// another type.
int32_t IdentifierOf(const ListEntry& e) {
  return gd::net_user_card::Identifier::Get(static_cast<const CNetUserCard*>(e.item)->record());
}

// Usable only while the details dialog is the modal root, hence inside the WhenModalRoot
// callbacks. The type is not checked.
CDetailsInfoNetUserCard* Shown(UiHarness* h) {
  return static_cast<CDetailsInfoNetUserCard*>(static_cast<CView*>(h->display()->m_p_modal_root));
}

TEST_F(CardDetails, CardModeShowsACardThatIsNotAmongTheEntries) {
  std::vector<ListEntry> masters = Masters();
  ASSERT_GE(masters.size(), 6u);
  // Masters 1 to 5, so the card asked for, id 0, has no row.
  std::vector<ListEntry> entries(masters.begin() + 1, masters.begin() + 6);
  // Expectations in a callback that never runs cannot fail, so the flag proves that it ran.
  bool seen = false;
  h_->WhenModalRoot(0, [&] {
    CDetailsInfoNetUserCard* d = Shown(h_);
    seen = true;
    EXPECT_EQ(d->m_card_mode, 1);
    // The requested card is drawn although no row holds it; the selection falls back to row 0,
    // which is also the answer.
    EXPECT_EQ(d->m_card, GetNetCard(0));
    EXPECT_EQ(d->m_list->m_selected_row, 0);
    // Ends the dialog. Without it RunNetCardDetails would go on waiting.
    d->OnEvent(ViewEvent{kViewEventRightClick, 0});
  });
  EXPECT_EQ(RunNetCardDetails(0, nullptr, h_->allocator(), nullptr, entries.data(), 5), 0);
  EXPECT_TRUE(seen);
}

TEST_F(CardDetails, RowClicksShowTheirCardAndTheLastRowIsTheAnswer) {
  std::vector<ListEntry> entries = OwnedCards();
  ASSERT_GE(entries.size(), 6u);
  // A mark left by the caller on another row. It has to be gone at the end, like the mark the
  // dialog sets itself.
  entries[5].checked = 1;
  h_->WhenModalRoot(0, [&] {
    CDetailsInfoNetUserCard* d = Shown(h_);
    EXPECT_EQ(d->m_card_mode, 0);
    EXPECT_EQ(d->m_user_card, entries[3].item) << "opens on the owned card's row";
    EXPECT_EQ(d->m_result_row, 3);
    EXPECT_EQ(entries[3].checked, 1);
    const int first = d->m_list->m_first_row;
    // RowPoint counts from the first visible row, so the entry's index is reduced by the first row
    // shown.
    const IntPoint p = RowPoint(*d, 4 - first);
    h_->script().MoveTo(p.x, p.y).LeftDown().LeftUp();
    EXPECT_EQ(d->m_result_row, 4);
    EXPECT_EQ(d->m_user_card, entries[4].item);
    EXPECT_EQ(d->m_user_card_index, IdentifierOf(entries[4]));
    h_->script().LeftDown().LeftUp();
    EXPECT_EQ(d->m_user_card, entries[4].item) << "the selected row again: the same card";
    // With 6 entries and first row 0 this is visible row 7: the entries fill rows 0 to 5, and 6 is
    // the first free place.
    const IntPoint below = RowPoint(*d, static_cast<int>(entries.size()) - first + 1);
    // Clicks only if the point is still within 320 pixels of the list's top; with a longer list it
    // would land on something else.
    if (below.y < d->m_list->GetAbsolutePos().y + 320) {
      h_->script().MoveTo(below.x, below.y).LeftDown().LeftUp();
      EXPECT_EQ(d->m_result_row, 4) << "a click below the last row selects nothing";
    }
    d->OnEvent(ViewEvent{kViewEventRightClick, 0});
  });
  const int32_t row = RunNetUserCardDetails(IdentifierOf(entries[3]), nullptr, h_->allocator(), nullptr, entries.data(),
                                            static_cast<int32_t>(entries.size()));
  EXPECT_EQ(row, 4) << "the last selected row, not -1";
  // Covers row 5, marked before the call, as well as rows 3 and 4, which the dialog selected.
  for (const ListEntry& e : entries) EXPECT_EQ(e.checked, 0);
}

// Selected and hovered has a style of its own, 32, and is not one of the two single states.
// RowStyle needs only the item, so no dialog is opened.
TEST_F(CardDetails, RowStyles) {
  const struct {
    int selected;
    int hover;
    int style;
  } rows[] = {{1, 1, 32}, {1, 0, 31}, {0, 1, 30}, {0, 0, 0}};
  for (const auto& r : rows) {
    ScrollRenderItem item;
    item.selected = r.selected;
    item.hover = r.hover;
    EXPECT_EQ(CRenderNetUserCard::RowStyle(item), r.style) << r.selected << r.hover;
  }
}

TEST_F(CardDetails, BiographyOnlyWithTheSwitchAndTacticTexts) {
  // The source gives a text for every officer, so an empty biography box can only come from the
  // card's own field.
  SetOfficerBiographySource([](int32_t) { return "若くして武名を馳せ、各地を転戦した。"_sj; });
  std::vector<ListEntry> masters = Masters();
  int with = -1;
  int without = -1;
  for (size_t i = 0; i < masters.size(); ++i) {
    const int16_t source = gd::net_card::BiographySource::Get(masters[i].item->record());
    // A value of -1 in this field means that the biography is drawn; any other value leaves the
    // box empty. The first master of each kind is enough.
    if (source == -1 && with < 0) with = static_cast<int>(i);
    if (source != -1 && without < 0) without = static_cast<int>(i);
  }
  ASSERT_GE(with, 0);
  ASSERT_GE(without, 0);
  for (int i : {with, without}) {
    SCOPED_TRACE(i);
    TwoPageDetails d;
    d.pages = 1;
    // SelectNetCard takes the card's id, read from the start of the record, and not its place in
    // the table.
    d.SelectNetCard(gd::S32<0>::Get(masters[i].item->record()));
    OpenOver(&d, &masters);
    ASSERT_FALSE(d.m_failed);
    const bool empty = i == without;
    EXPECT_EQ(HoldsFrameOnly(d.m_text_layer, d.m_text_frame, h_->allocator()), empty) << "the biography box";
    const CTactics* tactic = GetTactics(gd::net_card::Tactic::Get(masters[i].item->record()));
    // A card may name a tactic that has no record. The name is then expected to be empty.
    const std::string name = tactic != nullptr ? gd::ReadText<gd::tactic::Name>(tactic->record()) : "";
    EXPECT_EQ(std::string(d.m_tactic_marker->m_label_text), name);
    // The box stays bare in two cases: no tactic record, or a record with an empty description.
    EXPECT_EQ(HoldsFrameOnly(d.m_tactic_text, d.m_tactic_frame, h_->allocator()),
              tactic == nullptr || gd::ReadText<gd::tactic::Description>(tactic->record())[0] == '\0');
    d.Close();
  }
  // The source is global and would otherwise put biographies into later tests.
  SetOfficerBiographySource(nullptr);
}

TEST_F(CardDetails, LayoutSpotChecks) {
  std::vector<ListEntry> entries = OwnedCards();
  TwoPageDetails d;
  d.pages = 1;
  d.SelectNetUserCard(IdentifierOf(entries[0]));
  OpenOver(&d, &entries);
  ASSERT_FALSE(d.m_failed);
  // Copies a sprite's place and size into one value, so that one check covers all four numbers.
  const auto rect = [](const COrvexSprite* s) { return IntRect{s->m_x, s->m_y, s->m_w, s->m_h}; };
  EXPECT_EQ(rect(d.m_card_sprite), (IntRect{174, 6, 256, 360}));
  EXPECT_EQ(rect(d.m_tactic_sprite), (IntRect{448, 36, 500, 36}));
  EXPECT_EQ(rect(d.m_text_sprite), (IntRect{448, 114, 540, 252}));
  EXPECT_EQ(rect(d.m_title_sprite), (IntRect{0, 10, 162, 32}));
  EXPECT_EQ(d.m_list->m_visible_rows, 10u);
  EXPECT_STREQ(d.m_tabs[0]->m_caption, "基本"_sj);
  // The sprites must draw from the very surfaces that the dialog writes its texts to; a text drawn
  // elsewhere would not be seen.
  EXPECT_EQ(d.m_tactic_sprite->m_blit.m_p_source, d.m_tactic_text);
  EXPECT_EQ(d.m_text_sprite->m_blit.m_p_source, d.m_text_layer);
  EXPECT_TRUE(d.m_edge_markers[1]->m_flags & kSpriteVisible) << "one page: the right marker stays";
  EXPECT_FALSE(d.m_edge_markers[0]->m_flags & kSpriteVisible);
  d.Close();
}

// Masters whose ids are shuffled against their places, and owned cards
// found by identifier.
TEST_F(CardDetails, LookUpsByIdAndIdentifier) {
  std::string blob;
  // Place 0 holds id 3, place 1 id 0, place 2 id 7 and place 3 id 1. No id equals its place, so a
  // look-up that used the id as an index would fail on each of them.
  const int ids[] = {3, 0, 7, 1};
  for (int id : ids) {
    gamedata_tools::NetCardBuilder b;
    // Tactic 200 is chosen to have no record, which the checks on the empty texts below depend on.
    b.CardId(id).FamilyName("川"_sj).GivenName("誠"_sj).Tactic(200);
    ASSERT_TRUE(b.ok()) << b.error();
    blob += b.bytes();
  }
  ASSERT_TRUE(ImportNetCards(&g_game_data.m_net_card, blob.data(), blob.size(), 4));
  EXPECT_EQ(FindNetCardById(0), GetNetCard(1));
  EXPECT_EQ(FindNetCardById(3), GetNetCard(0));
  EXPECT_EQ(FindNetCardById(1), GetNetCard(3)) << "index 1 holds id 0";
  EXPECT_EQ(FindNetCardById(5), nullptr);
  EXPECT_EQ(NetCardIndex(GetNetCard(2)), 2);

  std::vector<ListEntry> owned = OwnedCards();
  ASSERT_GE(owned.size(), 3u);
  // Owned cards are found by their identifier in the same way, and an identifier nobody has gives
  // null.
  EXPECT_EQ(FindNetUserCardByIdentifier(IdentifierOf(owned[2])), owned[2].item);
  EXPECT_EQ(FindNetUserCardByIdentifier(-7), nullptr);

  // Card mode on id 7 (place 2): its tactic has no record, so the texts
  // are empty; an unknown id afterwards leaves the drawing.
  std::vector<ListEntry> masters = Masters();
  TwoPageDetails d;
  d.pages = 1;
  // The id 7 leads to place 2, so both the card and the result row follow the place.
  d.SelectNetCard(7);
  OpenOver(&d, &masters);
  ASSERT_FALSE(d.m_failed);
  EXPECT_EQ(d.m_card, GetNetCard(2));
  EXPECT_EQ(d.m_result_row, 2);
  EXPECT_STREQ(d.m_tactic_marker->m_label_text, "");
  EXPECT_TRUE(HoldsFrameOnly(d.m_tactic_text, d.m_tactic_frame, h_->allocator()));
  // An unknown id leaves the dialog open with a null card, and DrawContents has to cope with that.
  d.SelectNetCard(99);
  EXPECT_EQ(d.m_card, nullptr);
  d.DrawContents();
  EXPECT_STREQ(d.m_tactic_marker->m_label_text, "");
  d.Close();
}

// A row click routed during frame N shows that row's card face in the
// frame presented by frame N + 1.
TEST_F(CardDetails, ARowClickShowsItsCardInTheNextPresentedFrame) {
  std::vector<ListEntry> entries = OwnedCards();
  ASSERT_GE(entries.size(), 6u);
  // The dialog class itself and not the two-page test class, as its own card drawing is under
  // test.
  CDetailsInfoNetUserCard d;
  OpenOver(&d, &entries);
  const COrvexSurface& back = h_->display()->m_back_buffer;
  // The card sprite's place on the screen, in the content pane.
  const IntPoint a = d.m_p_content->GetAbsolutePos();
  // Returns a copy of the 256 by 360 pixels at (174, 6) in the content pane, the card sprite's
  // rectangle. A copy is needed because later frames draw over the same back buffer.
  const auto face = [&] {
    std::vector<uint32_t> pixels;
    for (int y = a.y + 6; y < a.y + 6 + 360; ++y) {
      const uint32_t* row = back.m_pixels + y * back.m_pitch + a.x + 174;
      pixels.insert(pixels.end(), row, row + 256);
    }
    return pixels;
  };
  // Until the dialog stands still.
  std::vector<uint32_t> before;
  // Pumps until two frames in a row look the same, at most 30. The first pass cannot stop, since
  // before is still empty. An opening effect still running would otherwise look like a changed
  // card.
  for (int i = 0; i < 30; ++i) {
    h_->PumpFrame();
    std::vector<uint32_t> now = face();
    if (now == before) break;
    before = std::move(now);
  }
  ASSERT_EQ(d.m_result_row, 0);
  const IntPoint p = RowPoint(d, 4 - d.m_list->m_first_row);
  // Scheduled for the coming frame, so the click is routed inside PumpFrame as real input would
  // be.
  h_->At(h_->frames() + 1, [&] { h_->script().MoveTo(p.x, p.y).LeftDown().LeftUp(); });
  h_->PumpFrame();
  EXPECT_EQ(d.m_user_card, entries[4].item) << "routed in frame N";
  // The dialog's state has already changed here while the picture has not. Moving the routing
  // before the presentation would break this check.
  EXPECT_EQ(face(), before) << "frame N was presented before the click";
  h_->PumpFrame();
  EXPECT_NE(face(), before) << "frame N + 1 shows the new card";
  d.Close();
}

using CardDetailsFlow = DetailsFixture;

// The card flow's details step with this dialog installed as the hook: the
// flow passes the clicked row's owned-card identifier, the dialog opens on
// that card, a click on another row there and a right click bring back the
// row shown last, with the level's copy unchecked.
TEST_F(CardDetailsFlow, TheClickedCardOpensAndTheLastRowComesBack) {
  SetSelectionLevelRunnerForTesting({});
  // Installs the real dialog as the flow's details step. The hook is global and is removed again
  // after the call.
  SetNetUserCardDetailsHook(RunNetUserCardDetails);
  std::vector<ListEntry> entries = OwnedCards();
  ASSERT_GE(entries.size(), 6u);
  entries[2].checked = 1;  // the level's copy marks the clicked card
  SelectionFlow flow;
  flow.Init();
  ScopedSelectionFlow scope(&flow);
  bool seen = false;
  h_->WhenModalRoot(0, [&] {
    CDetailsInfoNetUserCard* d = Shown(h_);
    seen = true;
    EXPECT_EQ(d->m_user_card, entries[2].item);
    EXPECT_EQ(d->m_user_card_index, IdentifierOf(entries[2]));
    // Visible rows again, so the first row shown is subtracted from entry 5.
    const IntPoint p = RowPoint(*d, 5 - d->m_list->m_first_row);
    h_->script().MoveTo(p.x, p.y).LeftDown().LeftUp();
    EXPECT_EQ(d->m_user_card, entries[5].item);
    // Sent as mouse input, so this also covers the way from the button to the dialog's right-click
    // event.
    h_->script().RightDown().RightUp();
  });
  // Row 2 is the clicked row. The flow turns it into the card's identifier, and the dialog turns
  // that back into a row; the answer 5 is the row selected last.
  const int32_t row = ShowLevelDetails(2, static_cast<int32_t>(entries.size()), &flow, 76, entries.data(), nullptr,
                                       h_->allocator(), h_->allocator());
  SetNetUserCardDetailsHook(nullptr);
  EXPECT_TRUE(seen);
  EXPECT_EQ(row, 5);
  for (const ListEntry& e : entries) EXPECT_EQ(e.checked, 0);
}

}  // namespace
}  // namespace orvex::test
