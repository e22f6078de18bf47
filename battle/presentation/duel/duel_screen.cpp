/*
 * Shows a duel between two officers and collects the local player's cards. Open builds the views,
 * Opening plays the introduction, and ShowHands fills a bout's cards; OnEvent then edits
 * selection_ until PollPlay reports it confirmed. ShowOutcome plays the bout, ClearSelection
 * resets the choice, and Final shows the result before Close tears everything down. View arrays
 * use index 0 for the local side and 1 for the other, while DuelState is indexed by battle side.
 * Waits run through WaitUntil and Animate, which pump frames and stop on quit_. The movie is
 * optional: one that stalls is dropped and the duel goes on.
 */
#include "battle/presentation/duel/duel_screen.h"

#include <algorithm>
#include <cstdio>

#include "battle/hooks.h"
#include "battle/presentation/duel/duel_tables.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/setup.h"
#include "battle/ui_slot.h"
#include "battle/units/setup_officer.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/messages/message_request.h"
#include "foundation/file_wait.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/message_window.h"

namespace battle {

namespace {

// Opaque: the duel hides the battle (its movie fills the same place).
constexpr uint32_t kBackground = 0xFF101018u;
constexpr int32_t kBannerPart = 1174;
constexpr int32_t kHpBackPart = 1211;
constexpr int32_t kHpFrontPart = 1212;
constexpr int32_t kTimePart = 1180;
constexpr int32_t kGaugeSegmentW = 16;
constexpr IntSize kResultSize{640, 360};
// The winner mark's effect animation; a special that comes into the hand
// flashes with the same kind.
constexpr int32_t kWinnerMarkEffect = 29;
constexpr uint32_t kWinnerMarkMs = 500;

uint32_t Now() { return platform::Clock::NowMs(); }

// In milliseconds, since TickTimer compares it with the elapsed time.
int32_t TimeLimit() { return GetAdjustParamValue(247); }

// One frame of the screen's waits: the frame pump (which ticks the effect
// animations), or the clock given up where no pump runs (a headless
// caller). True when the pump reported a quit.
bool FrameStep() {
  if (HasFramePumpHook()) return CallFramePumpHook() != 0;
  platform::Clock::SleepMs(16);
  return false;
}

void SetChecked(COrvexButton* b, bool checked) {
  if (checked)
    b->m_flags |= kViewCheckedOrCatchAll;
  else
    b->m_flags &= ~kViewCheckedOrCatchAll;
  b->Refresh();
}

void SetUsable(CView* v, bool visible, bool enabled) {
  v->SetVisible(visible);
  v->SetEnabled(enabled);
}

}  // namespace

CBtlSingleCombatUI::CBtlSingleCombatUI(const DuelScreenSetup& setup) : setup_(setup) {}

// Close returns at once when nothing is open or built, so an explicit Close before destruction
// does no harm.
CBtlSingleCombatUI::~CBtlSingleCombatUI() { Close(); }

// ---------------------------------------------------------------------------
// Building.

bool CBtlSingleCombatUI::Build(const DuelState& s) {
  hvgl::IMemoryAllocator* a = setup_.allocator;
  const DuelLayout& l = GetDuelLayout();
  // Under the battle scene's window when a battle shows: the battle's
  // window takes the pointer whenever it is the active window (as it is
  // again once a message over the duel has closed), and its hit test then
  // finds the screen's buttons over the battle.
  CView* parent = setup_.hud != nullptr && setup_.hud->is_open() ? &setup_.hud->view() : nullptr;
  IntRect rect = DuelWindowRect(setup_.screen);
  if (parent != nullptr) {
    // DuelWindowRect gives screen coordinates, but a child is placed relative to its parent. With
    // the duel at (320, 180) and the parent at (100, 50), the child goes to (220, 130) and appears
    // in the same place.
    const IntPoint at = parent->GetAbsolutePos();
    rect.x -= at.x;
    rect.y -= at.y;
  }
  window_.Setup(a, kDuelScreenViewId, rect, kDuelScreenZ, nullptr);
  window_.m_flags |= kViewCheckedOrCatchAll;
  background_ = NewOwnSurface(a, l.size);
  // The one failure Build reports. It comes before any image group is loaded or any child view
  // attached.
  if (background_ == nullptr) return false;
  if (parent != nullptr) AttachChildView(&window_, parent);
  background_->FillRect({0, 0, l.size.w, l.size.h}, kBackground);
  window_.SetSpriteSource(background_, {0, 0, l.size.w, l.size.h});
  // The background is one opaque fill that nothing draws into, and the
  // window never fades: a plain copy draws the same pixels as the views'
  // alpha blend at a fraction of its cost (1280 x 720 every frame).
  if (window_.m_p_sprite != nullptr) window_.m_p_sprite->m_blit.m_operator = 4 * kBlitOpNormal + kAlphaOpaque;
  for (int g : kDuelImageGroups) LoadImageGroup(g);
  // Tells Close that the groups were loaded, so each load is matched by one release.
  groups_loaded_ = true;
  for (int i = 0; i < kDuelHandMax; ++i) {
    BuildCard(0, i);
    BuildCard(1, i);
  }
  for (int j = 0; j < 2; ++j) {
    BuildSpecial(0, j);
    BuildSpecial(1, j);
  }
  // The offsets from the window's z decide what covers what: panels, banner and bout picture +4,
  // gauges +6 and +7, buttons +10, matchup icons and preview +12, plays +14 with their specials at
  // +15, the result picture +20. PlayScreenEffect goes above them all with +30.
  SetupWidget(a, kDuelConfirmId, l.confirm, &confirm_, window_.m_z + 10, nullptr);
  SetButtonImagesFromBase(kDuelConfirmId, &confirm_);
  AttachChildView(&confirm_, &window_);
  // Visible from the start but disabled; RefreshConfirm enables it once a card is selected.
  SetUsable(&confirm_, true, false);

  for (int side = 0; side < 2; ++side) {
    const IntRect& r = l.panel[side];
    panels_[side].Create(a, {r.x, r.y}, window_.m_z + 4, {r.w, r.h}, &window_);
  }
  banner_.CreateFromPart(l.banner, window_.m_z + 4, kBannerPart, &window_, a);
  bout_.CreateFromPart(l.bout, window_.m_z + 4, kDuelBoutPicture, &window_, a);
  bout_.SetVisible(false);
  for (int i = 0; i < kDuelHandMax; ++i) {
    matchups_[i].CreateFromPart({l.matchup[i].x, l.matchup[i].y}, window_.m_z + 12, 1207, &window_, a);
    matchups_[i].SetVisible(false);
  }
  for (int k = 0; k < 2; ++k) {
    // The part given here is a placeholder on a hidden sprite. ShowPlays sets the real one before
    // the sprite is shown, and RefreshPreview does the same for preview_.
    plays_[k].CreateFromPart({l.play[k].x, l.play[k].y}, window_.m_z + 14, kDuelCardFaceBase[0] + 4, &window_, a);
    plays_[k].SetVisible(false);
    play_specials_[k].CreateFromPart({l.play[k].x, l.play[k].y + 72}, window_.m_z + 15, kDuelSpecialBase[0] + 4,
                                     &window_, a);
    play_specials_[k].SetVisible(false);
  }
  preview_.CreateFromPart({l.preview.x, l.preview.y}, window_.m_z + 12, kDuelCardFaceBase[0] + 4, &window_, a);
  preview_.SetVisible(false);
  preview_caption_.Create(a, {l.preview_total.x, l.preview_total.y}, window_.m_z + 13,
                          {l.preview_total.w, l.preview_total.h}, &window_);
  preview_caption_.SetVisible(false);
  result_.Create(a, l.result, window_.m_z + 20, kResultSize, &window_, 0);
  result_.SetVisible(false);

  // The hit-point bar: a back gauge kept full and the local side's front
  // gauge over it; both sides' hit points add up to 200.
  SegmentedGauge::Create(l.hp_gauge.x, l.hp_gauge.y, &hp_back_, kHpBackPart, kGaugeSegmentW, l.hp_length,
                         2 * kDuelStartHitPoints, window_.m_z + 6, &window_, a);
  SegmentedGauge::Create(l.hp_gauge.x, l.hp_gauge.y, &hp_front_, kHpFrontPart, kGaugeSegmentW, l.hp_length,
                         2 * kDuelStartHitPoints, window_.m_z + 7, &window_, a);
  SegmentedGauge::SetValue(2 * kDuelStartHitPoints, &hp_back_, 1.0f);
  // Hit points can fall below zero, as Final tests for, so the value is held to the gauge's range.
  SegmentedGauge::SetValue(std::clamp(s.m_hp[s.m_local_side], 0, 2 * kDuelStartHitPoints), &hp_front_, 1.0f);
  // No time limit (P247 <= 0): the gauge stays hidden and nothing confirms
  // by itself.
  time_gauge_shown_ = TimeLimit() > 0 && !automatic_;
  // TickTimer does nothing while this flag is false. It depends on automatic_, which Open must
  // therefore set before calling Build.
  if (time_gauge_shown_) {
    SegmentedGauge::Create(l.time_gauge.x, l.time_gauge.y, &time_gauge_, kTimePart, kGaugeSegmentW, l.time_length,
                           TimeLimit(), window_.m_z + 6, &window_, a);
    SegmentedGauge::SetValue(TimeLimit(), &time_gauge_, 1.0f);
  }
  return true;
}

void CBtlSingleCombatUI::BuildCard(int side, int i) {
  COrvexStrButton& b = cards_[side][i];
  const IntRect& r = GetDuelLayout().card[side][i];
  // The ids run upwards from a base for each side, so OnEvent gets the card index back by
  // subtracting kDuelLocalCardId.
  SetupStrButton(nullptr, window_.m_z + 10, &b, r, (side == 0 ? kDuelLocalCardId : kDuelOtherCardId) + i,
                 setup_.allocator);
  // As a toggle the button keeps its own down state, which ClickCard reads to tell selecting a
  // card from putting it back.
  b.m_flags |= kButtonToggle;
  b.SetFontSize(1);
  AttachChildView(&b, &window_);
  SetUsable(&b, false, false);
}

void CBtlSingleCombatUI::BuildSpecial(int side, int j) {
  COrvexButton& b = specials_[side][j];
  // Both sides' buttons carry the same id, so OnEvent cannot tell them apart by it; ShowHands
  // enables only the local ones.
  SetupWidget(setup_.allocator, kDuelSpecialId[j], GetDuelLayout().special[side][j], &b, window_.m_z + 10, nullptr);
  b.m_flags |= kButtonToggle;
  const int32_t base = kDuelSpecialBase[j];
  const int32_t parts[2][kButtonStateCount] = {{base, base + 1, base + 2, base + 2, base + 3, base + 3},
                                               {base + 4, base + 4, base + 4, base + 4, base + 4, base + 4}};
  // The local button has pictures for its states, while the other side's shows one picture in
  // every state.
  SetButtonStateParts(&b, parts[side]);
  AttachChildView(&b, &window_);
  SetUsable(&b, false, false);
}

void CBtlSingleCombatUI::DrawPanel(int side, const BtlSetupOfficer* entry, int32_t strength) {
  CFontSprite& p = panels_[side];
  if (p.m_p_own_surface == nullptr) return;
  const IntRect r = GetDuelLayout().panel[side];
  // The whole panel is refilled first, so it can be drawn again over old text, as ClearSelection
  // does.
  p.m_p_own_surface->FillRect({0, 0, r.w, r.h}, 0xA0000000u);
  CTextArea area(p.m_p_own_surface);
  SetTextAreaStyle(7, &area);
  // The name centred in the upper half, the strength row below it.
  area.SetFontSize(1);
  area.SetClipRect({0, 4, r.w, 44});
  if (entry != nullptr) area.DrawStringAligned(nullptr, 2, GetSetupOfficerName(*entry));
  area.SetFontSize(0);
  area.SetClipRect({0, 52, r.w, 40});
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%3d", static_cast<int>(strength));
  area.DrawStringAt(120, 0, 0, "武力"_sj);
  area.DrawStringAt(200, 0, 0, digits);
}

// ---------------------------------------------------------------------------
// The rules' calls.

void CBtlSingleCombatUI::Open(const DuelState& s, const BtlSetupOfficer* local, const BtlSetupOfficer* other,
                              int32_t strength_local, int32_t strength_other) {
  // A second call keeps the duel in progress: the window is reopened, but the selection, the bout
  // count and the views stay as they are.
  if (open_) {
    window_.Open();
    return;
  }
  automatic_ = s.m_automatic != 0;
  online_ = s.m_online != 0;
  local_side_ = s.m_local_side;
  entry_[0] = local;
  entry_[1] = other;
  strength_[0] = strength_local;
  strength_[1] = strength_other;
  // A missing officer counts as id -1. The two kinds later choose the movie and the result
  // picture.
  local_kind_ = DuelOfficerKind(local != nullptr ? local->m_officer_id : -1);
  other_kind_ = DuelOfficerKind(other != nullptr ? other->m_officer_id : -1);
  selection_ = DuelPlay{};
  confirmed_ = false;
  quit_ = false;
  shown_bouts_ = 0;
  for (auto& side : shown_)
    for (auto& c : side) c = ShownCard{};
  // open_ is still false here, so after a failed build the drawing calls such as Opening,
  // ShowHands and Final return without doing anything.
  if (!Build(s)) {
    Close();
    return;
  }
  DrawPanel(0, local, strength_local);
  DrawPanel(1, other, strength_other);
  open_ = true;
  // The window has a parent only when Build found an open HUD, so setup_.hud is not null here.
  // hud_hidden_ makes Close show the HUD again only if it was hidden here.
  if (window_.m_p_parent != nullptr) {
    setup_.hud->ShowHud(false);
    hud_hidden_ = true;
  }
  window_.Open();
  // The screen's own sprites join the window's screen.
  for (COrvexSprite* sprite : OwnSprites())
    if (sprite->m_blit.m_p_source != nullptr && sprite->m_p_screen == nullptr) AttachToTopmostScreen(sprite);
}

// The sprites that are neither buttons nor gauges. Open joins those that have a source and no
// screen yet to the window's screen.
std::vector<COrvexSprite*> CBtlSingleCombatUI::OwnSprites() {
  std::vector<COrvexSprite*> out = {&panels_[0], &panels_[1], &banner_, &bout_, &preview_, &preview_caption_, &result_};
  for (int k = 0; k < 2; ++k) {
    out.push_back(&plays_[k]);
    out.push_back(&play_specials_[k]);
  }
  for (auto& m : matchups_) out.push_back(&m);
  return out;
}

void CBtlSingleCombatUI::Opening(const DuelState& s) {
  if (!open_) return;
  // The officers' voices and their messages.
  const int message[2] = {5834, 5835};
  for (int k = 0; k < 2; ++k) {
    const BtlSetupOfficer* e = entry_[k];
    CPerson* person = e != nullptr ? GetPerson(e->m_officer_id) : nullptr;
    // The local officer speaks voice 5 with message 5834, the other officer voice 6 with message
    // 5835.
    if (person != nullptr) PlayOfficerSingleCombatVoice(person, 5 + k);
    MessageRequest request;
    PrepareMessageRequest(&request, message[k]);
    if (person != nullptr) BindMessageObjectArg(&request, 0, person);
    const char* text = GetMessageText(&request);
    const int face = e != nullptr ? e->m_face_id : -1;
    if (setup_.messages_close_alone)
      ShowPersonMessageAndWait(person, text, 0, face, static_cast<int>(kDuelAutoMessageMs));
    else
      ShowPersonMessageAndWait(person, text, 1, face, 0);
  }
  // The banner slides in.
  const IntPoint banner = GetDuelLayout().banner;
  // Slides from the window's left edge to x = 440; halfway through, the banner is at 220.
  Animate(1000, [&](float t) { banner_.SetPos({static_cast<int32_t>(static_cast<float>(banner.x) * t), banner.y}); });
  // The movie, when movies are on and the slot has one.
  if (setup_.movies_on && setup_.movies != nullptr) {
    DuelMovieRequest request;
    request.movie = DuelMovieNumber(local_kind_, other_kind_);
    for (int k = 0; k < 2; ++k) {
      const BtlSetupOfficer* e = entry_[k];
      const int side = k == 0 ? s.m_local_side : s.m_other_side;
      // entry_ is ordered local then other, but the request is ordered by battle side. If the
      // local side is 1, entry_[0] goes into officer[1].
      request.officer[side & 1] = e != nullptr ? e->m_officer_id : -1;
    }
    request.player_side = setup_.player_side;
    // The movie is placed in screen coordinates, so the window's absolute position is added to the
    // layout's.
    const IntPoint at = window_.GetAbsolutePos();
    const IntRect movie = GetDuelLayout().movie;
    request.x = at.x + movie.x;
    request.y = at.y + movie.y;
    request.width = movie.w;
    request.height = movie.h;
    movie_.reset(setup_.movies->OpenDuelMovie(request));
    if (movie_ != nullptr) {
      // Segment 0 means the movie has not begun. If it does not start within the limit, or a quit
      // arrives, it is dropped and the opening goes on without it.
      if (!WaitUntil(kDuelSegmentWaitMs, [&] { return movie_->GetSingleCombatSegment() != 0; })) DropMovie();
    }
  }
  // The panels slide in one after the other, fading in.
  for (int k = 0; k < 2; ++k) {
    CFontSprite& p = panels_[k];
    const IntRect r = GetDuelLayout().panel[k];
    const int32_t from = k == 0 ? -GetDuelLayout().slide : GetDuelLayout().slide;
    Animate(300, [&](float t) {
      // The local panel comes from 200 pixels to the left, the other from 200 to the right.
      // Halfway, the local one is at 32 - 100 = -68 with opacity 127.
      p.SetPos({r.x + static_cast<int32_t>(static_cast<float>(from) * (1.0f - t)), r.y});
      p.SetOpacity(static_cast<int>(255.0f * t));
    });
  }
  if (movie_ != nullptr) {
    // The movie's segment 1 runs underneath the sliding panels; the opening returns once the movie
    // has left it.
    if (!WaitUntil(kDuelSegmentWaitMs, [&] { return movie_->GetSingleCombatSegment() != 1; })) DropMovie();
  }
}

void CBtlSingleCombatUI::SetCardFace(int side, int i, const ShownCard& card, int32_t multiplier) {
  COrvexStrButton& b = cards_[side][i];
  // The clamp keeps an out-of-range kind from reading past the table of face pictures.
  const int32_t base = kDuelCardFaceBase[std::clamp(card.kind, 0, 2)];
  const int32_t parts[kButtonStateCount] = {base, base + 1, base + 2, base + 2, base + 3, base + 3};
  b.SetStateImageParts(parts, 1);
  char caption[16];
  // Only the caption is multiplied: a 7 with multiplier 2 reads "14", while shown_ keeps 7 for
  // matching and for the selection.
  std::snprintf(caption, sizeof(caption), "%d", static_cast<int>(card.value * multiplier));
  b.SetCaption(caption, nullptr, 2);
  b.Refresh();
}

void CBtlSingleCombatUI::ShowCardBack(int side, int i) {
  COrvexStrButton& b = cards_[side][i];
  // The same back is used for every button state, so pressing or disabling the card does not
  // change its look.
  const int32_t parts[kButtonStateCount] = {kDuelCardBack, kDuelCardBack, kDuelCardBack,
                                            kDuelCardBack, kDuelCardBack, kDuelCardBack};
  b.SetStateImageParts(parts, 1);
  b.SetCaption("", nullptr, 2);
  b.Refresh();
}

void CBtlSingleCombatUI::ShowHands(const DuelState& s) {
  if (!open_) return;
  // Skipped for the first bout; ClearSelection raises shown_bouts_ as bouts go by.
  if (shown_bouts_ >= 1) PlaySegment(3);
  const int side_of[2] = {s.m_local_side & 1, s.m_other_side & 1};
  for (int k = 0; k < 2; ++k) {
    const int side = side_of[k];
    const int held = std::clamp(s.m_hand_count[side], 0, kDuelHandMax);
    for (int i = 0; i < kDuelHandMax; ++i) {
      COrvexStrButton& b = cards_[k][i];
      SetChecked(&b, false);
      // A slot past the hand count, or one with a negative kind, is treated as empty and hidden.
      if (i < held && s.m_hand[side][i].kind >= 0) {
        // shown_ is what clicks, matchup icons and TurnOver work from later, so it must match the
        // faces on screen.
        shown_[k][i] = {s.m_hand[side][i].kind, s.m_hand[side][i].value};
        SetCardFace(k, i, shown_[k][i], 1);
        // Both hands lie face up, but only the local cards can be used, and not even those in an
        // automatic duel.
        SetUsable(&b, true, k == 0 && !automatic_);
      } else {
        shown_[k][i] = ShownCard{};
        SetUsable(&b, false, false);
      }
    }
    for (int j = 0; j < 2; ++j) {
      COrvexButton& b = specials_[k][j];
      const bool has = s.m_special[side][j] != 0;
      SetChecked(&b, false);
      // Flashes only when the special goes from absent to held, so one kept over several bouts
      // does not flash again.
      if (has && shown_special_[k][j] == 0) {
        const IntRect r = GetDuelLayout().special[k][j];
        PlayScreenEffect({r.x + r.w / 2, r.y + r.h / 2}, false);
        PlaySoundEffect(125);
      }
      shown_special_[k][j] = has ? 1 : 0;
      SetUsable(&b, has, k == 0 && has && !automatic_);
    }
  }
  // The counter's pictures are consecutive parts, so the first bout shows the base part; the clamp
  // holds the last picture if the count runs on.
  bout_part_ = kDuelBoutPicture + std::clamp(shown_bouts_, 0, kDuelBouts - 1);
  SetSpritePart(&bout_, bout_part_, true);
  RefreshPreview();
  RefreshConfirm();
  RefreshMatchups(-1);
  if (time_gauge_shown_) SegmentedGauge::SetValue(TimeLimit(), &time_gauge_, 1.0f);
  ShowAdvice(45);
  if (s.m_special[side_of[0]][0] != 0 || s.m_special[side_of[0]][1] != 0) ShowAdvice(46);
}

// play receives the selection as it stands even before it is confirmed; only a true result means
// it is final.
bool CBtlSingleCombatUI::PollPlay(DuelPlay* play) {
  // After a quit taken in the screen's own waits nobody is left to click:
  // each bout confirms at once, as at the time limit.
  if (quit_ && !confirmed_ && !automatic_) ConfirmForThePlayer();
  if (play != nullptr) *play = selection_;
  return confirmed_;
}

void CBtlSingleCombatUI::TickTimer(uint32_t elapsed_ms) {
  if (!time_gauge_shown_ || confirmed_) return;
  const int64_t limit = TimeLimit();
  if (static_cast<int64_t>(elapsed_ms) < limit) {
    // The gauge shows the time left: with a limit of 30000 and 12000 elapsed it is set to 18000.
    // The test above keeps the difference positive.
    SegmentedGauge::SetValue(static_cast<int>(limit - elapsed_ms), &time_gauge_, 1.0f);
    return;
  }
  SegmentedGauge::SetValue(0, &time_gauge_, 1.0f);
  ConfirmForThePlayer();
}

void CBtlSingleCombatUI::ConfirmForThePlayer() {
  // Cards already selected are confirmed as they are. With none selected the first local card is
  // played, and if that slot is empty too the play goes out without cards.
  if (CountDuelPlayValues(selection_) == 0 && shown_[0][0].kind >= 0)
    AddCardToDuelPlay(&selection_, DuelCard{shown_[0][0].kind, shown_[0][0].value});
  confirmed_ = true;
  DisableLocalInput();
}

// Runs even when the screen is not open: the choice is reset and the bout counted regardless, and
// only the drawing needs the views.
void CBtlSingleCombatUI::ClearSelection() {
  confirm_.SetEnabled(false);
  confirmed_ = false;
  selection_ = DuelPlay{};
  if (open_) {
    DrawPanel(0, entry_[0], strength_[0]);
    for (int k = 0; k < 2; ++k) {
      plays_[k].SetVisible(false);
      play_specials_[k].SetVisible(false);
    }
    RefreshPreview();
  }
  ++shown_bouts_;
}

void CBtlSingleCombatUI::TurnOver(int k, const DuelPlay& play) {
  bool used[kDuelHandMax] = {};
  std::vector<int> turned;
  for (int v = 0; v < CountDuelPlayValues(play); ++v) {
    for (int i = 0; i < kDuelHandMax; ++i) {
      // Each slot is matched at most once, so a play of two equal cards turns two different slots.
      // With a 3 in slots 0 and 2, the first 3 takes slot 0 and the second takes slot 2.
      if (used[i] || shown_[k][i].kind != play.kind || shown_[k][i].value != play.values[v]) continue;
      used[i] = true;
      turned.push_back(i);
      break;
    }
  }
  if (turned.empty()) return;
  // Each card narrows to nothing, shows its back and widens again.
  const auto narrow = [&](float scale) {
    for (int i : turned) {
      const IntRect& r = GetDuelLayout().card[k][i];
      // The card stays centred while it narrows: at scale 0.5 a 96-pixel card is 48 wide and moves
      // 24 to the right. The width never drops below 1, so the rectangle is never empty.
      const int32_t w = std::max(1, static_cast<int32_t>(static_cast<float>(r.w) * scale));
      cards_[k][i].SetRect({r.x + (r.w - w) / 2, r.y, w, r.h});
    }
  };
  Animate(150, [&](float t) { narrow(1.0f - t); });
  // The picture is swapped at the narrowest point, where the change is hardest to see.
  for (int i : turned) ShowCardBack(k, i);
  // Animate's closing step at 1 puts back the full width, even if a quit cuts the animation short.
  Animate(150, [&](float t) { narrow(t); });
}

void CBtlSingleCombatUI::ShowPlays(const DuelPlay& local, const DuelPlay& other) {
  const DuelPlay* plays[2] = {&local, &other};
  for (int k = 0; k < 2; ++k) {
    const DuelPlay& p = *plays[k];
    // A kind above 2 or a special above 1 gives part -1 and a hidden sprite, and the tables are
    // not read past their ends.
    SetSpritePart(&plays_[k], p.kind <= 2 ? kDuelCardFaceBase[p.kind] + 4 : -1, p.kind <= 2);
    SetSpritePart(&play_specials_[k], p.special <= 1 ? kDuelSpecialBase[p.special] + 4 : -1, p.special <= 1);
  }
  const DuelLayout& l = GetDuelLayout();
  Animate(300, [&](float t) {
    for (int k = 0; k < 2; ++k) {
      const int32_t from = k == 0 ? -l.slide : l.slide;
      // The offset shrinks to 0: at t = 0.25 the local play is still 150 pixels left of its place.
      // The special moves with it, 72 pixels lower as in Build.
      const int32_t dx = static_cast<int32_t>(static_cast<float>(from) * (1.0f - t));
      plays_[k].SetPos({l.play[k].x + dx, l.play[k].y});
      play_specials_[k].SetPos({l.play[k].x + dx, l.play[k].y + 72});
      plays_[k].SetOpacity(static_cast<int>(255.0f * t));
      play_specials_[k].SetOpacity(static_cast<int>(255.0f * t));
    }
  });
}

void CBtlSingleCombatUI::ShowOutcome(const DuelState& s, int32_t change_local, int32_t change_other, int32_t hp_local) {
  if (!open_) return;
  const int bout = std::clamp(s.m_bout, 0, kDuelBouts - 1);
  const DuelPlay& local = s.m_plays[bout][s.m_local_side & 1];
  const DuelPlay& other = s.m_plays[bout][s.m_other_side & 1];
  PlaySegment(23);
  // The local cards are turned before the plays slide in, the other side's only after the outcome
  // segment.
  TurnOver(0, local);
  Pause(500);
  ShowPlays(local, other);
  const int code = DuelOutcomeCode(change_local, change_other, local, other);
  // The outcome segment is waited for, while the follow-up is only started and runs under the
  // sounds and the gauge change. A negative segment number plays nothing.
  PlaySegmentAndWait(DuelOutcomeSegment(code));
  PlaySegment(DuelFollowUpSegment(code));
  // The hit: a sound of the two, from the clock (display only).
  PlaySoundEffect((Now() & 1u) != 0 ? 35 : 34);
  TurnOver(1, other);
  // Equal changes mean nobody won the bout, so no mark is shown.
  if (change_local != change_other) ShowWinnerMark(change_local > change_other ? 0 : 1);
  PlaySoundEffect(127);
  // Only the front gauge moves. What it leaves uncovered of the full back gauge stands for the
  // other side's share.
  SegmentedGauge::SetValue(std::clamp(hp_local, 0, 2 * kDuelStartHitPoints), &hp_front_, 1.0f);
  SegmentedGauge::SetValue(2 * kDuelStartHitPoints, &hp_back_, 1.0f);
  for (int k = 0; k < 2; ++k) {
    plays_[k].SetVisible(false);
    play_specials_[k].SetVisible(false);
  }
}

void CBtlSingleCombatUI::Final(const DuelState& s) {
  if (!open_) return;
  const int32_t hp_local = s.m_hp[s.m_local_side & 1];
  const int32_t hp_other = s.m_hp[s.m_other_side & 1];
  // Only hit points below zero get this extra segment; exactly zero does not. With -5 against 205,
  // segment 16 plays to its end, then 19 starts and the other side wins.
  if (hp_local < 0)
    PlaySegmentAndWait(16);
  else if (hp_other < 0)
    PlaySegmentAndWait(17);
  DuelEnd end = DuelEnd::kDraw;
  int segment = 20;
  if (hp_local > hp_other) {
    end = DuelEnd::kLocalWins;
    segment = 18;
  } else if (hp_local < hp_other) {
    end = DuelEnd::kOtherWins;
    segment = 19;
  }
  PlaySegment(segment);
  if (end == DuelEnd::kLocalWins) {
    SetBgmVolume(0);
    PlaySoundEffect(110);
  }
  ShowResultPicture(DuelResultPicture(local_kind_, other_kind_, end));
  // With a movie, the end of its last segment sets the length of the result. Without one, or once
  // it has been dropped, the winner's voice and a fixed pause take its place, and a draw has no
  // voice.
  if (movie_ != nullptr) {
    if (!WaitUntil(kDuelSegmentWaitMs, [&] { return movie_->IsSingleCombatSegmentOver(segment); })) DropMovie();
    return;
  }
  if (end != DuelEnd::kDraw) {
    const BtlSetupOfficer* winner = entry_[end == DuelEnd::kLocalWins ? 0 : 1];
    CPerson* person = winner != nullptr ? GetPerson(winner->m_officer_id) : nullptr;
    if (person != nullptr) PlayOfficerSingleCombatVoice(person, 4);
  }
  Pause(kDuelFinalWaitMs);
}

void CBtlSingleCombatUI::Close() {
  // background_ is tested as well, so that a half-built screen which was never opened is still
  // torn down.
  if (!open_ && background_ == nullptr) return;
  // Cleared before DropMovie, which copies open_ into gave_up_; an ordinary close is thus not
  // counted as giving up on the movie.
  open_ = false;
  DropMovie();
  if (window_.IsOpen()) window_.Close();
  SegmentedGauge::Release(&time_gauge_);
  SegmentedGauge::Release(&hp_front_);
  SegmentedGauge::Release(&hp_back_);
  for (int k = 0; k < 2; ++k) {
    for (auto& b : cards_[k]) {
      b.ReleaseGraphics();
      DetachChildView(&window_, &b);
    }
    for (auto& b : specials_[k]) {
      b.ReleaseGraphics();
      DetachChildView(&window_, &b);
    }
    panels_[k].Release();
    plays_[k].Release();
    play_specials_[k].Release();
  }
  confirm_.ReleaseGraphics();
  DetachChildView(&window_, &confirm_);
  for (auto& m : matchups_) m.Release();
  banner_.Release();
  bout_.Release();
  preview_.Release();
  preview_caption_.Release();
  result_.Release();
  window_.ReleaseGraphics();
  if (window_.m_p_parent != nullptr) DetachChildView(window_.m_p_parent, &window_);
  if (hud_hidden_) {
    hud_hidden_ = false;
    if (setup_.hud->is_open()) setup_.hud->ShowHud(true);
  }
  // The window's sprite draws from this surface, so it is deleted only after the window's graphics
  // are released. The image groups go last, after the sprites that use their parts.
  DeleteSurface(background_);
  background_ = nullptr;
  if (groups_loaded_) {
    for (int g : kDuelImageGroups) ReleaseImageGroup(g);
    groups_loaded_ = false;
  }
}

void CBtlSingleCombatUI::SuspendCallbacks() { callbacks_suspended_ = true; }

// ---------------------------------------------------------------------------
// The player's choice.

int CBtlSingleCombatUI::OnEvent(const ViewEvent& event) {
  // The pointer over a local card: the matchup icons compare with it.
  const int pointed = event.m_id - kDuelLocalCardId;
  // Hovering is followed even in an automatic duel or after confirming; only clicks are blocked
  // further down.
  if (pointed >= 0 && pointed < kDuelHandMax) {
    if (event.m_type == kViewEventMouseEnter || event.m_type == kViewEventMouseMove) {
      if (pointed_ != pointed) PointCard(pointed);
    } else if (event.m_type == kViewEventMouseLeave && pointed_ == pointed) {
      // A leave counts only for the card still pointed at. If the pointer has already entered the
      // next card, a late leave from the old one must not clear it.
      PointCard(-1);
    }
  }
  if (event.m_type != kViewEventClick || automatic_ || confirmed_) return window_.WindowEvent(event);
  if (event.m_id >= kDuelLocalCardId && event.m_id < kDuelLocalCardId + kDuelHandMax) {
    ClickCard(event.m_id - kDuelLocalCardId);
  } else if (event.m_id == kDuelSpecialId[0] || event.m_id == kDuelSpecialId[1]) {
    ClickSpecial(event.m_id == kDuelSpecialId[0] ? 0 : 1);
  } else if (event.m_id == kDuelConfirmId) {
    // The confirm button is enabled only with a card selected.
    if (CountDuelPlayValues(selection_) == 0) return 1;
    // PollPlay hands the choice over from here on. The input is disabled at once so that no later
    // click can change a confirmed play.
    confirmed_ = true;
    DisableLocalInput();
    return 1;
  } else {
    return window_.WindowEvent(event);
  }
  RefreshPreview();
  RefreshConfirm();
  RefreshMatchups(pointed_);
  return 1;
}

void CBtlSingleCombatUI::ClickCard(int i) {
  const ShownCard& c = shown_[0][i];
  if (c.kind < 0) return;
  const DuelCard card{c.kind, c.value};
  // The toggle has already changed when the click arrives, so a button that is down means the card
  // was just selected.
  if (cards_[0][i].IsDown()) {
    if (CountDuelPlayValues(selection_) != 0 && selection_.kind != c.kind) {
      // Another kind: the other cards are put back, the special kept.
      for (int k = 0; k < kDuelHandMax; ++k)
        if (k != i) SetChecked(&cards_[0][k], false);
      // A play holds cards of one kind. With two cards of kind 0 selected, clicking a card of kind
      // 2 leaves just that card, and the chosen special carries over.
      const uint8_t special = selection_.special;
      selection_ = DuelPlay{};
      selection_.special = special;
    }
    AddCardToDuelPlay(&selection_, card);
  } else {
    RemoveValueFromDuelPlay(&selection_, card);
  }
}

void CBtlSingleCombatUI::ClickSpecial(int j) {
  // At most one special is chosen: clicking the chosen one clears it, clicking the other replaces
  // it. Both buttons are then set from selection_, whatever their own toggles did.
  selection_.special = selection_.special == j ? kDuelNothing : static_cast<uint8_t>(j);
  SetChecked(&specials_[0][j], selection_.special == j);
  SetChecked(&specials_[0][1 - j], false);
  // The captions of all held local cards are redrawn with the new multiplier, which also restores
  // the plain numbers when the special is cleared.
  const int32_t multiplier = DuelPreviewMultiplier(selection_.special);
  for (int i = 0; i < kDuelHandMax; ++i)
    if (shown_[0][i].kind >= 0) SetCardFace(0, i, shown_[0][i], multiplier);
}

void CBtlSingleCombatUI::PointCard(int i) {
  // An empty slot counts as no card, so the icons fall back to the selection.
  pointed_ = i >= 0 && i < kDuelHandMax && shown_[0][i].kind >= 0 ? i : -1;
  RefreshMatchups(pointed_);
}

void CBtlSingleCombatUI::RefreshPreview() {
  const int32_t n = CountDuelPlayValues(selection_);
  if (n == 0) {
    preview_total_ = -1;
    preview_.SetVisible(false);
    preview_caption_.SetVisible(false);
    return;
  }
  // Cards of 4 and 6 under a multiplier of 2 give 20. The -1 set above stands for no selection.
  preview_total_ = SumDuelPlayValues(selection_) * DuelPreviewMultiplier(selection_.special);
  SetSpritePart(&preview_, kDuelCardFaceBase[std::min<int>(selection_.kind, 2)] + 4, true);
  if (preview_caption_.m_p_own_surface != nullptr) {
    const IntRect r = GetDuelLayout().preview_total;
    // Cleared to transparent first, or the old digits would show through the new ones.
    preview_caption_.m_p_own_surface->FillRect({0, 0, r.w, r.h}, 0);
    CTextArea area(preview_caption_.m_p_own_surface);
    SetTextAreaStyle(7, &area);
    area.SetFontSize(1);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(preview_total_));
    area.DrawStringAligned(nullptr, 2, text);
    preview_caption_.SetVisible(true);
  }
}

