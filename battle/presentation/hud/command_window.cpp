/*
 * Runs one side's window of unit cards: it builds them from the unit list, keeps them in step with
 * the units, and turns hovers, clicks and keys into selection, orders and rearrangement. A card is
 * found by page, the last digit of its commander number, and by a slot that stays fixed, while
 * places_ holds the column and key group that change. After Open succeeds, RefreshUnitRows drops
 * departed units and updates the rest, and OnEvent passes button events on. Hover and selection
 * marks live in the units themselves, so ReleaseSprite clears the hover before it frees the cards.
 */
#include "battle/presentation/hud/command_window.h"

#include <algorithm>

#include "battle/hooks.h"
#include "battle/plan_commands.h"
#include "battle/presentation/figures/action_icon.h"
#include "battle/presentation/hud/delegation_menu.h"
#include "battle/presentation/hud/hud_parts.h"
#include "battle/presentation/input/unit_pointer.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "ui/sprites/sprite_support.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"

namespace battle {

namespace {

constexpr int kOpOpaque = 4 * kBlitOpNormal + kAlphaOpaque;
constexpr int kOpBlend = 4 * kBlitOpNormal + kAlphaBlend;
constexpr int kOpMax = 4 * kBlitOpNormal + kAlphaBlendMax;
constexpr int32_t kRecoveryTuning = 187;
constexpr uint32_t kUnitCannotObey = 0x3;  // m_flags bits 0 and 1

bool CtrlHeld() { return IsKeyDownWhenActive(platform::VK_CONTROL) < 0; }

// Walks the battle's list of units and does nothing without a world or a list. The next link is
// read after f returns, so f must not remove the unit it is given.
template <typename F>
void ForEachUnit(F f) {
  BattleWorld* world = CurrentWorldOrNull();
  if (world == nullptr) return;
  const CKeyedList* all = world->units().GetAllList();
  if (all == nullptr) return;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr && n->m_ptr != nullptr; n = n->m_next)
    f(static_cast<CUnitFormation*>(n->m_ptr));
}

bool Obeys(const CUnitFormation* u) {
  return (u->m_ui_flags & kUnitSelectable) != 0 && (u->m_flags & kUnitCannotObey) == 0;
}

// Clears the pending mark in the same step, so a later ClickUnitCard does not pick the unit up
// again.
void SelectUnit(CUnitFormation* u) { u->m_ui_flags = (u->m_ui_flags & ~kUnitPending) | kUnitSelected; }

}  // namespace

// Puts card s directly before or after card t and shifts the cards between them by one, so the
// columns keep no gaps or repeats. Moving column 1 after column 4 turns columns 2 and 3 into 1 and
// 2, t into 3 and s into 4; moving it before column 4 leaves t alone and puts s in 3. Empty slots,
// equal columns and slots out of range change nothing. Keys are left to the caller.
void MoveCardColumn(CardPlace page[kCardSlots], int s, int t, bool after) {
  if (s < 0 || t < 0 || s >= kCardSlots || t >= kCardSlots) return;
  const int32_t ps = page[s].column;
  const int32_t pt = page[t].column;
  if (ps < 0 || pt < 0 || ps == pt) return;
  const int32_t toward = ps < pt ? -1 : 1;
  for (int i = 0; i < kCardSlots; ++i)
    if (i != s && i != t && page[i].column > std::min(ps, pt) && page[i].column < std::max(ps, pt))
      page[i].column += toward;
  if (ps < pt) {
    if (after) {
      page[s].column = pt;
      page[t].column = pt - 1;
    } else {
      page[s].column = pt - 1;
    }
  } else if (after) {
    page[s].column = pt + 1;
  } else {
    page[s].column = pt;
    page[t].column = pt + 1;
  }
}

CBtlCommandWindow::~CBtlCommandWindow() {
  if (opened_) ReleaseSprite();
}

IntPoint CBtlCommandWindow::CardCell(int32_t column) const {
  const IntPoint first = kFirstCardCell[form_];
  return {first.x + kCardColumnStep * column, first.y};
}

IntPoint CBtlCommandWindow::Absolute(IntPoint p) const {
  const IntPoint at = GetAbsolutePos();
  return {at.x + p.x, at.y + p.y};
}

// A group number is the side times 10 plus the page, and the player may hold two of them. A
// negative first code means no player, so the second is then not looked at.
bool CBtlCommandWindow::IsControlledGroup(int32_t group) const {
  const BattleWorld* world = CurrentWorldOrNull();
  if (world == nullptr || group < 0) return false;
  const BattleState& s = world->state();
  return s.m_commander_code >= 0 && (group == s.m_commander_code || group == s.m_commander_code2);
}

// Page 3 of side 1 is group 13. Pages of the other form do not count as controlled, which keeps
// key frames off them.
bool CBtlCommandWindow::IsControlledPage(int32_t page) const {
  return form_ == kFormLocal && page >= 0 && IsControlledGroup(side_ * 10 + page);
}

// Creates the window, then its cards, buttons and panel. The first page is the last digit of the
// player's commander number, 13 giving page 3, or page 0 without a player. A failed Create returns
// 0 before the rest is built.
int CBtlCommandWindow::Open(int form, int side, IntPoint position, hvgl::IMemoryAllocator* allocator,
                            HudWindowStack* stack) {
  form_ = form != 0 ? kFormLocal : kFormOther;
  side_ = side;
  const BattleWorld* world = CurrentWorldOrNull();
  const int32_t player = world != nullptr ? world->state().m_commander_code : -1;
  page_ = form_ == kFormLocal && player >= 0 ? player % 10 : 0;
  if (Create(kCommandWindowParts[form_], position, allocator, stack) == 0) return 0;
  if (m_p_sprite != nullptr) {
    const IntPoint off = kBackgroundOffset[form_];
    m_p_sprite->SetRect({off.x, off.y, m_w, m_h});
  }
  // Set as soon as the window exists, because ReleaseSprite frees the cards, buttons and panel
  // only when it is set.
  opened_ = true;
  BuildCards();
  CreateButtons();
  panel_.Create(allocator, this, form_);
  if (CardClickMemory* m = CurrentHudScene().card_clicks(); m != nullptr) *m = CardClickMemory{};
  ShowPage();
  // Comes last because it leaves the chosen page for another when no unit has a card there.
  UpdatePageButton();
  return 1;
}

