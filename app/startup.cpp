#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>

#include "app/battle_online.h"
#include "app/battle_ui.h"
#include "app/display_settings.h"
#include "battle/run.h"
#include "battle/tallies.h"
#include "battle/world.h"
#include "online/client/online_client.h"
#include "online/manager/match_parts.h"
#include "online/manager/online_manager.h"
#include "app/frame_pump.h"
#include "app/main_window.h"
#include "app/screen_modes.h"
#include "ui/widgets/callback_registry.h"
#include "ui/help/help_dialog.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/lists/list_dialogs.h"
#include "ui/widgets/dialog.h"
#include "graphics/images/image_atlas.h"
#include "app/online_ui.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/images/scratch_surfaces.h"
#include "sound/game/sound_calls.h"
#include "frontend/startup/startup_layout.h"
#include "frontend/menu/menu_background.h"
#include "graphics/images/online_frame_buffer.h"
#include "app/top_level_flow.h"
#include "app/program_battle_arena.h"
#include "app/battle_movies.h"
#include "app/battle_presentation.h"
#include "ui/sprites/loading_view.h"
#include "app/widget_data.h"
#include "app/window_procs.h"
#include "data/gamedata/person_rules.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/picture_strip_factory.h"
#include "data/resources/game_config_services.h"
#include "data/resources/resource_archives.h"
#include "data/resources/resource_cache.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/lnk_file.h"
#include "foundation/registry.h"
#include "foundation/ring_strings.h"
#include "foundation/user_paths.h"
#include "graphics/surface/sse2.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/locale_ids.h"
#include "platform/memory.h"
#include "platform/memory_status.h"
#include "platform/present/presenter.h"
#include "platform/window_state.h"
#include "ui/widgets/message_window.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/single_instance.h"
#include "platform/sj.h"
#include "platform/temp_folder.h"
#include "platform/touch_devices.h"
#include "platform/user_folders.h"
#include "platform/user_groups.h"
#include "platform/win_constants.h"

int g_startup_complete = 0;
int g_exiting = 0;
CloseHandler g_close_handler = nullptr;
int g_quit_in_progress = 0;

COrvexAnimeManager* g_p_anime_manager = nullptr;
battle::BattleWorld* g_p_battle_world = nullptr;
EffectManagerState* g_p_effect_manager_state = nullptr;
NumeralFontTable* g_p_numeral_font_table = nullptr;

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};
// All three devices, the current drive mounted, native paths; 17 handles.
constexpr hvgl::SystemParams kSystemParams{0x60007, 17, 0, 1, 0, 0, nullptr};

hvgl::IMemoryAllocator* SystemAllocator() { return hvgl::g_hvgl_system ? hvgl::g_hvgl_system->allocator() : nullptr; }

// The last line start-up logged: the reason given on standard error when
// start-up then ends (the log itself may have no folder to go to).
std::string g_last_log_line;
int g_exit_code = 0;
bool g_another_instance = false;

void Log(const char* text) {
  g_err_log.Write(text);
  g_last_log_line = text;
}

// A log line longer than a scratch string: a path, in the system's form.
void LogPathLine(const char* format, const char* path) {
  char native[kPathBufferSize];
  if (!platform::ToNativePath(path, native, sizeof(native))) native[0] = '\0';
  char line[kPathBufferSize + 64];
  FormatTextTo(line, format, native[0] ? native : path);
  Log(line);
}

