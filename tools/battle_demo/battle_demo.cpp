// orvex-battle-demo [--install DIR] [--headless | --window WxH] [--clock fixed] --script FILE
//                   [--shots DIR --at STEP|fFRAME,...] [--pause-at-shots]
// orvex-battle-demo [--install DIR] [--headless | --window WxH] --reel directions [--shots DIR [--pause-at-shots]]
// orvex-battle-demo [--install DIR] --window WxH --interactive --script FILE [--record-input FILE]
// orvex-battle-demo [--install DIR] [--headless | --window WxH] --reel duel [--manual] [--shots DIR]
// orvex-battle-demo [--install DIR] [--headless | --window WxH] --reel council [--shots DIR]
//
// Plays a battle script (docs/battle-script.md) with the battle scene in
// the world's presentation slot, over the drawing runtime: the script's
// commands are issued at the start of the first frame whose turn is
// theirs, as battle_headless issues them, and the world's clock moves
// 100 ms a frame (the headless runner's step clock, `--clock fixed`), so
// the battle ends on the same step and `sim` digest as `battle_headless
// run` of the script. The battle is watched, headless too: its opening and
// other directions play (holding the battle as in the program) and its
// figures are drawn. After every frame the demo presents the back buffer
// (through a window with --window, else the headless presenter) and, in a
// window, drains the window's messages; in a window the last frame stays
// shown after the end until the window is closed. With --shots it writes the
// presented frame as DIR/battle_NNN.png (the step, three digits at least)
// after the frame that reaches step N, and as DIR/frame_NNNN.png after
// pumped frame N for an item fN (frames count from the first pumped frame,
// the war council's and the directions' included). --pause-at-shots holds
// the presented frame after each shot (printing "hold FILE") until
// FILE.done exists, so that a driver outside can capture the window.
//
// A script with "ui" lines (docs/battle-script.md) plays the screens as the
// program does: the war council runs before the opening (when the script
// has a commander), with "duels on" each duel shows on the duel screen
// ("duel units A B" and "duel end OUTCOME winner W loser L margin M"
// printed), and each line's click, right click, drag or key enters
// the input router at the start of its frame ("ui F … X,Y" printed, or
// "… not played: WHY" when its anchor shows nothing). In a window the
// battle's messages and questions show in the message and yes/no windows
// and its cursors are the window's (each change printed, "cursor N X,Y"
// with the pointer's client position, the arrow N = -1);
// headless the script's "answer" lines answer them. In a window its
// battle frames keep to wall time and say themselves as --interactive's do.
// It prints the end, the final `sim` digest and the shot list; exit 2 on a
// wrong argument or a missing script, 1 when the battle does not open or a
// shot is not written.
//
// --interactive (with --window) hands the window's input to the battle:
// the battle scene's window is the active window, so the mouse selects and
// orders units, the wheel and Page Up/Down zoom, the edges scroll and Esc
// or H centres on the headquarters. Frames then keep to the battle's
// 100 ms of clock in wall time (with --pause-at-shots from the first hold
// on: the frames before it, the opening's among them, run as fast as they
// draw), each printing "frame F step S" once the window's input has been
// drained. Closing the window lets the battle run to
// its end unshown. --record-input FILE writes the script without its
// "at" lines followed by every command the battle recorded as "at" lines,
// so that battle_headless plays the session to the same digest.
//
// --reel directions plays the sample siege on map 46 (the install's
// ../battle/siege46.bscript unless --script names another) watched, and
// once its opening is over shows the commander's tactic banner and requests
// the directions in turn: a camera move, the advisor's advice (in the
// message window until it is clicked; headless the reel clicks it after a
// second of its clock), a tactic, a capture, a retreat, a death, a rout,
// an end reason, a draw, a defeat and the victory (the draw's and the
// defeat's ends of the battle taken back). In a window its frames keep to
// the battle's 100 ms in wall time, as the program plays its directions.
// With --shots it writes DIR/NAME.png at each named moment (the opening's
// band and titles and the advice among them) and prints the list; with
// --pause-at-shots it holds each moment's frame ("hold FILE") until
// FILE.done exists, and in a window its frames no longer keep to wall time
// (a driver outside acts at the holds and at the advice). As they
// happen it prints each direction's start and finish ("direction started
// KIND camera X,Y", "direction finished KIND at MS ms camera X,Y"), the
// advice's shot, the advice window once it waits for its click ("advice
// held X,Y WxH") and once it has gone ("advice closed"), and the input
// root's changes ("root ID X,Y WxH").
//
// --reel duel plays a duel between the two sides' first units of the same
// siege on the duel screen, on the battle's first frame: automatic (no
// player commander, the messages close by themselves) unless --manual, which
// lets side 0 be played by hand in the window (closed mid-duel, the computer
// plays the rest and the reel ends). --reel council runs the
// siege's war council (the offline practice council) on the first frame.
// Both end the battle after its second step. They print, as they happen, the
// shots (DIR/duel-open.png, duel-hands-N.png, duel-bout-N.png,
// duel-result.png; council-open.png), the local selection's changes
// ("duel selection N"), and, whenever the input root changes or moves, the root and
// the centres of its shown, enabled views ("root ID X,Y WxH", "view ID X,Y"),
// with the duel's card, special and confirm buttons at each show of hands,
// so that a driver outside can click them.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "battle/presentation/council/council_scene.h"
#include "battle/presentation/duel/duel_screen.h"
#include "battle/presentation/duel/scene_duel_council.h"
#include "battle/presentation/banners/senpou_banners.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/replay.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "graphics/testing/bringup.h"
#include "ui/sprites/effect_anime.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "foundation/file_wait.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "foundation/byte_order.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/message_helpers.h"
#include "ui/widgets/message_window.h"
#include "battle/ui_slot.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/gamedata/message_service.h"
#include "foundation/hvgl/system.h"
#include "ui/widgets/battle_forward.h"
#include "tools/battle_headless/install_session.h"
#include "tools/battle_demo/ui_lines.h"