void CBtlCommandWindow::BuildCards() {
  for (auto& page : places_)
    for (CardPlace& p : page) p = CardPlace{};
  for (int32_t& c : counts_) c = 0;
  if (form_ == kFormLocal && key_sheet_.Create(kKeySheetSize.w, kKeySheetSize.h, m_p_allocator) != 0)
    key_sheet_.Clear();
  const BattleWorld* world = CurrentWorldOrNull();
  const BattleState* s = world != nullptr ? &world->state() : nullptr;
  // Slots are handed out in list order. When a card fails to build, the count does not rise and
  // the next unit on the page tries the same slot.
  ForEachUnit([&](CUnitFormation* u) {
    if (u->GetSide() != side_) return;
    const int32_t page = u->m_commander % 10;
    const int32_t n = counts_[page];
    if (page < 0 || n >= kCardSlots) return;
    const int32_t allegiance = s != nullptr ? s->m_army_colour[(u->m_slot >> 3) & 3] : 0;
    const bool can_press = s != nullptr && CanPressCardTactic(*s, u, form_ == kFormLocal);
    if (cards_[page][n].Create(u, form_ == kFormLocal, PortraitButtonId(page, n), m_p_allocator, this, CardCell(n),
                               allegiance, can_press) == 0)
      return;
    // Column and key both start at the slot number, so each card begins as a key group of its own.
    places_[page][n] = {n, n};
    ++counts_[page];
  });
  if (form_ == kFormLocal) CreateKeyFrames();
}

void CBtlCommandWindow::CreateKeyFrames() {
  for (int k = 0; k < kKeyGroups; ++k) {
    auto* b = new CScalableButton();
    const IntPoint cell = CardCell(k);
    if (b->Setup(m_p_allocator, {kKeySheetColumn * k, 0}, kKeyFrameIdBase + k,
                 {cell.x - 4, kKeyFrameY, kKeySheetColumn, kKeyFrameHeight},
                 key_sheet_.m_pixels != nullptr ? &key_sheet_ : nullptr, this) == 0) {
      delete b;
      continue;
    }
    b->m_flags |= kViewPixelHit;
    AttachSpritesIfWindowOpen(b);
    keys_[k] = b;
    DrawKeyGroupFrame(kKeySheetColumn * k, 0, k, 1);
  }
}

// Builds the frame for a group of n cards in three rows of the sheet: a left edge, n - 1 middle
// pieces, a right edge and the digit picture for k. For n = 3 the middle pieces sit 0 and 1 column
// steps past the left edge, and the right edge 2 steps past it.
void CBtlCommandWindow::DrawKeyGroupFrame(int32_t x, int32_t y, int32_t k, int32_t n) {
  if (key_sheet_.m_pixels == nullptr || n <= 0) return;
  // The pieces are blended, so what was drawn here before must be wiped or it would show through.
  key_sheet_.FillRect({x, y, KeyFrameWidth(n), kKeyFrameHeight * 3}, 0);
  for (int r = 0; r < 3; ++r) {
    const int32_t ry = y + kKeyFrameHeight * r;
    HudBlitPart(&key_sheet_, kKeyFrameParts[r], {0, 0, kKeyFrameEdge, kKeyFrameHeight}, {x, ry}, kOpBlend);
    for (int32_t i = 0; i < n - 1; ++i)
      HudBlitPart(&key_sheet_, kKeyFrameParts[r], {kKeyFrameEdge, 0, kCardColumnStep, kKeyFrameHeight},
                  {x + kKeyFrameEdge + kCardColumnStep * i, ry}, kOpBlend);
    HudBlitPart(&key_sheet_, kKeyFrameParts[r], {kKeyFrameRightX, 0, kKeyFrameEdge, kKeyFrameHeight},
                {x + kKeyFrameEdge + kCardColumnStep * (n - 1), ry}, kOpBlend);
    HudBlitPart(&key_sheet_, kKeyDigitsPart, {kKeyDigit.w * k, 0, kKeyDigit.w, kKeyDigit.h},
                {x + kKeyDigitAt.x, ry + kKeyDigitAt.y}, kOpBlend);
  }
}

void CBtlCommandWindow::CreateButtons() {
  const BattleWorld* world = CurrentWorldOrNull();
  const bool player = world != nullptr && world->state().m_commander_code >= 0;
  const bool tutorial = world != nullptr && IsTutorialBattle(world->state());
  const uint32_t z = m_z + 1;
  auto* plan = new CBtlButton();
  if (plan->Setup(m_p_allocator, kPlanButtonId, kPlanButtonRect[form_], this, m_p_allocator, z) != 0) {
    buttons_[0] = plan;
    if (form_ == kFormOther) {
      for (int s = 0; s < kButtonStateCount; ++s)
        HudBlitPart(&plan->state_surface(s), kOtherPlanPart, {}, {0, 0}, kOpBlend);
      plan->ShowStateImage(0);
      plan->SetClickable(false);
      plan->m_press_sound = -1;
      plan->m_miss_sound = -1;
    } else {
      SetSecretPlanIcon(-1);
      if (!player) plan->SetClickable(false);
    }
  } else {
    delete plan;
  }
  auto* next = new CBtlButton();
  if (next->CreateFromParts(kNextPageRect[form_], m_p_allocator, this, kNextPageButtonId, kNextPageParts, z) != 0)
    buttons_[1] = next;
  else
    delete next;
  if (form_ == kFormLocal) {
    auto* toggle = new CBtlButton();
    if (toggle->CreateFromParts(kDelegateToggleRect, m_p_allocator, this, kDelegateToggleId, kDelegateToggleParts, z) !=
        0) {
      toggle->m_flags |= kButtonToggle;
      if (!player || tutorial) toggle->SetClickable(false);
      buttons_[2] = toggle;
    } else {
      delete toggle;
    }
  }
}