void LogEnvironment() {
  Log(g_ring_strings.Format("user default LCID = %d\n", platform::GetUserDefaultLcid()));
  // "langage", "autholity" and "primaly" below are the system's own log texts, spelt as they stand.
  Log(g_ring_strings.Format("system default langage ID = %d\n", platform::GetSystemDefaultLangId()));
  Log(g_ring_strings.Format("system default UI langage = %d\n", platform::GetSystemDefaultUiLanguage()));
  if (platform::HasTouchDevice()) Log("touch device detected\n");

  Log("autholity level --------------------------------\n");
  static constexpr struct {
    uint32_t rid;
    const char* line;
  } kGroups[] = {{platform::kGroupAdmins, "ADMINS\n"},
                 {platform::kGroupUsers, "USERS\n"},
                 {platform::kGroupGuests, "GUESTS\n"},
                 {platform::kGroupPowerUsers, "POWER_USERS\n"}};
  for (const auto& g : kGroups) {
    if (IsUserInGroup(g.rid)) Log(g.line);
  }
  Log("------------------------------------------------\n");

  // The program's formatter has no 64-bit conversion: these lines use the C
  // library's.
  Log("memory status --------------------------------\n");
  platform::MemoryStatus status;
  if (platform::GetMemoryStatus(&status)) {
    const struct {
      const char* format;
      unsigned long long value;
    } lines[] = {
        {"dwMemoryLoad = %llx\n", status.memory_load},
        {"ullTotalPhys = %llx\n", status.total_phys},
        {"ullAvailPhys = %llx\n", status.avail_phys},
        {"ullTotalPageFile = %llx\n", status.total_page_file},
        {"ullAvailPageFile = %llx\n", status.avail_page_file},
        {"ullTotalVirtual = %llx\n", status.total_virtual},
        {"ullAvailVirtual = %llx\n", status.avail_virtual},
        {"ullAvailExtendedVirtual = %llx\n", status.avail_extended_virtual},
    };
    for (const auto& l : lines) {
      char text[512];
      std::snprintf(text, sizeof(text), l.format, l.value);
      Log(text);
    }
  }
  Log("------------------------------------------------\n");

  // There is no Windows folder, so its line is left out.
  std::string temp = "temp folder path = " + platform::TempFolderPath() + "\n";
  Log(temp.c_str());
  LogPathLine("save folder path = %s\n", GetSaveDataPath(""));
  LogPathLine("work folder path = %s\n", GetInstallPath(""));

  Log(g_ring_strings.Format("sound setting = %d\n", IsSettingSwitchOn("SoundMode") ? 1 : 0));
  Log(g_ring_strings.Format("movie setting = %d\n", IsSettingSwitchOn("MovieMode") ? 1 : 0));
  Log(g_ring_strings.Format("full screen = %d\n", IsFullScreenSetting() ? 1 : 0));
  const char* monitor = GetSelectedMonitorName();
  Log(g_ring_strings.Format("monitor device = %s\n", monitor ? monitor : "primaly"));

  static constexpr const char* kFixedOutput[] = {"DEFAULT", "STRETCH", "CENTER "};
  platform::DisplayMode mode;
  for (uint32_t i = 0; platform::EnumDisplaySettings(monitor, i, &mode); ++i) {
    Log(g_ring_strings.Format("[%3d] %s %4u x %4u, (%2dbpp %dMHz)\n", i, kFixedOutput[0], mode.width, mode.height,
                              mode.bits_per_pixel, mode.refresh_hz));
  }
}

// One row per global manager start-up creates: where its pointer lives, how
// its memory is made ready and how the global goes back to its state before
// start-up.
struct ManagerRow {
  int size;
  void* (*make)(void* memory);  // constructs or initialises the object in place
  void (*store)(void* object);  // sets the global (null when absent)
  const void* (*read)();
};

template <auto& Global>
struct ManagerSlot {
  using Object = std::remove_pointer_t<std::remove_reference_t<decltype(Global)>>;
  static void Store(void* object) { Global = static_cast<Object*>(object); }
  static const void* Read() { return Global; }
};

template <auto& Global, typename Make>
constexpr ManagerRow Manager(Make make) {
  using Slot = ManagerSlot<Global>;
  return ManagerRow{static_cast<int>(sizeof(typename Slot::Object)), +make, &Slot::Store, &Slot::Read};
}

template <typename T>
void* Construct(void* memory) {
  return new (memory) T();
}

