#include "battle/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle/digest.h"
#include "battle/field/battle_map_tables.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "battle/tallies.h"
#include "platform/memory.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/support/tree_paths.h"

namespace battle {
namespace {

class BattleFieldWorld : public test::FieldTest {};

// Two worlds of different maps in one thread answer their own questions,
// and their dumps differ only where the maps do.
TEST_F(BattleFieldWorld, TwoWorldsKeepApart) {
  OpenArchives(SampleMaps());
  BattleWorld* castle = OpenWorld(46);
  BattleWorld* valley = OpenWorld(47);
  BattleWorld* castle2 = OpenWorld(46);
  ASSERT_TRUE(castle && valley && castle2);
  // The archives are closed; the worlds hold everything they need.
  ReleaseResourceArchivesForTesting();
  auto route_length = [](BattleWorld* w, FieldPos from, FieldPos to) {
    BattleWorldScope scope(w);
    UnitRoute route;
    const int ok = SearchGridPath(from, &w->grid(), &route, to, nullptr, PATHF_HEIGHT_STEP, 0, -1);
    const int32_t n = ok ? route.m_cells.m_count : -1;
    ResetUnitRoute(&route);
    return n;
  };
  const FieldPos from = GridCellCenterPos({66, 94}), to = GridCellCenterPos({66, 36});
  const int32_t in_castle = route_length(castle, from, to);
  const int32_t in_valley = route_length(valley, from, to);
  EXPECT_NE(in_castle, in_valley);
  EXPECT_EQ(in_castle, route_length(castle2, from, to));
  {
    BattleWorldScope scope(castle);
    EXPECT_EQ(4, ObjManager()->m_gateCount);
    EXPECT_NE(nullptr, GetGate(3));
    BattleWorldScope inner(valley);
    EXPECT_EQ(2, ObjManager()->m_gateCount);
    EXPECT_EQ(nullptr, GetGate(3));
    EXPECT_EQ(valley->allocator(), BattleAllocator());
  }
  EXPECT_EQ(nullptr, CurrentWorldOrNull());
  EXPECT_EQ(nullptr, BattleAllocator());
  // Dumps: the same map gives the same text; another map differs in the
  // grid and objects, not in the rest of the state.
  auto dump = [](BattleWorld* w) {
    DumpWriter d;
    w->WriteState(d);
    return d.text();
  };
  const std::string a = dump(castle), b = dump(valley), c = dump(castle2);
  EXPECT_EQ(a, c);
  // name -> value per dump line "section name = value".
  auto fields = [](const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      const size_t eq = line.find(" = ");
      out[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return out;
  };
  const auto fa = fields(a), fb = fields(b);
  EXPECT_GT(fa.size(), 16384u * 10);
  std::set<std::string> differing;
  auto group = [](const std::string& key) { return key.substr(0, key.find_first_of("[.", key.find(' ') + 1)); };
  for (const auto& [key, value] : fa) {
    const auto it = fb.find(key);
    if (it == fb.end() || it->second != value) differing.insert(key.rfind("sim state", 0) == 0 ? key : group(key));
  }
  for (const auto& [key, value] : fb) {
    if (!fa.count(key)) differing.insert(group(key));
  }
  const std::set<std::string> allowed = {"sim grid", "sim objects", "sim hq",     "sim hq",   "sim fort",
                                         "sim gate", "local fort",  "local gate", "local hq", "sim state.map_no"};
  for (const std::string& g : differing) EXPECT_TRUE(allowed.count(g)) << g;
  EXPECT_TRUE(differing.count("sim grid"));
  EXPECT_TRUE(differing.count("sim state.map_no"));
  // Digests follow the dumps; machine-local values stay out of `sim`.
  DigestWriter da, db, dc;
  castle->WriteState(da);
  valley->WriteState(db);
  castle2->state().m_frame_ms = 1234;
  castle2->state().m_local_sides = 2;
  castle2->WriteState(dc);
  EXPECT_EQ(da.Digest(StateSection::kSim), dc.Digest(StateSection::kSim));
  EXPECT_NE(da.Digest(StateSection::kLocal), dc.Digest(StateSection::kLocal));
  EXPECT_NE(da.Digest(StateSection::kSim), db.Digest(StateSection::kSim));
}

// An arena over reserved memory that counts its attachments and notes how
// many blocks were still in use when it was released.
class CountingArena final : public BattleArena {
 public:
  CountingArena() : buffer_(platform::ReserveMemory(kBattleArenaSize)) {}
  ~CountingArena() override {
    heap_.Detach();
    platform::ReleaseMemory(buffer_, kBattleArenaSize);
  }
  hvgl::IMemoryAllocator* Attach() override {
    Release();
    ++attaches;
    attached = buffer_ != nullptr && heap_.Initialize(buffer_, static_cast<int>(kBattleArenaSize), 4, 4, 16);
    return attached ? &heap_ : nullptr;
  }
  void Release() override {
    if (!attached) return;
    ++releases;
    blocks_at_release = heap_.CountUsedBlocks();
    heap_.Detach();
    attached = false;
  }
  int attaches = 0;
  int releases = 0;
  int blocks_at_release = -1;
  bool attached = false;

 private:
  void* buffer_;
  hvgl::CMemoryAllocator heap_;
};

// A world over an arena holds it only while its field is open: attached by
// OpenField, released by CloseField (a failed open and the world's end
// included) after everything the field took from it was given back.
TEST_F(BattleFieldWorld, AnArenaIsHeldOnlyWhileTheFieldIsOpen) {
  OpenArchives(SampleMaps());
  CountingArena arena;
  {
    BattleWorld world(&arena, nullptr);
    EXPECT_EQ(nullptr, world.allocator());
    EXPECT_EQ(0, arena.attaches);
    world.state().m_map_no = 46;
    world.state().m_battle_mode = 4;
    world.state().m_army_colour[0] = 0;
    world.state().m_army_colour[2] = 2;
    ASSERT_EQ(1, world.OpenField());
    EXPECT_TRUE(arena.attached);
    ASSERT_NE(nullptr, world.allocator());
    EXPECT_GT(world.allocator()->CountUsedBlocks(), 0);
    world.CloseField();
    EXPECT_FALSE(arena.attached);
    EXPECT_EQ(nullptr, world.allocator());
    EXPECT_EQ(0, arena.blocks_at_release);
    EXPECT_EQ(1, arena.releases);

    world.state().m_map_no = 99;  // no such map: the open fails
    EXPECT_EQ(0, world.OpenField());
    EXPECT_FALSE(arena.attached);
    EXPECT_EQ(nullptr, world.allocator());

    world.state().m_map_no = 47;
    ASSERT_EQ(1, world.OpenField());
    EXPECT_TRUE(arena.attached);
  }
  EXPECT_FALSE(arena.attached) << "the world's end closes the field";
  EXPECT_EQ(3, arena.attaches);
  EXPECT_EQ(3, arena.releases);
  EXPECT_EQ(0, arena.blocks_at_release);
}

// Hashes value by value: the digest of a writer that names every value.
class ValueByValueDigest final : public StateWriter {
 public:
  void Value(const char* group, int32_t index, const char* field, uint64_t value, int bytes) override {
    inner.SetSection(section());
    inner.Value(group, index, field, value, bytes);
  }
  DigestWriter inner;
};

// The digest takes the grid in blocks of raw bytes; they must be the bytes
// the named values give, in both sections, before and after a cell changes.
TEST_F(BattleFieldWorld, DigestOfBlocksEqualsTheValueByValueDigest) {
  OpenArchives(SampleMaps());
  BattleWorld* w = OpenWorld(46);
  ASSERT_NE(nullptr, w);
  auto both = [&](uint64_t* sim, uint64_t* local) {
    DigestWriter blocks;
    ValueByValueDigest values;
    w->WriteState(blocks);
    w->WriteState(values);
    for (StateSection section : {StateSection::kSim, StateSection::kLocal})
      EXPECT_EQ(values.inner.Digest(section), blocks.Digest(section)) << static_cast<int>(section);
    *sim = blocks.Digest(StateSection::kSim);
    *local = blocks.Digest(StateSection::kLocal);
  };
  uint64_t sim0, local0, sim1, local1;
  both(&sim0, &local0);
  {
    BattleWorldScope scope(w);
    w->grid().cells[kGridCellCount - 1].m_object = -7;
    w->grid().marks[5000].words[4] ^= 1u << 31;
  }
  both(&sim1, &local1);
  EXPECT_NE(sim0, sim1);
  EXPECT_EQ(local0, local1);
}

TEST(BattleFieldWorldState, StateOperations) {
  BattleState s;
  ResetBattleState(&s);
  EXPECT_EQ(-1, s.m_last_peer_turn);
  EXPECT_EQ(-1, s.m_commander_code);
  EXPECT_EQ(-1, s.m_end_state);
  EXPECT_EQ(1, s.m_pause_owned);
  EXPECT_EQ(-1, s.m_plans[1].m_plan);
  s.m_replay_counter = 7;
  ResetBattleState(&s);
  EXPECT_EQ(7, s.m_replay_counter);
  AddTacticGauge(&s, 3, 150);
  AddTacticGauge(&s, 3, 150);
  EXPECT_EQ(200, s.m_gauge[3]);
  EXPECT_EQ(0, SpendTacticGauge(&s, 3, 201));
  EXPECT_EQ(1, SpendTacticGauge(&s, 3, 120));
  EXPECT_EQ(80, s.m_gauge[3]);
  AddTacticGauge(&s, 25, 10);  // no such code: nothing
  ReduceHeadquartersStrength(&s, 1, 10);
  EXPECT_EQ(0, s.m_hq_strength[1]);
  AddHeadquartersStrength(&s, 1, 500);
  ReduceHeadquartersStrength(&s, 1, 200);
  AddReserveTroops(&s, 0, 40);
  EXPECT_EQ(300, s.m_hq_strength[1]);
  EXPECT_EQ(40, s.m_reserve[0]);
  EXPECT_EQ(0, GetPlayerSide(s));
  s.m_local_sides = 2;
  EXPECT_EQ(1, GetPlayerSide(s));
  EXPECT_EQ(0, GetEnemySide(s));
  s.m_local_sides = 0;
  s.m_default_side = 2;
  EXPECT_EQ(2, GetEnemySide(s));
  s.m_tutorial = 1;
  s.m_advice_on = 1;
  s.m_battle_mode = 5;
  EXPECT_TRUE(IsTutorialAdviceOn(s));
  EXPECT_TRUE(IsAdvicePending(s, 10));
  s.m_advice_shown = uint64_t{1} << 10;
  EXPECT_FALSE(IsAdvicePending(s, 10));
  EXPECT_TRUE(IsAdvicePending(s, 63));
  for (int mode : {1, 2}) {
    s.m_battle_mode = mode;
    EXPECT_TRUE(IsOnlineBattle(s));
    EXPECT_FALSE(IsTutorialBattle(s));
  }
  s.m_commander_code = 12;
  EXPECT_TRUE(IsBattleParticipant(s, 12));
  EXPECT_FALSE(IsBattleParticipant(s, 11));
  s.m_state_flags = 0x8002;
  EXPECT_TRUE(HasStateFlag(s, kStateFlagRunning));
  EXPECT_FALSE(HasStateFlag(s, 0x1));
}

TEST(BattleFieldWorldState, Tallies) {
  BattleTallies t;
  t.units[3].officer = 9;
  t.gate_broken_announced = 1;
  ResetBattleTallies(&t);
  EXPECT_EQ(-1, t.units[3].officer);
  EXPECT_EQ(-1, t.headquarters[1].officer);
  EXPECT_EQ(0, t.gate_broken_announced);
  EXPECT_EQ(0, GetFortShare(t, 0));
  // Side 0 holds two forts for 10 s, side 1 one for 30 s: 40 and 60.
  CBtlObjManager objects;
  CBtlObjFort f0, f1, f2, neutral;
  f0.SetSide(0), f1.SetSide(0), f2.SetSide(1), neutral.SetSide(2);
  objects.forts[0] = &f0, objects.forts[1] = &f1, objects.forts[2] = &f2, objects.forts[5] = &neutral;
  for (int step = 0; step < 100; ++step) {
    objects.forts[2] = step < 100 ? &f2 : nullptr;
    AddFortPoints(&t, objects);
  }
  for (int step = 0; step < 200; ++step) {
    objects.forts[0] = objects.forts[1] = nullptr;
    AddFortPoints(&t, objects);
  }
  EXPECT_EQ(20000, t.fort_points[0][0] + t.fort_points[1][0]);
  EXPECT_EQ(30000, t.fort_points[2][1]);
  EXPECT_EQ(0, t.fort_points[5][0] + t.fort_points[5][1]);
  EXPECT_EQ(40, GetFortShare(t, 0));
  EXPECT_EQ(60, GetFortShare(t, 1));
  EXPECT_EQ(0, GetFortShare(t, 2));
  GetTallySlot(&t, 1, 2)->damage_dealt = 77;
  EXPECT_EQ(77, GetTallyDamageDealt(t, 1, 2));
  EXPECT_EQ(77, t.units[18].damage_dealt);
  EXPECT_EQ(nullptr, GetTallySlot(&t, 1, 16));
  EXPECT_EQ(nullptr, GetTallySlot(&t, 2, 0));
  EXPECT_EQ(16, GetTallySlotsPerSide());
  for (auto*& f : objects.forts) f = nullptr;
}

// The variable a declaration names: the last identifier before '=', ';',
// '{' or '['; empty for a function (a parenthesis comes first).
std::string DeclaredName(const std::string& decl) {
  const size_t stop = decl.find_first_of("=;{[");
  const std::string head = decl.substr(0, stop);
  if (head.find('(') != std::string::npos) return "";
  size_t end = head.find_last_not_of(" \t");
  if (end == std::string::npos) return "";
  size_t begin = end;
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(head[begin - 1])) || head[begin - 1] == '_')) --begin;
  return head.substr(begin, end - begin + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Battle code keeps no mutable statics but the listed ones (the do-nothing
// slot objects, the interface, online, duel, advice and movie defaults, the settings-save hook,
// the peer mode's connection, per thread the current world and the step
// profile, and on the window's thread the HUD's scene slot with its
// do-nothing scene and the battle's sprite screen while a cut-in's screen
// is up): no other non-const `static` or `thread_local` data and no other
// namespace-scope variable.
TEST(BattleFieldWorldStatics, NoMutableStatics) {
  const std::set<std::string> allowed = {"g_null_battle_hooks",
                                         "g_default_battle_hooks",
                                         "g_default_advice",
                                         "g_advice_off",
                                         "t_current_world",
                                         "g_absent_duel_council",
                                         "g_null_ui",
                                         "g_default_ui",
                                         "g_null_online",
                                         "g_default_online",
                                         "g_settings_save_hook",
                                         "g_peer_statics",
                                         "t_step_phase_profile",
                                         "g_absent_movies",
                                         "g_movies",
                                         "g_default_duel_council",
                                         "g_no_scene",
                                         "g_hud_scene",
                                         "g_battle_screen"};
  static const char* const kNotVariables[] = {"using ",   "namespace ",    "class ",  "struct ",          "enum ",
                                              "template", "typedef ",      "extern ", "inline constexpr", "constexpr ",
                                              "const ",   "static_assert", "friend ", "return ",          "}"};
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ORVEX_SOURCE_DIR) + "/battle")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const size_t text = line.find_first_not_of(' ');
      if (text == std::string::npos || line.compare(text, 2, "//") == 0 || line[text] == '#') continue;
      std::string t = line.substr(text);
      std::string decl;
      if (StartsWith(t, "static ") || StartsWith(t, "thread_local ")) {
        while (StartsWith(t, "static ") || StartsWith(t, "thread_local ") || StartsWith(t, "inline ")) {
          t = t.substr(t.find(' ') + 1);
        }
        if (StartsWith(t, "const ") || StartsWith(t, "constexpr ") || StartsWith(t, "constinit const ")) continue;
        decl = t;
      } else if (text == 0 && line.back() == ';') {
        bool skip = false;
        for (const char* k : kNotVariables) skip = skip || StartsWith(t, k);
        if (skip) continue;
        decl = t;
      } else {
        continue;
      }
      const std::string name = DeclaredName(decl);
      if (!name.empty()) found.insert(entry.path().filename().string() + ": " + name);
    }
  }
  std::set<std::string> names;
  for (const std::string& f : found) {
    const std::string name = f.substr(f.find(": ") + 2);
    names.insert(name);
    EXPECT_TRUE(allowed.count(name)) << f;
  }
  EXPECT_TRUE(names.count("t_current_world"));
  EXPECT_TRUE(names.count("g_default_ui"));
}

}  // namespace
}  // namespace battle