namespace {

constexpr const char* kTool = "orvex-battle-demo";
constexpr const char* kTitle = "orvex battle";
constexpr const char* kClassName = "OrvexBattle";

constexpr const char* kUsage =
    "usage: orvex-battle-demo [--install DIR] [--headless | --window WxH] [--clock fixed] --script FILE\n"
    "                         [--shots DIR --at STEP|fFRAME,...] [--pause-at-shots]\n"
    "       orvex-battle-demo [--install DIR] [--headless | --window WxH] --reel directions\n"
    "                         [--shots DIR [--pause-at-shots]]\n"
    "       orvex-battle-demo [--install DIR] --window WxH --interactive --script FILE [--record-input FILE]\n"
    "       orvex-battle-demo [--install DIR] [--headless | --window WxH] --reel duel [--manual] [--shots DIR]\n"
    "       orvex-battle-demo [--install DIR] [--headless | --window WxH] --reel council [--shots DIR]\n";

int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s: %s\n", kTool, why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

COrvexDisplayManager* g_display = nullptr;
// The window was closed (its close box, or the window manager).
bool g_closed = false;

intptr_t DemoProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == platform::WM_CLOSE) {
    g_closed = true;
    return 0;
  }
  if (message == platform::WM_ACTIVATEAPP) g_app_active = wParam != 0 ? 1 : 0;
  if (IsRoutedInput(message) && g_display != nullptr) g_display->RouteInput(message, wParam, lParam);
  return platform::DefWindowProc(window, message, wParam, lParam);
}

// The scripted display of a headless run and its frame window (never
// shown on a screen, and its messages never pumped), taken down after the
// runtime: the window first, then the display.
struct HeadlessDisplay {
  std::unique_ptr<platform::FakeDisplay> display;
  bool Open(int client_w, int client_h) {
    display = std::make_unique<platform::FakeDisplay>();
    platform::SetApplicationClassName(kClassName);
    if (!platform::RegisterWindowClass(kClassName, DemoProc, 0)) return false;
    platform::Rect frame{0, 0, client_w, client_h};
    const uint32_t style = platform::WS_CAPTION;
    platform::AdjustWindowRectEx(&frame, style, 0);
    if (platform::CreateWindowEx(0, kClassName, kTitle, style, 0, 0, frame.Width(), frame.Height()) ==
        platform::WindowHandle::kNone)
      return false;
    // Until a ui line moves it, the pointer rests at the middle of the
    // client, at no edge (the camera would scroll under a pointer at one).
    platform::Point middle{client_w / 2, client_h / 2};
    if (!platform::ClientToScreen(platform::GetFrameWindow(), &middle)) return false;
    display->SetMouse(middle.x, middle.y, 0);
    return true;
  }
  ~HeadlessDisplay() {
    if (display != nullptr && platform::GetFrameWindow() != platform::WindowHandle::kNone)
      platform::DestroyWindow(platform::GetFrameWindow());
  }
};

bool ParseSize(const char* text, int* w, int* h) {
  char tail = 0;
  return std::sscanf(text, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0 && *w <= 8192 && *h <= 8192;
}

// "10,400,f25": steps (and frames, "f") 0..1000000, at least one.
bool ParseSteps(const std::string& text, std::set<int32_t>* out, std::set<int32_t>* frames) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    std::string item = text.substr(at, comma - at);
    std::set<int32_t>* into = out;
    if (!item.empty() && item[0] == 'f') {
      into = frames;
      item.erase(0, 1);
    }
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || item[0] == '-' || *end != '\0' || n < 0 || n > 1000000) return false;
    into->insert(static_cast<int32_t>(n));
    at = comma + 1;
  }
  return !out->empty() || !frames->empty();
}