// The world's own heap objects are let go at process exit (the orderly
// end); its memory stays with the system allocator.
void ReleaseBattleWorldAtExit() {
  if (g_p_battle_world == nullptr) return;
  battle::BattleWorld* world = g_p_battle_world;
  g_p_battle_world = nullptr;
  battle::SetDefaultBattleOnline(nullptr);
  world->~BattleWorld();
}

// The battle world with its managers; the tallies live as long as the
// process (they carry across battles). The arena holds memory only while a
// battle is open; it outlives the world's release at exit (made first).
void* MakeBattleWorld(void* memory) {
  static ProgramBattleArena arena;
  static battle::BattleTallies tallies;
  static const bool release_at_exit = std::atexit(ReleaseBattleWorldAtExit) == 0;
  (void)release_at_exit;
  battle::ResetBattleTallies(&tallies);
  return new (memory) battle::BattleWorld(&arena, &tallies);
}

// The managers whose storage is initialised by a function of their own.
void* MakeEffectManagerState(void* memory) {
  EffectManagerState::Init(static_cast<EffectManagerState*>(memory));
  return memory;
}
void* MakeNumeralFontTable(void* memory) {
  NumeralFontTable::Init(static_cast<NumeralFontTable*>(memory));
  return memory;
}

// In creation order.
const ManagerRow kManagers[] = {
    Manager<g_p_anime_manager>(&Construct<COrvexAnimeManager>),
    Manager<g_p_battle_world>(&MakeBattleWorld),
    Manager<g_p_effect_manager_state>(&MakeEffectManagerState),
    Manager<g_p_numeral_font_table>(&MakeNumeralFontTable),
};

// Allocates one global manager from the system allocator and makes it there.
// False when the memory could not be had (the global stays null).
bool CreateManager(const ManagerRow& row) {
  row.store(nullptr);
  void* memory = SystemAllocator()->Alloc(row.size, &kGameTag);
  if (!memory) return false;
  void* object = row.make(memory);
  row.store(object);
  return true;
}

// True when every manager that exists was created. Every row is tried before
// the answer, the battle world included: a missing one would fail later. The
// battle's online binding is bound to the program's world.
bool CreateGlobalManagers() {
  bool all = true;
  for (const ManagerRow& row : kManagers) all = CreateManager(row) && all;
  InstallShellBattleOnline(g_p_battle_world);
  return all;
}

[[noreturn]] void EndAtOnce() {
  g_exiting = 1;
  g_close_handler = nullptr;
  platform::DestroyWindow(g_frame_window);
  std::_Exit(1);
}

// The screens' hooks into the layers below them.
void InstallScreenHooks() {
  SetStartupDialogRectHook(GetStartupDialogRect);
  SetOnlineImageSource(GetOnlineFrameBufferImageSource());
  // The settings editor's and the screen-mode chooser's display modes.
  SetScreenModes(&GetShellScreenModes());
}

}  // namespace

int WinMain(AppInstance instance, AppInstance, const char*, int) {
  g_app_instance = instance;
  return RunProgram([] { RunGame(); });
}

