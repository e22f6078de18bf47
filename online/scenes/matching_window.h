// The matching window: while the service pairs the player and the two
// machines reach each other, it covers the screen with the matching
// picture, says "matching" in the message window, runs the connecting
// animation, and offers a notice whose OK gives up. It is the program's
// host of the matching sequence (online/match/): its timers are the
// display manager's, its waits are modal loops, its frames the program's.
//
// The closing messages (matched, gave up, failed) come after the window:
// the first of them closes it, so they show over the screen below.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/window.h"
#include "online/match/match_host.h"
#include "online/scenes/connect_anime.h"

class CNoticeWindow;
class COrvexSurface;

namespace battle {
struct BtlResult;
}

namespace online {

class BattleSetupWriter;

inline constexpr int kMatchingPicture = 498;
inline constexpr int kMatchingNoticeButton = 921;

// The 1920 x 1200 matching picture centred on a cleared surface.
void DrawMatchingPicture(COrvexSurface* surface);

class COnlineBtlMatchingUI : public CWindow, public MatchHost {
 public:
  COnlineBtlMatchingUI() = default;
  ~COnlineBtlMatchingUI() override;

  // The children tick after the animation's frame is drawn.
  void Tick(float seconds) override;
  int OnEvent(const ViewEvent&) override { return 0; }
  // One-shot: the timer is killed before its id reaches the sink.
  void OnTimer(int32_t id, int32_t count) override;
  // The message window, the hidden notice (the head window), the
  // connecting animation, the picture, then the window itself.
  void Open() override;
  // Undoes Open in reverse and keeps the notice's answer; 0 when not open.
  int Close() override;

  void Init(const MatchingUIParams& params);
  // Open, the matching with its closing messages, Close: 1 when a battle
  // can start.
  int Run(BattleSetupWriter& setup, int* own_side, battle::BtlResult* result);
  // The notice's answer (1 once OK was pressed); kept after Close.
  int GetNoticeResult() const;
  // One frame with the animation; 1 once the notice is answered.
  int PollCancel();

  // ---- MatchHost ----
  void SetTimerSink(MatchTimerSink* sink) override { m_p_sink = sink; }
  uint32_t NowMs() override;
  void SetTimer(uint32_t id, uint32_t ms) override;
  void KillTimer(uint32_t id) override;
  int RunModalLoop() override;
  void EndModalLoop(int result) override;
  void PumpFrame() override;
  void StepConnectAnime() override;
  bool NoticeAnswered() override { return GetNoticeResult() != 0; }
  void ShowMatchMessage(int id) override;
  void ShowMessageAndWait(int id, bool wait, uint32_t ms) override;
  void PlaySound(int id) override;

  MatchingUIParams m_params;
  CNoticeWindow* m_p_notice = nullptr;
  COrvexSurface* m_p_background = nullptr;
  int32_t m_notice_result = 0;

 private:
  MatchTimerSink* m_p_sink = nullptr;
};

// The program's matching: the window over the online pool with the
// matching parts installed at start-up. 1 when a battle can start; the
// setup and the result then hold both sides and `own_side` the player's.
int RunOnlineMatching(BattleSetupWriter& setup, int* own_side, battle::BtlResult* result);

}  // namespace online
