#include "tests/fuzz/battle/battle_events_harness.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/field/terrain_grid.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/presentation/input/battle_input.h"
#include "battle/replay.h"
#include "battle/scene_state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "foundation/byte_order.h"
#include "graphics/view/view_event.h"
#include "tools/battle_headless/install_session.h"

namespace battle_events_fuzz {
namespace {

using battle::BattleInput;
using battle::CUnitFormation;
using battle::FieldPos;

// One event: the frames to wait before it, its kind, the held keys and
// buttons, then x, y, id, value, x2, y2 (little-endian 16-bit each).
constexpr std::size_t kEventBytes = 3 + 12;
// The waits take the low 6 bits of an event's first byte.
constexpr uint8_t kWaitMask = 0x3F;
constexpr int32_t kEventTypes[8] = {kViewEventWheel,
                                    kViewEventKeyDown,
                                    kViewEventPan,
                                    kViewEventTwoFingerTouch,
                                    battle::kBattleEventMove,
                                    battle::kBattleEventLeftDown,
                                    battle::kBattleEventLeftUp,
                                    battle::kBattleEventRightUp};
// Screen pixels per map unit (the field's map units are x 1024).
constexpr int32_t kUnitsPerPixel = 16;

IntPoint ToScreen(FieldPos p) { return {(p.x >> 10) / kUnitsPerPixel, (p.y >> 10) / kUnitsPerPixel}; }

// The scene around the input, made of the world alone: a unit lies where
// its leader's field position falls on a plain projection of the map.
class WorldAround final : public battle::InputSurroundings {
 public:
  explicit WorldAround(battle::BattleWorld* world) : world_(world) {}
  BattleInput* input = nullptr;
  bool shift = false, ctrl = false, left_down = false;
  IntPoint cursor{640, 360};

  bool PointerBlocked() override { return input == nullptr || input->IsPointerInputBlocked(); }
  bool ShiftHeld() override { return shift; }
  bool CtrlHeld() override { return ctrl; }
  IntPoint MapOrigin() override { return {0, 0}; }
  IntSize ViewSize() override { return {1280, 720}; }
  uint32_t HitUnitAt(CUnitFormation* unit, IntPoint p, bool) override {
    const IntPoint at = ToScreen(unit->LeaderPos());
    const int32_t d = std::abs(at.x - p.x) + std::abs(at.y - p.y);
    const bool hit = unit->GetLeader() != nullptr && d < 24;
    unit->m_ui_flags = hit ? unit->m_ui_flags | battle::kUnitHit : unit->m_ui_flags & ~battle::kUnitHit;
    return hit ? static_cast<uint32_t>(100 - d) : 0;
  }
  bool HitUnitRect(CUnitFormation* unit, const IntRect& r) override {
    const IntPoint at = ToScreen(unit->LeaderPos());
    const bool hit = unit->GetLeader() != nullptr && at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h;
    unit->m_ui_flags = hit ? unit->m_ui_flags | battle::kUnitHit : unit->m_ui_flags & ~battle::kUnitHit;
    return hit;
  }
  bool OnMiniMap(IntPoint) override { return false; }
  void UpdateObjectHover(IntPoint) override {}
  void ClearObjectHover() override {}
  battle::IBtlFocusableObj* ObjectUnderCursor() override { return nullptr; }
  void ObjectsInRect(const IntRect&, std::vector<battle::IBtlFocusableObj*>* out) override { out->clear(); }
  bool LeaderOnScreen(const CUnitFormation& unit, IntPoint* out) override {
    if (unit.GetLeader() == nullptr) return false;
    *out = ToScreen(unit.LeaderPos());
    return true;
  }
  FieldPos ScreenToField(IntPoint p) override {
    const int64_t x = std::clamp<int64_t>(int64_t{p.x} * kUnitsPerPixel, 0, 1 << 20);
    const int64_t y = std::clamp<int64_t>(int64_t{p.y} * kUnitsPerPixel, 0, 1 << 20);
    return {static_cast<int32_t>(x << 10), static_cast<int32_t>(y << 10)};
  }
  void KeepPanelVisible(CUnitFormation*) override {}
  void PlaySound(int) override {}
  bool WindowActive() override { return true; }
  bool LeftButtonDown() override { return left_down; }
  IntPoint Cursor() override { return cursor; }
  bool PointerOverScene() override { return true; }
  bool DirectionsQueued() override { return world_->directions().busy(); }
  bool DuelInProgress() override { return false; }
  bool OpeningHold() override { return false; }
  void ToggleZoom() override { world_->state().m_zoom = 1 - world_->state().m_zoom; }
  void CameraToHeadquarters(int32_t) override {}
  void CameraMoveBy(IntPoint, int32_t) override {}
  bool CameraMoving() override { return false; }
  void TogglePause() override { battle::TogglePause(); }
  void SetSpeedLevel(int32_t level) override { battle::SetSpeedLevel(level); }
  void SelectNextPage() override {}
  void HandleEnterKey() override {}
  void BindSelectionToKey(int) override {}
  void PressUnitKey(int) override {}
  void FocusUnitOfKey(int) override {}
  void HideMiniMap() override {}
  bool MiniMapDragging() override { return false; }
  void ClearMiniMapDrag() override {}
  IntPoint MiniMapToMap(IntPoint p) override { return p; }
  void UpdateCommandWindowVisibility(bool) override {}
  int32_t UnitDragSlot() override { return -1; }
  bool UnitDragEnded() override { return false; }
  void MoveDragSprite(IntPoint) override {}
  void EndUnitDragWithoutDrop() override {}
  void UpdatePartTints() override {}
  uint32_t CellFlagsAt(FieldPos at) override {
    if (!world_->field_open()) return 0;
    const battle::BtlTerrainCell* cell = world_->grid().GetCellAtPos(at);
    return cell != nullptr ? cell->m_flags : 0;
  }
  void SetCursor(int) override {}
  int LaunchRouteArrow(const battle::RouteArrow&) override { return 1; }
  uint32_t NowMs() override { return static_cast<uint32_t>(world_->NowMs()); }