void CBtlSingleCombatUI::RefreshConfirm() {
  confirm_.SetEnabled(!automatic_ && !confirmed_ && CountDuelPlayValues(selection_) >= 1);
}

void CBtlSingleCombatUI::RefreshMatchups(int pointed) {
  const int32_t count = CountDuelPlayValues(selection_);
  // The pointed card comes before the selection, so hovering previews its matchups; with neither,
  // ours stays -1.
  int32_t ours = -1;
  if (pointed >= 0)
    ours = shown_[0][pointed].kind;
  else if (count > 0)
    ours = selection_.kind;
  for (int i = 0; i < kDuelHandMax; ++i) {
    // The flag passed before count is true only when the compared kind is also the selected one,
    // so the icon can tell a hovered card from a chosen play. A negative part hides the icon.
    const int32_t part =
        DuelMatchupIcon(ours, shown_[1][i].kind, selection_.special, count > 0 && ours == selection_.kind, count);
    matchup_part_[i] = part;
    SetSpritePart(&matchups_[i], part, part >= 0);
  }
}

// The checked marks stay, so the player still sees the choice. ShowHands enables the cards again
// for the next bout.
void CBtlSingleCombatUI::DisableLocalInput() {
  for (auto& b : cards_[0]) b.SetEnabled(false);
  for (auto& b : specials_[0]) b.SetEnabled(false);
  confirm_.SetEnabled(false);
}

