/*
 * Drives the pre-battle council from construction to the written plan. RunWarCouncil constructs
 * the dialog, and DoModal opens it, runs the modal loop, closes it and returns the result. Open
 * must build rows, sprites, buttons and cards before DrawContents fills them, and Close undoes
 * this while the base dialog's content view still exists. Offline, OK ends the loop directly.
 * Online, OK goes through Confirm, and OnTimer then carries the exchange: the decision timer
 * forces a confirmation, the poll timer looks for the match key and the wait timer gives up.
 * Failures travel back in m_peer_status, which RunWarCouncil reads after the loop.
 */
#include "battle/presentation/council/council_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "battle/hooks.h"
#include "battle/online_slot.h"
#include "battle/presentation/council/council_layout.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/scene/display_helpers.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/file_wait.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/list_dialogs.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/message_helpers.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/ui_trace.h"

namespace battle {

namespace {

constexpr int32_t kModePractice = 5;
// Both parameters are numbers in the adjust table whose values are in seconds; callers multiply by
// 1000 before setting a timer.
constexpr int32_t kDecisionParam = 380;
constexpr int32_t kWaitParam = 381;
constexpr int32_t kPollMs = 1000;
constexpr int32_t kRetryMs = 100;
constexpr int kTimeoutSound = 17;
constexpr int32_t kWaitingMessage = 6123;
constexpr int32_t kTimeoutMessage = 6115;
constexpr int32_t kPracticeQuestion = 6197;
constexpr int32_t kOtherQuestion = 6430;
constexpr int32_t kTutorialNarration = 5252;
constexpr int32_t kTalk[3] = {6321, 6322, 6323};
constexpr int32_t kTalkFace[3] = {-1, 36, -1};
constexpr int32_t kAdvisorPerson = 194;
constexpr uint32_t kConfirmDimZ = 0x10000ffe;
constexpr int32_t kConfirmDimAmount = 178;
// Frame boxes, badge, clock face and the clock's eleven hands.
constexpr int32_t kFrameBoxes[2][2] = {{735, 743}, {726, 734}};
constexpr int32_t kBadgePart = 2113;
constexpr int32_t kClockFacePart = 1741;
// The hands are consecutive parts: hand k uses 1729 + k, so the eleven run from 1729 to 1739.
constexpr int32_t kClockFirstHand = 1729;
constexpr int kClockHands = 11;
constexpr int kBoxSprite[2] = {0, 1};
constexpr int kBadgeSprite = 2;
constexpr int kClockFaceSprite = 3;
// Hands take m_sprites 4 to 14, after the two boxes, the badge and the face, so a new fixed sprite
// must not land inside that run.
constexpr int kFirstHandSprite = 4;
// The text sprites: terrain, plan name, countdown.
constexpr int kTerrainText = 0;
constexpr int kPlanText = 1;
constexpr int kCountdownText = 2;
constexpr int32_t kPlanButtonParts[kButtonStateCount] = {1937, 1938, 1939, 1939, 1940, 1940};
constexpr int32_t kAdviceButtonParts[kButtonStateCount] = {823, 823, 824, 824, 823, 823};

// The position is the row index used by DrawContents: 0 and 4 take the side names, 1 and 5 the
// troops. A null title means the row is not created, and the last one is for the tutorial only.
const char* const kRowTitles[kCouncilRows] = {
    "自軍"_sj, "主軍"_sj, nullptr, "武将"_sj, "敵軍"_sj, "主軍"_sj, nullptr, "武将"_sj, "戦闘解説を表示する"_sj};
const char* const kTerrain[3] = {"平野"_sj, "湿地"_sj, "山岳"_sj};

// Looks the screen up on each call and gives null when there is no display or no screen, so
// callers must test the result.
COrvexScreenEffect* Effect(int i) {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[i] : nullptr;
}

// Both ends are included. As -1 fails the test, it also serves as the check for having a plan at
// all.
bool InPlanRange(int32_t plan) { return plan >= 0 && plan <= 19; }

// The plan record's id when the council offers it, else -1.
int32_t OfferedPlan(int32_t id) {
  const CHisaku* plan = GetHisaku(id);
  if (plan == nullptr || !plan->IsValid()) return -1;
  if (gamedata::hisaku::NotOffered::Get(plan->record()) != 0) return -1;
  return gamedata::hisaku::Id::Get(plan->record());
}

// Clears the sprite's surface before looking at the text, so an empty or null text wipes what
// stood there. Without a surface of its own the sprite is left alone.
void DrawText(CFontSprite* sprite, IntSize size, const char* text) {
  if (sprite->m_p_own_surface == nullptr) return;
  sprite->m_p_own_surface->Clear();
  if (text == nullptr || text[0] == '\0') return;
  CTextArea area(sprite->m_p_own_surface);
  SetTextAreaStyle(7, &area);
  area.SetFontSize(1);
  area.SetClipRect({0, 0, size.w, size.h});
  area.DrawStringAligned(nullptr, 2, text);
}

}  // namespace

// The tutorial test comes first and ignores the other arguments; force_plans is read in practice
// mode only.
int32_t CouncilStartPlan(int32_t mode, bool tutorial, int32_t setup_plan, const int32_t force_plans[3]) {
  if (tutorial) return kCouncilTutorialPlan;
  if (mode == kModePractice) {
    int32_t best = -1;
    // Example: a setup plan of 7 with force plans -1, 3 and 25 gives 3, since -1 and 25 are out of
    // range. With no usable candidate best stays -1.
    const int32_t candidates[4] = {setup_plan, force_plans[0], force_plans[1], force_plans[2]};
    for (int32_t p : candidates)
      if (InPlanRange(p) && (best < 0 || p < best)) best = p;
    return best;
  }
  if (IsOnlineMode(mode)) {
    const CNetUserHisakuElement* owned = GetNetUserHisakuElement();
    const int32_t selected = owned->selected_plan();
    // A negative selection counts as none.
    if (InPlanRange(selected)) return selected;
    for (int i = 0; i < owned->count(); ++i) {
      const CNetUserHisaku* entry = GetNetUserHisaku(i);
      if (entry == nullptr || !entry->IsValid()) continue;
      const int32_t plan = OfferedPlan(gamedata::net_user_hisaku::PlanId::Get(entry->record()));
      // The first offered entry settles the answer even when it is out of range: an offered plan
      // 25 gives -1, and the entries after it are not tried.
      if (plan >= 0) return InPlanRange(plan) ? plan : -1;
    }
    return -1;
  }
  return InPlanRange(setup_plan) ? setup_plan : -1;
}

CCouncilSceneManager::CCouncilSceneManager(const CouncilRun& run) : run_(run) {
  const BattleState& s = run.world->state();
  // Masked to 0 or 1 because local_ indexes two-element arrays. This is the fallback for a battle
  // in which neither side is local.
  local_ = s.m_default_side & 1;
  for (int side = 0; side < 2; ++side) {
    // The first match wins, so side 0 is taken when both sides are local.
    if (IsSideLocal(s, side)) {
      local_ = side;
      break;
    }
  }
  online_ = IsOnlineBattle(s);
  // Battle mode 4 is treated as a tutorial here even when IsTutorialBattle says no.
  tutorial_ = IsTutorialBattle(s) || s.m_battle_mode == 4;
  practice_ = s.m_battle_mode == kModePractice;
  DialogParams p;
  p.owner_allocator = run.allocator;
  p.work_allocator = run.allocator;
  p.view_id = 0;
  p.z = kCouncilZ;
  p.width = GetCouncilLayout().size.w;
  p.height = GetCouncilLayout().size.h;
  p.title_id = kCouncilTitle;
  SetParams(p);
  m_frame_style = kDialogFrameNoPicture;
  // Needs local_ settled above. The value is taken as it is; Open brings it into range later.
  if (run.setup != nullptr) m_plan = run.setup->m_secret_plan[local_];
  if (!online_) m_help_topic = kCouncilHelpTopic;
}

// DoModal has normally closed the council already, and Close returns at once then. This call
// covers a council opened without DoModal.
CCouncilSceneManager::~CCouncilSceneManager() { Close(); }

// ---------------------------------------------------------------------------
// Building.

void CCouncilSceneManager::Open() {
  // A repeated Open only passes on to the base, so the parts are not built twice.
  if (opened_) {
    COrvexDialog::Open();
    return;
  }
  m_style = kDialogOkButton | (online_ ? 0u : kDialogCancelButton);
  m_busy = 0;
  m_confirm_sent = 0;
  m_ok_style = kCouncilOkStyle;
  Create();
  // A failed build leaves opened_ false, so Close has nothing to undo and DoModal returns 0.
  if (!m_built) return;
  // Set before the parts are built, because DrawContents, called further down, does nothing while
  // this is false.
  opened_ = true;
  BuildRows();
  BuildSprites();
  CreateButtons();
  const CouncilLayout& l = GetCouncilLayout();
  if (run_.minimap != nullptr) {
    // Remembers whether the load succeeded, so that Close releases the marker group only when it
    // is held.
    minimap_group_ = LoadImageGroup(MiniMapMarkerGroup()) != 0;
    m_minimap.SetSurroundings(run_.minimap);
    // The layout's mini-map place is relative to the content view, while the mini-map is opened
    // without a parent, so the content's absolute position is added.
    const IntPoint at = m_p_content != nullptr ? m_p_content->GetAbsolutePos() : IntPoint{0, 0};
    minimap_open_ = m_minimap.Open(m_z + 8, nullptr, run_.allocator, at.x + l.minimap.x, at.y + l.minimap.y,
                                   run_.world->state().m_map_no) != 0;
    if (minimap_open_) m_minimap.Draw();
  }
  BuildCards();
  // Must come before CouncilStartPlan below, which picks from m_force_plans in practice mode.
  ReadForcePlans();
  COrvexDialog::Open();
  AttachOwnSprites();
  const BattleState& s = run_.world->state();
  if (tutorial_ || practice_) m_plan = CouncilStartPlan(s.m_battle_mode, tutorial_, m_plan, m_force_plans);
  if (online_) {
    m_peer_status = -1;
    m_plan = CouncilStartPlan(s.m_battle_mode, false, m_plan, m_force_plans);
    // Turns the countdown on; offline it stays 0 and DrawCountdown leaves the clock alone.
    m_countdown = 1;
    if (g_p_display_manager != nullptr)
      g_p_display_manager->SetTimer(this, kCouncilDecisionTimer, GetAdjustParamValue(kDecisionParam) * 1000);
  }
  // Covers the offline case where the setup's plan was taken unchecked: a stored 25 becomes -1,
  // which draws an empty name.
  if (!InPlanRange(m_plan)) m_plan = -1;
  SetVisible(true);
  for (int i = 0; i < 4; ++i)
    if (!made_[i] || i < kCouncilPlanButton) m_buttons[i].SetVisible(false);
  DrawContents();
  DrawCountdown();
  if (!tutorial_) ShowStillBattle();
}

void CCouncilSceneManager::BuildRows() {
  const CouncilLayout& l = GetCouncilLayout();
  const ParamViewLayout layout{10, 120, 0, 140, 400, 0, 0};
  for (int r = 0; r < kCouncilRows; ++r) {
    if (kRowTitles[r] == nullptr || (r == 8 && !tutorial_)) continue;
    // Rows 3, 7 and 8 carry only a title and get no value text in DrawContents, so they use a
    // layout with a wider first part and nothing for a value.
    const ParamViewLayout row_layout = r == 3 || r == 7 || r == 8 ? ParamViewLayout{10, 260, 0, 0, 0, 0, 0} : layout;
    // Child ids share one base: buttons use +1 to +4, cards start at +256 and +512, rows at +4096.
    // The gaps keep the ranges from meeting.
    m_rows[r].Create(l.rows[r], run_.allocator, m_params.content_id + 4096 + r, m_z + 4, row_layout, m_p_content);
    AttachChildView(&m_rows[r], m_p_content);
    m_rows[r].SetTitle(kRowTitles[r]);
    m_rows[r].SetVisible(true);
  }
}

void CCouncilSceneManager::BuildSprites() {
  const CouncilLayout& l = GetCouncilLayout();
  hvgl::IMemoryAllocator* a = run_.allocator;
  // The badge's, the plan button's and the clock's pictures stay loaded
  // while the council is open.
  for (int part : {kBadgePart, kClockFacePart}) {
    const int group = ImageGroupOfPart(part);
    // Only successful loads are noted. If both parts lie in one group it is noted twice and
    // released twice, which keeps loads and releases even.
    if (group >= 0 && LoadImageGroup(group) != 0) loaded_groups_.push_back(group);
  }
  const IntRect boxes[2] = {l.minimap_box, l.plan_box};
  for (int b = 0; b < 2; ++b) {
    const int group = ImageGroupOfPart(kFrameBoxes[b][0]);
    const int loaded = group >= 0 ? LoadImageGroup(group) : 0;
    CImageSprite& s = m_sprites[kBoxSprite[b]];
    // A box that cannot be created is skipped, but its image group must still be given back before
    // going on.
    if (s.Create(a, {boxes[b].x, boxes[b].y}, m_z + 2, {boxes[b].w, boxes[b].h}, m_p_content, 0) == 0) {
      if (loaded != 0) ReleaseImageGroup(group);
      continue;
    }
    COrvexSurface* surface = s.m_p_own_surface;
    // The frame is painted into the sprite's own surface, so the image group is needed only for
    // this call and is released right after it.
    DrawFramedBox(kFrameBoxes[b][0], kFrameBoxes[b][1], &surface, {0, 0, boxes[b].w, boxes[b].h}, a, 0);
    if (loaded != 0) ReleaseImageGroup(group);
  }
  m_sprites[kBadgeSprite].CreateFromPart(l.badge, m_z + 6, kBadgePart, m_p_content, a);
  m_sprites[kClockFaceSprite].CreateFromPart(l.clock, m_z + 6, kClockFacePart, m_p_content, a);
  for (int k = 0; k < kClockHands; ++k) {
    CImageSprite& hand = m_sprites[kFirstHandSprite + k];
    hand.CreateFromPart(l.clock, m_z + 7, kClockFirstHand + k, m_p_content, a);
    // Hidden until DrawCountdown picks the hand to show; offline none is picked.
    hand.SetVisible(false);
  }
  m_sprites[kClockFaceSprite].SetVisible(online_);
  // The order must match kTerrainText, kPlanText and kCountdownText, which index the same sprites
  // when drawing.
  const IntRect texts[3] = {l.terrain, l.plan_name, l.countdown};
  for (int t = 0; t < 3; ++t)
    m_text_sprites[t].Create(a, {texts[t].x, texts[t].y}, m_z + 8, {texts[t].w, texts[t].h}, m_p_content);
}

void CCouncilSceneManager::CreateButtons() {
  COrvexDialog::CreateButtons();
  // The base buttons are handled before this test; the council's own four are made once until
  // DestroyButtons clears the flag.
  if (buttons_made_) return;
  buttons_made_ = true;
  const CouncilLayout& l = GetCouncilLayout();
  for (int i = 0; i < 4; ++i) {
    COrvexNarButton& b = m_buttons[i];
    SetupWidget(run_.allocator, ButtonId(i), l.buttons[i], &b, m_z + 10, m_p_content);
    AttachChildView(&b, m_p_content);
    // Online only the plan button counts as made. Offline the first three do, and the advice
    // button joins them in the tutorial. ShowButton still keeps the first two hidden.
    const bool made = online_ ? i == kCouncilPlanButton : (i != kCouncilAdviceButton || tutorial_);
    if (i == kCouncilPlanButton) SetButtonStateParts(&b, kPlanButtonParts);
    if (i == kCouncilAdviceButton) {
      SetButtonStateParts(&b, kAdviceButtonParts);
      // As a toggle the button keeps its pressed state, which OnOK reads through DownBit.
      b.m_flags |= kButtonToggle;
    }
    made_[i] = made;
    ShowButton(i);
  }
}

// Buttons 1 and 2 have no action and no picture: made, never shown.
void CCouncilSceneManager::ShowButton(int i) {
  COrvexNarButton& b = m_buttons[i];
  const bool shown = made_[i] && i >= kCouncilPlanButton;
  b.SetVisible(shown);
  // This also enables the plan button in the tutorial; DrawContents disables it afterwards, so
  // calling ShowButton later would undo that.
  b.SetEnabled(shown);
  b.Refresh();
}

void CCouncilSceneManager::DestroyButtons() {
  if (buttons_made_) {
    // The buttons are members, so they are released and detached rather than deleted, and
    // CreateButtons can set them up again.
    for (COrvexNarButton& b : m_buttons) {
      b.ReleaseGraphics();
      if (m_p_content != nullptr) DetachChildView(m_p_content, &b);
    }
    buttons_made_ = false;
  }
  COrvexDialog::DestroyButtons();
}

void CCouncilSceneManager::BuildCards() {
  const CouncilLayout& l = GetCouncilLayout();
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < kCouncilCards; ++k) {
      // Cards of a row stand card_step apart from the row's left edge: card 0 at x, card 5 at x +
      // 5 * card_step.
      const IntRect r{l.cards[row].x + k * l.card_step, l.cards[row].y, l.card.w, l.card.h};
      m_cards[row][k].Create(m_params.content_id + (row == 0 ? 256 : 512) + k, m_z + 12, r, run_.allocator,
                             m_p_content);
    }
  }
}

