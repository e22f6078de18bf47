/*
 * Drives the program's top-level flow: it loads the configuration, plays the opening, then
 * alternates between the start menu and online sessions until the player confirms quitting. Each
 * screen runs as a nested blocking call and hands back a code that picks the next one; fades wait
 * by calling PumpFrame in a loop. An online session is a small state machine in which each battle
 * yields a re-entry code that decides how the online mode starts next. Its steps go through the
 * table behind g_steps, so they can be replaced. The screen dim is carried across functions: the
 * start menu applies it, and the online session and the next menu pass lift it.
 */
#include "app/top_level_flow.h"

#include <iterator>

#include "app/frame_pump.h"
#include "app/battle_online.h"
#include "app/startup.h"
#include "battle/entry.h"
#include "battle/result_record.h"
#include "battle/setup.h"
#include "battle/tallies.h"
#include "battle/world.h"
#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/ring_strings.h"
#include "frontend/menu/menu_background.h"
#include "frontend/menu/option_menu.h"
#include "frontend/menu/versus_menu.h"
#include "frontend/title/title_screen.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/skin/raw_images.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/manager/online_manager.h"
#include "online/scenes/matching_anime.h"
#include "online/scenes/matching_window.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_ring.h"
#include "platform/clock.h"
#include "platform/touch_devices.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/message_window.h"

namespace {

// Screen and dialog values.
constexpr uint32_t kTitleZ = 16;
constexpr int32_t kTitleControlBase = 0x10000;
constexpr uint32_t kVersusMenuZ = 15;
constexpr int32_t kVersusMenuControlBase = 0x1000;
// The versus dialog leaving with 5 asks to be opened again; RunVersusStartMenu then passes 6, so
// the reopened dialog can tell that it is a resumption.
constexpr int32_t kResumeSettings = 5;
constexpr int32_t kResumeSettingsAgain = 6;
constexpr int kStartMenuMusic = 1;
constexpr int kOpeningFadeOutMs = 1000;
constexpr uint32_t kScreenDimMs = 500;
constexpr uint32_t kScreenDimZ = 0xFFFFFFFF;
constexpr int32_t kScreenDark = 255;
// Messages and sounds.
constexpr int kQuitQuestion = 5025;
constexpr int kFirstProgressNotice = 5075;
constexpr int kSecondProgressNotice = 5130;
constexpr int kTouchNotice = 5144;
constexpr int kFirstNoticeSound = 15;
constexpr int kFirstProgressFlag = 1;
constexpr int kLastProgressFlag = 7;
// The logos: two raw pictures on light grey and white.
constexpr int kLogoA = 496;
constexpr IntSize kLogoASize{340, 280};
constexpr int kLogoC = 495;
constexpr IntSize kLogoCSize{468, 212};
constexpr uint32_t kLogoGrey = 0xFFEBEBEB;
constexpr uint32_t kLogoWhite = 0xFFFFFFFF;
constexpr uint32_t kLogoZ = 1;
constexpr int kOpOpaque = 0;
// What the window shows under the layers: the back buffer cleared to 0.
constexpr uint32_t kLogoGround = 0;

struct LogoStep {
  uint32_t duration_ms;
};
// The index is the step number that ShowStartupLogos switches on, so entries cannot be moved or
// inserted without changing that switch. In order: fade in the first logo, hold it, fade to plain
// grey, fade in the second logo, hold it, fade it out; 6000 ms together.
constexpr LogoStep kLogoSteps[] = {{500}, {2000}, {500}, {500}, {2000}, {500}};

// Points into the topmost screen's first effect slot, which that screen owns. Null without a
// display manager or a screen, and callers then skip their fade. Fetch it afresh for each use,
// since the topmost screen can change.
COrvexScreenEffect* TopScreenEffect() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[0] : nullptr;
}

void ClearBackBuffer() {
  if (g_p_display_manager != nullptr) g_p_display_manager->m_back_buffer.Clear();
}

IntSize ClientSize() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

// The size is read at the time of the call, so build the parameters right before creating the
// dialog. Without a display manager it is 0 by 0.
StartupDialogCreateParams FullWindowParams(uint32_t z, int32_t control_base) {
  StartupDialogCreateParams p;
  p.allocator = &g_memory_pool8;
  p.view_id = 0;
  p.z = z;
  p.width = ClientSize().w;
  p.height = ClientSize().h;
  p.control_id_base = control_base;
  p.context_help_id = -1;
  return p;
}

