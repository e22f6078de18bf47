#include "online/scenes/home_page.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "foundation/byte_order.h"
#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "platform/sj.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "online/scenes/guides.h"
#include "online/scenes/ranking_state.h"
#include "platform/frame_window.h"
#include "platform/message_queue.h"
#include "platform/win_constants.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/pull_down.h"
#include "ui/widgets/view_parts.h"
#include "platform/clock.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/progress_notices.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace online {
namespace {

constexpr IntSize kPageSize{1024, 428};
constexpr int32_t kOwnHelp = 86;
constexpr int32_t kOtherHelp = 157;
constexpr int32_t kOwnTitle = 0;
constexpr int32_t kOtherTitle = 1;
constexpr int32_t kOwnOkType = 6;
constexpr int32_t kCancelType = 0;
constexpr int kTutorialQuestion = 6302;
constexpr int kWinNotice = 6261;
constexpr int kAnnouncementFirst = 6313;
constexpr int kAnnouncementSecond = 6314;
constexpr int kCostTooHigh = 6255;
constexpr int kDeckEmpty = 6257;
constexpr int kTutorialGuide = 1;
constexpr uint32_t kFadeMs = 500;
constexpr uint32_t kFadeZ = 0xFFFFFFFF;
constexpr int32_t kDark = 255;

// CNetUser bytes.
constexpr int kUserId = 160;
constexpr int kDeckSlots = 176;
constexpr int kRewardPending = 256;
constexpr int kAnnouncement = 258;
// The card master record's cost byte.
constexpr int kCardCost = 63;

const uint8_t* Profile() { return g_game_data.m_net_user.data(); }

// Waits, pumping frames, until the first effect shows `amount`; a fade
// takes 500 ms, so the wait gives up after twice that (an effect another
// window holds does not fade).
void WaitForAmount(COrvexScreenEffect* e, int32_t amount) {
  const uint32_t start = platform::Clock::NowMs();
  while (e->m_amount != amount && platform::Clock::NowMs() - start <= 2 * kFadeMs) {
    if (CallFramePumpHook() != 0) break;
  }
}

// The dark screen the manager left fades back to clear.
void FadeIn() {
  COrvexScreenEffect* e = OnlineScreenEffect();
  if (e == nullptr) return;
  e->SetVisible(true);
  e->Stop(kFadeMs, false);
  WaitForAmount(e, 0);
}

// The screen darkens fully.
void FadeOut() {
  COrvexScreenEffect* e = OnlineScreenEffect();
  if (e == nullptr) return;
  e->Start(kFadeMs, kFadeZ, kDark, 0);
  WaitForAmount(e, kDark);
}

void WaitMessage(int id) { ShowMessageAndWait(GetMessageTextOfId(id), nullptr, 1, 0); }

void SetOkClickable(COnlineMainManager* manager, bool clickable, int narration) {
  if (manager == nullptr || manager->m_p_ok == nullptr) return;
  manager->m_p_ok->SetNarration(clickable ? "" : GetMessageTextOfId(narration));
  manager->m_p_ok->SetClickable(clickable);
}

constexpr int kMenuImageBase = 362;
constexpr uint32_t kMenuZ = 4;
constexpr IntRect kFirstMenu{240, 5, 130, 36};
constexpr int kMenuStep = 130;
constexpr int kHistoryNarration = 6253;
constexpr int kRankingNarration = 6263;
constexpr int kHistoryAvailable = 232;
constexpr int kRankingAvailable = 252;
constexpr int kCardMenu = 1;
constexpr int kInfoMenu = 2;
const char* const kMenuNames[kHomeMenuCount] = {"編制"_sj, "カード"_sj, "情報"_sj, "ランキング"_sj, "機能"_sj};

IntRect MenuPlace(int place) { return {kFirstMenu.x + kMenuStep * place, kFirstMenu.y, kFirstMenu.w, kFirstMenu.h}; }

void ShowMenu(CPullDownButton* menu, bool show) {
  if (menu == nullptr) return;
  menu->SetVisible(show);
  menu->SetEnabled(show);
}

PullDownEntry Entry(const char* text, bool enabled, int narration) {
  PullDownEntry e;
  e.text = text;
  e.enabled = enabled ? 1 : 0;
  if (!enabled) CopyTextBounded(e.narration_disabled, GetMessageTextOfId(narration), sizeof(e.narration_disabled) - 1);
  return e;
}

}  // namespace

COnlineSceneUserView::COnlineSceneUserView() = default;

COnlineSceneUserView::~COnlineSceneUserView() { DestroyMenus(); }

int32_t COnlineSceneUserView::PageUser() const {
  return m_record.user() != 0 ? m_record.user() : byte_order::LoadLeI32(Profile() + kUserId);
}