// ---------------------------------------------------------------------------
// Waits, the movie and advice.

bool CBtlSingleCombatUI::WaitUntil(uint32_t limit_ms, const std::function<bool()>& done) {
  const uint32_t began = Now();
  // The condition is tested before the limit and the quit, so one that already holds gives true
  // even after a quit.
  while (!done()) {
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32.
    if (quit_ || Now() - began >= limit_ms) return false;
    quit_ = FrameStep();
  }
  return true;
}

CEffectAnime* CBtlSingleCombatUI::PlayScreenEffect(IntPoint at, bool looped) {
  // Effects are placed on the screen, not in the window, so the window's position is added. The
  // result may be null, which callers must check.
  const IntPoint origin = window_.GetAbsolutePos();
  CEffectAnime* e = PlayEffectAnime(kWinnerMarkEffect, {origin.x + at.x, origin.y + at.y}, 0, looped ? 1 : 0, 0);
  if (e != nullptr) e->SetZ(window_.m_z + 30);
  ++effects_played_;
  return e;
}

// The mark starts on the bout's picture and moves to the winning side's
// panel while it fades out.
void CBtlSingleCombatUI::ShowWinnerMark(int panel) {
  const DuelLayout& l = GetDuelLayout();
  IntRect from_part{0, 0, 0, 0};
  GetImagePart(kDuelBoutPicture, &from_part);
  // Half the part's size is added so that the mark starts at the middle of the bout picture, not
  // at its corner.
  const IntPoint from{l.bout.x + from_part.w / 2, l.bout.y + from_part.h / 2};
  const IntRect& p = l.panel[panel & 1];
  const IntPoint to{p.x + p.w / 2, p.y + p.h / 2};
  CEffectAnime* mark = PlayScreenEffect(from, true);
  PlaySoundEffect(116);
  const IntPoint origin = window_.GetAbsolutePos();
  Animate(kWinnerMarkMs, [&](float t) {
    // Worked out even when the effect could not be created, so the position and the timing are the
    // same either way.
    winner_mark_at_ = {from.x + static_cast<int32_t>(static_cast<float>(to.x - from.x) * t),
                       from.y + static_cast<int32_t>(static_cast<float>(to.y - from.y) * t)};
    if (mark == nullptr) return;
    mark->SetPos({origin.x + winner_mark_at_.x, origin.y + winner_mark_at_.y});
    mark->SetOpacity(static_cast<int>(255.0f * (1.0f - t)));
  });
  // The effect was started looped, so it has to be stopped here.
  if (mark != nullptr) mark->Stop();
}