void CCouncilSceneManager::ReadForcePlans() {
  // Cleared first, so that each early return below leaves three empty slots rather than old plans.
  for (int32_t& p : m_force_plans) p = -1;
  if (run_.setup == nullptr) return;
  const CPerson* commander = GetPerson(run_.setup->m_commander_officer[local_]);
  const CForce* force = commander != nullptr ? GetForce(GetPersonForce(commander)) : nullptr;
  if (force == nullptr || force->record() == nullptr) return;
  for (int k = 0; k < 3; ++k) {
    int32_t id = -1;
    // The ids are read as raw bytes, four per slot, so the record needs no alignment; slot 2
    // starts 8 bytes after the first.
    std::memcpy(&id, force->record() + gamedata::force::kSecretPlans + 4 * k, 4);
    // Tests only that the plan is offered. The 0 to 19 range is checked later by CouncilStartPlan.
    if (id != -1 && OfferedPlan(id) >= 0) m_force_plans[k] = id;
  }
}

// Takes only sprites that have a picture and are on no screen yet, so failed creations are passed
// over and a second call attaches nothing twice.
void CCouncilSceneManager::AttachOwnSprites() {
  for (CImageSprite& s : m_sprites)
    if (s.m_blit.m_p_source != nullptr && s.m_p_screen == nullptr) AttachToTopmostScreen(&s);
  for (CFontSprite& s : m_text_sprites)
    if (s.m_blit.m_p_source != nullptr && s.m_p_screen == nullptr) AttachToTopmostScreen(&s);
  for (auto& row : m_cards)
    for (CCouncilPersonView& c : row) c.AttachSprites();
}

