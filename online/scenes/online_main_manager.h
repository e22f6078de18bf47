// COnlineMainManager: the online mode as one object, a full-screen start-up
// dialog that never runs a modal loop of its own. It keeps the scene ring
// and owns the frame every scene shares (title bar, OK, Cancel and extra in
// the bottom bar, the help button, a narration line); the scene views
// (COnlineBaseView) run inside its content view and reach the frame
// through the operations below. Window's thread only.
#pragma once

#include <cstdint>

#include "frontend/startup/startup_dialog.h"
#include "online/scenes/scene_ring.h"

class CFontSprite;
class CImageSprite;
class COrvexScreenEffect;

namespace battle {
struct BtlResult;
}

namespace online {

class COnlineBaseView;

// The creation values of the online mode's manager.
StartupDialogCreateParams OnlineManagerCreateParams(hvgl::IMemoryAllocator* allocator);

class COnlineMainManager : public CStartupBaseDialog {
 public:
  COnlineMainManager();
  ~COnlineMainManager() override;

  int AttachSprites() override;
  void ShowNarration(const char* text) override;
  void Open() override;
  int Close() override;
  void CreateButtons() override {}
  void DestroyButtons() override {}
  void OnOk() override;
  void OnCancel() override;
  void OnExtra() override;
  void OnHelp() override;
  void OnBeforeOpen() override;

  // The online mode: logs in on the first entry, then runs the scene on top
  // of the ring until a scene ends the loop. Returns 0; the outcome is
  // m_exit_code.
  virtual int Run();
  // One view-based scene: the view becomes the current view, is bound to
  // the top record, traced and run; the current view is cleared after it.
  void RunView(COnlineBaseView& view);

  void SetStartMode(int32_t mode) { m_start_mode = mode; }
  int32_t GetStartMode() const { return m_start_mode; }
  void SetBattleResult(const battle::BtlResult* result) { m_p_battle_result = result; }
  void SetAbort() { m_abort = 1; }
  int32_t GetAbort() const { return m_abort; }

  // The ring (all indexes modulo 1000).
  void PushScene(const OnlineSceneRecord& record) { m_ring.Push(record); }
  void ReplaceScene(const OnlineSceneRecord& record) { m_ring.Replace(record); }
  void PopScene() { m_ring.Pop(); }
  void ReplaceWithHomeAndPush(const OnlineSceneRecord& record) { m_ring.ReplaceWithHomeAndPush(record); }
  bool HasSceneBelow() const { return m_ring.HasSceneBelow(); }
  SceneRing& ring() { return m_ring; }

  // Writes the start mode's first scene into the top record (and pushes the
  // match menu in mode 2); the start mode's music.
  void WriteFirstScene();

  // The base dialog's buttons, for the frame operations.
  void BuildFrameButtons();
  void DestroyFrameButtons();

  COnlineBaseView* m_p_current_view = nullptr;
  CImageSprite* m_p_manager_narration_backdrop = nullptr;
  CFontSprite* m_p_manager_narration_text = nullptr;
  int32_t m_exit_code = ONLINE_EXIT_LEAVE;
  int32_t m_start_mode = ONLINE_START_FIRST;
  const battle::BtlResult* m_p_battle_result = nullptr;
  int32_t m_abort = 0;

  // What the loop keeps across scenes for one run: the reward kind, the
  // "after a win from the home page" mark, and the history list's scroll
  // position and last chosen battle.
  struct LoopState {
    int32_t reward_kind = 0;
    bool after_win = false;
    int32_t history_scroll = 0;
    int32_t history_choice = -1;
  };
  LoopState m_loop;

  // The manager's own scenes.
  void RunHomeScene();
  void RunMatchMenuScene();
  void RunChangeBraveScene();
  void RunBattleResultScene();
  void RunGetCardScene();
  void RunCardBoxFullScene();
  void RunCardListScene();
  void RunHistoryListScene();
  void RunSecretPlanScene();
  // 1 when a card was released for the reward, 0 when the player gave the
  // reward up or a step failed.
  int ReleaseCardForReward();

 private:
  // Runs the top record's scene; false when the scene ends the loop.
  bool RunScene(int32_t id);
  // The scene that follows the reward: the home page after a win from it,
  // else the home page with the match menu on top.
  void ReturnAfterReward();
  void ShowFailureAndWait();

  void CreateNarrationSprites();
  void ReleaseNarrationSprites();

  SceneRing m_ring;
};

// The first screen effect of the topmost sprite screen, which darkens the
// screen on the online mode's first entry; null without a display.
COrvexScreenEffect* OnlineScreenEffect();

// The start mode's music (BGM 1, 23, 22, 1).
int OnlineStartMusic(int32_t mode);

// Frame operations for the scene views.
// Title 0..17 into the top bar (shown); any other value hides the bar.
void SetOnlineTitle(COnlineMainManager* manager, int32_t title);
// OK and Cancel with the images of their types; another type (-1 too)
// disables the button. The extra button is disabled.
void SetOnlineButtons(COnlineMainManager* manager, int32_t ok_type, int32_t cancel_type);
// Places the wanted buttons as the dialog base does and redraws the bar.
void LayoutOnlineButtons(COnlineMainManager* manager, bool ok, bool cancel, bool extra);
void SetOnlineHelpButton(COnlineMainManager* manager, bool flag);
void ShowOnlineHelpButton(COnlineMainManager* manager, bool show);
void ShowOnlineFrame(COnlineMainManager* manager, bool show);
void ShowOnlineTitleBar(COnlineMainManager* manager, bool show);
void ShowOnlineCommandBar(COnlineMainManager* manager, bool show);
// OK, Cancel, extra and help stop being clickable.
void LockOnlineButtons(COnlineMainManager* manager);
// The narration backdrop for the extra button's state (969 while it is
// enabled, else 861).
void UpdateNarrationBackdrop(COnlineMainManager* manager);

// The OK and Cancel images by type; -1 for a type without one.
int32_t OnlineOkImage(int32_t type);
int32_t OnlineCancelImage(int32_t type);

}  // namespace online