void CBtlSingleCombatUI::Pause(uint32_t ms) {
  // The condition never holds, so only the time limit or a quit ends the wait.
  WaitUntil(ms, [] { return false; });
}

void CBtlSingleCombatUI::Animate(uint32_t ms, const std::function<void(float)>& step) {
  const uint32_t began = Now();
  for (;;) {
    const uint32_t elapsed = Now() - began;
    // Checked before the division, so a length of 0 skips straight to the final step.
    if (quit_ || elapsed >= ms) break;
    step(static_cast<float>(elapsed) / static_cast<float>(ms));
    quit_ = FrameStep();
  }
  // The final step always runs, so views reach their end places even after a quit; from then on
  // each animation jumps directly to its end.
  step(1.0f);
}

void CBtlSingleCombatUI::PlaySegment(int segment) {
  if (movie_ == nullptr || segment < 0) return;
  segments_.push_back(segment);
  movie_->PlaySingleCombatSegment(segment);
}

void CBtlSingleCombatUI::PlaySegmentAndWait(int segment) {
  // Without a movie there is nothing to wait for, so the call returns at once instead of running
  // into the time limit.
  if (movie_ == nullptr || segment < 0) return;
  PlaySegment(segment);
  if (!WaitUntil(kDuelSegmentWaitMs, [&] { return movie_->IsSingleCombatSegmentOver(segment); })) DropMovie();
}