void ShowNoticeAndWait(int message) { ShowMessageAndWait(GetMessageTextOfId(message), nullptr, 1, 0); }

// The range includes both ends, 1 to 7, and the scan stops at the first flag that is set.
bool AnyProgressFlag() {
  for (int i = kFirstProgressFlag; i <= kLastProgressFlag; ++i) {
    if (IsProgressFlagSet(i)) return true;
  }
  return false;
}

// A full-window logo layer on the top screen, hidden at opacity 0.
bool CreateLogoLayer(CImageSprite* s, uint32_t fill, int picture, IntSize picture_size) {
  const IntSize size = ClientSize();
  // A failed Create is the only cause of a false result; without a topmost screen the layer is
  // built but not attached, and the result is still true.
  if (!s->Create(&g_memory_pool8, {0, 0}, kLogoZ, size, nullptr, 0)) return false;
  s->m_p_own_surface->FillRect({0, 0, size.w, size.h}, fill);
  // Picture 0 means a plain filled layer, as the grey one between the two logos.
  if (picture != 0) {
    // Centres the picture: a 340 by 280 logo in a 1024 by 768 window lands at x = (1024 - 340) / 2
    // = 342 and y = (768 - 280) / 2 = 244.
    const IntRect dest{(size.w - picture_size.w) / 2, (size.h - picture_size.h) / 2, picture_size.w, picture_size.h};
    LoadRawImageFile(picture, &s->m_p_own_surface, &g_memory_pool8, picture_size.w, picture_size.h,
                     {0, 0, picture_size.w, picture_size.h}, dest);
  }
  s->SetVisible(false);
  s->SetOpacity(0);
  COrvexSpriteScreen* screen = g_p_display_manager->TopmostScreen();
  if (screen != nullptr && AddSpriteToScreen(s, screen)) s->m_p_screen = screen;
  return true;
}

// Every frame of the logos is drawn over a back buffer cleared to black:
// the composer lays that ground itself, so it keeps drawing only what
// changed and the held logos cost next to nothing.
class ScopedLogoGround {
 public:
  // The display manager must exist at construction. The destructor checks again, because frames
  // are pumped during the object's lifetime.
  ScopedLogoGround() { g_p_display_manager->m_composer.SetGround(kLogoGround); }
  ~ScopedLogoGround() {
    if (g_p_display_manager != nullptr) g_p_display_manager->m_composer.ClearGround();
  }
  // A copy's destructor would clear the ground while the original still needs it.
  ScopedLogoGround(const ScopedLogoGround&) = delete;
  ScopedLogoGround& operator=(const ScopedLogoGround&) = delete;
};

// Maps elapsed time linearly to 0 to 255, rounding down: 250 of 500 ms gives 63750 / 500 = 127.
// The first test caps late frames at 255 and also keeps a zero duration from reaching the
// division.
int OpacityAt(uint32_t elapsed, uint32_t duration) {
  if (elapsed >= duration) return 255;
  return static_cast<int>(elapsed * 255u / duration);
}

// The default steps of the online mode.
int32_t RunOnlineModeOnce(int32_t start_mode, const battle::BtlResult* result) {
  online::COnlineMainManager manager;
  manager.Create(online::OnlineManagerCreateParams(&g_memory_pool8));
  manager.SetStartMode(start_mode);
  // The battle result is handed over only when the mode resumes from a matched battle; for other
  // start modes the caller's value is ignored.
  if (start_mode == online::ONLINE_START_AFTER_P2P_BATTLE) manager.SetBattleResult(result);
  manager.Run();
  return manager.m_exit_code;
}
// Updates the manager before reading the state, so polling this in WaitForDeviceStart is also what
// drives the manager forward.
int UpdateDevice() {
  COnlineManager* m = GET_ONLINE_MANAGER();
  m->Update();
  return m->GetDeviceState();
}
// The matching window writes the battle setup through the shell's writer.
int RunMatching(battle::BtlSetup* setup, int* own_side, battle::BtlResult* result) {
  ShellBattleSetupWriter writer(setup);
  return online::RunOnlineMatching(writer, own_side, result);
}
// g_p_battle_world must be set before a battle step runs; this and the two wrappers below
// dereference it directly.
int RunOnlineBattleOnWorld(int own_side, battle::BtlResult* result, const battle::BtlSetup& setup) {
  return battle::RunOnlineBattle(*g_p_battle_world, own_side, result, setup);
}
void RunPracticeOnWorld() { battle::RunPracticeBattle(*g_p_battle_world); }
void RunTutorialOnWorld() { battle::RunTutorialBattle(*g_p_battle_world); }
// Undoes the start order of RunMatchedBattle, device before manager. The socket is closed through
// the manager, so that comes first.
void StopOnline() {
  GET_ONLINE_MANAGER()->CloseSocket();
  StopOnlineDevice();
  StopOnlineManager();
}

