// The list scene: the sample scenario, the messages and the service blobs
// of the install folder, officers 0..99 revealed, and one selection flow run
// over them when the scene's window first ticks, the lists with their
// picture strips and the card details (the scene installs the factory and
// the details hook). The flow's answer ends the
// scene's loop (the demo prints "result N"); the scene prints the chosen
// row's name (UTF-8) and, for the deck, "cost USED/LIMIT".
#include "tools/widget_demo/scenes/list_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/scenario.h"
#include "data/resources/game_config.h"
#include "data/gamedata/adjust_param.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "graphics/display/display_manager.h"
#include "platform/cp932.h"
#include "tools/mkdata/sample_tree.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "data/gamedata/person_rules.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/columns/record_columns.h"
#include "ui/lists/columns/troop_columns.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/picture_strip_factory.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {

namespace {

constexpr int32_t kWindowId = 0x4C00;
constexpr uint32_t kWindowZ = 0x40000;
constexpr uint32_t kListZ = 0x60000;
// The deck's cost limit in the scene.
constexpr int32_t kDeckCostLimit = 40;
constexpr int kRevealedOfficers = 100;

enum class Items { kOfficers, kTactics, kTroops, kSkills, kTechnology, kHistory, kPlans, kUserCards };

struct FlowSpec {
  const char* name;
  int32_t kind;  // 0: the war council's plan list
  Items items;
  ListColumnTableFn table;
  const ListColumnSet* pages;
  int32_t min, max, box_kind;
  int32_t overlay, no_select_all, cost_mode, record_mode;
};

// The online flows take their set-up from the online scenes' calls.
const FlowSpec kFlows[] = {
    {"officer", 78, Items::kOfficers, OfficerColumnTable, kOfficerMainPages, 0, 1, 0, 0, 0, -1, 0},
    {"tactics", 92, Items::kTactics, TacticsColumnTable, kTacticsPages, 0, 1, 0, 0, 0, -1, 0},
    {"troops", 52, Items::kTroops, HeikaColumnTable, kHeikaPages, 0, 1, 0, 0, 0, -1, 0},
    {"skills", 91, Items::kSkills, SkillColumnTable, kSkillPages, 0, 1, 0, 0, 0, -1, 0},
    {"tech", 98, Items::kTechnology, TechnologyColumnTable, kTechnologyPages1, 0, 1, 0, 0, 0, -1, 0},
    {"history", 74, Items::kHistory, BattleHistoryColumnTable, kBattleHistoryPages, 0, 1, 0, 1, 0, -1, 0},
    {"plans", 58, Items::kPlans, SecretPlanColumnTable, kSecretPlanPages3, 1, 1, 4, 1, 0, -1, 0},
    {"deck", 76, Items::kUserCards, UserCardColumnTable, kUserCardPages, 0, 6, 1, 1, 1, 0, 0},
    {"cards", 76, Items::kUserCards, UserCardColumnTable, kUserCardPages, 1, 1, 3, 1, 0, -1, 0},
    {"council", 0, Items::kPlans, SecretPlanColumnTable, kSecretPlanPages3, 1, 1, 0, 0, 0, -1, 0},
    {"officer-record", 78, Items::kOfficers, OfficerColumnTable, kOfficerMainPages, 0, 1, 0, 0, 0, -1, 1},
    {"plan-record", 58, Items::kPlans, SecretPlanColumnTable, kSecretPlanPages1, 0, 1, 0, 0, 0, -1, 1},
};

std::string g_flow = "tactics";
std::string g_install;

const FlowSpec* FindFlow(const std::string& name) {
  for (const FlowSpec& f : kFlows) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

template <class T>
void Append(T& table, int limit, std::vector<ListEntry>* out) {
  int n = static_cast<int>(T::kCapacity);
  if constexpr (requires { table.count(); }) n = std::min(n, static_cast<int>(table.count()));
  n = std::min(n, limit);
  for (int i = 0; i < n; ++i) out->push_back({table.Item(i), 1, 0});
}

std::vector<ListEntry> EntriesOf(Items items) {
  auto& gd = g_game_data;
  std::vector<ListEntry> out;
  switch (items) {
    case Items::kOfficers:
      Append(gd.m_person, kRevealedOfficers, &out);
      break;
    case Items::kTactics:
      Append(gd.m_tactics, 1 << 16, &out);
      break;
    case Items::kTroops:
      Append(gd.m_heika, 1 << 16, &out);
      break;
    case Items::kSkills:
      Append(gd.m_skill, 1 << 16, &out);
      break;
    case Items::kTechnology:
      Append(gd.m_technology, 1 << 16, &out);
      break;
    case Items::kHistory:
      Append(gd.m_net_history, 1 << 16, &out);
      break;
    case Items::kPlans:
      Append(gd.m_hisaku, 1 << 16, &out);
      break;
    case Items::kUserCards:
      Append(gd.m_net_user_card, 1 << 16, &out);
      break;
  }
  return out;
}

bool ReadFile(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return true;
}

// The service's blobs beside the install folder; a blob that is missing or
// refused leaves its table empty and is reported.
void ImportServiceBlobs(const std::string& install) {
  const std::filesystem::path service = mkdata::sample_tree::ServiceFolder(install);
  const struct {
    const char* file;
    bool (*import)(const std::string&);
  } kBlobs[] = {
      {"CNetCardElement.bin",
       [](const std::string& b) {
         return ImportNetCards(&g_game_data.m_net_card, b.data(), b.size(),
                               static_cast<int32_t>(b.size() / gamedata::net_card::kBytes));
       }},
      {"CNetUserCardElement.bin",
       [](const std::string& b) {
         return ImportNetUserCards(&g_game_data.m_net_user_card, b.data(), b.size(),
                                   static_cast<int32_t>(b.size() / gamedata::net_user_card::kBytes));
       }},
      {"CNetHistoryElement.bin",
       [](const std::string& b) {
         return ImportNetHistory(&g_game_data.m_net_history, b.data(), b.size(),
                                 static_cast<int32_t>(b.size() / gamedata::net_history::kBytes));
       }},
      {"CNetConfig.bin", [](const std::string& b) { return ImportNetConfig(b.data(), b.size()); }},
  };
  for (const auto& blob : kBlobs) {
    std::string bytes;
    if (!ReadFile(service / blob.file, &bytes) || !blob.import(bytes)) {
      std::fprintf(stderr, "list scene: %s not imported\n", (service / blob.file).c_str());
    }
  }
}

// The game data's files take their block tables from pool 5, which the
// program sets up at start; a runtime without it (the demo's, the UI
// harness's) gets one for the loading only. The tuning constants, then
// scenario 0; false when either does not load.
bool LoadInstallData() {
  std::vector<unsigned char> memory;
  const bool own_pool = g_data_file_allocator == nullptr;
  if (own_pool) {
    const int size = kMemoryPoolSizes[4];
    memory.resize(static_cast<size_t>(size) + 64);
    const auto base = reinterpret_cast<uintptr_t>(memory.data());
    unsigned char* aligned = memory.data() + (64 - base % 64) % 64;
    if (!g_memory_pool5.Initialize(aligned, size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                   kMemoryPoolBucketCount)) {
      return false;
    }
    g_data_file_allocator = &g_memory_pool5;
  }
  const bool constants = LinkAdjustParamTable() == 1;
  if (!constants) std::fprintf(stderr, "list scene: the tuning constants do not load\n");
  const bool loaded = constants && LoadScenario(0) == 1;
  if (own_pool) {
    g_data_file_allocator = nullptr;
    g_memory_pool5.Detach();
  }
  return loaded;
}

void RevealOfficers() {
  uint8_t* bits = g_game.m_config.revealed_officers;
  for (int i = 0; i < kRevealedOfficers; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, bits + 4 * (i / 32), sizeof(word));
    word |= 1u << (i % 32);
    std::memcpy(bits + 4 * (i / 32), &word, sizeof(word));
  }
}

// Runs its step once, at its first tick.
class FlowWindow final : public SceneWindow {
 public:
  FlowWindow(EventSink sink, std::function<void()> step) : SceneWindow(std::move(sink)), step_(std::move(step)) {}
  void Tick(float seconds) override {
    SceneWindow::Tick(seconds);
    if (started_) return;
    started_ = true;
    step_();
  }
  bool started() const { return started_; }

