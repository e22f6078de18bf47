// The war council: the modal dialog before a battle with a local player,
// over the still battle view. It shows both armies (names, main-army
// troops, up to six officer cards each), the battlefield's mini-map, the
// practice maps' terrain and the secret plan taken into the battle, which
// the player may change through the plan list. Offline it writes the plan
// or abandons the battle; online it confirms with the game service within
// the decision time and waits, polling, for the opponent's confirmation.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/presentation/council/council_person_view.h"
#include "battle/presentation/hud/minimap_renderer.h"
#include "graphics/widgets/param_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"

namespace battle {

class BattleWorld;
struct BtlSetup;

inline constexpr uint32_t kCouncilZ = 0x20000;
inline constexpr int32_t kCouncilTitle = 45;
inline constexpr int32_t kCouncilHelpTopic = 55;
inline constexpr int32_t kCouncilMusic = 22;
inline constexpr int32_t kCouncilOkStyle = 8;
inline constexpr int32_t kCouncilTutorialPlan = 17;
inline constexpr int32_t kCouncilPeerPlan = 17;
// The four timers: the decision time, the wait for the opponent, the poll
// and the retry while another window is in front.
inline constexpr int32_t kCouncilDecisionTimer = 0x20120131;
inline constexpr int32_t kCouncilWaitTimer = 0x20120132;
inline constexpr int32_t kCouncilPollTimer = 0x20120133;
inline constexpr int32_t kCouncilRetryTimer = 0x20120134;
// The tutorial talk's start, due on the council loop's first frame.
inline constexpr int32_t kCouncilTalkTimer = 0x20120135;
inline constexpr int32_t kCouncilPlanButton = 2;    // index of button 3
inline constexpr int32_t kCouncilAdviceButton = 3;  // index of button 4
inline constexpr int kCouncilCards = 6;
inline constexpr int kCouncilRows = 9;

// What the council runs over: the dialog's allocator, the battle world
// (state, units, the online and interface slots, the presentation), the
// setup it writes the plans into, what the mini-map reads (null: no
// mini-map) and the screen.
struct CouncilRun {
  hvgl::IMemoryAllocator* allocator = nullptr;
  BattleWorld* world = nullptr;
  BtlSetup* setup = nullptr;
  MiniMapSurroundings* minimap = nullptr;
  IntSize screen{1280, 720};
};

class CCouncilSceneManager final : public COrvexDialog {
 public:
  explicit CCouncilSceneManager(const CouncilRun& run);
  ~CCouncilSceneManager() override;
  CCouncilSceneManager(const CCouncilSceneManager&) = delete;
  CCouncilSceneManager& operator=(const CCouncilSceneManager&) = delete;

  void Tick(float seconds) override;
  int OnEvent(const ViewEvent& event) override;
  void OnTimer(int32_t id, int32_t count) override;
  void Open() override;
  int Close() override;
  int DoModal() override;
  void CreateButtons() override;
  void DestroyButtons() override;
  void DrawContents() override;
  void OnOK() override;
  void OnCancel() override;

  // The local side (the first side played on this machine, else the
  // default side) and the other.
  int local_side() const { return local_; }
  bool online() const { return online_; }
  bool tutorial() const { return tutorial_; }
  COrvexNarButton& button(int i) { return m_buttons[i]; }
  CCouncilPersonView& card(int row, int i) { return m_cards[row][i]; }
  CParamView2& row(int i) { return m_rows[i]; }
  // The texts of the terrain, the plan name and the countdown as last drawn.
  const char* terrain_text() const { return terrain_; }
  const char* countdown_text() const { return countdown_; }
  // The clock's hand shown (0..10), -1 while no countdown runs.
  int32_t clock_hand() const { return clock_hand_; }
  const BtlMiniMapRenderer& minimap() const { return m_minimap; }
  bool minimap_open() const { return minimap_open_; }

  int32_t m_plan = -1;
  int32_t m_force_plans[3] = {-1, -1, -1};
  int32_t m_busy = 0;
  int32_t m_peer_status = -1;
  int32_t m_countdown = 0;
  int32_t m_confirm_sent = 0;
  int32_t m_peer_plan = -1;

 private:
  void BuildRows();
  void BuildSprites();
  void BuildCards();
  void ReadForcePlans();
  void DrawPlanName();
  void DrawCountdown();
  void ChoosePlan();
  void Confirm();
  // The confirmation on the decision time: OnOK unless a poll runs, then
  // the wait for the opponent.
  void ConfirmForPlayer();
  void CancelModal();
  void EndConfirmDim();
  void CloseSharedMessage();
  void RunTutorialTalk();
  void AttachOwnSprites();
  // The still battle under the council as one opaque picture (see the
  // .cpp); taken again when the back buffer's size moved, let go before
  // anything changes the battle's view.
  void ShowStillBattle();
  void HideStillBattle();
  void ShowButton(int i);
  bool IsFront() const;
  int32_t ButtonId(int i) const { return m_params.content_id + 1 + i; }

  CouncilRun run_;
  int local_ = 0;
  bool online_ = false;
  bool tutorial_ = false;
  bool practice_ = false;
  bool opened_ = false;
  bool minimap_open_ = false;
  bool minimap_group_ = false;
  BtlMiniMapRenderer m_minimap;
  CCouncilPersonView m_cards[2][kCouncilCards];
  CParamView2 m_rows[kCouncilRows];
  CImageSprite m_sprites[20];
  CImageSprite m_still;
  CFontSprite m_text_sprites[3];
  COrvexNarButton m_buttons[4];
  bool buttons_made_ = false;
  bool made_[4] = {};
  std::vector<int> loaded_groups_;
  char terrain_[32] = {};
  char countdown_[16] = {};
  int32_t clock_hand_ = -1;
  int32_t shown_seconds_ = -1;
};

// The council of a battle with a local player (steps of the battle's run
// before its first frame): 1 when the battle goes on, 0 when it is
// abandoned or the online confirmation failed (a disconnection report
// sent then, with reason 2). The local side's plan, and online the other
// side's (always 17), are written into the setup.
int RunWarCouncil(const CouncilRun& run);

// The plan the council starts from: in the tutorial 17; in practice the
// smallest of the setup's plan and the force's usable plans that lies in
// 0..19; online the user's selected plan when it is in 0..19, else the
// first owned plan the council offers; -1 for none.
int32_t CouncilStartPlan(int32_t mode, bool tutorial, int32_t setup_plan, const int32_t force_plans[3]);

}  // namespace battle
