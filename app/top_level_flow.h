// The top-level flow: the settings, the logos and the title once, then the
// start menu, the option menu and the online mode until the player quits.
// Every step is a modal screen that pumps frames. Window's thread only.
#pragma once

#include <cstdint>

namespace battle {
struct BtlResult;
struct BtlSetup;
}  // namespace battle

// 1 when the player has quit.
int RunGame();
void RunOpening();
void ShowStartupLogos();
void ShowTouchNotice();
// The start menu's progress notices (messages 5075 and 5130), each once ever.
void ShowProgressNotices();
// 1 (go online) or 2 (quit).
int RunStartMenu();
// The flow result of the last versus start dialog.
int32_t RunVersusStartMenu();
// Runs one versus start dialog resumed at *code and stores the code it
// reports back.
int32_t RunVersusStartDialog(int32_t* code);
void RunOnlineSession();

// Online re-entry modes, and the start mode of the online mode for each.
inline constexpr int kReenterFirst = 0;
inline constexpr int kReenterAfterOnlineBattle = 1;
inline constexpr int kReenterAfterFailure = 2;
inline constexpr int kReenterAfterPractice = 3;
inline constexpr int kReenterAfterTutorial = 4;
int32_t OnlineStartModeFor(int reentry);

// How long the flow waits for the peer-to-peer device to report that it
// started before it gives the battle up.
inline constexpr uint32_t kDeviceStartTimeoutMs = 10000;

// The steps of the online mode that reach the service, the peer-to-peer
// library and the battle. The program's defaults are the real ones; tests
// replace them with recording doubles (null restores the defaults).
struct OnlineSessionSteps {
  // Runs the online mode in a start mode (with the last battle's result in
  // start mode 1); its exit code.
  int32_t (*run_online_mode)(int32_t start_mode, const battle::BtlResult* result);
  int (*start_manager)();
  int (*start_device)();
  // The device's state after one library step.
  int (*update_device)();
  // Fills the setup and the local side; 1 when a battle can start.
  int (*run_matching)(battle::BtlSetup* setup, int* own_side, battle::BtlResult* result);
  int (*confirm_match)();
  void (*show_matching_anime)();
  int (*run_online_battle)(int own_side, battle::BtlResult* result, const battle::BtlSetup& setup);
  void (*run_practice_battle)();
  void (*run_tutorial_battle)();
  void (*stop_online)();
  void (*logout)();
};
void SetOnlineSessionStepsForTesting(const OnlineSessionSteps* steps);
