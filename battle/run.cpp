/*
 * Carries a battle from its setup record to its end. RunBattle drives it: BeginBattle validates
 * the setup, resets the state and opens field, units, AI and scene; then come the peer handshake,
 * the war council, the opening and the frame loop. Afterwards it logs a summary, writes the replay
 * and saves view settings, all of which read the battle state and so precede ReleaseSprite.
 * Failures while opening pass through ReleaseSprite too, so a partly opened battle is closed
 * again.
 */
#include "battle/run.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "battle/ai_slot.h"
#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/obj_manager.h"
#include "battle/lockstep.h"
#include "battle/online_slot.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/replay.h"
#include "battle/scene_state.h"
#include "battle/setup.h"
#include "battle/tallies.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "foundation/file_wait.h"
#include "foundation/err_log.h"
#include "foundation/file.h"

namespace battle {

namespace {

// Saving the settings file reaches the program's data-file writer and its
// messages, so the program installs it; headless, nothing is saved.
SettingsSaveHook g_settings_save_hook = nullptr;

CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

}  // namespace

// The reset comes first because it would wipe whatever is set below it. The setup is kept by
// pointer, so it must outlive the battle's use of world.setup.
int SetupBattleScene(BattleWorld& world, int32_t commander_code, BtlSetup* setup, int tutorial) {
  BattleState& s = world.state();
  ResetBattleState(&s);
  world.setup = setup;
  s.m_state_flags = kStateFlagRunning;
  s.m_battle_mode = s.m_battle_mode_at_start = setup->m_battle_mode;
  // 15 minutes in mode 0, 8 minutes 20 seconds in the others.
  s.m_remaining_ms = setup->m_battle_mode == 0 ? 900000 : 500000;
  s.m_map_no = setup->m_map_no;
  s.m_skip = s.m_silent = 0;
  s.m_tutorial = tutorial;
  // The setting and m_zoom have opposite senses: a set "zoomed out" means m_zoom 0.
  // SaveViewSettings inverts it back.
  s.m_zoom = GetBattleZoomedOutSetting() != 0 ? 0 : 1;
  ApplyViewSettings(&s);
  s.m_commander_code = commander_code;
  s.m_commander_code2 = -1;
  s.m_default_side = 0;
  // The side fields are bit masks, bit 0 for side 0 and bit 1 for side 1. Code -1 controls no side
  // and views both (3); codes from 10 up belong to side 1, mask 2.
  if (commander_code == -1) {
    s.m_local_sides = 0;
    s.m_view_sides = 3;
  } else {
    const uint8_t mask = commander_code >= 10 ? 2 : 1;
    s.m_local_sides = s.m_view_sides = mask;
  }
  for (SecretPlanSlot& p : s.m_plans) p.m_plan = p.m_plan_active = -1;
  for (int32_t& g : s.m_gauge) g = 0;
  // Worked out from the state, so it has to follow the commander code and side masks.
  const int player = GetPlayerSide(s);
  // The player's two armies get colours 0 and 1, the opponents' 2 and 3. For player side 1, armies
  // 0 to 3 get 2, 3, 0, 1.
  for (int i = 0; i < 4; ++i) s.m_army_colour[i] = i / 2 == player ? i % 2 : i % 2 + 2;
  return 1;
}

// Fills the unit slots block by block and deploys each block around its side's headquarters. A 0
// can leave some units already created; OpenBattle then closes the field.
int CreateBattleUnits(BattleWorld& world, const BtlSetup& setup) {
  BattleState& s = world.state();
  CUnitManager& units = world.units();
  for (int side = 0; side < 2; ++side) {
    s.m_hq_strength[side] = setup.m_hq_strength[side];
    s.m_total_strength[side] = setup.m_hq_strength[side];
  }
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < kTechnologies; ++t) units.technology.level[side][t] = setup.m_technology_level[side][t];
  int in_army[4] = {};
  int placed[2] = {};
  int32_t index = 0;
  // Ten blocks for each side: block 13 is side 1, k 3. A block counts only if its first entry is
  // in use.
  for (int block = 0; block < 20; ++block) {
    const int side = block / 10;
    const int k = block % 10;
    if (setup.m_officers[side][k][0].m_in_use != 1) continue;
    const int army = SetupArmyOf(side, k);
    CKeyedList order;
    for (int j = 0; j < kSetupEntries; ++j) {
      const BtlSetupOfficer& e = setup.m_officers[side][k][j];
      // An army holds eight units, and further entries are skipped without an error. Past this
      // line the slot stays within the army's eight: the third unit of army 2 gets slot 18.
      if (e.m_in_use != 1 || in_army[army] >= 8) continue;
      const int32_t slot = army * 8 + in_army[army];
      if (units.CreateUnit(slot, &e, side, block) == 0) return 0;
      ++in_army[army];
      static constexpr int32_t kKeys[5] = {1, 2, 3, 0, 0};
      CUnitFormation* u = units.GetUnit(slot);
      // The key decides deployment order inside the block: branches 0, 1 and 2 get keys 1, 2 and
      // 3, branches 3 and 4 get 0. A branch out of range is treated as branch 0.
      order.Add(u, kKeys[e.m_routed_branch >= 0 && e.m_routed_branch < 5 ? e.m_routed_branch : 0], true);
      // Numbered in creation order across both sides, before the sort, so it does not follow the
      // deployment order.
      u->m_entry_index = index++;
      s.m_troops_total[side] += e.m_troops;
      // Total strength is the headquarters' strength from above plus all troops created for the
      // side.
      s.m_total_strength[side] += e.m_troops;
    }
    order.SortByKey(true);
    CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
    if (hq == nullptr) return 0;
    for (KeyedListNode* n = order.m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n);
      // The count runs on through all blocks of a side. The first nine units take positions 0 to
      // 8, and every later one shares position 9.
      const int i = placed[side] < 9 ? placed[side] : 9;
      ++placed[side];
      u->PlaceAt(hq->m_deployPos[i], hq->m_deployFacing[i]);
      // The unit has to be placed before it can be asked whether it is blocked; if so it moves to
      // the headquarters' centre and keeps its facing.
      if (u->IsPlacementBlocked() != 0) u->PlaceAt(hq->m_centerPos, hq->m_deployFacing[i]);
    }
  }
  // The lists are read in key order.
  if (const CKeyedList* all = units.GetAllList(); all != nullptr) const_cast<CKeyedList*>(all)->SortByKey(true);
  for (int side = 0; side < 2; ++side)
    if (const CKeyedList* l = units.GetSideList(side); l != nullptr) const_cast<CKeyedList*>(l)->SortByKey(true);
  // Marks the units of the local commander for the interface; a battle without a commander or one
  // being skipped gets no marks.
  if (s.m_commander_code != -1 && s.m_skip == 0) {
    for (int slot = 0; slot < kUnitSlots; ++slot) {
      CUnitFormation* u = units.GetUnit(slot);
      if (u != nullptr && IsBattleParticipant(s, u->m_commander)) u->m_ui_flags |= 0x1u;
    }
  }
  return 1;
}