int RunProgram(void (*flow)()) {
  // A tool that runs the program's screens has no instance of its own.
  const AppInstance instance = g_app_instance != AppInstance::kNone ? g_app_instance : static_cast<AppInstance>(1);
  platform::SetApplicationClassName(kFrameWindowClassName);
  std::string install = platform::InstallFolder();
  if (!install.empty()) platform::SetCurrentDirectoryPath(install.c_str());
  SetFileWaitHook(PumpFrameForFileWait);
  SetFramePumpHook(PumpFrame);
  SetMessagePumpHook(PumpMessages);
  InstallShellBattleUi();
  InstallBattlePresentation();
  // The battle's secret-plan and gate-breach movies.
  battle::SetBattleMovies(&GetProgramBattleMovies());
  battle::SetBattleSettingsSaveHook(SaveConfig);
  SetLoadingIndicatorHook(PumpLoadingIndicator);
  SetConfigVolumeHook(PushConfigVolumes);
  SetHelpBrowserHook(OpenHelpBrowser);
  SetListPictureStripFactory(GetImageListStripFactory());
  SetNetUserCardDetailsHook(RunNetUserCardDetails);
  InstallWidgetDataHooks();
  InstallScreenHooks();
  g_app_instance = instance;
  if (!InitFrameWindow(instance)) {
    g_err_log.Close();
    if (g_another_instance) return 0;  // the running one comes to the front
    ReportStartFailure(g_last_log_line.empty() ? "the main window could not be opened" : g_last_log_line.c_str());
    return g_exit_code;
  }
  if (InitSystem()) {
    g_startup_complete = 1;
    if (PreloadResources()) {
      // From here a taken quit message ends the run at the next frame.
      g_quit_ends_run = 1;
      flow();
      PumpFrame();
    } else {
      ReportStartFailure(g_last_log_line.c_str());
    }
  } else {
    ReportStartFailure(g_last_log_line.empty() ? "the system could not be set up" : g_last_log_line.c_str());
  }
  ExitGame();
}

void ReportStartFailure(const char* reason) {
  std::string line = reason;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::fprintf(stderr, "Orvex: start-up failed: %s\n", line.c_str());
  std::fflush(stderr);
  g_exit_code = kStartFailureExitCode;
}

int InitFrameWindow(AppInstance instance) {
  switch (platform::ClaimSingleInstance(kFrameWindowClassName)) {
    case platform::InstanceClaim::kAnotherRunning:
      // The first instance restores and raises its window on the request the
      // claim sent.
      g_another_instance = true;
      return 0;
    case platform::InstanceClaim::kRequestFailed:
      g_last_log_line = "another instance is running and did not take the request to come to the front";
      return 0;
    case platform::InstanceClaim::kFirst:
    case platform::InstanceClaim::kUnavailable:
      break;
  }
  SelectMonitorFromSettings();
  if (!CheckColorDepth()) {
    g_last_log_line = "the display's colour depth is below High Color";
    return 0;
  }
  SettleWindowSize();
  int full_screen = IsFullScreenSetting() ? 1 : 0;
  return CreateFrameWindow(full_screen, instance, GetWindowWidthSetting(), GetWindowHeightSetting());
}

int InitAppFramework(const char* monitor_device_name) {
  if (g_app_instance == AppInstance::kNone || g_frame_window == platform::WindowHandle::kNone) return 0;
  if (!hvgl::g_hvgl_system) {
    void* block = platform::ReserveMemory(kSystemMemorySize);
    if (!block) return 0;
    if (!hvgl::CreateSystem(block, kSystemMemorySize, &kSystemParams)) {
      platform::ReleaseMemory(block, kSystemMemorySize);
      return 0;
    }
  }
  g_exiting = 0;
  platform::Rect client{0, 0, 0, 0};
  platform::GetClientRect(g_frame_window, &client);
  // The rate presents are paced to where the display reports none.
  int refresh_hz = 0;
  if (ReadSettingDword("RefreshRate", &refresh_hz)) platform::SetFallbackRefreshHz(refresh_hz);
  CreateDisplayManager(monitor_device_name, client.Width(), client.Height());
  if (!g_p_display_manager) return 0;
  InitMouseWheelSupport();
  return 1;
}

namespace {
void ReleaseDisplayAtExit() {
  if (g_p_display_manager) g_p_display_manager->Release();
}
}  // namespace

void CreateDisplayManager(const char* monitor_device_name, int client_width, int client_height) {
  if (g_p_display_manager) return;
  hvgl::IMemoryAllocator* allocator = SystemAllocator();
  if (!allocator) return;
  void* memory = allocator->Alloc(static_cast<int>(sizeof(COrvexDisplayManager)), &kGameTag);
  if (!memory) return;
  g_p_display_manager = new (memory) COrvexDisplayManager();
  // The back buffer, the presenter and the display block are let go at
  // process exit, whichever way the program ends.
  static const bool release_at_exit = std::atexit(ReleaseDisplayAtExit) == 0;
  (void)release_at_exit;
  g_p_display_manager->Init(client_width, client_height, allocator, monitor_device_name);
}