// Filled by position, so the order must follow the fields of OnlineSessionSteps. Steps with the
// same signature, such as practice and tutorial, would swap without a compile error.
constexpr OnlineSessionSteps kProgramSteps{RunOnlineModeOnce,
                                           StartOnlineManager,
                                           StartOnlineDevice,
                                           UpdateDevice,
                                           RunMatching,
                                           online::ConfirmMatchReady,
                                           online::RunMatchingAnime,
                                           RunOnlineBattleOnWorld,
                                           RunPracticeOnWorld,
                                           RunTutorialOnWorld,
                                           StopOnline,
                                           online::OnlineLogout};
// Never null: the setter below turns null into the program's own table, so callers use it
// unchecked.
const OnlineSessionSteps* g_steps = &kProgramSteps;

void ResetTallies() {
  if (g_p_battle_world != nullptr) battle::ResetBattleTallies(g_p_battle_world->tallies());
}

// Waits for the started device without pumping frames, bounded: a library
// that never reports the start must not freeze the window for good.
bool WaitForDeviceStart() {
  const uint32_t start = platform::Clock::NowMs();
  // The state is tested before the time, so a device that reports 1 on a late poll still counts as
  // started.
  while (g_steps->update_device() != 1) {
    if (platform::Clock::NowMs() - start >= kDeviceStartTimeoutMs) {
      g_err_log.Write("online device start timed out\n");
      return false;
    }
    platform::Clock::SleepMs(1);
  }
  return true;
}

