// The details scene: the card details dialog over the sample cards. Card
// mode lists every card master and opens on --card; user-card mode lists
// every owned card and opens on the one at --index; the pages mode is a
// card details dialog with a second page, which prints "page N" whenever
// its page changes. The card masters and owned cards come from the service
// folder beside the install tree; the tactics and officers from the sample
// scenario. The loop ends with the row selected last as its result.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "platform/sj.h"
#include "tools/gamedata/sample_content.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/lists/card_details_dialog.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {
namespace {

std::string g_details_kind = "card";
int32_t g_details_card = 0;
int32_t g_details_index = 0;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// The service folder's card masters and owned cards; false when either
// file is missing or refused.
bool LoadServiceCards() {
  const char* install = std::getenv("ORVEX_INSTALL_DIR");
  std::string dir = install != nullptr ? install : "";
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  dir = dir.substr(0, dir.rfind('/') + 1) + "service/";
  const std::string cards = ReadFile(dir + "CNetCardElement.bin");
  const std::string owned = ReadFile(dir + "CNetUserCardElement.bin");
  auto& gd = g_game_data;
  const bool ok = !cards.empty() && !owned.empty() &&
                  ImportNetCards(&gd.m_net_card, cards.data(), cards.size(),
                                 static_cast<int32_t>(cards.size() / gamedata::net_card::kBytes)) &&
                  ImportNetUserCards(&gd.m_net_user_card, owned.data(), owned.size(),
                                     static_cast<int32_t>(owned.size() / gamedata::net_user_card::kBytes));
  if (!ok) std::fprintf(stderr, "details scene: no sample cards in %s\n", dir.c_str());
  return ok;
}

// The sample scenario's tactics and officers (the tactic texts and the
// biographies' message ids).
void LoadScenarioTables() {
  const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
  auto& gd = g_game_data;
  if (const std::string* block = scenario.Block(CTacticsElement::kBlockId)) {
    const size_t n = std::min(block->size(), CTacticsElement::kArrayBytes);
    std::memcpy(gd.m_tactics.records(), block->data(), n);
    gd.m_tactics.set_count(static_cast<int32_t>(n / CTacticsElement::kRecordBytes));
  }
  if (const std::string* block = scenario.Block(CPersonElement::kBlockId)) {
    std::memcpy(gd.m_person.records(), block->data(), std::min(block->size(), CPersonElement::kArrayBytes));
  }
  // The tables' record objects, which the look-ups hand out.
  gd.LinkAll();
}

// The dialog as the scene runs it: OK and cancel end the demo's loop with
// the row selected last, and the pages mode prints its page changes.
class SceneDetails : public CDetailsInfoNetUserCard {
 public:
  void OnOK() override {
    CDetailsInfoNetUserCard::OnOK();
    g_modalResult = m_result_row;
  }
  void OnCancel() override {
    CDetailsInfoNetUserCard::OnCancel();
    g_modalCancel = 0;
    g_modalResult = m_result_row;
  }
  int32_t GetPageCount() override { return pages; }
  const char* PageTitle(int32_t page) const override {
    return page == 1 ? "詳細"_sj : CDetailsInfoNetUserCard::PageTitle(page);
  }
  void Tick(float seconds) override {
    CDetailsInfoNetUserCard::Tick(seconds);
    if (pages > 1 && m_page != printed_page_) {
      printed_page_ = m_page;
      std::printf("page %d\n", static_cast<int>(m_page));
      std::fflush(stdout);
    }
  }
  int32_t pages = 1;

 private:
  int32_t printed_page_ = 0;
};

class DetailsScene : public Scene {
 public:
  DetailsScene(int w, int h) : ground_(w, h) {
    hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
    LoadScenarioTables();
    loaded_ = LoadServiceCards();
    messages_ = StartSceneMessages(system);
    if (GetMessageManager() != nullptr) SetOfficerBiographySource(GetMessageTextOfId);
    const bool user_cards = g_details_kind == "usercard";
    for (int32_t i = 0;; ++i) {
      CObject* item = user_cards ? static_cast<CObject*>(GetNetUserCard(i)) : GetNetCard(i);
      if (item == nullptr) break;
      entries_.push_back({item, 0, 0});
    }
    DialogParams params;
    params.owner_allocator = system;
    params.work_allocator = system;
    params.z = 0x58000;
    params.width = 1024;
    params.height = 372;
    params.content_id = 0x10000;
    params.title_id = user_cards ? 100 : 110;
    dialog_.SetParams(params);
    dialog_.pages = g_details_kind == "pages" ? 2 : 1;
    dialog_.SetEntries(entries_.empty() ? nullptr : entries_.data());
    dialog_.SetEntryCount(static_cast<int32_t>(entries_.size()));
    if (user_cards) {
      const CNetUserCard* owned = GetNetUserCard(g_details_index);
      dialog_.SelectNetUserCard(owned != nullptr ? gamedata::net_user_card::Identifier::Get(owned->record()) : -1);
    } else {
      dialog_.SelectNetCard(g_details_card);
    }
    dialog_.m_style |= kDialogCancelButton | kDialogNoDarkening;
    dialog_.m_frame_style = kDialogFrameNoPicture;
    dialog_.Open();
  }
  ~DetailsScene() override {
    dialog_.Close();
    dialog_.DetachSprites();
    SetOfficerBiographySource(nullptr);
    if (messages_) DestroyMessageManager();
    g_game_data.ResetToConstructedState();
  }
  CWindow* window() override { return &dialog_; }
  bool loaded() const { return loaded_ && !dialog_.m_failed; }

 private:
  SceneGround ground_;
  std::vector<ListEntry> entries_;
  SceneDetails dialog_;
  bool loaded_ = false;
  bool messages_ = false;
};

}  // namespace

void SetDetailsSceneOptions(const std::string& kind, int32_t card, int32_t index) {
  g_details_kind = kind;
  g_details_card = card;
  g_details_index = index;
}

std::unique_ptr<Scene> OpenDetailsScene(int w, int h, EventSink /*sink*/) {
  auto scene = std::make_unique<DetailsScene>(w, h);
  if (!scene->loaded()) return nullptr;
  return scene;
}

}  // namespace widget_scenes