// ---------------------------------------------------------------------------
// Drawing.

// The battle stands still while the council is open, yet every frame drew
// it again whole (the map with its depth, the fog, the units) under the
// darkening. The council draws it once, as a whole redraw draws it, into a
// picture of the back buffer's size, and shows that picture as an opaque
// copy just below the darkening: the sprite composer starts each frame at
// such a copy, so the battle's sprites below it are not drawn again. The
// tutorial's talk changes the battle's view while the council is open: it
// keeps drawing the battle itself.
void CCouncilSceneManager::ShowStillBattle() {
  // Any earlier picture goes first; otherwise the walk below could draw the old picture into the
  // new one.
  HideStillBattle();
  COrvexSurface* back = g_sprite_target.back_buffer;
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr || back == nullptr || back->m_pixels == nullptr) return;
  // The picture is as wide as the back buffer's pitch, not its visible width, because whole rows
  // are copied. Tick compares against the pitch for the same reason.
  if (m_still.Create(run_.allocator, {0, 0}, m_params.z - 2, {back->m_pitch, back->m_height}, nullptr, 0) == 0) return;
  m_still.m_blit.m_operator = kBlitOpNormal * 4 + kAlphaOpaque;
  COrvexSurface* picture = m_still.m_p_own_surface;
  // A smaller picture would be overrun by the row copies. The attachment must succeed too, since
  // the walk below ends only on reaching m_still in this screen's list.
  if (picture->m_pitch < back->m_pitch || picture->m_height < back->m_height || !AttachToTopmostScreen(&m_still)) {
    m_still.Release();
    return;
  }
  // Every sprite before the picture in the draw list, as a whole frame draws
  // them, then their result copied whole (spare columns included).
  for (COrvexBaseLink* link = screen->m_header.m_p_next; link != &m_still;) {
    // Read before Draw, so the walk still goes on if drawing takes the sprite out of the list.
    COrvexBaseLink* next = link->m_p_next;
    static_cast<COrvexSprite*>(link)->Draw();
    link = next;
  }
  // The pitch counts pixels of four bytes: a pitch of 1280 copies 5120 bytes per row.
  const size_t row = static_cast<size_t>(back->m_pitch) * 4;
  for (int32_t y = 0; y < back->m_height; ++y)
    std::memcpy(picture->m_pixels + static_cast<ptrdiff_t>(y) * picture->m_pitch,
                back->m_pixels + static_cast<ptrdiff_t>(y) * back->m_pitch, row);
  picture->MarkWritten();
  back->MarkWritten();
}