int OpenBattle(BattleWorld& world, BtlSetup* setup) {
  BattleWorldScope scope(&world);
  // A battle already open is refused and left untouched, which is why this path does not call
  // ReleaseSprite.
  if (world.field_open()) return 0;
  if (world.OpenField() == 0) return 0;
  BattleState& s = world.state();
  // Gate durabilities: the tutorial's are 200; otherwise the main gate takes
  // index 3 and the others the next values from index 0.
  int next = 0;
  for (CBtlObjDoor* gate : world.objects().gates) {
    // Empty gate entries use up no value, and neither does the main gate: with ordinary, main,
    // ordinary, the durabilities come from indexes 0, 3 and 1.
    if (gate == nullptr) continue;
    int32_t d;
    if (IsTutorialBattle(s))
      d = 200;
    else if (gate->m_isMainGate != 0)
      d = setup->m_gate_durability[3];
    else
      d = setup->m_gate_durability[next < 4 ? next++ : 3];
    gate->m_durability = gate->m_lastDurability = d;
  }
  CUnitManager& units = world.units();
  // The order matters: tables, then the manager, then the units. The first failure stops the
  // chain.
  if (units.LoadFormationTables() == 0 || units.Open() == 0 || CreateBattleUnits(world, *setup) == 0) {
    ReleaseSprite(world);
    return 0;
  }
  if (world.tallies() != nullptr) NameTallySlots(world.tallies(), units);
  // The AI is set up in every battle (its set-up writes the gates'
  // directions and plans the routes alike on every machine), then each
  // side's first strategy is chosen.
  if (BattleAi* ai = world.ai(); ai != nullptr) {
    // Needs the gates and units made above, and the strategies below need its routes.
    if (ai->Init(s.m_map_no) == 0) {
      ReleaseSprite(world);
      return 0;
    }
    ai->ChooseInitialStrategy(0);
    ai->ChooseInitialStrategy(1);
  }
  // Delegation toggles: the player's commander follows the saved settings.
  for (int code = 0; code < kCommanderCodes; ++code)
    for (int t = 0; t < 4; ++t) {
      const bool player = IsBattleParticipant(s, code) && s.m_commander_code != -1 && s.m_tutorial == 0;
      // The saved toggle and the delegation flag are opposites: toggle 0 gives 1. Every other
      // commander, and everyone in the tutorial, gets 1.
      s.m_delegation[code][t] = player ? (GetBattleToggleSetting(t) == 0 ? 1 : 0) : 1;
    }
  // The presentation of the open battle (pictures, camera, banners, fog,
  // sounds); it reads the battle state and never writes it.
  if (world.presentation()->OpenScene(*setup) == 0) {
    ReleaseSprite(world);
    return 0;
  }
  return 1;
}