// ---- Pages and arrangement.

int32_t CBtlCommandWindow::CountKeyMembers(int32_t page, int32_t key) const {
  // A negative column marks a slot without a card, so its leftover key is not counted.
  int32_t n = 0;
  for (const CardPlace& p : places_[page])
    if (p.column >= 0 && p.key == key) ++n;
  return n;
}

// Moves the cards to the cells of their columns, then rebuilds the key frames of the shown page.
// The walk jumps from the first column of one group to the first of the next, so a group's cards
// must stand side by side: keys 0, 0, 2 in columns 0 to 2 give a two-card frame at column 0 and a
// one-card frame at column 2.
void CBtlCommandWindow::ArrangeCards() {
  if (page_ < 0) return;
  for (int32_t page = 0; page < kCardPages; ++page)
    for (int32_t slot = 0; slot < kCardSlots; ++slot)
      if (places_[page][slot].column >= 0) cards_[page][slot].MoveTo(CardCell(places_[page][slot].column));
  // Frames are hidden first, because a key that has lost its last card gets no turn in the walk
  // below.
  for (CScalableButton* b : keys_)
    if (b != nullptr) {
      b->CView::SetVisible(false);
      b->CView::SetEnabled(false);
    }
  const bool frames = IsControlledPage(page_);
  for (int32_t c = 0; c < counts_[page_];) {
    int32_t key = -1;
    for (const CardPlace& p : places_[page_])
      if (p.column == c) key = p.key;
    const int32_t n = key >= 0 ? CountKeyMembers(page_, key) : 0;
    if (key < 0 || n <= 0) {
      ++c;
      continue;
    }
    CScalableButton* b = keys_[key];
    if (b != nullptr && frames) {
      const int32_t sheet_x = kKeySheetColumn * c - 4;
      DrawKeyGroupFrame(sheet_x, 0, key, n);
      b->SetSizeValues(KeyFrameWidth(n), kKeyFrameHeight);
      b->SetPos({CardCell(c).x - 4, b->m_y});
      b->SetSheetOrigin(sheet_x, 0);
      b->CView::SetVisible(IsVisible());
      b->CView::SetEnabled(true);
    }
    c += n;
  }
}

// Brings cards, delegation menu and key frames in line with page_. A page number of -1 matches no
// page, so it hides and disables the cards and leaves the menu alone; SetVisible relies on this.
void CBtlCommandWindow::ShowPage() {
  for (int32_t page = 0; page < kCardPages; ++page)
    for (BtlUnitCard& c : cards_[page]) {
      c.SetShown(page == page_ && IsVisible());
      c.SetEnabled(page == page_);
    }
  const BattleWorld* world = CurrentWorldOrNull();
  if (page_ >= 0 && menu_ != nullptr && world != nullptr) {
    const int32_t group = page_ + 10 * GetPlayerSide(world->state());
    if (IsControlledGroup(group)) {
      // The menu edits the group shown, however the page came to change.
      menu_->SetGroupIndex(group);
      menu_->SetModeButtonsClickable(true);
      menu_->ShowGroupModes(group);
    } else {
      menu_->SetModeButtonsClickable(false);
    }
  }
  if (form_ != kFormLocal) return;
  for (CScalableButton* b : keys_)
    if (b != nullptr) {
      b->CView::SetVisible(false);
      b->CView::SetEnabled(false);
    }
  if (IsControlledPage(page_)) ArrangeCards();
}

bool CBtlCommandWindow::IsVisible() const { return (m_flags & kViewVisible) != 0; }

// Looks for pages with cards, starting after page_ and ending with page_ itself. So last equals
// page_ while that page has cards; once it is empty, last is another page with cards, or -1 when
// there is none, and the window changes to it. The next-page button needs at least two pages with
// cards.
void CBtlCommandWindow::UpdatePageButton() {
  int32_t count = 0;
  int32_t last = -1;
  for (int32_t i = 1; i <= kCardPages; ++i) {
    const int32_t p = ((page_ + i) % kCardPages + kCardPages) % kCardPages;
    if (counts_[p] > 0) {
      ++count;
      last = p;
    }
  }
  if (CBtlButton* b = next_page_button(); b != nullptr) b->SetClickable(count >= 2);
  if (last != page_) {
    page_ = last;
    ShowPage();
  }
}

// Uses the button's clickable flag as the test for a second page. The search wraps: with cards on
// pages 0 and 2, page 2 is followed by page 0.
void CBtlCommandWindow::SelectNextPage() {
  CBtlButton* b = next_page_button();
  if (b == nullptr || (b->m_flags & kButtonClickable) == 0) return;
  for (int32_t i = 1; i <= kCardPages; ++i) {
    const int32_t p = ((page_ + i) % kCardPages + kCardPages) % kCardPages;
    if (counts_[p] > 0) {
      page_ = p;
      break;
    }
  }
  ShowPage();
}

// ---- The card pass.