void COnlineSceneUserView::DestroyMenus() {
  for (CPullDownButton*& menu : m_p_menus) {
    if (menu == nullptr) continue;
    menu->ReleaseGraphics();
    DetachChildView(this, menu);
    view_parts::Delete(&menu, m_p_allocator);
  }
}

void COnlineSceneUserView::Close() {
  COnlineBaseView::Close();
  DestroyMenus();
}

int COnlineSceneUserView::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick && event.m_id >= 1 && event.m_id <= kHomeMenuCount) OnMenuButton(event.m_id - 1);
  return 0;
}

void COnlineSceneUserView::UpdateMenuButtons() {
  const bool own = IsOwnPage();
  for (int i = 0; i < kHomeMenuCount; ++i) {
    CPullDownButton* menu = m_p_menus[i];
    if (menu == nullptr) continue;
    const bool shown = own || i == kCardMenu || i == kInfoMenu;
    if (!own && shown) menu->SetRect(MenuPlace(i - kCardMenu));
    ShowMenu(menu, shown);
  }
  if (m_p_manager == nullptr) return;
  if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
}

void COnlineSceneUserView::OnMenuButton(int index) {
  OnlineSceneRecord record{};
  switch (index) {
    case 0:
      record.v[0] = ONLINE_SCENE_DECK_EDIT;
      break;
    case 1:
      record = ChooseCardMenu();
      break;
    case 2:
      record = ChooseInfoMenu();
      break;
    case 3:
      record = ChooseRankingMenu();
      break;
    case 4:
      record = ChooseFunctionMenu();
      break;
    default:
      return;
  }
  if (record.scene() == ONLINE_SCENE_EXIT || m_p_manager == nullptr) return;
  m_p_manager->PushScene(record);
  g_modalResult = 1;
}

OnlineSceneRecord COnlineSceneUserView::ChooseCardMenu() {
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[kCardMenu];
  if (menu == nullptr) return r;
  if (!IsOwnPage()) {
    const char* const texts[] = {"一覧"_sj};
    if (menu->ChooseText(texts, 1) == 0) r = SceneRecord(ONLINE_SCENE_CARD_LIST, PageUser());
    return r;
  }
  const char* const texts[] = {"合成"_sj, "一覧"_sj, "名鑑"_sj, "勢力カード"_sj};
  switch (menu->ChooseText(texts, 4)) {
    case 0:
      return SceneRecord(ONLINE_SCENE_COMPOSE);
    case 1:
      return SceneRecord(ONLINE_SCENE_CARD_LIST, PageUser());
    case 2:
      return SceneRecord(ONLINE_SCENE_COLLECTION);
    case 3:
      return SceneRecord(ONLINE_SCENE_CUSTOMIZE);
    default:
      return r;
  }
}

OnlineSceneRecord COnlineSceneUserView::ChooseInfoMenu() {
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[kInfoMenu];
  if (menu == nullptr) return r;
  if (!IsOwnPage()) {
    const PullDownEntry entries[] = {Entry("戦績"_sj, true, 0)};
    if (menu->ChooseEntry(entries, 1) == 0) r = SceneRecord(ONLINE_SCENE_DETAIL_RECORD, PageUser());
    return r;
  }
  const PullDownEntry entries[] = {Entry("戦績"_sj, true, 0),
                                   Entry("対戦履歴"_sj, Profile()[kHistoryAvailable] != 0, kHistoryNarration),
                                   Entry("秘策"_sj, true, 0)};
  switch (menu->ChooseEntry(entries, 3)) {
    case 0:
      return SceneRecord(ONLINE_SCENE_DETAIL_RECORD, PageUser());
    case 1:
      return SceneRecord(ONLINE_SCENE_HISTORY_LIST);
    case 2:
      return SceneRecord(ONLINE_SCENE_SECRET_PLAN_LIST);
    default:
      return r;
  }
}

OnlineSceneRecord COnlineSceneUserView::ChooseRankingMenu() {
  ResetRankingView();
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[3];
  if (menu == nullptr) return r;
  const PullDownEntry entries[] = {Entry("勢力"_sj, Profile()[kRankingAvailable] != 0, kRankingNarration)};
  if (menu->ChooseEntry(entries, 1) == 0) r = SceneRecord(ONLINE_SCENE_RANKING, m_record.user());
  return r;
}