// Does nothing on a closed field, so a failed opening may call it at any stage. The scene goes
// first because it reads the battle state.
void ReleaseSprite(BattleWorld& world) {
  BattleWorldScope scope(&world);
  if (!world.field_open()) return;
  world.presentation()->CloseScene();
  world.state().m_silent = 0;
  world.CloseField();  // the AI's release included
}

int BeginBattle(BattleWorld& world, BtlSetup* setup, int32_t commander_code, int tutorial) {
  std::string why;
  // Checked before anything in the world changes, so a refused setup leaves it as it was.
  if (setup == nullptr || !ValidateBtlSetup(*setup, &why)) {
    char line[160];
    std::snprintf(line, sizeof(line), "invalid battle setup: %s\n", setup == nullptr ? "none" : why.c_str());
    g_err_log.Write(line);
    return 0;
  }
  BattleWorldScope scope(&world);
  setup->m_magic = kBtlSetupMagic;
  SetupBattleScene(world, commander_code, setup, tutorial);
  if (OpenBattle(world, setup) == 0) return 0;
  BattleState& s = world.state();
  // Set after SetupBattleScene, which resets both plans to -1.
  s.m_plans[0].m_plan = setup->m_secret_plan[0];
  s.m_plans[1].m_plan = setup->m_secret_plan[1];
  DirectionManager& d = world.directions();
  d.Reset();
  ResetClock();
  return 1;
}

void RequestBattleOpening(BattleWorld& world) {
  BattleWorldScope scope(&world);
  const BattleState& s = world.state();
  DirectionManager& d = world.directions();
  d.Reset();
  const int side = GetPlayerSide(s);
  // With no single player side there is nobody to open for, and the directions just stay reset.
  if (side != 0 && side != 1) return;
  if (s.m_battle_mode == 0) {
    // Mode 0 introduces the commanding officer, passing null when the record is missing or
    // invalid. The other modes introduce the unit in the side's first slot, 0 or 16.
    const int32_t officer = world.setup != nullptr ? world.setup->m_commander_officer[side] : -1;
    const CPerson* record = officer >= 0 ? GetPerson(officer) : nullptr;
    d.RequestOpeningDirectionOfOfficer(record != nullptr && record->IsValid() ? record : nullptr, side);
  } else {
    d.RequestOpeningDirectionOfUnit(world.units().GetUnit(side * 16));
  }
}