void CBtlCommandWindow::RefreshUnitRows(uint32_t elapsed_ms, int32_t pulse) {
  if (!opened_) return;
  // Goes first because it drops the hover on a unit that has left; MarkHoveredUnit would otherwise
  // set flags on that unit.
  RefreshCards(elapsed_ms, pulse);
  MarkHoveredUnit();
  const BattleWorld* world = CurrentWorldOrNull();
  if (world != nullptr && page_ >= 0) panel_.SetGaugePips(GaugePipCount(world->state().m_gauge[side_ * 10 + page_]));
  panel_.Tick(elapsed_ms);
}

// Updates the cards from their units in two passes. The first releases the cards of units that
// left and refreshes the others; the second packs the pages the player can't arrange. ArrangeCards
// and UpdatePageButton run after both, so they see settled columns and counts.
void CBtlCommandWindow::RefreshCards(uint32_t elapsed_ms, int32_t pulse) {
  const BattleWorld* world = CurrentWorldOrNull();
  if (world == nullptr) return;
  const BattleState& s = world->state();
  bool rearrange = false;
  for (int32_t page = 0; page < kCardPages; ++page)
    for (int32_t slot = 0; slot < kCardSlots; ++slot) {
      BtlUnitCard& card = cards_[page][slot];
      CUnitFormation* u = card.unit();
      if (u == nullptr) continue;
      const bool controlled = IsControlledGroup(u->m_commander);
      if (controlled) card.SetSelected((u->m_ui_flags & kUnitSelected) != 0 && card.shown());
      if ((u->m_flags & kUnitLeftBattle) != 0) {
        if (hovered_ == u) ClearHover();
        card.Release();
        if (IsControlledPage(page)) {
          // Closes the gap on the player's own page: when column 2 of 0 to 4 goes, columns 3 and 4
          // become 2 and 3. The order and keys the player chose are kept.
          --counts_[page];
          const int32_t column = places_[page][slot].column;
          for (CardPlace& p : places_[page])
            if (p.column > column) --p.column;
          places_[page][slot] = CardPlace{};
          if (page == page_ && s.m_commander_code >= 0) rearrange = true;
        }
        continue;
      }
      if (CBtlDruggableButton* b = card.portrait_button(); b != nullptr)
        b->SetClickable((u->m_flags & kUnitCannotObey) == 0 && page == page_);
      UnitCardFrame f;
      f.can_press_tactic = CanPressCardTactic(s, u, form_ == kFormLocal);
      f.tactic_usable = s.m_direction_playing == 0 && u->CanUseTactic() != 0;
      f.viewed = IsSideViewed(s, side_);
      f.no_player_group = s.m_commander_code < 0;
      f.hq_strength = s.m_hq_strength[side_ & 1] > 0;
      // Whole-number division: a tuning value of 250 gives 2.
      f.recovery_d = GetAdjustParamValue(kRecoveryTuning) / 100;
      f.elapsed_ms = elapsed_ms;
      f.pulse = pulse;
      f.action_part = UnitActionIconPart(ActionViewOf(s, *u, f.viewed));
      card.Update(f);
    }
  // Pages the player does not arrange are packed in slot order.
  for (int32_t page = 0; page < kCardPages; ++page) {
    if (IsControlledPage(page)) continue;
    int32_t n = 0;
    for (int32_t slot = 0; slot < kCardSlots; ++slot) {
      if (cards_[page][slot].unit() == nullptr) {
        places_[page][slot] = CardPlace{};
        continue;
      }
      if (places_[page][slot].column != n) cards_[page][slot].MoveTo(CardCell(n));
      places_[page][slot] = {n, places_[page][slot].key};
      ++n;
    }
    counts_[page] = n;
  }
  if (rearrange) ArrangeCards();
  UpdatePageButton();
}

void CBtlCommandWindow::UpdateUnitCards() {
  const BattleWorld* world = CurrentWorldOrNull();
  if (world == nullptr) return;
  for (auto& page : cards_)
    for (BtlUnitCard& c : page)
      if (const CUnitFormation* u = c.unit(); u != nullptr)
        c.RefreshKindIcon(world->state().m_army_colour[(u->m_slot >> 3) & 3]);
}

void CBtlCommandWindow::ChangeFortCount(int32_t delta) { panel_.SetFortCount(panel_.forts() + delta, true); }

// ---- Hover.

void CBtlCommandWindow::MarkHoveredUnit() {
  if (hovered_ == nullptr) return;
  // The hovered unit's top order can change between frames, so old target marks are wiped from the
  // units before the present target gets one.
  ForEachUnit([](CUnitFormation* u) { u->m_flags &= ~kUnitFocusTarget; });
  hovered_->m_ui_flags |= kUnitFocused;
  IBtlFocusableObj* target = hovered_->m_orders.Top().target;
  if (target != nullptr && target->GetKind() == kKindUnit)
    static_cast<CUnitFormation*>(target)->m_flags |= kUnitFocusTarget;
}

// Undoes what OnHover and MarkHoveredUnit set. The marks are kept in the units, so they would
// outlast the window if this were not run before release.
void CBtlCommandWindow::ClearHover() {
  if (hovered_ != nullptr) hovered_->m_ui_flags &= ~kUnitFocused;
  hovered_ = nullptr;
  ForEachUnit([](CUnitFormation* u) { u->m_flags &= ~kUnitFocusTarget; });
  if (BattleWorld* world = CurrentWorldOrNull(); world != nullptr) world->units().card_hovered = nullptr;
}

void CBtlCommandWindow::OnMouseLeave() { ClearHover(); }

