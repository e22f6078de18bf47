// The scene manager's loop: the login on the first entry, then one scene
// at a time from the top record of the ring, through the scene table.
#include <cstdio>

#include "data/gamedata/game_data.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/online_frame_buffer.h"
#include "online/client/online_client.h"
#include "online/scenes/home_page.h"
#include "online/scenes/login_step.h"
#include "online/scenes/match_menu.h"
#include "online/scenes/online_base_view.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/progress_notices.h"
#include "online/scenes/scene_records.h"
#include "online/scenes/scene_table.h"
#include "online/scenes/scene_views.h"
#include "sound/game/sound_calls.h"
#include "ui/help/help_dialog.h"
#include "ui/widgets/ui_trace.h"

namespace online {
namespace {

constexpr int kOnlineGroup = 83;
constexpr int kFailureMessage = 6128;
constexpr int kCardBoxFullMessage = 6113;
constexpr int kBraveMusic = 23;
constexpr int kMatchMenuMusic = 1;
constexpr int32_t kOnlineHelpTopic = 26;
constexpr uint32_t kDarkZ = 0xFFFFFFF;
constexpr int32_t kDark = 255;

// Profile bytes (CNetUser) and end-match result bytes (the user record).
constexpr int kProfileCardsHeld = 164;
constexpr int kProfileCardCapacity = 166;
constexpr int kProfileWinCount = 152;
constexpr int kProfileAnniversary = 257;
constexpr int kProfileRewardFlag = 259;
constexpr int kResultAnniversary = 2406;
constexpr int kResultCardsHeld = 2396;

const uint8_t* Profile() { return g_game_data.m_net_user.data(); }

// The comparison is strict: 99 held of 100 leaves room, 100 of 100 does not. The capacity comes
// from the profile in either case, while callers take the held count from the profile or from the
// user record.
bool CardBoxHasRoom(uint16_t held) { return held < byte_order::LoadLe16(Profile() + kProfileCardCapacity); }

const uint8_t* UserRecordBytes() {
  const OnlineUserRecord* r = GetOrvexNet().m_user;
  return r != nullptr ? reinterpret_cast<const uint8_t*>(r) : nullptr;
}

}  // namespace

// Gives the first effect of the topmost screen, or null when there is no display manager or no
// screen, so callers must test the result.
COrvexScreenEffect* OnlineScreenEffect() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[0] : nullptr;
}

void COnlineMainManager::ShowFailureAndWait() {
  ShowMessageAndWait(GetMessageTextOfId(kFailureMessage), nullptr, 1, 0);
}

// The view is a local of the calling scene, so the pointer to it is held only while the view runs
// and cleared before the caller can destroy it. Binding comes first and hands the view the top
// record of the ring.
void COnlineMainManager::RunView(COnlineBaseView& view) {
  m_p_current_view = &view;
  view.Bind(m_params.allocator, this, m_ring.Top());
  TraceScene(m_ring.Top().scene(), &view);
  view.Run();
  m_p_current_view = nullptr;
}

// Runs the online part from opening to closing. The return value is 0 on every path; how the
// player left is told by m_exit_code.
int COnlineMainManager::Run() {
  if (m_start_mode == ONLINE_START_FIRST) {
    if (COrvexScreenEffect* dark = OnlineScreenEffect()) dark->Start(0, kDarkZ, kDark, 0);
  }
  CreateOnlineFrameBuffer(m_params.allocator);
  LoadImageGroup(kOnlineGroup);
  Open();
  // Undoes the set-up in reverse order. Both ways out after the set-up call it, so a new early
  // return must do so too.
  const auto finish = [this] {
    Close();
    ReleaseImageGroup(kOnlineGroup);
    DestroyOnlineFrameBuffer();
  };
  // A failed login closes everything before any message appears. The message is shown only if the
  // login step set m_abort; otherwise the run ends silently.
  if (m_start_mode == ONLINE_START_FIRST && !LoginStep(&m_abort)) {
    finish();
    if (m_abort) ShowFailureAndWait();
    return 0;
  }
  ShowOnlineFrame(this, false);
  // Reset once per run, not per scene: the history position, the reward kind and after_win have to
  // outlive the scene that sets them.
  m_loop = LoopState{};
  // The top record is read again on every turn. Scenes choose what follows by changing the ring,
  // and one that leaves its record on top is simply run again.
  for (;;) {
    // Tested before the ring is read, so a scene may call SetAbort and still pop or replace its
    // record: the run ends here whatever is on top.
    if (m_abort) {
      m_exit_code = ONLINE_EXIT_LEAVE;
      ShowFailureAndWait();
      break;
    }
    const int32_t id = m_ring.Top().scene();
    const OnlineSceneInfo info = LookUpOnlineScene(id);
    // An exit record keeps the exit code set by whoever pushed it, as the match menu does. An id
    // without a scene forces the leave code instead.
    if (info.kind == OnlineSceneKind::kExit) break;
    if (info.kind == OnlineSceneKind::kNoScene) {
      m_exit_code = ONLINE_EXIT_LEAVE;
      break;
    }
    if (info.bgm != kNoSceneMusic) PlayBgm(info.bgm);
    if (!RunScene(id)) break;
  }
  finish();
  return 0;
}