OnlineSceneRecord COnlineSceneUserView::ChooseFunctionMenu() {
  OnlineSceneRecord r{};
  CPullDownButton* menu = m_p_menus[4];
  if (menu == nullptr) return r;
  const char* const texts[] = {"戦闘演習"_sj, "ヘルプ"_sj, "ゲーム終了"_sj};
  switch (menu->ChooseText(texts, 3)) {
    case 0:
      m_tutorial_requested = 1;
      RunGuide(kTutorialGuide);
      g_modalResult = 1;
      break;
    case 1:
      r = SceneRecord(ONLINE_SCENE_HELP);
      break;
    case 2:
      // The frame window takes its close path (the quit question); the
      // page stays open.
      platform::PostMessage(platform::GetFrameWindow(), platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
      break;
    default:
      break;
  }
  return r;
}

bool COnlineSceneUserView::IsOwnPage() const {
  const int32_t user = m_record.user();
  return user == 0 || user == byte_order::LoadLeI32(Profile() + kUserId);
}

void COnlineSceneUserView::Open() {
  OnlineSteps& steps = GetOnlineSteps();
  const bool own = IsOwnPage();
  if (!(own ? steps.RunGetUserData() : steps.RunGetUserData2(m_record.user()))) AbortOnline();
  Layout(kPageSize, true);
  for (int i = 0; i < kHomeMenuCount; ++i) {
    CPullDownButton* menu = view_parts::New<CPullDownButton>(m_p_allocator);
    m_p_menus[i] = menu;
    if (menu == nullptr) continue;
    menu->Create(this, m_z + kMenuZ, MenuPlace(i), i + 1, m_p_allocator, 0);
    SetButtonImagesFromBase(kMenuImageBase, menu);
    menu->SetCaption(kMenuNames[i], nullptr, kLabelCentre);
    AttachChildView(menu, this);
    ShowMenu(menu, false);
  }
  if (!steps.RunGetUserDataStatus()) AbortOnline();
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, own ? kOwnTitle : kOtherTitle);
  SetHelpTopic(own ? kOwnHelp : kOtherHelp);
  if (m_p_manager != nullptr) m_p_manager->m_help_topic = m_help_topic;
  SetOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, own ? kOwnOkType : -1, kCancelType);
  UpdateDeck();
}

void COnlineSceneUserView::OnOpened() {
  UpdateDeck();
  UpdateMenuButtons();
}

void COnlineSceneUserView::UpdateDeck() {
  if (!IsOwnPage()) return;
  int total = 0;
  int cards = 0;
  for (int slot = 0; slot < 6; ++slot) {
    const int32_t id = byte_order::LoadLeI32(Profile() + kDeckSlots + 4 * slot);
    if (id == -1) continue;
    const CNetCard* card = GetNetCard(id);
    // A missing master record ends the update; OK keeps its state.
    if (card == nullptr) return;
    total += card->record()[kCardCost];
    ++cards;
  }
  const int32_t limit = byte_order::LoadLeI32(g_game_data.m_net_config.data());
  if (total > limit) {
    SetOkClickable(m_p_manager, false, kCostTooHigh);
  } else if (cards == 0) {
    SetOkClickable(m_p_manager, false, kDeckEmpty);
  } else {
    SetOkClickable(m_p_manager, true, 0);
  }
}

void COnlineSceneUserView::Run() {
  Open();
  if (m_p_manager != nullptr && m_p_manager->GetAbort()) {
    Close();
    return;
  }
  const int32_t mode = m_p_manager != nullptr ? m_p_manager->GetStartMode() : ONLINE_START_FIRST;
  if (mode == ONLINE_START_FIRST) FadeIn();
  if (mode == ONLINE_START_FIRST) RunGuide(0);
  if (mode == ONLINE_START_AFTER_TUTORIAL) RunGuide(2);
  if (Profile()[kRewardPending] != 0) {
    m_win_notice = 1;
    WaitMessage(kWinNotice);
  }
  if (!ShouldSkip()) {
    const bool own = IsOwnPage();
    ShowFrame(true);
    if (own) {
      ShowProgressNotices(0);
      if (Profile()[kAnnouncement] != 0) {
        WaitMessage(kAnnouncementFirst);
        WaitMessage(kAnnouncementSecond);
      }
    }
    const int result = RunModalLoop(1);
    if (own && result == -1) FadeOut();
    ShowFrame(false);
    CallFramePumpHook();
  }
  Close();
}

void COnlineSceneUserView::OnOk() {
  if (!IsGuideShown(kTutorialGuide)) {
    MessageRequest request;
    PrepareMessageRequest(&request, kTutorialQuestion);
    SetMessageStringArg(&request, 0, "");
    if (AskYesNo(GetMessageText(&request))) {
      m_tutorial_requested = 1;
      RunGuide(kTutorialGuide);
      g_modalResult = 1;
    } else {
      SetGuideShown(kTutorialGuide);
    }
    return;
  }
  if (!IsOwnPage() || m_p_manager == nullptr) return;
  m_p_manager->PushScene(SceneRecord(ONLINE_SCENE_MATCH_MENU));
  g_modalResult = 1;
  COnlineBaseView::OnOk();
}

void COnlineSceneUserView::OnCancel() {
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalCancel = 1;
  COnlineBaseView::OnCancel();
}

}  // namespace online