void CBtlSingleCombatUI::DropMovie() {
  if (movie_ == nullptr) return;
  gave_up_ = open_;
  movie_.reset();
}

void CBtlSingleCombatUI::ShowAdvice(int n) {
  if (setup_.advice == nullptr) return;
  const int id = setup_.advice->TakeAdviceMessage(n);
  if (id < 0) return;
  // The movie is held while the message is up, so no part of it plays unseen behind the advice.
  if (movie_ != nullptr) movie_->PauseMovieWindow();
  // A duel can be shown without a battle world; the default UI then shows the message.
  BattleWorld* w = CurrentWorldOrNull();
  (w != nullptr ? w->ui() : DefaultBattleUi())->ShowMessage(id, 1);
  if (movie_ != nullptr) movie_->ResumeMovieWindow();
}

void CBtlSingleCombatUI::ShowResultPicture(int32_t id) {
  // Recorded first, so the chosen picture is known even if it cannot be loaded or drawn.
  result_picture_ = id;
  if (id < 0 || result_.m_p_own_surface == nullptr) return;
  const COrvexSurface* packed = LoadPackedImageToScratch(kResultSize, id);
  if (packed == nullptr) return;
  COrvexSurface* own = result_.m_p_own_surface;
  // Copies the area both surfaces share, row by row, because their pitches may differ.
  const int32_t h = std::min(packed->m_height, own->m_height);
  const int32_t w = std::min(packed->m_width, own->m_width);
  own->MarkWritten();
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(packed->m_pixels + static_cast<size_t>(y) * packed->m_pitch, w,
                own->m_pixels + static_cast<size_t>(y) * own->m_pitch);
  result_.SetVisible(true);
}

void CBtlSingleCombatUI::SetSpritePart(CImageSprite* sprite, int32_t part, bool visible) {
  // A sprite with neither screen nor source was never created or is already released, so it is
  // left alone.
  if (sprite->m_p_screen == nullptr && sprite->m_blit.m_p_source == nullptr) return;
  // A negative part keeps the old picture and only hides the sprite.
  if (part >= 0) sprite->SetPart(part);
  sprite->SetVisible(visible && part >= 0);
}

}  // namespace battle