void CBtlCommandWindow::OnHover(int32_t id) {
  if (id == kPlanButtonId) ShowPlanPlate(true);
  const int32_t page = PageOfCardButton(id);
  if (page < 0) return;
  CUnitFormation* u = cards_[page][SlotOfCardButton(id)].unit();
  if (u == nullptr) return;
  if (hovered_ != nullptr && hovered_ != u) hovered_->m_ui_flags &= ~kUnitFocused;
  hovered_ = u;
  if (id >= kTacticButtonBase)
    if (BattleWorld* world = CurrentWorldOrNull(); world != nullptr) world->units().card_hovered = u;
}

// ---- Clicks.

int CBtlCommandWindow::OnEvent(const ViewEvent& event) {
  switch (event.m_type) {
    case kViewEventMouseMove:
      OnHover(event.m_id);
      return 1;
    case kViewEventClick:
      // The click is handled before the double-click check, so the check has the last word on the
      // selection.
      OnClick(event.m_id);
      CheckCardDoubleClick(event.m_id);
      return 1;
    case kViewEventMouseLeave:
      OnMouseLeave();
      if (event.m_id == kPlanButtonId) ShowPlanPlate(false);
      if (event.m_id >= kTacticButtonBase && event.m_id < kButtonIdRangeEnd)
        if (BattleWorld* world = CurrentWorldOrNull(); world != nullptr) world->units().card_hovered = nullptr;
      return 1;
    default:
      return 0;
  }
}

// Sends a click to its action by id range: key frames lie below the portraits, and the portraits
// below the tactic buttons. Card clicks count for the shown page and for units of the player's own
// groups.
void CBtlCommandWindow::OnClick(int32_t id) {
  BattleWorld* world = CurrentWorldOrNull();
  const bool player = world != nullptr && world->state().m_commander_code >= 0;
  if (id == kPlanButtonId) {
    if (form_ != kFormLocal || !player) return;
    HandleEnterKey();
    IssueSecretPlanCommand();
  } else if (id == kNextPageButtonId) {
    SelectNextPage();
  } else if (id == kDelegateToggleId) {
    // The toggle is disabled here and comes back through ReleaseDelegateToggle.
    if (CBtlButton* t = delegate_toggle(); t != nullptr) t->SetEnabled(false);
    if (menu_ != nullptr) menu_->SetVisible(true);
    if (world != nullptr) world->advice()->ShowAdviceSequence21();
  } else if (id >= kKeyFrameIdBase && id < kPortraitButtonBase) {
    SelectKeyGroup(id, true);
  } else if (const int32_t page = PageOfCardButton(id); page >= 0 && page == page_) {
    const int32_t slot = SlotOfCardButton(id);
    CUnitFormation* u = cards_[page][slot].unit();
    if (u == nullptr || !IsControlledGroup(u->m_commander)) return;
    if (id < kTacticButtonBase) {
      ClickUnitCard(slot);
    } else if (world != nullptr) {
      IssueTacticCommand(u);
      world->advice()->ShowAdviceSequence6();
    }
  }
}

// Marks the clicked unit as pending, clears the old selection unless Ctrl is held, then selects
// the pending units; the mark carries the choice over the clearing. A unit already selected is
// deselected instead, so a repeated click turns it off. A unit that does not obey is not marked,
// though without Ctrl the click still clears the rest.
void CBtlCommandWindow::ClickUnitCard(int32_t slot) {
  BattleWorld* world = CurrentWorldOrNull();
  CUnitFormation* u = page_ >= 0 ? cards_[page_][slot].unit() : nullptr;
  if (world == nullptr || u == nullptr) return;
  if (Obeys(u)) {
    if ((u->m_ui_flags & kUnitSelected) != 0)
      u->m_ui_flags &= ~kUnitSelected;
    else
      u->m_ui_flags |= kUnitPending;
  }
  if (!CtrlHeld()) ForEachUnit([](CUnitFormation* v) { v->m_ui_flags &= ~kUnitSelected; });
  ForEachUnit([](CUnitFormation* v) {
    if ((v->m_flags & kUnitBroken) == 0 && (v->m_ui_flags & kUnitPending) != 0) SelectUnit(v);
  });
  world->units().StopUnitsWithWaypoints();
}

// Selects the obeying units of one key group on the shown page; without Ctrl the page's other
// cards are deselected. When this selects no new unit and toggle is set, the group is deselected
// instead. With two of three members selected, the first call adds the third and a second call
// clears them.
void CBtlCommandWindow::SelectKeyGroup(int32_t id, bool toggle) {
  if (!IsControlledPage(page_)) return;
  const bool ctrl = CtrlHeld();
  bool newly = false;
  for (int32_t slot = 0; slot < kCardSlots; ++slot) {
    CUnitFormation* u = cards_[page_][slot].unit();
    if (u == nullptr) continue;
    if (places_[page_][slot].key + kKeyFrameIdBase == id && Obeys(u)) {
      if ((u->m_ui_flags & kUnitSelected) == 0) {
        SelectUnit(u);
        newly = true;
      }
    } else if (!ctrl) {
      u->m_ui_flags &= ~kUnitSelected;
    }
  }
  if (newly || !toggle) return;
  for (int32_t slot = 0; slot < kCardSlots; ++slot)
    if (CUnitFormation* u = cards_[page_][slot].unit();
        u != nullptr && places_[page_][slot].key + kKeyFrameIdBase == id)
      u->m_ui_flags &= ~kUnitSelected;
}