void CCouncilSceneManager::HideStillBattle() {
  // Either a surface or a screen link is enough to need a release, and with neither the call does
  // nothing, so callers need not know whether a picture stands.
  if (m_still.m_p_own_surface != nullptr || m_still.m_p_screen != nullptr) m_still.Release();
}

void CCouncilSceneManager::DrawContents() {
  if (!opened_) return;
  BattleWorld& w = *run_.world;
  const BattleState& s = w.state();
  // Row 0 is the local side whatever its number: with local_ 1 this is {1, 0}.
  const int sides[2] = {local_, 1 - local_};
  for (int k = 0; k < 2; ++k) {
    const int side = sides[k];
    char name[96];
    // Player codes are the side times ten, so side 0 asks for 0 and side 1 for 10. Without a setup
    // the name is empty.
    const std::string player = run_.setup != nullptr ? GetSetupPlayerName(*run_.setup, side * 10) : std::string();
    FormatShortenedName(player.c_str(), name, sizeof(name), "%s軍"_sj);
    m_rows[k == 0 ? 0 : 4].SetValueText(name);
    // Starts from the side's reserve and adds the units of army list side * 2, that is list 0 or
    // 2. The sum is 64 bits wide so that many large units cannot overflow it.
    int64_t troops = s.m_reserve[side];
    const CKeyedList* army = w.units().GetArmyList(side * 2);
    for (const KeyedListNode* n = army != nullptr ? army->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
      if (n->m_ptr != nullptr && n->m_ptr->GetKind() == kKindUnit)
        troops += static_cast<const CUnitFormation*>(n->m_ptr)->GetTroops();
    }
    char text[24];
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(troops));
    m_rows[k == 0 ? 1 : 5].SetValueText(text);
  }
  const int32_t map = s.m_map_no;
  // Maps 45 to 47 index the terrain names from 0, so map 46 gives the second one. Other maps give
  // an empty text, which clears the sprite.
  std::snprintf(terrain_, sizeof(terrain_), "%s", map >= 45 && map <= 47 ? kTerrain[map - 45] : "");
  DrawText(&m_text_sprites[kTerrainText], {GetCouncilLayout().terrain.w, GetCouncilLayout().terrain.h}, terrain_);
  for (int k = 0; k < 2; ++k) {
    const CKeyedList* list = w.units().GetSideList(sides[k]);
    int bound = 0;
    for (const KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr;
         n != nullptr && bound < kCouncilCards; n = n->m_next) {
      // The kind must be checked before the cast below, as the list can hold things other than
      // units.
      if (n->m_ptr == nullptr || n->m_ptr->GetKind() != kKindUnit) continue;
      auto* unit = static_cast<CUnitFormation*>(n->m_ptr);
      // Units with an odd m_commander get no card and use up no place. The cards follow the list's
      // order, and units beyond the sixth are left out.
      if (unit->m_commander % 2 != 0) continue;
      m_cards[k][bound++].Bind(unit, k == 0);
    }
    // Unused cards are bound to null, so a redraw with fewer units does not keep earlier officers
    // on show.
    for (; bound < kCouncilCards; ++bound) m_cards[k][bound].Bind(nullptr, k == 0);
    for (CCouncilPersonView& c : m_cards[k]) c.SetVisible(true);
  }
  if (tutorial_) {
    COrvexNarButton& plan = m_buttons[kCouncilPlanButton];
    // The tutorial's plan is fixed by CouncilStartPlan, so the player may not change it.
    plan.SetEnabled(false);
    plan.SetNarration(GetMessageTextOfId(kTutorialNarration));
  }
  DrawPlanName();
}