 private:
  std::function<void()> step_;
  bool started_ = false;
};

class ListScene final : public Scene {
 public:
  ListScene(int w, int h, EventSink sink, const FlowSpec& spec)
      : spec_(spec), ground_(w, h), window_(std::move(sink), [this] { RunFlow(); }) {
    owns_messages_ = StartSceneMessages(g_p_display_manager->m_p_allocator);
    // The lists open with their picture strips, and a card list's details
    // box opens the card details, as in the program.
    SetListPictureStripFactory(GetImageListStripFactory());
    SetNetUserCardDetailsHook(RunNetUserCardDetails);
    if (GetMessageManager() != nullptr) SetOfficerBiographySource(GetMessageTextOfId);
    entries_ = EntriesOf(spec_.items);
    window_.Setup(g_p_display_manager->m_p_allocator, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    window_.Open();
  }
  ~ListScene() override {
    window_.Close();
    window_.ReleaseGraphics();
    SetListPictureStripFactory(nullptr);
    SetNetUserCardDetailsHook(nullptr);
    SetOfficerBiographySource(nullptr);
    if (owns_messages_) DestroyMessageManager();
  }
  CWindow* window() override { return &window_; }
  std::string result_line() const override { return line_; }
  // Still once the flow runs: its list (or the hint over it) is up.
  bool Held() const override { return window_.started(); }
  // The flow's list holds the input.
  bool ShowsDialogEnd() const override {
    return g_p_display_manager != nullptr && dynamic_cast<CListBase*>(g_p_display_manager->m_p_modal_root) != nullptr;
  }

 private:
  void RunFlow() {
    hvgl::IMemoryAllocator* allocator = g_p_display_manager->m_p_allocator;
    const int32_t n = static_cast<int32_t>(entries_.size());
    int32_t result = -1;
    if (spec_.kind == 0) {
      result = OpenCouncilSecretPlanList(allocator, kListZ, entries_.data(), n);
    } else {
      SelectionFlow flow;
      flow.Init();
      flow.m_overlay = spec_.overlay;
      flow.m_no_select_all = spec_.no_select_all;
      flow.m_cost_mode = spec_.cost_mode;
      flow.m_cost_limit = spec_.cost_mode == 0 ? kDeckCostLimit : 0;
      flow.m_record_mode = spec_.record_mode;
      result = RunSelectionFlow(&window_, &flow, spec_.kind, entries_.data(), n, spec_.min, spec_.max, spec_.box_kind,
                                spec_.pages, kListZ, allocator, allocator, 0);
    }
    if (result >= 0 && result < n) {
      const ListColumn* name = spec_.table(spec_.pages[0].m_columns[0]);
      const char* text = name != nullptr && name->m_text != nullptr
                             ? name->m_text(entries_[static_cast<size_t>(result)].item)
                             : nullptr;
      line_ = platform::Cp932ToUtf8(text != nullptr ? text : "");
      std::printf("%s\n", line_.c_str());
    }
    if (spec_.cost_mode == 0) {
      // The checked cards by their identifiers (master index and cost in
      // brackets), in the order the flow left the entries.
      int32_t used = 0;
      std::string checked = "checked";
      for (const ListEntry& e : entries_) {
        if (e.checked == 0) continue;
        const auto* card = static_cast<const CNetUserCard*>(e.item);
        const int32_t cost = GetUserCardCost(card);
        used += cost;
        checked += " " + std::to_string(gamedata::net_user_card::Identifier::Get(card->record())) + "(" +
                   std::to_string(gamedata::net_user_card::MasterIndex::Get(card->record())) + "/" +
                   std::to_string(cost) + ")";
      }
      std::printf("%s\n", checked.c_str());
      line_ = "cost " + std::to_string(used) + "/" + std::to_string(kDeckCostLimit);
      std::printf("%s\n", line_.c_str());
    }
    std::fflush(stdout);
    // The scene's own loop ends with the flow's answer.
    if (result == -1) {
      g_modalCancel = 1;
    } else {
      g_modalResult = result;
    }
  }

  const FlowSpec& spec_;
  SceneGround ground_;
  FlowWindow window_;
  std::vector<ListEntry> entries_;
  std::string line_;
  bool owns_messages_ = false;
};

}  // namespace

bool IsListSceneFlow(const std::string& name) { return FindFlow(name) != nullptr; }

void SetListSceneFlow(const std::string& name, const std::string& install) {
  g_flow = name;
  g_install = install;
}

bool ListSceneRowPoint(int row, int* x, int* y) {
  auto* list = g_p_display_manager != nullptr ? dynamic_cast<CListBase*>(g_p_display_manager->m_p_modal_root) : nullptr;
  if (list == nullptr || list->m_p_area == nullptr || row < 0) return false;
  const IntPoint a = list->m_p_area->GetAbsolutePos();
  const int32_t pitch = list->m_p_area->m_row_pitch;
  *x = a.x + 40;
  *y = a.y + row * pitch + pitch / 2;
  return true;
}

bool LoadListSceneData(const std::string& install) {
  g_game_data.ResetToConstructedState();
  if (!LoadInstallData()) {
    std::fprintf(stderr, "list scene: the sample scenario does not load\n");
    return false;
  }
  LinkAllGameData();
  ImportServiceBlobs(install);
  RevealOfficers();
  return true;
}

std::unique_ptr<Scene> OpenListScene(int w, int h, EventSink sink) {
  const FlowSpec* spec = FindFlow(g_flow);
  if (spec == nullptr || !LoadListSceneData(g_install)) return nullptr;
  return std::make_unique<ListScene>(w, h, std::move(sink), *spec);
}

}  // namespace widget_scenes
