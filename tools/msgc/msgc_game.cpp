/*
 * Puts the program's global game data tables into a usable state for one message run and takes
 * them down again. Load sets up memory pool 5 on memory the session owns, resets and links the
 * tables, and reads scenario 0 into them; Connect then hands the message manager its field tables
 * and the biography hook. Bind looks a record up in those tables by kind and id and attaches it to
 * a request. Since the tables, the pool and the hook are global, the two flags record how far Load
 * came, and the destructor undoes just that much.
 */
#include "tools/msgc/msgc_game.h"

#include <cstdint>
#include <filesystem>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/scenario.h"
#include "data/messages/message_manager.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"

namespace msgc {
namespace {

// Both the alignment of the pool's start and the spare bytes allocated to reach it.
constexpr size_t kPoolAlignment = 64;

// Officer biographies come from the message manager, as at start-up.
const char* BiographyMessageText(int32_t message_id) {
  MessageRequest request;
  PrepareMessageRequest(&request, message_id);
  return GetMessageText(&request);
}

// Record `id` of `kind`: inside the table and valid by its kind's rule.
CObject* RecordOf(const std::string& kind, int id) {
  CObject* o = nullptr;
  if (kind == "person") {
    o = GetPerson(id);
  } else if (kind == "force") {
    o = GetForce(id);
  } else if (kind == "district") {
    o = GetDistrict(id);
  } else if (kind == "city") {
    o = GetCity(id);
  } else if (kind == "army") {
    o = GetGunzei(id);
  } else if (kind == "unit") {
    o = GetButai(id);
  } else if (kind == "plan") {
    o = GetHisaku(id);
  } else if (kind == "tech") {
    o = GetTechnology(id);
  } else if (kind == "item") {
    o = GetItem(id);
  }
  // An unknown kind or a failed lookup leaves `o` null, so the null test has to come before
  // IsValid.
  return o && o->IsValid() ? o : nullptr;
}

// Must list the same kinds as RecordOf. It is separate so that Bind can tell a misspelt kind from
// an id with no record.
bool IsRecordKind(const std::string& kind) {
  for (const char* k : {"person", "force", "district", "city", "army", "unit", "plan", "tech", "item"}) {
    if (kind == k) return true;
  }
  return false;
}

}  // namespace

// The order matters: the tables are reset while pool 5 is still attached, then the pool is
// detached, and only after this body does pool_memory_ free the bytes beneath it. The hook is
// cleared even if Connect never ran.
GameDataSession::~GameDataSession() {
  SetOfficerBiographySource(nullptr);
  if (loaded_) {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_adjust_param.ResetTable();
    g_adjust_param.LinkWrappers();
  }
  if (pool_attached_) {
    g_data_file_allocator = nullptr;
    g_memory_pool5.Detach();
  }
}

bool GameDataSession::Load(const std::string& install_folder, std::string* error) {
  std::error_code ec;
  // No scenario file is a success with loaded_ still false: messages without record arguments can
  // run, and Bind refuses the others.
  if (!std::filesystem::is_regular_file(install_folder + "Scenario/Scenario0.dat", ec)) return true;
  // The chunk files take their block tables from pool 5.
  const int pool_size = kMemoryPoolSizes[4];
  pool_memory_ = std::make_unique<unsigned char[]>(static_cast<size_t>(pool_size) + kPoolAlignment);
  const auto base = reinterpret_cast<uintptr_t>(pool_memory_.get());
  // Moves up to the next multiple of 64. With base % 64 = 16 the step is (64 - 16) % 64 = 48; with
  // base already aligned it is 64 % 64 = 0, which is what the outer remainder is for.
  unsigned char* aligned = pool_memory_.get() + (kPoolAlignment - base % kPoolAlignment) % kPoolAlignment;
  pool_attached_ = g_memory_pool5.Initialize(aligned, pool_size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                             kMemoryPoolBucketCount);
  if (!pool_attached_) {
    *error = "cannot set up the memory pool of the game data";
    return false;
  }
  g_data_file_allocator = &g_memory_pool5;
  g_game_data.ResetToConstructedState();
  g_game_data.LinkAll();
  loaded_ = true;  // from here on the destructor puts the tables back
  // The tuning constants are optional (rules read 0 without them).
  LinkAdjustParamTable();
  // Only a return of 1 counts as loaded. On failure loaded_ is already true, so the destructor
  // still clears what was partly read.
  if (LoadScenario(0) != 1) {
    *error = install_folder + "Scenario/Scenario0.dat does not load as scenario 0";
    return false;
  }
  LinkAllGameData();
  return true;
}

void GameDataSession::Connect() {
  // The tables are given by position, so their order (officer, army, secret plan, technology) must
  // be kept.
  SetMessageFieldTables({OfficerColumnTable, ArmyColumnTable, SecretPlanColumnTable, TechnologyColumnTable});
  SetOfficerBiographySource(BiographyMessageText);
}

// Checks the kind, then the game data, then the record, so the message names the first real
// obstacle. The slot is passed on unchecked; RunSession::Run has already limited it to 0..8.
bool GameDataSession::Bind(MessageRequest* request, const std::string& kind, int slot, int id, std::string* error) {
  if (!IsRecordKind(kind)) {
    *error =
        "unknown argument kind '" + kind + "' (person, force, district, city, army, unit, plan, tech, item, num, str)";
    return false;
  }
  if (!loaded_) {
    *error = "record arguments (" + kind + ") need the game data: the install folder has no Scenario/Scenario0.dat";
    return false;
  }
  CObject* record = RecordOf(kind, id);
  if (!record) {
    *error = kind + " " + std::to_string(id) + " is not a record of the scenario";
    return false;
  }
  BindMessageObjectArg(request, slot, record);
  return true;
}

}  // namespace msgc