void CCouncilSceneManager::DrawPlanName() {
  // A plan of -1 or a missing record ends in an empty name, which wipes the previous one.
  const CHisaku* plan = InPlanRange(m_plan) ? GetHisaku(m_plan) : nullptr;
  const char* name =
      plan != nullptr && plan->record() != nullptr ? gamedata::ReadText<gamedata::hisaku::Name>(plan->record()) : "";
  const IntRect& r = GetCouncilLayout().plan_name;
  DrawText(&m_text_sprites[kPlanText], {r.w, r.h}, name);
}

void CCouncilSceneManager::DrawCountdown() {
  if (m_countdown == 0 || g_p_display_manager == nullptr) {
    clock_hand_ = -1;
    return;
  }
  const ViewTimer* t = g_p_display_manager->FindTimer(this, kCouncilDecisionTimer);
  const uint32_t now = platform::Clock::NowMs();
  const uint32_t limit = static_cast<uint32_t>(std::max(0, GetAdjustParamValue(kDecisionParam))) * 1000u;
  // Unsigned arithmetic: once the timer is overdue the difference wraps. Due at 5000 and now at
  // 5200 gives 4294967096, which exceeds the limit and becomes 0 on the next line.
  uint32_t left = t != nullptr ? t->m_due - now : 0;
  if (left > limit) left = 0;
  const int32_t seconds = static_cast<int32_t>(left / 1000);
  // This runs on each tick, so the text is redrawn only when the whole second changes.
  if (seconds != shown_seconds_) {
    shown_seconds_ = seconds;
    std::snprintf(countdown_, sizeof(countdown_), "%d", static_cast<int>(seconds));
    const IntRect& r = GetCouncilLayout().countdown;
    DrawText(&m_text_sprites[kCountdownText], {r.w, r.h}, countdown_);
  }
  // The hands sweep once per second in steps of 90 ms. With 950 ms left in the second k is 10 and
  // hand 0 shows; with 100 ms k is 1 and hand 9 shows. From 990 ms the division gives 11, which
  // the cap brings back to 10.
  const int32_t k = std::min<int32_t>(10, static_cast<int32_t>(left % 1000) / 90);
  clock_hand_ = 10 - k;
  for (int i = 0; i < kClockHands; ++i) m_sprites[kFirstHandSprite + i].SetVisible(i == clock_hand_);
}