// Moves the camera when a portrait is clicked again: its unit must be the remembered one, the
// memory armed, and the last click no more than kCardDoubleClickMs ago. A slower click arms the
// memory and waits; a click outside the portraits disarms it.
void CBtlCommandWindow::CheckCardDoubleClick(int32_t id) {
  CardClickMemory* m = CurrentHudScene().card_clicks();
  const BattleWorld* world = CurrentWorldOrNull();
  if (m == nullptr || world == nullptr) return;
  const uint32_t now = world->NowMs();
  // Unsigned subtraction survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t since = now - m->last_ms;
  m->last_ms = now;
  const bool player = world->state().m_commander_code >= 0;
  if (id < kPortraitButtonBase || id >= kTacticButtonBase || (form_ == kFormOther && player)) {
    m->armed = false;
    return;
  }
  const int32_t page = PageOfCardButton(id);
  CUnitFormation* u = page >= 0 ? cards_[page][SlotOfCardButton(id)].unit() : nullptr;
  if (u == nullptr) return;
  if (u != m->last_unit) {
    m->last_unit = u;
    return;
  }
  if (!m->armed || since > kCardDoubleClickMs) {
    m->armed = true;
    return;
  }
  CurrentHudScene().MoveCameraToUnit(u->m_slot, kCardCameraMoveKind, kCardCameraMoveMs);
  // OnClick has just toggled the unit, possibly off, so it is selected again here.
  SelectUnit(u);
  CurrentHudScene().ResetDragState();
}

// ---- Keys.

BtlUnitCard* CBtlCommandWindow::CardInColumn(int32_t k) {
  // Searches by column, not slot, because the two differ once cards are moved. A card that is
  // returned has a unit, so callers test the pointer alone.
  if (page_ < 0) return nullptr;
  for (int32_t slot = 0; slot < kCardSlots; ++slot)
    if (places_[page_][slot].column == k && cards_[page_][slot].unit() != nullptr) return &cards_[page_][slot];
  return nullptr;
}

void CBtlCommandWindow::UseTacticOfColumn(int32_t k) {
  BtlUnitCard* card = CardInColumn(k);
  if (card != nullptr && card->unit()->CanUseTactic() != 0) IssueTacticCommand(card->unit());
}

void CBtlCommandWindow::FocusUnitOfKey(int32_t k) {
  if (BtlUnitCard* card = CardInColumn(k); card != nullptr)
    CurrentHudScene().MoveCameraToUnit(card->unit()->m_slot, kCardCameraMoveKind, kCardCameraMoveMs);
}

// Locks the plan button and hides its plate, without issuing the plan; OnClick does that next. The
// picture is chosen again because it depends on the flags just changed.
void CBtlCommandWindow::HandleEnterKey() {
  CBtlButton* b = plan_button();
  if (b == nullptr) return;
  b->SetClickable(false);
  b->ShowStateImage(ButtonStateIndex(b->m_flags, b->DownBit()));
  ShowPlanPlate(false);
}

// Gives the page's selected cards key k, which must be below the number of cards. If the group has
// cards, a newcomer is dropped on the rightmost one through DropUnitCard, as if by the mouse. If
// not, it takes the key and goes to the last column, where further ones gather next to it.
void CBtlCommandWindow::BindSelectionToKey(int32_t k) {
  if (page_ < 0 || k < 0 || k >= counts_[page_]) return;
  int32_t anchor = -1;
  for (int32_t slot = 0; slot < kCardSlots; ++slot)
    if (places_[page_][slot].column >= 0 && places_[page_][slot].key == k &&
        (anchor < 0 || places_[page_][slot].column > places_[page_][anchor].column))
      anchor = slot;
  for (int32_t slot = 0; slot < kCardSlots; ++slot) {
    const CUnitFormation* u = cards_[page_][slot].unit();
    if (u == nullptr || (u->m_ui_flags & kUnitSelected) == 0 || places_[page_][slot].key == k) continue;
    if (anchor >= 0) {
      const CView* target = cards_[page_][anchor].portrait_button();
      const IntPoint at = target->GetAbsolutePos();
      DropUnitCard(slot, cards_[page_][slot].portrait_button(), at.x + target->m_w / 2, at.y + target->m_h / 2);
      continue;
    }
    places_[page_][slot].key = k;
    int32_t last = -1;
    for (int32_t t = 0; t < kCardSlots; ++t)
      if (places_[page_][t].column == counts_[page_] - 1) last = t;
    if (last >= 0 && last != slot) MoveCardColumn(places_[page_], slot, last, true);
    ArrangeCards();
  }
}

// ---- The card drag.

int32_t CBtlCommandWindow::HitUnitCard(const CView* button, COrvexSurface** portrait, IntPoint* grab) const {
  // Returns the slot of the card this button may drag, or -1 for a button that is not a portrait,
  // a page not shown, an empty slot or a unit outside the player's groups. Both outputs may be
  // null and are left untouched on failure.
  if (button == nullptr || button->m_id < kPortraitButtonBase || button->m_id >= kTacticButtonBase) return -1;
  const int32_t page = PageOfCardButton(button->m_id);
  if (page < 0 || page != page_) return -1;
  const int32_t slot = SlotOfCardButton(button->m_id);
  const BtlUnitCard& card = cards_[page][slot];
  if (card.unit() == nullptr || !IsControlledGroup(card.unit()->m_commander)) return -1;
  if (portrait != nullptr) *portrait = const_cast<COrvexSurface*>(&card.portrait());
  if (grab != nullptr) {
    const IntPoint c = g_p_display_manager != nullptr ? g_p_display_manager->GetCursorClientPos() : IntPoint{-1, -1};
    *grab = {c.x - button->m_x - m_x, c.y - button->m_y - m_y};
  }
  return slot;
}