// Runs one scene and returns false when the loop must end: on a tutorial request from the home
// page or an unknown id. Some records are popped here after the scene and others are popped or
// replaced by the scene's own function, so a new scene needs exactly one of the two.
bool COnlineMainManager::RunScene(int32_t id) {
  OnlineSteps& steps = GetOnlineSteps();
  switch (id) {
    case ONLINE_SCENE_HOME:
      RunHomeScene();
      return m_exit_code != ONLINE_EXIT_TUTORIAL;
    case ONLINE_SCENE_DETAIL_RECORD:
      RunDetailRecordView(this);
      break;
    case ONLINE_SCENE_CUSTOMIZE:
      RunCustomizeView(this);
      break;
    case ONLINE_SCENE_COLLECTION:
      RunCollectionView(this, GetNetCardElement() != nullptr ? GetNetCardElement()->count() : 0);
      break;
    case ONLINE_SCENE_RANKING:
      RunRankingView(this);
      break;
    case ONLINE_SCENE_HISTORY_LIST:
      TraceScene(id, this);
      RunHistoryListScene();
      break;
    case ONLINE_SCENE_DECK_EDIT: {
      SetOnlineButtons(this, 0, 0);
      int32_t mode = 0;
      // Mode 1 means the editor was opened directly from the home page. The depth test comes first
      // because Below needs a second record under the top one.
      if (m_ring.top() > 0 && m_ring.Below().scene() == ONLINE_SCENE_HOME) mode = 1;
      RunDeckEditView(this, mode);
      break;
    }
    case ONLINE_SCENE_CARD_LIST:
      TraceScene(id, this);
      RunCardListScene();
      PopScene();
      break;
    case ONLINE_SCENE_SECRET_PLAN_LIST:
      TraceScene(id, this);
      RunSecretPlanScene();
      break;
    case ONLINE_SCENE_COMPOSE:
      // The composition view needs the player's cards loaded first. On failure the record is left
      // in place, since the loop aborts before it looks at the ring again.
      if (!steps.RunGetUserCard(PlayerId())) {
        SetAbort();
        break;
      }
      RunComposeView(this);
      PopScene();
      break;
    case ONLINE_SCENE_HELP:
      TraceScene(id, this);
      OpenHelpBrowser(m_params.allocator, kOnlineHelpTopic, nullptr, 0);
      PopScene();
      break;
    case ONLINE_SCENE_HISTORY_RESULT: {
      const OnlineUserRecord* record = GetOrvexNet().m_user;
      const AfterBattleSummary summary =
          record != nullptr ? BuildHistorySummary(*record, PlayerId()) : AfterBattleSummary{};
      RunAfterBattleView(this, summary, true);
      PopScene();
      break;
    }
    case ONLINE_SCENE_MATCH_MENU:
      RunMatchMenuScene();
      break;
    case ONLINE_SCENE_BATTLE_RESULT:
      RunBattleResultScene();
      break;
    case ONLINE_SCENE_GET_CARD:
      RunGetCardScene();
      break;
    case ONLINE_SCENE_CARD_BOX_FULL:
      RunCardBoxFullScene();
      break;
    case ONLINE_SCENE_CHANGE_BRAVE:
      // This scene follows a battle, not a win notice on the home page, so the flag is cleared
      // here to make ReturnAfterReward go to the match menu.
      m_loop.after_win = false;
      RunChangeBraveScene();
      break;
    default:
      m_exit_code = ONLINE_EXIT_LEAVE;
      return false;
  }
  return true;
}

void COnlineMainManager::RunHomeScene() {
  OnlineSceneRecord& top = m_ring.Top();
  // `top` is a reference into the ring, so the player's id is written to the record itself before
  // RunView binds the page to it. An id already present, such as another user's, is kept.
  if (top.v[4] == 0) top.v[4] = PlayerId();
  COnlineSceneUserView page;
  RunView(page);
  if (page.m_tutorial_requested) {
    m_exit_code = ONLINE_EXIT_TUTORIAL;
    return;
  }
  if (!page.m_win_notice) return;
  const uint8_t* profile = Profile();
  char line[96];
  std::snprintf(line, sizeof(line), "WinCount=%d isAnniversary=%d\n",
                static_cast<int>(byte_order::LoadLeI32(profile + kProfileWinCount)), profile[kProfileAnniversary]);
  g_err_log.Write(line);
  // The anniversary outranks the reward flag: with both bytes set the kind is 2, with only the
  // reward flag 1, with neither 0.
  m_loop.reward_kind = profile[kProfileAnniversary] != 0 ? 2 : (profile[kProfileRewardFlag] != 0 ? 1 : 0);
  m_loop.after_win = true;
  const uint16_t held = byte_order::LoadLe16(profile + kProfileCardsHeld);
  // The home record is replaced, not covered, so ReturnAfterReward has to put a home record back
  // once the reward is dealt with.
  ReplaceScene(SceneRecord(CardBoxHasRoom(held) ? ONLINE_SCENE_GET_CARD : ONLINE_SCENE_CARD_BOX_FULL));
}