 private:
  battle::BattleWorld* world_;
};

struct Sample {
  battle_tools::InstallSession session{"fuzz_battle_events"};
  battle::headless::Script script;
  battle::BtlSetup setup;
  // The script without its orders, for the replays of recorded commands.
  std::string header;
  std::vector<std::string> quiet_trace;
  // The worlds and their arenas, built once and kept from battle to
  // battle, each holding its battle's point at step 0: the sample battle
  // with its script, and the sample battle without orders, which goes on
  // with the recorded commands of an input.
  battle::headless::KeptWorld world;
  battle::headless::KeptWorld replay_world;
};

battle::headless::RunOptions Options(battle::headless::KeptWorld* world) {
  battle::headless::RunOptions o;
  o.every_step = true;
  // The step lines are compared only with each other's: the grid's part
  // of their digests is hashed again only where a step changed it.
  o.grid_row_digests = true;
  o.watched = true;
  o.kept_world = world;
  o.from_saved_point = true;
  return o;
}

// The battle played whole, its point saved after the open.
battle::headless::RunResult SavePoint(const battle::headless::Script& script, const battle::BtlSetup& setup,
                                      battle::headless::KeptWorld* world) {
  battle::headless::RunOptions o = Options(world);
  o.from_saved_point = false;
  o.save_at_step = 0;
  const battle::headless::RunResult r = battle::headless::RunSingle(script, setup, o);
  if (!r.opened || !world->has_saved_point()) {
    std::fprintf(stderr, "fuzz_battle_events: the sample battle's point was not saved\n");
    std::abort();
  }
  return r;
}

Sample& TheSample() {
  static Sample* sample = [] {
    auto* s = new Sample;
    if (!s->session.Start(battle_tools::DefaultInstall()) ||
        !battle_tools::LoadScript(s->session.SampleBattleFolder() + "/practice45.bscript", s->session, &s->script,
                                  &s->setup)) {
      std::fprintf(stderr, "fuzz_battle_events: no sample practice battle\n");
      std::abort();
    }
    s->script.max_steps = kFrames;
    std::string text, error;
    if (!battle_tools::ReadFile(s->session.SampleBattleFolder() + "/practice45.bscript", battle_tools::kScriptLimit,
                                &text, &error)) {
      std::fprintf(stderr, "fuzz_battle_events: %s\n", error.c_str());
      std::abort();
    }
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.rfind("at ", 0) != 0 && line.rfind("max-steps", 0) != 0) s->header += line + "\n";
      at = end + 1;
    }
    s->header += "max-steps " + std::to_string(kFrames) + "\n";
    s->quiet_trace = SavePoint(s->script, s->setup, &s->world).trace;
    battle::headless::Script no_orders;
    if (!battle::headless::ParseScript(s->header, &no_orders, &error)) {
      std::fprintf(stderr, "fuzz_battle_events: %s\n", error.c_str());
      std::abort();
    }
    SavePoint(no_orders, s->setup, &s->replay_world);
    // From the point the battle plays as it did whole.
    if (battle::headless::RunSingle(s->script, s->setup, Options(&s->world)).trace != s->quiet_trace) {
      std::fprintf(stderr, "fuzz_battle_events: the battle from its point is not the battle\n");
      std::abort();
    }
    return s;
  }();
  return *sample;
}