int InitSystem() {
  if (!InitAppFramework(GetSelectedMonitorName())) return 0;
  OpenErrorLog();
  LogEnvironment();

  if (g_sse2Flag != kSse2FlagSet) {
    Log("not supported CPU\n");
    platform::ShowMessageBox("ヴェンダリコスQX 実行エラー"_sj, "ご利用のPCではヴェンダリコスQXを実行できません"_sj,
                             platform::MessageBoxKind::Ok, platform::MessageBoxIcon::Warning);
  }

  ChooseDefaultFullScreenSize();

  g_p_display_manager->m_screen_w = GetWindowWidthSetting();
  g_p_display_manager->m_screen_h = GetWindowHeightSetting();
  g_p_display_manager->m_display_w = g_p_display_manager->m_screen_w;
  g_p_display_manager->m_display_h = g_p_display_manager->m_screen_h;
  platform::SetWindowPos(g_frame_window, platform::InsertAfter::kTop, 0, 0, platform::CW_USEDEFAULT,
                         platform::CW_USEDEFAULT,
                         platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);

  int full_screen = 0;
  switch (ValidateScreenMode(1)) {
    case 0:
      Log("display is too small\n");
      return 0;
    case 2:
      full_screen = 1;
      break;
    default:
      full_screen = IsFullScreenSetting() ? 1 : 0;
      break;
  }
  Log("OpenMainWindow\n");
  SetScreenMode(full_screen, 1);

  CreateMemoryPools(SystemAllocator());

  if (OpenResourceArchives() == 0) {
    Log("failed to initialize link file manager\n");
    return 0;
  }
  g_data_file_allocator = &g_memory_pool5;
  if (CreateImagePartAtlas() == 0) {
    Log("failed to initialize surface file manager\n");
    return 0;
  }
  CreateScratchSurfaces();
  CreateLoadingView();

  g_close_handler = QuitOnClose;

  if (IsSoundOnSetting()) InitSoundManager();

  CreateResourceCache();
  CMesWin::CreateParts(SystemAllocator());
  if (CreateMessageManager()) {
    SetMessageFieldTables({OfficerColumnTable, ArmyColumnTable, SecretPlanColumnTable, TechnologyColumnTable});
    SetOfficerBiographySource(GetMessageTextOfId);
  } else {
    Log("failed to create message manager: no message file could be read\n");
  }
  CreatePortraitCache();
  CreateCallbackRegistry();

  g_p_display_manager->m_input_flags &= ~(kInputFlagPanGestures | kInputFlagPenFlicks);
  g_p_display_manager->ApplyPenFeedback();

  online::InitOnlineClient();
  // The matching's production parts: without them every versus match
  // ends before it starts.
  online::UseOnlineManagerMatchParts();
  InstallShellOnlineUi();

  if (!CreateGlobalManagers()) {
    Log("failed to create anime manager\n");
    return 0;
  }

  LoadLoadingViewImages();
  BeginLoadingIndicator();
  if (CreateEffectManager() == 0) {
    Log("failed to create effect manager\n");
    EndLoadingIndicator();
    return 0;
  }

  SetBattlePresentationViewSize(g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h);
  EndLoadingIndicator();

  if (!CreateSaveFolders()) {
    Log("failed to create save folders\n");
    return 0;
  }
  return 1;
}

