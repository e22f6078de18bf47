// Program entry, the order in which the system comes up, and the two ways
// it ends: orderly (exit code 0, static destructors run) and abrupt (exit
// code 1 at once).
#pragma once

#include <cstdint>

#include "app/main_window.h"
#include "graphics/display/display_manager.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/effect_anime.h"

namespace battle {
class BattleWorld;
}

// What the frame window runs on WM_CLOSE.
using CloseHandler = void (*)();

extern int g_startup_complete;
extern int g_exiting;
extern CloseHandler g_close_handler;
extern int g_quit_in_progress;

// The global managers start-up creates; null when absent or not created.
extern COrvexAnimeManager* g_p_anime_manager;
// The program's one battle world: the battle state, its map tables, field
// objects, terrain grid, both unit managers and the direction manager, over
// the battle arena and the process-lived tallies.
extern battle::BattleWorld* g_p_battle_world;
extern EffectManagerState* g_p_effect_manager_state;
extern NumeralFontTable* g_p_numeral_font_table;

// The size of the memory block the library's system object is created over.
inline constexpr std::size_t kSystemMemorySize = 0x2B700000;

// The exit code of a start-up that ended because of a failure.
inline constexpr int kStartFailureExitCode = 2;

// The program's entry. Returns when the frame window cannot be opened
// (kStartFailureExitCode) or another instance runs (0); every other path
// ends the process.
int WinMain(AppInstance instance, AppInstance previous, const char* command_line, int show_command);
// WinMain's body with another flow in place of the game's (RunGame): the
// program's start-up, `flow`, then its orderly end, for the program and
// the tools that run its screens. The instance is g_app_instance (1 when
// none is set).
int RunProgram(void (*flow)());
int InitFrameWindow(AppInstance instance);
int InitSystem();
int InitAppFramework(const char* monitor_device_name);
void CreateDisplayManager(const char* monitor_device_name, int client_width, int client_height);
// Loads what every screen draws with; false, logged, when a part is damaged.
bool PreloadResources();
bool IsUserInGroup(uint32_t relative_id);
void StopSoundForExit();
// Start-up ends because of a failure: one line on standard error (the log
// may have no folder), and the orderly end then exits with
// kStartFailureExitCode.
void ReportStartFailure(const char* reason);
[[noreturn]] void ExitGame();
void QuitOnClose();
void HardExit();

// Puts every application global back to its state before WinMain.
void ResetAppGlobals();