// Places card s where it was let go, x and y being on the same scale as GetAbsolutePos. On a card,
// it joins that card's key group and stands on the side of the drop. Elsewhere it leaves a shared
// group for the lowest unused key and goes to the end; a card alone in its group stays put.
void CBtlCommandWindow::DropUnitCard(int32_t s, const CView* button, int32_t x, int32_t y) {
  if (button == nullptr || button->m_id < kPortraitButtonBase || button->m_id >= kTacticButtonBase) return;
  if (page_ < 0 || s < 0 || s >= kCardSlots || places_[page_][s].column < 0) return;
  CardPlace* page = places_[page_];
  const IntPoint at = GetAbsolutePos();
  int32_t t = -1;
  bool after = true;
  for (int32_t slot = 0; slot < kCardSlots; ++slot) {
    if (page[slot].column < 0) continue;
    const IntPoint cell = CardCell(page[slot].column);
    const int32_t cx = cell.x + at.x, cy = cell.y + at.y;
    if (x > cx && x < cx + kCardDropCell.w && y > cy && y < cy + kCardDropCell.h) {
      t = slot;
      after = cx + kCardDropCentre < x;
    }
  }
  if (t >= 0) {
    // Taking the key along with the neighbouring column keeps a group's cards side by side, as
    // ArrangeCards needs.
    page[s].key = page[t].key;
    MoveCardColumn(page, s, t, after);
    ArrangeCards();
    return;
  }
  for (int32_t slot = 0; slot < kCardSlots; ++slot)
    if (page[slot].column >= 0 && (t < 0 || page[slot].column > page[t].column)) t = slot;
  if (CountKeyMembers(page_, page[s].key) <= 1) return;
  for (int32_t key = 0; key < kKeyGroups; ++key)
    if (CountKeyMembers(page_, key) == 0) {
      page[s].key = key;
      break;
    }
  // If s is already the rightmost card, t equals s and no column changes.
  MoveCardColumn(page, s, t, true);
  ArrangeCards();
}

COrvexSurface* CBtlCommandWindow::FindUnitButtonSurface(int32_t unit_slot) {
  for (auto& page : cards_)
    for (BtlUnitCard& c : page)
      if (c.unit() != nullptr && c.unit()->m_slot == unit_slot) return const_cast<COrvexSurface*>(&c.portrait());
  return nullptr;
}

// ---- The secret plan.

void CBtlCommandWindow::SetSecretPlanIcon(int32_t kind) {
  // Draws the plan's picture for the button states and unlocks the button when the plan has
  // pictures. With a base of 40 the states take parts 40, 41, 42, 42, 43 and 43; a negative base
  // gives the blank part and a locked button.
  CBtlButton* b = plan_button();
  if (b == nullptr || form_ != kFormLocal) return;
  plan_base_ = GetPlanIconBase(kind);
  constexpr int kOffsets[kButtonStateCount] = {0, 1, 2, 2, 3, 3};
  for (int s = 0; s < kButtonStateCount; ++s) {
    COrvexSurface& surface = b->state_surface(s);
    surface.Clear();
    HudBlitPart(&surface, plan_base_ < 0 ? kBlankPlanPart : plan_base_ + kOffsets[s], {}, {0, 0}, kOpOpaque);
  }
  b->SetClickable(plan_base_ >= 0);
  b->ShowStateImage(ButtonStateIndex(b->m_flags, b->DownBit()));
}

void CBtlCommandWindow::EnablePlanButton(bool on) {
  if (CBtlButton* b = plan_button(); b != nullptr) {
    // The terms come down to three: on, a plan icon and the local form. The other form stays
    // locked.
    b->SetClickable(on && (form_ == kFormOther || plan_base_ >= 0) && form_ == kFormLocal);
    b->ShowStateImage(ButtonStateIndex(b->m_flags, b->DownBit()));
  }
}

// Replaces the pictures of the states from 4 up with a gauge frame and a fill that grows downward
// from the top inset. With h = 40, 25 percent draws 10 rows. SetSecretPlanIcon draws the same
// states, so a later call there removes the gauge.
void CBtlCommandWindow::DrawPlanGauge(int32_t percent) {
  CBtlButton* b = plan_button();
  if (b == nullptr) return;
  percent = std::clamp(percent, 0, 100);
  IntRect fill{};
  const bool has_fill = GetImagePart(kPlanGaugeParts[form_][1], &fill) != nullptr;
  const int32_t h = fill.h - 2 * kPlanGaugeInset;
  for (int s = 4; s < kButtonStateCount; ++s) {
    COrvexSurface& surface = b->state_surface(s);
    surface.Clear();
    HudBlitPart(&surface, kPlanGaugeParts[form_][0], {}, {0, 0}, kOpBlend);
    if (has_fill && h > 0)
      HudBlitPart(&surface, kPlanGaugeParts[form_][1], {0, kPlanGaugeInset, fill.w, percent * h / 100},
                  {0, kPlanGaugeInset}, kOpBlend);
  }
  b->ShowStateImage(ButtonStateIndex(b->m_flags, b->DownBit()));
}