// The window's messages drained (input routed to the display); whether
// there were any.
bool DrainMessages() {
  platform::PlatformMessage message;
  bool any = false;
  while (platform::PeekMessage(&message)) {
    any = true;
    if (message.message == platform::WM_QUIT) g_closed = true;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  return any;
}

// A frame that no longer moves (a held shot, the battle's last frame):
// the window's messages drained every 16 ms, and the frame presented again
// after one came (input, an exposure) and otherwise every 250 ms. Composed
// and presented 60 times a second, the unchanged frame took a whole core
// in the sanitizer tree while a driver outside captured the window. The
// waits are the machine's: with --clock fixed the battle's clock moves
// only when slept on, so its sleeps would spin here.
constexpr std::chrono::milliseconds kStillFramePresent{250};
void PumpStillFrame(bool window, std::chrono::steady_clock::time_point* next_present) {
  const bool messages = window && DrainMessages();
  const auto now = std::chrono::steady_clock::now();
  if (messages || now >= *next_present) {
    PresentFrame(g_display);
    *next_present = now + kStillFramePresent;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

bool WriteBackBuffer(const std::string& path, int width, int height) {
  std::string error;
  const COrvexSurface& b = g_display->m_back_buffer;
  if (b.m_pixels == nullptr ||
      !platform::WritePng(path, b.m_pixels, std::min(b.m_width, width), std::min(b.m_height, height), b.m_pitch,
                          platform::PngAlpha::kDrop, &error)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kTool, path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The script's lines but its "at" lines, then the recorded commands as
// "at" lines; false with a message when they cannot be written.
bool WriteRecordedInput(const std::string& path, const std::string& script_path,
                        const battle::headless::RunResult& run) {
  std::string text, error;
  if (!battle_tools::ReadFile(script_path, 1 << 20, &text, &error)) {
    std::fprintf(stderr, "%s: cannot read %s\n", kTool, error.c_str());
    return false;
  }
  std::string out =
      "# Recorded by orvex-battle-demo --interactive: the script's settings and\n"
      "# every command the battle recorded.\n";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.rfind("at ", 0) != 0) out += line + "\n";
    at = end + 1;
  }
  battle::ReplayData replay;
  std::string lines;
  if (!battle::ReadReplayFile(run.replay.data(), run.replay.size(), &replay) ||
      !battle::headless::RecordedCommandLines(replay, &lines, &error)) {
    std::fprintf(stderr, "%s: the battle's commands cannot be written: %s\n", kTool,
                 error.empty() ? "no replay" : error.c_str());
    return false;
  }
  out += lines;
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f != nullptr && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f != nullptr && std::fclose(f) != 0) return false;
  if (!ok) std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
  return ok;
}

// ---- the directions reel ----

// A named moment of the reel: the first frame on which a direction of
// `kind` plays at `at_ms` or later.
struct ReelMoment {
  int32_t kind;
  uint32_t at_ms;
  const char* name;
};
constexpr ReelMoment kReelMoments[] = {
    {battle::kDirOpening, 950, "opening-band"},
    {battle::kDirOpening, 7000, "opening-titles"},
    {battle::kDirCameraMove, 500, "camera-move-and-banner"},
    {battle::kDirTactic, 0, "tactic"},
    {battle::kDirCapture, 1500, "capture"},
    {battle::kDirRetreat, 1800, "retreat"},
    {battle::kDirRout, 500, "rout"},
    {battle::kDirEndReason, 500, "end-reason"},
    {battle::kDirDraw, 1370, "draw"},
    {battle::kDirLose, 1170, "defeat-title"},
    {battle::kDirWin, 3000, "victory-strokes"},
    {battle::kDirWin, 4800, "victory-title"},
};

// "{name}、今日の練習はここまでにしましょう。"
constexpr int32_t kReelAdviceMessage = 6353;

// The reel's requests once the opening is over, on the player's side.
void RequestReel(battle::BattleWorld& world, battle::BattleScene& scene) {
  battle::DirectionManager& d = world.directions();
  const int32_t side = battle::GetPlayerSide(world.state());
  const battle::CUnitFormation* commander = world.units().GetUnit(side * 16);
  // The banners' queue is the HUD's to open; the reel opens it, and shows
  // the commander's tactic banner beside the camera move (the tactic
  // direction adds its own only when the tactic can be used).
  if (!scene.tactic_banners().is_open()) scene.tactic_banners().Open(scene.view_size());
  battle::ShowTacticBanner(&scene.tactic_banners(), side * 16);
  if (commander != nullptr) {
    const battle::FieldPos at = commander->LeaderPos();
    d.RequestBattleDirection(battle::kDirCameraMove, at.x >> 10, at.y >> 10, 1000);
  }
  // The advisor's word, with the player's name, in the message window: it
  // waits for a click (headless the reel clicks it after a second).
  d.RequestBattleDirection(battle::kDirAdvice, kReelAdviceMessage, 1, 0);
  d.RequestBattleDirection(battle::kDirTactic, side * 16, 0, 0);
  d.RequestBattleDirection(battle::kDirCapture, side * 16 + 1, 0, 0);
  d.RequestBattleDirection(battle::kDirRetreat, side * 16 + 2, 0, 0);
  d.RequestBattleDirection(battle::kDirDeath, side * 16 + 3, 0, 0);
  d.RequestBattleDirection(battle::kDirRout, side * 16 + 4, 0, 0);
  d.RequestEndReasonDirection(1);
  // The draw's and the defeat's ends are taken back (ReelEndTakenBack), so
  // the victory plays after them.
  d.RequestBattleDirection(battle::kDirDraw, 0, 0, 0);
  d.RequestBattleDirection(battle::kDirLose, 0, 0, 0);
  d.RequestWinDirectionOfUnit(commander);
}

// The reel's draw or defeat ended the battle loop: the reel takes the end
// back and plays on (the next ending may already have started in the same
// step); after the last of them, their outcome marks go too. The victory's
// end stands.
void ReelEndTakenBack(battle::BattleWorld& world, bool last) {
  battle::BattleState& s = world.state();
  constexpr uint64_t kDrawn = 0x4000;  // the draw's mark, set by its start
  s.m_state_flags &= ~battle::kStateFlagEndLoop;
  if (last) s.m_state_flags &= ~(battle::kStateFlagLost | kDrawn);
}

// ---- the duel and council reels ----

// Headless, the screens' clock: each pumped frame moves it 50 ms, and a
// sleep by its length.
battle::headless::StepClock* g_reel_clock = nullptr;
constexpr int kReelFrameMs = 50;

struct ModalReel {
  bool window = false;
  std::string shots;
  int width = 1280;
  int height = 720;
  bool shots_ok = true;
  const CView* traced_root = nullptr;
  IntRect traced_at{};
  // The council once shown; headless, frames until its OK is clicked.
  bool council_shown = false;
  int council_ok_in = -1;
  // The directions reel: its advice once shown and once held for a click;
  // headless, frames until the advice window is clicked.
  bool directions = false;
  bool advice_shown = false;
  bool advice_held = false;
  bool advice_closed = false;
  int advice_click_in = -1;
  // The directions reel's scene, and the direction last seen playing.
  battle::BattleScene* scene = nullptr;
  const battle::CBtlDirectionBase* traced_direction = nullptr;
  bool traced = false;
  uint64_t next_frame_ms = 0;
  // --pause-at-shots: each shot held until its FILE.done exists.
  bool pause = false;
};
ModalReel* g_reel = nullptr;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The presented frame held ("hold FILE") until FILE.done exists or the
// window is closed, the window's messages drained meanwhile, so that a
// driver outside can capture the window or act on the frame.
void HoldShot(const std::string& path, bool window) {
  Say("hold " + path);
  std::error_code ec;
  std::chrono::steady_clock::time_point next_present{};
  while (!g_closed && !std::filesystem::exists(path + ".done", ec)) PumpStillFrame(window, &next_present);
}

// The presented frame as DIR/NAME.png, and its line.
void ReelShot(const std::string& name) {
  PresentFrame(g_display);
  std::string line = "reel " + name;
  if (!g_reel->shots.empty()) {
    const std::string path = (std::filesystem::path(g_reel->shots) / (name + ".png")).string();
    const bool ok = WriteBackBuffer(path, g_reel->width, g_reel->height);
    g_reel->shots_ok = g_reel->shots_ok && ok;
    line += ok ? " " + path : std::string(" not written");
    Say(line);
    if (ok && g_reel->pause) HoldShot(path, g_reel->window);
    return;
  }
  Say(line);
}

std::string Centre(const CView& v) {
  const IntRect r = v.GetAbsoluteRect();
  return std::to_string(r.x + r.w / 2) + "," + std::to_string(r.y + r.h / 2);
}

void SayViews(const CView* v) {
  for (const CView* c = v->m_p_first_child; c != nullptr; c = c->m_p_next) {
    if ((c->m_flags & (kViewVisible | kViewEnabled)) == (kViewVisible | kViewEnabled))
      Say("view " + std::to_string(c->m_id) + " " + Centre(*c));
    SayViews(c);
  }
}

// The input root and its clickable views, when the root changes or moves.
void TraceRoot() {
  const CView* root = g_display->m_p_modal_root;
  const IntRect at = root != nullptr ? root->GetAbsoluteRect() : IntRect{};
  if (g_reel->traced && root == g_reel->traced_root && at.x == g_reel->traced_at.x && at.y == g_reel->traced_at.y)
    return;
  g_reel->traced = true;
  g_reel->traced_root = root;
  g_reel->traced_at = at;
  if (root == nullptr) {
    Say("root none");
    return;
  }
  if (!g_reel->council_shown && dynamic_cast<const battle::CCouncilSceneManager*>(root) != nullptr) {
    g_reel->council_shown = true;
    ReelShot("council-open");
    if (!g_reel->window) g_reel->council_ok_in = 3;
  }
  if (g_reel->directions && !g_reel->advice_shown && root == &g_mesWin) {
    g_reel->advice_shown = true;
    // Headless, the click comes after one second of the reel's clock.
    if (!g_reel->window) g_reel->advice_click_in = 1000 / kReelFrameMs;
  }
  Say("root " + std::to_string(root->m_id) + " " + std::to_string(at.x) + "," + std::to_string(at.y) + " " +
      std::to_string(at.w) + "x" + std::to_string(at.h));
  SayViews(root);
}

// The directions as they start and finish, with the camera's centre then
// ("direction started KIND camera X,Y", "direction finished KIND at MS ms
// camera X,Y", MS the direction's own clock when it finished), so that a
// driver outside acts while one plays and sees how long it played.
void TraceDirection() {
  if (g_reel == nullptr || g_reel->scene == nullptr) return;
  const battle::CBtlDirectionBase* now = g_reel->scene->direction_stage().playing();
  const battle::CBtlDirectionBase* was = g_reel->traced_direction;
  const battle::MeshPoint c = g_reel->scene->camera().centre();
  const std::string camera = " camera " + std::to_string(c.x) + "," + std::to_string(c.y);
  if (was != nullptr && now != was)
    Say("direction finished " + std::to_string(was->kind()) + " at " + std::to_string(was->clock()) + " ms" + camera);
  if (now != nullptr && now != was) Say("direction started " + std::to_string(now->kind()) + camera);
  g_reel->traced_direction = now;
}

// The advice in the message window once it waits on its page for a click
// (its shot), where it stands ("advice held X,Y WxH"), and once it has gone
// ("advice closed").
void TraceAdvice() {
  if (!g_reel->directions || !g_reel->advice_shown || g_reel->advice_closed) return;
  const bool waiting = g_display->m_p_modal_root == &g_mesWin && (g_mesWin.m_flags & kViewCheckedOrCatchAll) != 0;
  if (!g_reel->advice_held && waiting) {
    g_reel->advice_held = true;
    ReelShot("advice");
    const IntRect at = g_mesWin.GetAbsoluteRect();
    Say("advice held " + std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(at.w) + "x" +
        std::to_string(at.h));
  } else if (g_reel->advice_held && g_display->m_p_modal_root != &g_mesWin) {
    g_reel->advice_closed = true;
    Say("advice closed");
  }
}

// Headless, a left click at the middle of the view as the window's input
// would bring it.
void ClickViewCentre(const CView& v) {
  const IntRect r = v.GetAbsoluteRect();
  const intptr_t at = static_cast<intptr_t>((static_cast<uint32_t>((r.y + r.h / 2) & 0xFFFF) << 16) |
                                            static_cast<uint32_t>((r.x + r.w / 2) & 0xFFFF));
  g_display->RouteInput(platform::WM_MOUSEMOVE, 0, at);
  g_display->RouteInput(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at);
  g_display->RouteInput(platform::WM_LBUTTONUP, 0, at);
}

void ClickCouncilOk() {
  const auto* council = dynamic_cast<const battle::CCouncilSceneManager*>(g_display->m_p_modal_root);
  if (council == nullptr || council->m_p_ok == nullptr) return;
  ClickViewCentre(*council->m_p_ok);
  Say("council ok clicked");
}

void ClickAdvice() {
  if (g_display->m_p_modal_root != &g_mesWin) return;
  ClickViewCentre(g_mesWin);
  Say("advice clicked");
}

// The frame pump of the screens' own loops: present, the window's input,
// the window ticks, timers and frame callbacks; in a window at most one
// frame each 16 ms.
int PumpReelFrame() {
  PresentFrame(g_display);
  if (g_reel->window) DrainMessages();
  if (g_reel->council_ok_in > 0 && --g_reel->council_ok_in == 0) ClickCouncilOk();
  if (g_reel->advice_click_in > 0 && --g_reel->advice_click_in == 0) ClickAdvice();
  g_display->m_input_flags &= ~kInputFlagDiscard;
  g_display->TickWindows();
  g_display->RunTimers();
  TickCallbacks();
  TraceRoot();
  TraceAdvice();
  TraceDirection();
  if (g_reel->window) {
    g_reel->next_frame_ms += 16;
    const uint64_t now = platform::Clock::NowMs();
    if (g_reel->next_frame_ms > now)
      platform::Clock::SleepMs(static_cast<uint32_t>(g_reel->next_frame_ms - now));
    else
      g_reel->next_frame_ms = now;
  } else if (g_reel_clock != nullptr) {
    g_reel_clock->Advance(kReelFrameMs);
  }
  return g_closed ? 1 : 0;
}

// The messages and questions of the screens in the message window, as the
// program's battle interface shows them.
class ReelBattleUi final : public battle::NullBattleUi {
 public:
  void ShowMessage(int message_id, int wait) override {
    MessageRequest request;
    PrepareMessageRequest(&request, message_id);
    ShowMessageAndWait(GetMessageText(&request), nullptr, wait, 0);
  }
  void ShowMessageText(const char* text) override { ShowMessageAndWait(text, nullptr, 1, 0); }
  int AskYesNo(int message_id) override {
    MessageRequest request;
    PrepareMessageRequest(&request, message_id);
    return ::AskYesNo(GetMessageText(&request));
  }
  // The battle's cursors are the window's, as the program's interface sets
  // them; each change is printed with the pointer's client position
  // ("cursor N X,Y", the arrow -1).
  void SetBattleCursor(int index) override {
    ::SetBattleCursor(index);
    SayCursor(index);
  }
  void SetDefaultCursor() override {
    ::SetDefaultCursor();
    SayCursor(-1);
  }

 private:
  void SayCursor(int index) {
    if (index == cursor_) return;
    cursor_ = index;
    const IntPoint at = g_display != nullptr ? g_display->GetCursorClientPos() : IntPoint{-1, -1};
    Say("cursor " + std::to_string(index) + " " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  int cursor_ = -1;
};

// The duel screen, shot at its named moments.
class ReelDuelWindow final : public battle::DuelWindow {
 public:
  explicit ReelDuelWindow(const battle::DuelScreenSetup& setup) : ui_(setup) {}
  void Open(const battle::DuelState& s, const battle::BtlSetupOfficer* a, const battle::BtlSetupOfficer* b, int32_t sa,
            int32_t sb) override {
    ui_.Open(s, a, b, sa, sb);
    ReelShot("duel-open");
  }
  void Opening(const battle::DuelState& s) override { ui_.Opening(s); }
  void ShowHands(const battle::DuelState& s) override {
    ui_.ShowHands(s);
    ++hands_;
    for (int i = 0; i < battle::kDuelHandMax; ++i)
      Say("duel card " + std::to_string(i) + " " + Centre(ui_.card_button(0, i)));
    for (int j = 0; j < 2; ++j) Say("duel special " + std::to_string(j) + " " + Centre(ui_.special_button(0, j)));
    Say("duel confirm " + Centre(ui_.confirm_button()));
    ReelShot("duel-hands-" + std::to_string(hands_));
  }
  bool PollPlay(battle::DuelPlay* play) override {
    const bool done = ui_.PollPlay(play);
    const int n = battle::CountDuelPlayValues(ui_.selection());
    if (n != selected_) {
      selected_ = n;
      Say("duel selection " + std::to_string(n));
    }
    if (done) Say("duel confirmed " + std::to_string(hands_));
    return done;
  }
  void TickTimer(uint32_t elapsed_ms) override { ui_.TickTimer(elapsed_ms); }
  void ClearSelection() override {
    ui_.ClearSelection();
    selected_ = 0;
  }
  void ShowOutcome(const battle::DuelState& s, int32_t cl, int32_t co, int32_t hp) override {
    ui_.ShowOutcome(s, cl, co, hp);
    ReelShot("duel-bout-" + std::to_string(hands_));
  }
  void Final(const battle::DuelState& s) override {
    // The result shows for the final's wait, which the line opens.
    Say("duel final");
    ui_.Final(s);
    ReelShot("duel-result");
  }
  void Close() override { ui_.Close(); }
  void SuspendCallbacks() override { ui_.SuspendCallbacks(); }

 private:
  battle::CBtlSingleCombatUI ui_;
  int hands_ = 0;
  int selected_ = 0;
};

// A duel's end line.
void SayDuelEnd(battle::DuelOutcome outcome, const battle::DuelResult& result) {
  Say("duel end " + std::to_string(static_cast<int>(outcome)) + " winner " + std::to_string(result.winner) + " loser " +
      std::to_string(result.loser) + " margin " + std::to_string(result.margin));
}

// The program's duels in a script played through its screens ("duels on"):
// each on the duel screen over the scene, with its units and its end
// printed ("duel units A B", "duel end …"); the war council is the scene's.
class ScreenDuels final : public battle::DuelCouncil {
 public:
  explicit ScreenDuels(battle::BattleScene* scene) : duels_(scene) { duels_.SetScreenSize(scene->view_size()); }
  int CheckDuelChallenge(battle::CUnitFormation* a, battle::CUnitFormation* b, int roll) override {
    return duels_.CheckDuelChallenge(a, b, roll);
  }
  battle::DuelOutcome RunDuel(battle::CUnitFormation* a, battle::CUnitFormation* b,
                              battle::DuelResult* result) override {
    Say("duel units " + std::to_string(a->m_slot) + " " + std::to_string(b->m_slot));
    const battle::DuelOutcome outcome = duels_.RunDuel(a, b, result);
    SayDuelEnd(outcome, *result);
    return outcome;
  }
  int RunWarCouncil(battle::BtlSetup* setup, battle::BtlResult* result) override {
    return duels_.RunWarCouncil(setup, result);
  }

 private:
  battle::SceneDuelCouncil duels_;
};

// The duel of the sides' first units on the first frame: automatic without
// a player commander, or by hand for side 0 (the commander's duel duty on).
void RunReelDuel(battle::BattleWorld& world, battle::BattleScene& scene, bool manual) {
  battle::BattleState& s = world.state();
  battle::CUnitFormation* a = world.units().GetUnit(0);
  battle::CUnitFormation* b = world.units().GetUnit(16);
  if (a == nullptr || b == nullptr || a->m_officer == nullptr || b->m_officer == nullptr) {
    Say("reel duel: the siege has no officer units 0 and 16");
    g_reel->shots_ok = false;
    return;
  }
  if (GetAdjustParamValue(236) == 0) {
    Say("reel duel: the game data holds no duel tuning values (an old sample tree?)");
    g_reel->shots_ok = false;
    return;
  }
  const int32_t kept_code = s.m_commander_code, kept_code2 = s.m_commander_code2;
  int32_t kept_duty = 0;
  if (manual) {
    s.m_commander_code = a->m_commander;
    kept_duty = s.m_delegation[a->m_commander][3];
    s.m_delegation[a->m_commander][3] = 1;
  } else {
    s.m_commander_code = s.m_commander_code2 = -1;
  }
  battle::SceneDuelCouncil duels(&scene);
  duels.SetScreenSize(scene.view_size());
  duels.SetWindowFactory([](const battle::DuelScreenSetup& setup) -> std::unique_ptr<battle::DuelWindow> {
    return std::make_unique<ReelDuelWindow>(setup);
  });
  battle::DuelResult result;
  SayDuelEnd(duels.RunDuel(a, b, &result), result);
  if (manual) s.m_delegation[a->m_commander][3] = kept_duty;
  s.m_commander_code = kept_code;
  s.m_commander_code2 = kept_code2;
}

// The siege's war council on the first frame, shot once it is the input
// root.
void RunReelCouncil(battle::BattleScene& scene, battle::BtlSetup* setup) {
  battle::SceneDuelCouncil council(&scene);
  council.SetScreenSize(scene.view_size());
  const int result = council.RunWarCouncil(setup, nullptr);
  Say("council end " + std::to_string(result) + " plan " + std::to_string(setup->m_secret_plan[0]));
}

// ---- a script's screens: ui lines, frame shots and holds ----

// The battle's replay as FILE and its facts as FILE.facts, as the runner
// writes them, so that battle_headless replay re-runs it.
bool WriteReplayAndFacts(const std::string& path, const battle::headless::Script& script,
                         const battle::headless::RunResult& r) {
  const std::string facts = battle::headless::FactsText(script, r.end_step, r.last_digest);
  for (const auto& [name, bytes] :
       {std::pair{path, std::string_view(reinterpret_cast<const char*>(r.replay.data()), r.replay.size())},
        std::pair{path + ".facts", std::string_view(facts)}}) {
    FILE* f = std::fopen(name.c_str(), "wb");
    const bool ok = f != nullptr && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if ((f != nullptr && std::fclose(f) != 0) || !ok) {
      std::fprintf(stderr, "%s: cannot write %s\n", kTool, name.c_str());
      return false;
    }
  }
  std::printf("replay %s\n", path.c_str());
  return true;
}

bool ScriptHasUiLines(const std::string& path) {
  std::string text, error;
  battle::headless::Script script;
  return battle_tools::ReadFile(path, 1 << 20, &text, &error) && battle::headless::ParseScript(text, &script, &error) &&
         !script.ui.empty();
}

// The pumped frames of a script: the battle's and those of the screens' own
// loops (the council, messages, questions), counted from 0.
struct ScriptFrames {
  battle_demo::UiLinePlayer* player = nullptr;
  int32_t frame = 0;
  std::set<int32_t> due;  // --at fN not yet written
  std::string shots;
  bool pause = false;
  bool window = false;
  int width = 0;
  int height = 0;
  bool shots_ok = true;
  std::vector<std::string> lines;
  // Headless, the screens' clock, moved 50 ms a frame of their loops; in a
  // window their loops keep to 16 ms a frame.
  battle::headless::StepClock* clock = nullptr;
  uint64_t next_frame_ms = 0;

  // The start of the frame: its ui lines.
  void Start() {
    if (player == nullptr) return;
    std::vector<std::string> said;
    player->StartFrame(frame, &said);
    for (const std::string& l : said) Say(l);
  }
  // The end of the frame (presented): its shots, each held with
  // --pause-at-shots until FILE.done exists.
  void End() {
    while (!due.empty() && *due.begin() <= frame) {
      char name[32];
      std::snprintf(name, sizeof(name), "frame_%04d.png", static_cast<int>(*due.begin()));
      due.erase(due.begin());
      const std::string path = (std::filesystem::path(shots) / name).string();
      const bool ok = WriteBackBuffer(path, width, height);
      shots_ok = shots_ok && ok;
      lines.push_back("shot frame " + std::to_string(frame) + (ok ? " " + path : std::string(" not written")));
      if (ok && pause) Hold(path);
    }
    ++frame;
  }
  bool held = false;
  void Hold(const std::string& path) {
    held = true;
    HoldShot(path, window);
  }
};
ScriptFrames* g_frames = nullptr;

// The frame pump of the screens' own loops in a script that plays them;
// when the input root changes, its line with the frame it shows from and
// its clickable views' centres ("root ID X,Y WxH frame F", "view ID X,Y"),
// so that a driver outside, or a script's ui line, can click.
int PumpScriptFrame() {
  static const CView* said_root = nullptr;
  if (const CView* root = g_display->m_p_modal_root; root != said_root) {
    said_root = root;
    if (root != nullptr) {
      const IntRect r = root->GetAbsoluteRect();
      Say("root " + std::to_string(root->m_id) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
          std::to_string(r.w) + "x" + std::to_string(r.h) + " frame " + std::to_string(g_frames->frame));
      SayViews(root);
    }
  }
  g_frames->Start();
  PresentFrame(g_display);
  if (g_frames->window) DrainMessages();
  g_display->m_input_flags &= ~kInputFlagDiscard;
  g_display->TickWindows();
  g_display->RunTimers();
  TickCallbacks();
  g_frames->End();
  if (g_frames->window) {
    g_frames->next_frame_ms += 16;
    const uint64_t now = platform::Clock::NowMs();
    if (g_frames->next_frame_ms > now)
      platform::Clock::SleepMs(static_cast<uint32_t>(g_frames->next_frame_ms - now));
    else
      g_frames->next_frame_ms = now;
  } else if (g_frames->clock != nullptr) {
    g_frames->clock->Advance(50);
  }
  return g_closed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string install = battle_tools::DefaultInstall(), script_path, shots;
  std::set<int32_t> at, at_frames;
  std::string reel, record_input, replay_out;
  bool headless = false, window = false, interactive = false, manual = false, pause_at_shots = false;
  int client_w = 1280, client_h = 720;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--headless") {
      headless = true;
      continue;
    }
    if (a == "--interactive") {
      interactive = true;
      continue;
    }
    if (a == "--manual") {
      manual = true;
      continue;
    }
    if (a == "--pause-at-shots") {
      pause_at_shots = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(a + " needs a value or is not an option");
    const std::string v = argv[++i];
    if (a == "--install") {
      install = v;
    } else if (a == "--window") {
      if (!ParseSize(v.c_str(), &client_w, &client_h)) return Usage("--window takes WxH, as 1280x720");
      window = true;
    } else if (a == "--clock") {
      if (v != "fixed") return Usage("--clock takes fixed (100 ms a frame)");
    } else if (a == "--script") {
      script_path = v;
    } else if (a == "--shots") {
      shots = v;
    } else if (a == "--reel") {
      if (v != "directions" && v != "duel" && v != "council") return Usage("--reel takes directions, duel or council");
      reel = v;
    } else if (a == "--record-input") {
      record_input = v;
    } else if (a == "--replay") {
      replay_out = v;
    } else if (a == "--at") {
      if (!ParseSteps(v, &at, &at_frames)) return Usage("--at takes steps or frames 0..1000000, as 10,400,f25");
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (headless && window) return Usage("--headless and --window exclude each other");
  if (interactive && !window) return Usage("--interactive needs --window WxH");
  if (!record_input.empty() && !interactive) return Usage("--record-input goes with --interactive");
  if (!replay_out.empty() && !reel.empty()) return Usage("--replay goes with a script, not a reel");
  if (interactive && !reel.empty()) return Usage("--interactive plays a script, not a reel");
  if (manual && reel != "duel") return Usage("--manual goes with --reel duel");
  if (manual && !window) return Usage("--manual needs --window WxH");
  if (!reel.empty() && !(at.empty() && at_frames.empty())) return Usage("--reel takes no --at: its moments are named");
  if (pause_at_shots && (shots.empty() || (!reel.empty() && reel != "directions")))
    return Usage("--pause-at-shots goes with --shots and --at, or with --reel directions --shots");
  if (!reel.empty() && script_path.empty())
    script_path = (std::filesystem::path(install) / ".." / "battle" / "siege46.bscript").lexically_normal().string();
  if (script_path.empty()) return Usage("no --script FILE");
  if (reel.empty() && shots.empty() != (at.empty() && at_frames.empty()))
    return Usage("--shots DIR and --at STEPS go together");
  if (battle_tools::Missing(script_path)) return Usage("no script " + script_path);
  // A script with "ui" lines plays the screens (read once here for the
  // clock; LoadScript reads it again with its setup).
  const bool screens = reel.empty() && ScriptHasUiLines(script_path);

  // Headless, a scripted display with a frame window of the client's size
  // under the headless presenter: the pointer a ui line moves is then the
  // one the battle reads (a card's drop point, the hover, the edge scroll),
  // as in a window, so that a script plays the same battle either way.
  HeadlessDisplay headless_display;
  if (!window) {
    setenv("ORVEX_PRESENTER", "headless", 1);
    if (!headless_display.Open(client_w, client_h)) {
      std::fprintf(stderr, "%s: cannot create the headless frame window\n", kTool);
      return 1;
    }
  } else {
    platform::SetApplicationClassName(kClassName);
    if (!platform::RegisterWindowClass(kClassName, DemoProc, 0)) return 1;
    platform::Rect frame{0, 0, client_w, client_h};
    const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
    platform::AdjustWindowRectEx(&frame, style, 0);
    if (platform::CreateWindowEx(0, kClassName, kTitle, style, platform::CW_USEDEFAULT, platform::CW_USEDEFAULT,
                                 frame.Width(), frame.Height()) == platform::WindowHandle::kNone) {
      std::fprintf(stderr, "%s: cannot create the window\n", kTool);
      return 1;
    }
  }
  // The runtime first: the session's game data sits over its system object
  // and file system, and goes before it.
  battle::headless::StepClock reel_clock;  // outlives the runtime, which uninstalls it
  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.install_dir = install;
  options.width = client_w;
  options.height = client_h;
  // The duel's and the council's waits run on a clock: the machine's in a
  // window, headless one that moves with the frames. Played by hand the
  // frames keep to the machine's clock too: on the fixed clock their
  // 100 ms waits took no time, and the battle ran as fast as it could draw.
  if (reel == "duel" || reel == "council" || reel == "directions" || screens || interactive) {
    if (window)
      options.machine_clock = true;
    else
      options.clock = &reel_clock;
  }
  std::string error;
  if (install.empty()) {
    std::fprintf(stderr, "%s: no install tree (give --install DIR)\n", kTool);
    return 1;
  }
  if (!runtime.Start(options, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 1;
  }
  g_display = runtime.display();
  int result = 0;
  {
    battle_tools::InstallSession session(kTool);
    if (!session.Start(install, /*over_runtime=*/true)) return 1;
    battle::headless::Script script;
    battle::BtlSetup setup;
    if (!battle_tools::LoadScript(script_path, session, &script, &setup)) return 1;
    std::printf("presenter %s, screen %dx%d\n", g_display->GetPresenter()->Name(), g_display->m_screen_w,
                g_display->m_screen_h);

    // The effect animations, as start-up makes them: the projectiles' and
    // the selected unit's route markers among them. Without their kinds the
    // battle shows none (logged).
    EffectManagerState effects;
    EffectManagerState::Init(&effects);
    const bool effects_made = CreateEffectManager() == 1;
    if (!effects_made) std::fprintf(stderr, "%s: no effect animations (their kinds cannot be read)\n", kTool);
    struct EffectsGone {
      ~EffectsGone() {
        DestroyEffectManager();
        SetCurrentEffectManager(nullptr);
      }
    } effects_gone;
    // The message table, as start-up reads it: without it every message,
    // question and the advisor's advice shows an empty window.
    if (CreateMessageManager() == nullptr) std::fprintf(stderr, "%s: no message table (it cannot be read)\n", kTool);
    struct MessagesGone {
      ~MessagesGone() { DestroyMessageManager(); }
    } messages_gone;

    const bool modal_reel = reel == "duel" || reel == "council";
    // The duel and council reels need the battle's first frames only.
    if (modal_reel) script.max_steps = 2;
    battle::ReservedArena second(battle::kSecondArenaSize), third(battle::kThirdArenaSize);
    battle::BattleScene scene(&second, &third, client_w, client_h);
    // Presses that start on the map reach the scene over buttons too.
    SetBattleMapPressHook(battle::ForwardBattleMapPressToScene);
    // Interactive: the scene's own window (opened with the scene, the HUD's
    // windows under it) takes the window's input; the application counts
    // as active from the start.
    if (interactive) g_app_active = 1;
    uint64_t next_frame_ms = platform::Clock::NowMs();
    std::error_code ec;
    if (!shots.empty()) std::filesystem::create_directories(shots, ec);
    std::vector<std::string> shot_lines;
    std::set<int32_t> due = at;
    bool shots_ok = true;
    battle::headless::RunOptions run_options;
    run_options.presentation = &scene;
    // The battle is watched, headless too: its directions show and its
    // figures, panels and effects are drawn (a silent battle shows none),
    // and in a window the view scrolls with the keys.
    run_options.watched = true;
    bool reel_requested = false;
    int endings_to_take_back = 2;  // the draw's and the defeat's
    if (reel == "directions")
      run_options.end_taken_back = [&](battle::BattleWorld& w) {
        if (!reel_requested || endings_to_take_back == 0) return false;
        ReelEndTakenBack(w, --endings_to_take_back == 0);
        return true;
      };
    std::size_t reel_next = 0;
    ModalReel modal;
    ReelBattleUi reel_ui;
    modal.window = window;
    modal.shots = shots;
    modal.width = client_w;
    modal.height = client_h;
    modal.pause = pause_at_shots;
    // The reels' modal windows (the duel, the council, the directions'
    // advice) pump their frames here.
    const bool reel_windows = modal_reel || reel == "directions";
    modal.directions = reel == "directions";
    if (modal.directions) modal.scene = &scene;
    if (reel_windows) {
      g_reel = &modal;
      if (!window) g_reel_clock = &reel_clock;
      g_app_active = 1;
      CMesWin::CreateParts(hvgl::g_hvgl_system->allocator());
      SetFramePumpHook(PumpReelFrame);
    }
    // The script's frames: its ui lines and frame shots; with ui lines the
    // war council before the opening and the screens' loops pumped here.
    ScriptFrames frames;
    frames.due = at_frames;
    frames.shots = shots;
    frames.pause = pause_at_shots;
    frames.window = window;
    frames.width = client_w;
    frames.height = client_h;
    std::optional<battle_demo::UiLinePlayer> player;
    if (reel.empty()) {
      g_frames = &frames;
      frames.next_frame_ms = platform::Clock::NowMs();
      run_options.before_frame = [&](battle::BattleWorld&) { frames.Start(); };
    }
    // Played through its screens or by hand: the battle's messages and
    // questions show in the message and yes/no windows in a window (the
    // tutorial's advice among them), their loops pumped here.
    const bool shown_ui = screens || interactive;
    // With "duels on" the duels show on the duel screen, as in the program.
    ScreenDuels screen_duels(&scene);
    if (screens) {
      player.emplace(script.ui, g_display, &scene);
      frames.player = &*player;
      if (!window) frames.clock = &reel_clock;
    }
    if (shown_ui) {
      g_app_active = 1;
      CMesWin::CreateParts(hvgl::g_hvgl_system->allocator());
      SetFramePumpHook(PumpScriptFrame);
      run_options.before_opening = [&](battle::BattleWorld& world, battle::BtlSetup* opened) {
        if (window) world.links().ui = &reel_ui;
        if (screens && script.duels != 0) world.links().duel = &screen_duels;
        if (!screens || script.commander < 0 || battle::IsOnlineBattle(world.state())) return;
        world.presentation()->ShowStillFrame();
        RunReelCouncil(scene, opened);
      };
    }
    run_options.after_frame = [&](battle::BattleWorld& world) {
      if ((interactive || screens) && g_closed) return;
      PresentFrame(g_display);
      if (window) DrainMessages();
      // Played by hand or through its screens in a window (with
      // --pause-at-shots from the first hold on, the frames before it as
      // fast as they draw), or as the directions reel in a window without
      // --pause-at-shots: the battle's 100 ms of clock a frame in wall time.
      const bool paced = ((interactive || (screens && window)) && (!pause_at_shots || frames.held)) ||
                         (modal.directions && window && !pause_at_shots);
      if (paced && !g_closed) {
        // Once drained, a paced frame of a script says so ("frame F step
        // S"): input sent before the line preceding it is in the battle,
        // and shows in the frame after this one, so a driver outside waits
        // on frames, not on the clock.
        if (reel.empty())
          Say("frame " + std::to_string(frames.frame) + " step " + std::to_string(world.state().m_step));
        next_frame_ms += 100;
        const uint64_t now = platform::Clock::NowMs();
        if (next_frame_ms > now)
          platform::Clock::SleepMs(static_cast<uint32_t>(next_frame_ms - now));
        else
          next_frame_ms = now;
      }
      const int32_t step = world.state().m_step;
      if (modal_reel && !reel_requested) {
        reel_requested = true;
        battle::BattleLinks kept = world.links();
        world.links().ui = &reel_ui;
        modal.next_frame_ms = platform::Clock::NowMs();
        if (reel == "duel")
          RunReelDuel(world, scene, manual);
        else
          RunReelCouncil(scene, &setup);
        world.links() = kept;
      }
      if (reel == "directions") {
        TraceAdvice();
        TraceDirection();
        const battle::CBtlDirectionBase* playing = scene.direction_stage().playing();
        if (!reel_requested && playing == nullptr && step >= 1) {
          reel_requested = true;
          RequestReel(world, scene);
        }
        // A moment whose direction never plays (a unit the battle lacks) is
        // passed over once a later kind plays.
        while (reel_next < std::size(kReelMoments) && playing != nullptr) {
          const ReelMoment& m = kReelMoments[reel_next];
          if (playing->kind() != m.kind) {
            bool later = false;
            for (std::size_t j = reel_next + 1; j < std::size(kReelMoments); ++j)
              later = later || kReelMoments[j].kind == playing->kind();
            if (!later) break;
            shot_lines.push_back(std::string("reel ") + m.name + " not played");
            ++reel_next;
            continue;
          }
          if (playing->clock() < m.at_ms) break;
          std::string line = std::string("reel ") + m.name;
          std::string held;
          if (!shots.empty()) {
            const std::string path = (std::filesystem::path(shots) / (std::string(m.name) + ".png")).string();
            const bool ok = WriteBackBuffer(path, client_w, client_h);
            shots_ok = shots_ok && ok;
            line += ok ? " " + path : std::string(" not written");
            if (ok && pause_at_shots) held = path;
          }
          shot_lines.push_back(line);
          ++reel_next;
          if (!held.empty()) HoldShot(held, window);
        }
      }
      while (!due.empty() && *due.begin() <= step) {
        const int32_t n = *due.begin();
        due.erase(due.begin());
        char name[32];
        std::snprintf(name, sizeof(name), "battle_%03d.png", static_cast<int>(n));
        const std::string path = (std::filesystem::path(shots) / name).string();
        const bool ok = WriteBackBuffer(path, client_w, client_h);
        shots_ok = shots_ok && ok;
        shot_lines.push_back("shot step " + std::to_string(n) + (ok ? " " + path : std::string(" not written")));
      }
      if (reel.empty()) frames.End();
    };
    const battle::headless::RunResult r = battle::headless::RunSingle(script, setup, run_options);
    if (!r.opened) {
      std::fprintf(stderr, "%s: the battle did not open (see the error log)\n", script_path.c_str());
      return 1;
    }
    std::printf("end step %d reason %d winner %d,%d end_state %d\n", r.end_step, r.end_reason, r.winner[0], r.winner[1],
                r.end_state);
    std::printf("sim digest 0x%016" PRIx64 "\n", r.last_digest);
    // The result is in the log as soon as the battle has ended, while a
    // window still shows its last frame.
    std::fflush(stdout);
    for (const int32_t n : due) shot_lines.push_back("shot step " + std::to_string(n) + " not reached");
    shot_lines.insert(shot_lines.end(), frames.lines.begin(), frames.lines.end());
    for (const int32_t n : frames.due) shot_lines.push_back("shot frame " + std::to_string(n) + " not reached");
    // Lines after a closed window are the player's who left, not faults.
    if (player.has_value() && ((!player->done() && !g_closed) || player->missed() != 0)) {
      shot_lines.push_back("ui lines: " + std::to_string(player->missed()) + " not played" +
                           (player->done() ? "" : ", some never reached"));
      result = 1;
    }
    if (!replay_out.empty() && !WriteReplayAndFacts(replay_out, script, r)) result = 1;
    for (std::size_t i = reel != "directions" ? std::size(kReelMoments) : reel_next; i < std::size(kReelMoments); ++i)
      shot_lines.push_back(std::string("reel ") + kReelMoments[i].name + " not reached");
    for (const std::string& l : shot_lines) std::printf("%s\n", l.c_str());
    if (modal.directions && !modal.advice_shown) {
      std::printf("reel advice not reached\n");
      result = 1;
    }
    if (!due.empty() || !shots_ok || !modal.shots_ok || !frames.due.empty() || !frames.shots_ok) result = 1;
    if (shown_ui) {
      SetFramePumpHook(nullptr);
      if (g_mesWin.IsShownOpen()) g_mesWin.Close();
      g_mesWin.ReleaseSprite();
    }
    g_frames = nullptr;
    if (reel_windows) {
      SetFramePumpHook(nullptr);
      g_reel = nullptr;
      g_reel_clock = nullptr;
      if (g_mesWin.IsShownOpen()) g_mesWin.Close();
      g_mesWin.ReleaseSprite();
    }
    if (!record_input.empty()) {
      if (WriteRecordedInput(record_input, script_path, r))
        std::printf("recorded input %s\n", record_input.c_str());
      else
        result = 1;
    }
    // In a window the last frame stays until the window is closed.
    if (window && !g_closed) {
      std::fflush(stdout);
      std::chrono::steady_clock::time_point next_present{};
      while (!g_closed) PumpStillFrame(true, &next_present);
    }
  }
  g_display = nullptr;
  return result;
}