void RequestTutorialIntro(BattleWorld& world) {
  BattleWorldScope scope(&world);
  const BattleState& s = world.state();
  if (IsTutorialAdviceOn(s) && !IsOnlineBattle(s)) world.advice()->RunTutorialIntro();
}

void WriteNextReplay(BattleWorld& world) {
  BattleState& s = world.state();
  const int32_t n = s.m_replay_counter;
  // Ten files are used in rotation, 9 being followed by 0. The number advances even when the write
  // failed. A counter outside the range is set back to 0 and no replay is written this time.
  if (n >= 0 && n <= 9) {
    WriteReplayFile(world, n);
    s.m_replay_counter = (n + 1) % 10;
  } else {
    s.m_replay_counter = 0;
  }
}

std::string BattleEndLine(BattleWorld& world) {
  const BattleState& s = world.state();
  DigestWriter digest;
  world.WriteState(digest);
  const BtlCommandStore& delayed = world.delayed_commands();
  // The history has three entries, indexed by turn: turn 7 reads entry 1. The unsigned cast keeps
  // the index within 0 to 2 for a negative turn as well.
  const uint32_t checksum = static_cast<uint32_t>(s.m_checksum_history[static_cast<uint32_t>(s.m_turn) % 3u]);
  char line[192];
  std::snprintf(line, sizeof(line),
                "battle end: mode %d step %d turn %d winner %d,%d cs 0x%08x dg 0x%016" PRIx64 " commands %d,%d",
                s.m_battle_mode, s.m_step, s.m_turn, s.m_winner[0], s.m_winner[1], checksum,
                digest.Digest(StateSection::kSim), delayed.m_write[0], delayed.m_write[1]);
  return line;
}

// Returns 0 when the battle could not be opened or started, and also for end states 0 to 2.
// `result` is handed just to the war council here; the record is filled in result.cpp.
int RunBattle(BattleWorld& world, BtlSetup* setup, int32_t commander_code, int tutorial, BtlResult* result) {
  if (setup != nullptr) {
    // Stamped before BeginBattle, so validation, units and replay all see the same values.
    setup->m_match_seed = static_cast<int16_t>(GetMatchSeed());
    setup->m_progress_months = static_cast<int16_t>(GetElapsedMonths());
  }
  BattleUi* ui = world.ui();
  ui->BeginLoading();
  const int opened = BeginBattle(world, setup, commander_code, tutorial);
  ui->EndLoading();
  if (opened == 0) return 0;
  ui->BattleOpened();
  BattleWorldScope scope(&world);
  BattleState& s = world.state();
  BattleHooks* scene = world.presentation();
  scene->ShowStillFrame();
  // The peer must answer before the council starts, and a battle without a commander holds no
  // council. Either failure closes the battle that is already open.
  if (WaitForPeerStart(world) == 0 || (commander_code != -1 && world.duel()->RunWarCouncil(setup, result) == 0)) {
    ReleaseSprite(world);
    ui->BattleClosed();
    return 0;
  }
  // The council may have changed the plans.
  s.m_plans[0].m_plan = setup->m_secret_plan[0];
  s.m_plans[1].m_plan = setup->m_secret_plan[1];
  scene->PrepareCommandWindows();
  RequestBattleOpening(world);
  RequestTutorialIntro(world);
  scene->StartBattleMusic();
  scene->ShowStillFrame();
  // Reset once more, after the wait and the council, right before the first frame.
  ResetClock();
  while (RunFrame(0) != 0) {
    // Checked after each frame. The rest of the battle is run by the fast-forward, and the loop is
    // left without asking RunFrame again.
    if (s.m_skip != 0) {
      scene->StopBattleSounds();
      ui->BeginLoading();
      RunFastForward(1);
      ui->EndLoading();
      break;
    }
    CallFramePumpHook();
  }
  scene->StopBattleSounds();
  ui->SetDefaultCursor();
  g_err_log.Write((BattleEndLine(world) + "\n").c_str());
  WriteNextReplay(world);
  // Copied while the battle is still open, since the return value is needed after the release.
  const int32_t end_state = s.m_end_state;
  SaveViewSettings(s);
  ReleaseSprite(world);
  ui->BattleClosed();
  // The cast sends negative states to the upper range, so -1 returns 1 just as 3 does.
  return static_cast<uint32_t>(end_state) <= 2u ? 0 : 1;
}