void CCouncilSceneManager::Tick(float seconds) {
  COrvexDialog::Tick(seconds);
  // A resized back buffer: the picture no longer stands for the battle.
  const COrvexSurface* back = g_sprite_target.back_buffer;
  // Without a surface nothing is retaken, so the tutorial and a council already confirmed stay
  // without a picture.
  const COrvexSurface* still = m_still.m_p_own_surface;
  if (still != nullptr && back != nullptr && (still->m_width != back->m_pitch || still->m_height != back->m_height))
    ShowStillBattle();
  DrawCountdown();
}

// ---------------------------------------------------------------------------
// Input.

int CCouncilSceneManager::OnEvent(const ViewEvent& event) {
  // Reports the event as handled, so clicks reach neither the plan button nor the base dialog
  // while busy. Timers arrive through OnTimer and still run.
  if (m_busy != 0) return 1;
  if (event.m_type == kViewEventClick && event.m_id == ButtonId(kCouncilPlanButton)) {
    ChoosePlan();
    return 1;
  }
  return COrvexDialog::OnEvent(event);
}

void CCouncilSceneManager::ChoosePlan() {
  const CNetUserHisakuElement* owned = GetNetUserHisakuElement();
  std::vector<ListEntry> entries;
  for (int i = 0; i < owned->count(); ++i) {
    const CNetUserHisaku* entry = GetNetUserHisaku(i);
    // The list holds plans that are both owned and offered, the same two tests CouncilStartPlan
    // applies online.
    if (entry == nullptr || !entry->IsValid()) continue;
    const int32_t id = gamedata::net_user_hisaku::PlanId::Get(entry->record());
    if (OfferedPlan(id) < 0) continue;
    entries.push_back({GetHisaku(id), 1, 0});
  }
  const int32_t count = static_cast<int32_t>(entries.size());
  if (count > 1) SortListByColumn(entries.data(), kSecretPlanPages3[0].m_columns[0], count, SecretPlanColumnTable, 1);
  const int32_t chosen = OpenCouncilSecretPlanList(run_.allocator, m_z + 0x100, entries.data(), count);
  // The choice is an index into the sorted entries. A negative answer, or an empty list, leaves
  // m_plan as it was.
  if (chosen >= 0 && chosen < count) {
    const int32_t id = gamedata::hisaku::Id::Get(static_cast<const CHisaku*>(entries[chosen].item)->record());
    m_plan = InPlanRange(id) ? id : -1;
  }
  DrawPlanName();
}

void CCouncilSceneManager::OnOK() {
  // Must precede the changes to the battle's view below, as the opaque picture would hide them.
  HideStillBattle();
  for (int i = 0; i < 4; ++i)
    if (COrvexScreenEffect* e = Effect(i)) e->Stop(0, false);
  m_darkened = false;
  CurrentHudScene().HideMiniMap();
  run_.world->presentation()->ShowStillFrame();
  CallFramePumpHook();
  if (tutorial_) {
    // The toggle goes to two places: the battle state for this battle, and the saved
    // configuration, from which DoModal presets the button next time.
    const int32_t on = m_buttons[kCouncilAdviceButton].DownBit() ? 1 : 0;
    run_.world->state().m_advice_on = on;
    SetCouncilToggleSetting(on);
    SaveConfig();
  }
  if (!online_) {
    COrvexDialog::OnOK();
    return;
  }
  Confirm();
}

void CCouncilSceneManager::Confirm() {
  // The disabled OK button is also a signal: the decision timer takes it to mean that the player
  // has already confirmed.
  if (m_p_ok != nullptr) m_p_ok->SetEnabled(false);
  m_buttons[kCouncilPlanButton].SetEnabled(false);
  m_busy = 1;
  BattleOnline* service = run_.world->online();
  const int32_t opponent = service->GetOpponentUserId();
  bool sent = false;
  if (opponent != 0) {
    // One confirmation is sent per opening; Open resets the flag.
    if (m_confirm_sent != 0) return;
    m_confirm_sent = 1;
    CouncilConfirmation c;
    c.opponent_user_id = opponent;
    c.plan = static_cast<int16_t>(m_plan);
    sent = service->RunStartUserMatch(c);
    if (sent) m_busy = 0;
  }
  // Reached with no opponent or a failed send. Status 3 tells ConfirmForPlayer to set no wait
  // timer and makes RunWarCouncil report the disconnection.
  if (!sent) {
    m_peer_status = 3;
    CancelModal();
    return;
  }
  // The key may already be there after sending, and then the council ends at once without polling
  // or a waiting message.
  if (service->HasMatchKey()) {
    m_peer_plan = kCouncilPeerPlan;
    COrvexDialog::OnOK();
    return;
  }
  if (g_p_display_manager != nullptr) g_p_display_manager->SetTimer(this, kCouncilPollTimer, kPollMs);
  if (COrvexScreenEffect* e = Effect(kMessageDimEffect)) e->Start(1000, kConfirmDimZ, kConfirmDimAmount, 0);
  g_mesWin.Open(kMessageWindowZ);
  g_mesWin.ShowText(0, GetMessageTextOfId(kWaitingMessage), nullptr, 0, 0);
}