// One matched online battle; the next re-entry mode, or -1 when the
// online manager did not start (back to the start menu).
int RunMatchedBattle(battle::BtlResult* result) {
  // Nothing has been started when this fails, so the early return skips stop_online; every later
  // path reaches it.
  if (!g_steps->start_manager()) {
    g_err_log.Write(g_ring_strings.Format("Online_Init error\n"));
    return -1;
  }
  // Failure is the default: a device timeout, failed matching or a declined confirmation all leave
  // it in place, and only a battle returning non-zero replaces it.
  int next = kReenterAfterFailure;
  g_steps->start_device();
  if (WaitForDeviceStart()) {
    battle::BtlSetup setup;
    setup.Init();
    *result = battle::BtlResult{};
    int own_side = 0;
    // Short-circuits, so confirmation is asked only after matching has succeeded and filled in the
    // setup.
    if (g_steps->run_matching(&setup, &own_side, result) && g_steps->confirm_match()) {
      g_steps->show_matching_anime();
      ResetTallies();
      next =
          g_steps->run_online_battle(own_side, result, setup) != 0 ? kReenterAfterOnlineBattle : kReenterAfterFailure;
    }
  }
  g_steps->stop_online();
  return next;
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. Null restores the program's
// own steps.
void SetOnlineSessionStepsForTesting(const OnlineSessionSteps* steps) {
  g_steps = steps != nullptr ? steps : &kProgramSteps;
}

// Failure and practice share one start mode. kReenterFirst has no case of its own and takes the
// default, as would an unknown code.
int32_t OnlineStartModeFor(int reentry) {
  switch (reentry) {
    case kReenterAfterOnlineBattle:
      return online::ONLINE_START_AFTER_P2P_BATTLE;
    case kReenterAfterFailure:
    case kReenterAfterPractice:
      return online::ONLINE_START_AFTER_OTHER_BATTLE;
    case kReenterAfterTutorial:
      return online::ONLINE_START_AFTER_TUTORIAL;
    default:
      return online::ONLINE_START_FIRST;
  }
}

// Returns 0 when game data failed to load and 1 when the player confirms quitting; otherwise it
// keeps looping.
int RunGame() {
  InitGameConfig();
  if (const char* failure = GameDataLoadFailure()) {
    // A data file the program cannot run without: start-up ends here.
    ReportStartFailure(failure);
    return 0;
  }
  g_err_log.Write("begin openning\n");
  RunOpening();
  g_err_log.Write("end openning\n");
  SaveConfig();
  // Set after an online session, so that the next pass fades the effect out over the new menu
  // background before notices and menu appear.
  bool brighten = false;
  for (;;) {
    SetBattleHoldFlag(0);
    ResetToInitialScenario();
    CreateMenuBackground();
    if (brighten) {
      brighten = false;
      if (COrvexScreenEffect* effect = TopScreenEffect()) {
        // The loop below ends only once pumped frames have brought the amount down to 0.
        effect->Stop(kScreenDimMs, true);
        while (effect->m_amount != 0) PumpFrame();
      }
    }
    ShowProgressNotices();
    const int choice = RunStartMenu();
    DestroyMenuBackground();
    ReleaseTitleResources();
    if (choice == 1) {
      LoadConfig();
      RunOnlineSession();
      brighten = true;
    } else if (choice == 2) {
      MessageRequest request;
      PrepareMessageRequest(&request, kQuitQuestion);
      // Answering no falls through to the top of the loop, which rebuilds the background and shows
      // the menu again.
      if (AskYesNo(GetMessageText(&request))) return 1;
    }
  }
}

void RunOpening() {
  ShowTouchNotice();
  ClearBackBuffer();
  FadeOutBgm(kOpeningFadeOutMs);
  ShowStartupLogos();
  for (;;) {
    // A fresh dialog is built on each turn: a result of 0 from Run shows the title again, anything
    // else ends the opening.
    CStartupTitleDialog title;
    title.Create(FullWindowParams(kTitleZ, kTitleControlBase));
    title.SetWaitForInput();
    if (title.Run() != 0) break;
  }
}

void ShowStartupLogos() {
  if (g_p_display_manager == nullptr) return;
  CImageSprite a, b, c;
  if (!CreateLogoLayer(&a, kLogoGrey, kLogoA, kLogoASize) || !CreateLogoLayer(&b, kLogoGrey, 0, {0, 0}) ||
      !CreateLogoLayer(&c, kLogoWhite, kLogoC, kLogoCSize)) {
    return;  // the sprites let their surfaces go as they leave
  }
  // Built after all three layers exist, so the early return above never touches the composer's
  // ground.
  const ScopedLogoGround ground;
  for (int step = 0; step < static_cast<int>(std::size(kLogoSteps)); ++step) {
    // This switch does the one-time work at the start of a step; the inner loop then animates
    // opacity for steps 0, 2, 3 and 5.
    switch (step) {
      case 0:
        a.SetVisible(true);
        break;
      case 1:
        a.SetOpacity(255);
        break;
      case 2:
        a.m_blit.m_operator = kOpOpaque;
        b.SetVisible(true);
        break;
      case 3:
        // The grey layer reached 255 in the previous step and covers the first logo, so hiding
        // that logo now causes no visible jump. Step 4 hides the grey layer under the second logo
        // in the same way.
        a.SetVisible(false);
        b.m_blit.m_operator = kOpOpaque;
        c.SetVisible(true);
        break;
      case 4:
        b.SetVisible(false);
        break;
      default:
        break;
    }
    const uint32_t duration = kLogoSteps[step].duration_ms;
    // Each step takes its own start time, so a slow frame lengthens the whole sequence instead of
    // shortening the next step.
    const uint32_t start = platform::Clock::NowMs();
    for (;;) {
      // Unsigned subtraction stays right when the millisecond count wraps: from 0xFFFFFFF0 to 0x10
      // gives 0x20, that is 32 ms.
      const uint32_t elapsed = platform::Clock::NowMs() - start;
      const int value = OpacityAt(elapsed, duration);
      if (step == 0) a.SetOpacity(value);
      if (step == 2) b.SetOpacity(value);
      if (step == 3) c.SetOpacity(value);
      // Runs the ramp backwards: at 125 of 500 ms the value is 63, so the opacity is 192.
      if (step == 5) c.SetOpacity(255 - value);
      PumpFrame();
      // Tested after the frame is pumped, so the end value of the fade is set and gets its frame
      // before the step ends.
      if (elapsed >= duration) break;
    }
  }
  PumpFrame();
  a.Release();
  b.Release();
  c.Release();
}

void ShowTouchNotice() {
  if (IsTouchNoticeShown()) return;
  // Without a touch device the notice is not marked as shown, so a later call checks again.
  if (platform::HasTouchDevice()) {
    g_operation_type = 1;
    ShowNoticeAndWait(kTouchNotice);
    MarkTouchNoticeShown();
  }
  SaveConfig();
}

// Saves at most once per call: the second notice's save also covers the first, and first_shown
// handles the case where only the first appeared.
void ShowProgressNotices() {
  bool first_shown = false;
  if (!IsFirstNoticeShown() && AnyProgressFlag()) {
    PlaySoundEffect(kFirstNoticeSound);
    ShowNoticeAndWait(kFirstProgressNotice);
    MarkFirstNoticeShown();
    first_shown = true;
  }
  if (!IsSecondNoticeShown() && AnyProgressFlag()) {
    ShowNoticeAndWait(kSecondProgressNotice);
    MarkSecondNoticeShown();
    SaveConfig();
    return;
  }
  if (first_shown) SaveConfig();
}

// Returns 1 for online and 2 for quit. Options, like any unrecognised result, lead back to the
// menu, while the music is requested only once.
int RunStartMenu() {
  PlayBgm(kStartMenuMusic);
  for (;;) {
    const int32_t result = RunVersusStartMenu();
    if (result == kFlowOptions) {
      RunOptionMenu();
    } else if (result == kFlowOnline) {
      break;
    } else if (result == kFlowQuit) {
      return 2;
    }
  }
  // Only the online choice gets here. The screen is held fully dark on return, and
  // RunOnlineSession lifts the dim.
  if (COrvexScreenEffect* effect = TopScreenEffect()) {
    effect->Start(kScreenDimMs, kScreenDimZ, kScreenDark, 0);
    while (effect->m_amount < kScreenDark) PumpFrame();
  }
  return 1;
}

int32_t RunVersusStartMenu() {
  int32_t code = -1;
  int32_t result = RunVersusStartDialog(&code);
  // For example, -1 opens the dialog, it leaves 5, and it is reopened with 6; if it then leaves
  // another code, that second run's result is returned and the first is dropped.
  while (code == kResumeSettings) {
    code = kResumeSettingsAgain;
    result = RunVersusStartDialog(&code);
  }
  return result;
}

// The code goes both ways: it tells the dialog where to resume, and is overwritten with the
// dialog's own code after the run.
int32_t RunVersusStartDialog(int32_t* code) {
  CStartupVSOnlineDialog dialog;
  dialog.CreateWithResumeCode(FullWindowParams(kVersusMenuZ, kVersusMenuControlBase), *code);
  dialog.Run();
  *code = dialog.m_resume_code;
  return dialog.GetFlowResult();
}

void RunOnlineSession() {
  ReleaseTitleResources();
  // Drops the dim left by RunStartMenu with a duration of 0, before the first online screen runs.
  if (COrvexScreenEffect* effect = TopScreenEffect()) effect->Stop(0, true);
  int reentry = kReenterFirst;
  // Lives outside the loop because the online mode reads it on the pass after the matched battle
  // that filled it.
  battle::BtlResult result{};
  for (;;) {
    const int32_t exit_code = g_steps->run_online_mode(OnlineStartModeFor(reentry), &result);
    switch (exit_code) {
      case online::ONLINE_EXIT_LEAVE:
        g_steps->logout();
        return;
      case online::ONLINE_EXIT_P2P_BATTLE: {
        const int next = RunMatchedBattle(&result);
        // A negative value means the online manager did not start, which ends the session and
        // returns to the start menu.
        if (next < 0) return;
        reentry = next;
        break;
      }
      case online::ONLINE_EXIT_CPU_BATTLE:
        // Tallies are cleared before each battle, as RunMatchedBattle does for matched ones, so
        // counts do not carry over from the previous battle.
        ResetTallies();
        g_steps->run_practice_battle();
        reentry = kReenterAfterPractice;
        break;
      case online::ONLINE_EXIT_TUTORIAL:
        ResetTallies();
        g_steps->run_tutorial_battle();
        reentry = kReenterAfterTutorial;
        break;
      default:
        break;  // the same mode again
    }
  }
}