// Outside mode 0 pause-on-select and speed are forced to 0, whatever was saved. Speeds are held to
// 0 to 2, so a stored 5 acts as 2.
void ApplyViewSettings(BattleState* s) {
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 2 ? 2 : v); };
  const bool mode0 = s->m_battle_mode == 0;
  s->m_auto_pause = mode0 ? GetPauseOnSelectSetting() : 0;
  s->m_speed = mode0 ? clamp(GetBattleSpeedSetting()) : 0;
  s->m_scroll_speed = clamp(GetScrollSpeedSetting());
}

void SaveViewSettings(const BattleState& s) {
  SetBattleZoomedOutSetting(s.m_zoom == 0 ? 1 : 0);
  // Elsewhere these two hold the forced zeros of ApplyViewSettings, and saving them would
  // overwrite the player's choice.
  if (s.m_battle_mode == 0) {
    SetPauseOnSelectSetting(s.m_auto_pause);
    SetBattleSpeedSetting(s.m_speed);
  }
  SetScrollSpeedSetting(s.m_scroll_speed);
  // The tutorial delegates everything regardless of the settings, so its flags must not be saved
  // back.
  if (s.m_tutorial == 0) {
    for (int code = 0; code < kCommanderCodes; ++code) {
      // Takes the first code that is one of the two local commanders and stops there; with both at
      // -1 none matches and the toggles stay as saved.
      if (code != s.m_commander_code && code != s.m_commander_code2) continue;
      for (int t = 0; t < 4; ++t) SetBattleToggleSetting(t, s.m_delegation[code][t] != 0 ? 0 : 1);
      break;
    }
  }
  if (g_settings_save_hook != nullptr) g_settings_save_hook();
}

void SetBattleSettingsSaveHook(SettingsSaveHook hook) { g_settings_save_hook = hook; }

// Sends the start marker and waits for the same four bytes from the peer. An offline battle passes
// at once.
int WaitForPeerStart(BattleWorld& world) {
  BattleState& s = world.state();
  if (!IsOnlineBattle(s)) return 1;
  BattleUi* ui = world.ui();
  LockstepTransport* transport = world.lockstep_link()->Transport();
  uint8_t marker[4];
  for (int i = 0; i < 4; ++i) marker[i] = static_cast<uint8_t>(kPeerStartMarker >> (8 * i));
  const bool sent = transport != nullptr && transport->Send(marker, sizeof(marker));
  ui->BeginLoading();
  const uint32_t start = world.NowMs();
  // The parameter is in seconds.
  const uint32_t limit = static_cast<uint32_t>(GetAdjustParamValue(382)) * 1000u;
  uint8_t got[kLockstepReceiveBytes];
  // `sent` does not change inside the loop: a marker that could not be sent skips the waiting and
  // goes straight to the disconnection below.
  while (sent) {
    const std::size_t n = transport->Receive(got, sizeof(got));
    if (n != 0) {
      ui->EndLoading();
      // The first data received decides: it must be the marker exactly, in length and content, or
      // the start is refused. Nothing is read past it.
      if (n == sizeof(marker) && std::memcmp(got, marker, sizeof(marker)) == 0) return 1;
      g_err_log.Write("peer start refused: not the start marker\n");
      return 0;
    }
    if (world.NowMs() - start > limit) break;
    ui->PumpLoading();
    CallFramePumpHook();
    world.SleepMs(10);
  }
  if (!sent) g_err_log.Write("peer start: the start marker could not be sent\n");
  // Reached by both a timeout and a failed send.
  world.presentation()->PlaySound(17);
  ui->ShowMessage(6119, 1);
  world.online()->RunReportDisconnect(2);
  ui->EndLoading();
  return 0;
}

}  // namespace battle