bool PreloadResources() {
  BeginLoadingIndicator();
  PreloadStartupResources();
  // The message window's frame and buttons and the start-up pictures: every
  // screen draws with them, so a damaged one ends the start like a damaged
  // archive (the group's own log line says what failed).
  bool kept = true;
  for (const int group : {83, 88}) {
    if (LoadImageGroup(group)) continue;
    char line[128];
    std::snprintf(line, sizeof line, "image group %d could not be loaded; the game data needs reinstalling\n", group);
    Log(line);
    kept = false;
    break;
  }
  if (kept) LoadStartupFrameImage();
  EndLoadingIndicator();
  return kept;
}

bool IsUserInGroup(uint32_t relative_id) { return platform::IsUserInBuiltinGroup(relative_id); }

void StopSoundForExit() {
  if (!g_startup_complete) return;
  FadeOutBgm(2000);
  StopAllSounds(0);
}

void ExitGame() {
  // Logging out pumps frames: a quit taken there must not end the run again.
  g_quit_ends_run = 0;
  StopSoundForExit();
  // The message window and the menus' background are static objects: their
  // surfaces go back to their allocators now, before the process ends and
  // the allocators with it (a quit taken at the start menu left the
  // background's surface to be freed into a destroyed pool).
  g_mesWin.ReleaseSprite();
  if (g_menu_background_present) DestroyMenuBackground();
  online::OnlineLogout();
  // The same for the peer-to-peer library (a quit taken in an online
  // battle or a matching): the manager is a static object whose clean-up
  // frees the library's memory into pool 14, itself a static object.
  StopOnlineManager();
  // The display goes now, while every block its screens' sprites sit in
  // still stands, and the battle world after it. A quit taken inside a
  // battle's modal window (the war council) leaves that window's sprites on
  // the screens, in the battle arena; the world's release gives the arena
  // back, and the display's release, an exit handler that ran later, then
  // walked freed sprites.
  ReleaseDisplayAtExit();
  ReleaseBattleWorldAtExit();
  g_err_log.Close();
  std::exit(g_exit_code);
}

void QuitOnClose() {
  if (g_quit_in_progress) return;
  g_quit_in_progress = 1;
  StopSoundForExit();
  online::OnlineLogout();
  RemovePenServiceProperty();
  g_err_log.Close();
  if (!g_exiting) EndAtOnce();
}

void HardExit() {
  if (g_exiting) return;
  EndAtOnce();
}

void ResetAppGlobals() {
  g_mesWin.ReleaseSprite();
  g_last_log_line.clear();
  g_exit_code = 0;
  g_another_instance = false;
  g_p_display_manager = nullptr;
  g_startup_complete = 0;
  g_exiting = 0;
  g_close_handler = nullptr;
  g_quit_in_progress = 0;
  g_window_active = 0;
  g_app_active = 0;
  g_file_wait_active = 0;
  g_quit_taken = 0;
  g_quit_ends_run = 0;
  g_wheel_message = 0;
  g_wheel_scroll_lines = 3;
  g_caption_drag_active = 0;
  g_caption_drag_last = platform::Point{0, 0};
  g_app_instance = AppInstance::kNone;
  g_frame_window = platform::WindowHandle::kNone;
  g_monitor_list.clear();
  g_selected_monitor = platform::MonitorHandle::kNone;
  g_selected_monitor_name[0] = '\0';
  g_fullscreen = 0;
  g_display_mode_changing = 0;
  g_desktop_bits_per_pixel = 0;
  g_current_cursor = 0;
  g_movie_active = 0;
  g_callback_node_allocator.Detach();
  g_p_callback_registry = nullptr;
  for (const ManagerRow& row : kManagers) row.store(nullptr);
  battle::SetDefaultBattleUi(nullptr);
  battle::SetDefaultBattleOnline(nullptr);
  UninstallBattlePresentation();
  battle::SetBattleMovies(nullptr);
  GetShellBattleOnline().SetWorld(nullptr);
  battle::SetBattleSettingsSaveHook(nullptr);
  SetHelpBrowserHook(nullptr);
  SetListPictureStripFactory(nullptr);
  SetNetUserCardDetailsHook(nullptr);
}