void CCouncilSceneManager::ConfirmForPlayer() {
  if (g_p_display_manager == nullptr) return;
  // A running poll timer means the confirmation has gone out, so OnOK is not repeated and only the
  // wait is limited.
  if (g_p_display_manager->FindTimer(this, kCouncilPollTimer) == nullptr) OnOK();
  // A failed confirmation ended the loop already.
  if (m_peer_status == 3) return;
  // Also set when the match key came at once; Close then kills it with the other timers.
  g_p_display_manager->SetTimer(this, kCouncilWaitTimer, GetAdjustParamValue(kWaitParam) * 1000);
}

void CCouncilSceneManager::OnTimer(int32_t id, int32_t count) {
  COrvexDisplayManager* dm = g_p_display_manager;
  // Handled before the online test, since the talk must start in an offline tutorial too.
  if (id == kCouncilTalkTimer && dm != nullptr) {
    dm->KillTimer(this, id);
    RunTutorialTalk();
    return;
  }
  if (!online_ || dm == nullptr) {
    COrvexDialog::OnTimer(id, count);
    return;
  }
  switch (id) {
    case kCouncilDecisionTimer: {
      // Timers repeat until killed, so each one-time step stops its own first.
      dm->KillTimer(this, id);
      // The player has already confirmed, so only the opponent's time is left to limit. Otherwise
      // the council confirms for the player, or retries after 100 ms if another window is in
      // front.
      const bool ok_disabled = m_p_ok == nullptr || (m_p_ok->m_flags & kViewEnabled) == 0;
      if (ok_disabled)
        dm->SetTimer(this, kCouncilWaitTimer, GetAdjustParamValue(kWaitParam) * 1000);
      else if (IsFront())
        ConfirmForPlayer();
      else
        dm->SetTimer(this, kCouncilRetryTimer, kRetryMs);
      break;
    }
    case kCouncilRetryTimer:
      // There is one retry only: still not in front, the council is cancelled. m_peer_status is
      // not touched, so this path asks for no disconnection report.
      if (!IsFront()) {
        CancelModal();
        break;
      }
      dm->KillTimer(this, id);
      ConfirmForPlayer();
      break;
    case kCouncilPollTimer: {
      // A periodic timer: left running, it is the next poll a second on
      // (stopped and started again inside its own call, the display
      // manager would move it one period further).
      m_busy = 1;
      BattleOnline* service = run_.world->online();
      // The key is looked for before asking the service, so no request is made once it has
      // arrived.
      bool known = service->HasMatchKey();
      bool failed = false;
      if (!known) {
        // A successful request without a key is neither known nor failed: the timer keeps running
        // and the next poll tries again.
        if (service->RunStartUserMatchConfirm())
          known = service->HasMatchKey();
        else
          failed = true;
      }
      if (known || failed) dm->KillTimer(this, id);
      if (known) {
        // Stopped before the council ends, so that a late timeout cannot turn the success into a
        // failure.
        dm->KillTimer(this, kCouncilWaitTimer);
        m_peer_plan = kCouncilPeerPlan;
        CloseSharedMessage();
        EndConfirmDim();
        COrvexDialog::OnOK();
      } else if (failed) {
        dm->KillTimer(this, kCouncilWaitTimer);
        EndConfirmDim();
        // Status 0, like the timeout's below, lies in the 0 to 3 range that RunWarCouncil reports
        // as a disconnection.
        m_peer_status = 0;
        CancelModal();
      }
      break;
    }
    case kCouncilWaitTimer:
      dm->KillTimer(this, id);
      // Polling must end with the wait, or a later poll could still accept the match after it was
      // given up.
      dm->KillTimer(this, kCouncilPollTimer);
      PlaySoundEffect(kTimeoutSound);
      // Shown without a wait: the report and the end of the battle do not
      // hang on a click (a player who has left would hold them for good).
      g_mesWin.Open(kMessageWindowZ);
      g_mesWin.ShowText(0, GetMessageTextOfId(kTimeoutMessage), nullptr, 0, 0);
      CloseSharedMessage();
      EndConfirmDim();
      m_peer_status = 0;
      CancelModal();
      break;
    default:
      COrvexDialog::OnTimer(id, count);
      break;
  }
}

void CCouncilSceneManager::OnCancel() {
  const int32_t question = practice_ ? kPracticeQuestion : kOtherQuestion;
  // Answering no leaves the council open and changes nothing.
  if (run_.world->ui()->AskYesNo(question) == 0) return;
  // A result of 0 makes RunWarCouncil return 0, and the setup's plans stay unwritten.
  m_result = 0;
  g_modalCancel = 1;
  PlayBgm(-1);
}

bool CCouncilSceneManager::IsFront() const {
  return g_p_display_manager != nullptr && g_p_display_manager->m_p_active_window == this;
}