int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(byte_order::LoadLe16(p)); }

std::string Event(uint8_t wait, uint8_t type, uint8_t held, int16_t x, int16_t y, int16_t id = 0, int16_t value = 0,
                  int16_t x2 = 0, int16_t y2 = 0) {
  std::string e(kEventBytes, '\0');
  e[0] = static_cast<char>(wait);
  e[1] = static_cast<char>(type);
  e[2] = static_cast<char>(held);
  const int16_t fields[6] = {x, y, id, value, x2, y2};
  for (int i = 0; i < 6; ++i) {
    e[3 + 2 * i] = static_cast<char>(static_cast<uint16_t>(fields[i]) & 0xFF);
    e[4 + 2 * i] = static_cast<char>(static_cast<uint16_t>(fields[i]) >> 8);
  }
  return e;
}

}  // namespace

int32_t LastEventFrame(const uint8_t* data, std::size_t size) {
  // As the frame work feeds them: an event is fed its wait's frames after
  // the one before it (the first, after the first frame's work), several
  // in one frame's work when they wait 0.
  int32_t frame = -1;
  for (std::size_t at = 1; at + kEventBytes <= size; at += kEventBytes)
    frame = std::max(frame, 0) + (data[at] & kWaitMask);
  return frame;
}

int32_t PlayedSteps(const uint8_t* data, std::size_t size, int32_t frames_after) {
  if (frames_after < 0) return kFrames;
  // One step a frame (this battle's directions finish at once headless):
  // the frame work of frame k runs after step k + 1.
  const int64_t last = std::max(LastEventFrame(data, size), 0);
  return static_cast<int32_t>(std::min<int64_t>(kFrames, last + 1 + frames_after));
}