// Builds the plate for a plan from 0 to 19 and leaves it hidden; ShowPlanPlate turns it on when
// the mouse is over the plan button. Without a record it returns early and the former plate stays.
void CBtlCommandWindow::ShowSecretPlanPlate(int32_t plan) {
  const CHisaku* record = plan >= 0 && plan <= 19 ? GetHisaku(plan) : nullptr;
  if (record == nullptr || record->record() == nullptr) return;
  const int groups[2] = {ImageGroupOfPart(kPlanPlateFrameFirst), ImageGroupOfPart(kPlanPlateBarFirst)};
  for (int g : groups) LoadImageGroup(g);
  plate_.Release();
  if (plate_.Create(m_p_allocator, {0, 0}, kPlanPlateZ, kPlanPlateSize, nullptr, 0) != 0) {
    DrawFramedBox(kPlanPlateFrameFirst, kPlanPlateFrameLast, &plate_.m_p_own_surface,
                  {0, 0, kPlanPlateSize.w, kPlanPlateSize.h}, m_p_allocator, kOpOpaque);
    DrawFramedBox(kPlanPlateBarFirst, kPlanPlateBarLast, &plate_.m_p_own_surface, kPlanPlateBar, m_p_allocator, kOpMax);
  }
  // The image groups are released before the test below, so a plate that could not be created does
  // not leave them loaded.
  for (int g : groups) ReleaseImageGroup(g);
  if (plate_.m_p_own_surface == nullptr) return;
  CTextArea area(plate_.m_p_own_surface);
  area.SetClipRect(kPlanPlateName);
  area.SetFontSize(0);
  const IntPoint at{kPlanPlateName.x, kPlanPlateName.y};
  area.DrawStringAligned(&at, 0, gamedata::ReadText<gamedata::hisaku::Name>(record->record()));
  // Only the plans with a button icon have a plate icon.
  if (GetPlanIconBase(plan) >= 0)
    HudBlitPart(plate_.m_p_own_surface, kPlanPlateIconFirst + plan, {}, kPlanPlateIconAt, kOpBlend);
  plate_.SetVisible(false);
  AttachToTopmostScreen(&plate_);
}

// Asking for the plate is not enough: there must be a plan button and a visible window, and in the
// other form the button must not be clickable. The position is taken at each showing, so the plate
// follows a window that has moved.
void CBtlCommandWindow::ShowPlanPlate(bool show) {
  if (plate_.m_p_own_surface == nullptr) return;
  const CBtlButton* b = plan_button();
  show = show && b != nullptr && (m_flags & kViewVisible) != 0 &&
         (form_ == kFormLocal || (b->m_flags & kButtonClickable) == 0);
  if (show) {
    const IntRect r = b->GetAbsoluteRect();
    plate_.SetPos({r.x + kPlanPlateOffset[form_].x, r.y + kPlanPlateOffset[form_].y});
  }
  plate_.SetVisible(show);
}

// ---- The delegation toggle and the anchors.

bool CBtlCommandWindow::IsDelegateToggleOn() const {
  const CBtlButton* t = buttons_[2];
  return t != nullptr && t->IsDown();
}

void CBtlCommandWindow::ReleaseDelegateToggle() {
  CBtlButton* t = delegate_toggle();
  if (t == nullptr) return;
  t->SetEnabled(true);
  // Lifts the pressed state that the click left behind, so IsDelegateToggleOn can read as off
  // again.
  t->m_flags &= ~(kViewOpenOrPressed | kViewCheckedOrCatchAll);
  t->Refresh();
}

IntPoint CBtlCommandWindow::GetAnchorLeft() const { return Absolute(kGaugePanelOrigin[form_]); }

IntPoint CBtlCommandWindow::GetAnchorRight() const {
  return form_ == kFormLocal ? Absolute({kDelegateToggleRect.x, kDelegateToggleRect.y}) : IntPoint{-1, -1};
}

IntPoint CBtlCommandWindow::RowAnchor(int32_t dy) const {
  return form_ == kFormLocal ? Absolute({160, dy}) : IntPoint{-1, -1};
}

IntPoint CBtlCommandWindow::GetEffectPoint() const {
  return Absolute(form_ == kFormLocal ? IntPoint{64, 73} : IntPoint{60, 42});
}

// ---- Showing, z and release.

void CBtlCommandWindow::SetVisible(bool show) {
  // The base flag is set first, because ShowPage reads it through IsVisible.
  CView::SetVisible(show);
  if (show) {
    ShowPage();
  } else {
    const int32_t page = page_;
    // Page -1 makes ShowPage disable the cards of each page; the real number is put back so the
    // window reopens on the same page.
    page_ = -1;
    ShowPage();
    page_ = page;
  }
  for (CBtlButton* b : buttons_)
    if (b != nullptr) b->SetVisible(show);
  panel_.SetVisible(show);
  if (!show) ShowPlanPlate(false);
  // The next-page button is never on screen; Tab pages while it is
  // clickable.
  if (CBtlButton* b = next_page_button(); b != nullptr) {
    b->CView::SetVisible(false);
    b->CView::SetEnabled(false);
  }
}

void CBtlCommandWindow::SetZ(int32_t z) {
  CView::SetZ(static_cast<uint32_t>(z));
  // Buttons, cards and panel sit one level above the window, the same step CreateButtons uses.
  const uint32_t base = static_cast<uint32_t>(z) + 1;
  for (CBtlButton* b : buttons_)
    if (b != nullptr) b->CView::SetZ(base);
  for (auto& page : cards_)
    for (BtlUnitCard& c : page) c.SetZ(base);
  panel_.SetZ(base);
}

// opened_ guards the window's own parts, so a second call goes straight to the base class.
void CBtlCommandWindow::ReleaseSprite() {
  if (opened_) {
    ClearHover();
    plate_.Release();
    panel_.Release();
    for (auto& page : cards_)
      for (BtlUnitCard& c : page) c.Release();
    for (CScalableButton*& b : keys_) {
      if (b == nullptr) continue;
      // The button must leave its parent before it is deleted, or the parent would keep a dead
      // pointer.
      if (b->m_p_parent != nullptr) DetachChildView(b->m_p_parent, b);
      b->ReleaseGraphics();
      delete b;
      b = nullptr;
    }
    // Released after the key buttons, which use the sheet as their picture.
    key_sheet_.Release();
    for (CBtlButton*& b : buttons_) {
      if (b == nullptr) continue;
      b->ReleaseSprite();
      delete b;
      b = nullptr;
    }
    // The menu is not owned here, so the pointer is dropped without a delete.
    menu_ = nullptr;
    opened_ = false;
  }
  CBtlMoveWindow::ReleaseSprite();
}

}  // namespace battle