void COnlineMainManager::RunMatchMenuScene() {
  OnlineSteps& steps = GetOnlineSteps();
  PlayBgm(kMatchMenuMusic);
  // The user data is fetched again only when coming from this kind of battle, and before the
  // menu's own data.
  if (m_start_mode == ONLINE_START_AFTER_OTHER_BATTLE && !steps.RunGetUserData()) {
    SetAbort();
    return;
  }
  if (!steps.RunGetMatchMenu()) {
    SetAbort();
    return;
  }
  COnlineMatchMenu menu;
  RunView(menu);
  // Choice 0 starts a battle against a player and choice 1 one against the computer. The exit
  // record makes the loop stop on its next turn with the code set here; any other choice leaves
  // both ring and code untouched.
  if (menu.m_choice == 0 || menu.m_choice == 1) {
    PushScene(SceneRecord(ONLINE_SCENE_EXIT));
    m_exit_code = menu.m_choice == 0 ? ONLINE_EXIT_P2P_BATTLE : ONLINE_EXIT_CPU_BATTLE;
  }
}

// First scene of the chain after a battle: the notices, the summary, then the brave change, which
// leads on to the card or the full box. The reward kind is settled here and stays in m_loop until
// RunGetCardScene uses it.
void COnlineMainManager::RunBattleResultScene() {
  const AfterBattleSummary summary =
      m_p_battle_result != nullptr ? BuildAfterBattleSummary(*m_p_battle_result, PlayerId()) : AfterBattleSummary{};
  ShowProgressNotices(1);
  RunAfterBattleView(this, summary, false);
  const uint8_t* record = UserRecordBytes();
  // The anniversary byte comes from the user record here, while the reward flag still comes from
  // the profile; RunHomeScene reads both from the profile.
  const bool anniversary = record != nullptr && record[kResultAnniversary] != 0;
  m_loop.reward_kind = anniversary ? 2 : (Profile()[kProfileRewardFlag] != 0 ? 1 : 0);
  ReplaceScene(SceneRecord(ONLINE_SCENE_CHANGE_BRAVE));
}

void COnlineMainManager::RunChangeBraveScene() {
  PlayBgm(kBraveMusic);
  BraveChangeInfo info{};
  const OnlineUserRecord* record = GetOrvexNet().m_user;
  if (record != nullptr) ReadBraveChange(*record, &info);
  TraceFame(info.value_a, info.value_b);
  RunChangeBraveView(this, info);
  const uint8_t* bytes = UserRecordBytes();
  // The held count comes from the user record, and CardBoxHasRoom compares it with the capacity in
  // the profile. Without a user record the count is taken as 0.
  const uint16_t held = bytes != nullptr ? byte_order::LoadLe16(bytes + kResultCardsHeld) : 0;
  ReplaceScene(SceneRecord(CardBoxHasRoom(held) ? ONLINE_SCENE_GET_CARD : ONLINE_SCENE_CARD_BOX_FULL));
}

// Ends both reward routes: a win notice returns to the home page, a battle goes on to the match
// menu.
void COnlineMainManager::ReturnAfterReward() {
  if (m_loop.after_win) {
    ReplaceScene(SceneRecord(ONLINE_SCENE_HOME));
  } else {
    ReplaceWithHomeAndPush(SceneRecord(ONLINE_SCENE_MATCH_MENU));
  }
}

void COnlineMainManager::RunGetCardScene() {
  RunGetCardView(this, m_loop.reward_kind);
  ReturnAfterReward();
}

void COnlineMainManager::RunCardBoxFullScene() {
  TraceScene(ONLINE_SCENE_CARD_BOX_FULL, this);
  ShowMessageAndWait(GetMessageTextOfId(kCardBoxFullMessage), nullptr, 1, 0);
  // With a card removed, the reward scene follows without a second check for room, and the reward
  // kind chosen earlier still applies.
  if (ReleaseCardForReward() == 1) {
    ReplaceScene(SceneRecord(ONLINE_SCENE_GET_CARD));
    return;
  }
  if (!GetOnlineSteps().RunDeleteActMatchFlag()) SetAbort();
  ReturnAfterReward();
}

}  // namespace online