battle::headless::RunResult PlayEvents(const uint8_t* data, std::size_t size, int32_t frames_after) {
  Sample& sample = TheSample();
  if (size < 1) return {};
  battle::headless::Script script = sample.script;
  script.max_steps = PlayedSteps(data, size, frames_after);
  const bool touch = (data[0] & 1) != 0;
  std::size_t at = 1;
  int32_t wait = -1;
  WorldAround* around = nullptr;
  BattleInput* input = nullptr;
  battle::headless::RunOptions options = Options(&sample.world);
  options.after_frame = [&](battle::BattleWorld& world) {
    if (input == nullptr) {
      around = new WorldAround(&world);
      input = new BattleInput(&world.units(), &world.state(), around);
      around->input = input;
      input->Open(touch);
    }
    // The events due this frame.
    while (at + kEventBytes <= size) {
      const uint8_t* e = data + at;
      if (wait < 0) wait = e[0] & kWaitMask;
      if (wait-- > 0) break;
      wait = -1;
      at += kEventBytes;
      around->shift = (e[2] & 1) != 0;
      around->ctrl = (e[2] & 2) != 0;
      around->left_down = (e[2] & 4) != 0;
      ViewEvent v;
      v.m_type = kEventTypes[e[1] & 7];
      v.m_x = Le16(e + 3);
      v.m_y = Le16(e + 5);
      v.m_id = Le16(e + 7);
      v.m_value = Le16(e + 9);
      v.m_x2 = Le16(e + 11);
      v.m_y2 = Le16(e + 13);
      around->cursor = {v.m_x, v.m_y};
      input->OnEvent(v);
    }
    // The input's frame work.
    input->UpdateAutoPause();
    input->UpdateEdgeScroll();
    input->FollowUpPointerInput();
    input->UpdateCursorAndHover();
    input->ShootRouteArrows(world.state().m_frame_delta);
  };
  battle::headless::RunResult r = battle::headless::RunSingle(script, sample.setup, options);
  delete input;
  delete around;
  return r;
}

const std::vector<std::string>& QuietTrace() { return TheSample().quiet_trace; }

battle::headless::RunResult ReplayRecordedCommands(const battle::headless::RunResult& run, int32_t steps, bool* ok) {
  Sample& sample = TheSample();
  *ok = false;
  battle::ReplayData replay;
  if (!battle::ReadReplayFile(run.replay.data(), run.replay.size(), &replay)) return {};
  std::string lines, error;
  if (!battle::headless::RecordedCommandLines(replay, &lines, &error)) return {};
  battle::headless::Script fed;
  if (!battle::headless::ParseScript(sample.header + lines, &fed, &error)) return {};
  fed.max_steps = steps;
  // Only its end is compared: no digest per step or turn.
  battle::headless::RunOptions options = Options(&sample.replay_world);
  options.every_step = false;
  options.turn_digests = false;
  *ok = true;
  return battle::headless::RunSingle(fed, sample.setup, options);
}

std::vector<std::string> Seeds() {
  // A drag over side 0's units near their headquarters, then right clicks
  // across the map (orders), then keys and the wheel.
  const std::string drag = std::string(1, '\0') + Event(20, 4, 0, 20, 20) + Event(0, 5, 4, 20, 20) +
                           Event(2, 4, 4, 700, 600) + Event(1, 6, 0, 700, 600) + Event(5, 7, 0, 900, 300) +
                           Event(30, 7, 2, 400, 500) + Event(3, 1, 0, 0, 0, 32) + Event(1, 0, 0, 0, 0, 0, -120);
  // Touch operation: a pan, a two-finger gesture over side 0's units whose
  // end selects them, a tap on open ground (an order), a press that drags
  // the view.
  const std::string touch = std::string(1, '\1') + Event(10, 2, 0, 30, 0, 0) + Event(0, 2, 0, 5, 5, 4) +
                            Event(4, 3, 0, 100, 100, 0, 0, 600, 650) + Event(1, 3, 0, 100, 100, 4, 0, 400, 520) +
                            Event(2, 5, 4, 900, 300) + Event(0, 6, 0, 900, 300) + Event(5, 5, 4, 200, 200) +
                            Event(0, 4, 4, 260, 260) + Event(0, 6, 0, 260, 260);
  // Fields at their extremes.
  const std::string extremes = std::string(1, '\0') + Event(0, 5, 7, -32768, -32768) + Event(0, 4, 7, 32767, 32767) +
                               Event(0, 6, 7, 32767, -32768) + Event(0, 7, 7, -1, -1) +
                               Event(0, 3, 0, 32767, 32767, -1, 0, -32768, -32768) + Event(0, 1, 2, 0, 0, 0x7FFF);
  return {drag, touch, extremes};
}

}  // namespace battle_events_fuzz