void CCouncilSceneManager::CancelModal() {
  // Leaves m_result alone; for failed confirmations RunWarCouncil sets the result to 0 itself from
  // m_peer_status.
  g_modalResult = -1;
  g_modalCancel = 1;
}

void CCouncilSceneManager::EndConfirmDim() {
  if (COrvexScreenEffect* e = Effect(kMessageDimEffect)) e->Stop(500, false);
}

void CCouncilSceneManager::CloseSharedMessage() {
  // The message window is a global shared with other code, so it is closed only when it is really
  // open.
  if (g_mesWin.IsShownOpen()) g_mesWin.Close();
}

void CCouncilSceneManager::RunTutorialTalk() {
  run_.world->presentation()->SetAdvisorPerson();
  BeginScreenDim();
  // Kept in a local string because each request below is given a pointer into it.
  const std::string name =
      run_.setup != nullptr ? GetSetupPlayerName(*run_.setup, run_.world->state().m_commander_code) : std::string();
  CPerson* advisor = GetPerson(kAdvisorPerson);
  for (int i = 0; i < 3; ++i) {
    MessageRequest request;
    PrepareMessageRequest(&request, kTalk[i]);
    SetMessageStringArg(&request, 0, name.c_str());
    TraceBattle("advice", kTalk[i]);
    // Blocks until the message is done, so the three lines play in order. kTalk and kTalkFace are
    // paired by index.
    ShowPersonMessageAndWait(advisor, GetMessageText(&request), 1, kTalkFace[i], 0);
  }
  EndScreenDim(nullptr);
}

int CCouncilSceneManager::DoModal() {
  Open();
  if (!m_built) return 0;
  if (tutorial_) {
    COrvexNarButton& toggle = m_buttons[kCouncilAdviceButton];
    // Presets the toggle from the saved setting before the loop starts, so pressing OK without
    // touching it saves the same value again.
    if (GetCouncilToggleSetting() != 0) {
      toggle.m_flags |= kViewCheckedOrCatchAll;
      toggle.Refresh();
    }
    // The talk runs inside the council's own loop. The council is the input
    // root from its open on; a loop started after the talk would throw away
    // the clicks of its first frame, which the player aims at the council.
    if (g_p_display_manager != nullptr)
      g_p_display_manager->SetTimer(this, kCouncilTalkTimer, 1);
    else
      RunTutorialTalk();
  }
  RunModalLoop(1);
  Close();
  return m_result;
}

int CCouncilSceneManager::Close() {
  if (!opened_) return 0;
  // Cleared before the teardown, so a second call, such as the destructor's, returns at once.
  opened_ = false;
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, kCouncilTalkTimer);
  if (online_ && g_p_display_manager != nullptr) {
    for (int32_t id : {kCouncilDecisionTimer, kCouncilWaitTimer, kCouncilPollTimer, kCouncilRetryTimer})
      g_p_display_manager->KillTimer(this, id);
  }
  // Stops later ticks from drawing the countdown into sprites that are released below.
  m_countdown = 0;
  HideStillBattle();
  for (auto& row : m_cards) {
    for (CCouncilPersonView& c : row) {
      c.ReleaseGraphics();
      if (m_p_content != nullptr) DetachChildView(m_p_content, &c);
    }
  }
  if (minimap_open_) m_minimap.Close();
  minimap_open_ = false;
  for (int group : loaded_groups_) ReleaseImageGroup(group);
  loaded_groups_.clear();
  if (minimap_group_) ReleaseImageGroup(MiniMapMarkerGroup());
  minimap_group_ = false;
  DestroyButtons();
  for (CFontSprite& s : m_text_sprites) s.Release();
  for (CImageSprite& s : m_sprites) s.Release();
  for (CParamView2& r : m_rows) {
    r.ReleaseGraphics();
    if (m_p_content != nullptr) DetachChildView(m_p_content, &r);
  }
  // Comes last because the detaching above needs m_p_content, which belongs to the base dialog.
  return COrvexDialog::Close();
}

int RunWarCouncil(const CouncilRun& run) {
  // Without a world or a setup there is nothing to decide, so the battle goes on with no council.
  if (run.world == nullptr || run.setup == nullptr) return 1;
  int result = 0;
  bool online = false;
  int32_t status = -1;
  {
    // The inner block ends the council's life before the two frame pumps below, so those frames no
    // longer contain it.
    CCouncilSceneManager council(run);
    online = council.online();
    PlayBgm(kCouncilMusic);
    result = council.DoModal();
    status = council.m_peer_status;
    // The status decides before the result does, so a failed confirmation is reported and returns
    // 0 whatever DoModal gave.
    if (online && status >= 0 && status <= 3) {
      run.world->online()->RunReportDisconnect(2);
      result = 0;
    } else if (result != 0) {
      const int local = council.local_side();
      // Written only when the battle goes on. The plan may be -1, which stores no plan.
      run.setup->m_secret_plan[local] = council.m_plan;
      // m_peer_plan stays -1 until a match key has been seen, and the other side's entry is then
      // left as it was.
      if (online && InPlanRange(council.m_peer_plan)) run.setup->m_secret_plan[1 - local] = council.m_peer_plan;
    }
    // The wait's message window is closed on every end (a failed poll
    // would leave it on the screen).
    if (g_mesWin.IsShownOpen()) g_mesWin.Close();
  }
  if (result == 0) return 0;
  CallFramePumpHook();
  CallFramePumpHook();
  return 1;
}

}  // namespace battle
