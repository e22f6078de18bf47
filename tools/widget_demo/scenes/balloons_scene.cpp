// The balloons scene: eleven markers ('!'..'+') labelled with skill names,
// the first showing its skill's balloon while the mouse is over it; one
// balloon of each content kind (an officer, a technology, a skill, a free
// text, a card's skills and tactic) placed on the four sides of anchors
// near the screen's edges; a pull-down button of five entries, the fourth
// disabled, that prints "pull-down N" and takes the chosen entry as its
// caption; the fixture card in classes 0, 1, 2 and 3; and the record panel
// of a fixture player record, which the scene installs as the player-record
// source (no online image source: only the texts show).
#include <cstdio>
#include <cstring>
#include <set>

#include "data/gamedata/game_data.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/small_helpers.h"
#include "platform/sj.h"
#include "tools/gamedata/record_builders.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/marker_view.h"
#include "ui/widgets/pull_down.h"

namespace widget_scenes {

namespace {

namespace gt = gamedata_tools;

constexpr uint32_t kBackground = 0xFF283038;
constexpr uint32_t kWindowZ = MakeZKey(0x100, 0);
constexpr int32_t kWindowId = 0x7000;
constexpr int32_t kPullDownId = 0x7600;
constexpr IntRect kPullDownRect{820, 520, 220, 36};
constexpr int kCard = 3;
constexpr int kMarkers = 11;
constexpr int kShownBalloons = 6;

const char* const kSkillNames[20] = {"騎射"_sj, "連射"_sj, "突破"_sj, "突進"_sj, "攻城"_sj, "奮闘"_sj, "鉄壁"_sj,
                                     "鼓舞"_sj, "威圧"_sj, "火計"_sj, "混乱"_sj, "治療"_sj, "遠見"_sj, "伏兵"_sj,
                                     "奇襲"_sj, "急襲"_sj, "精鋭"_sj, "練達"_sj, "剛勇"_sj, "神算"_sj};
const char* const kEntryTexts[5] = {"歩兵"_sj, "騎兵"_sj, "弓兵"_sj, "工兵"_sj, "水軍"_sj};

template <class B>
void Store(uint8_t* at, const B& b) {
  if (b.ok()) std::memcpy(at, b.bytes().data(), b.size());
}

// The sample records the scene shows: twenty skills with descriptions, an
// officer with skills 3 and 12, a technology, a tactic, the fixture card and
// an owned copy of it.
void WriteSceneRecords() {
  g_game_data.ResetToConstructedState();
  g_game_data.LinkAll();
  for (int id = 0; id < 20; ++id) {
    Store(g_game_data.m_skill.Record(id), gt::SkillBuilder().Id(id).Name(kSkillNames[id]));
    const char* description = "部隊の攻撃力が上がる"_sj;
    std::memcpy(g_game_data.m_skill.Record(id) + 16, description, std::strlen(description) + 1);
  }
  auto officer = gt::PersonBuilder::Blank(5);
  officer.FamilyName("張"_sj).GivenName("文遠"_sj).BaseLeadership(92).BaseWar(90).BaseIntelligence(78);
  officer.BasePolitics(51).SkillFlag(3, 1).SkillFlag(12, 1);
  Store(g_game_data.m_person.Record(5), officer);
  gt::TechnologyBuilder technology;
  technology.Name("兵法"_sj);
  Store(g_game_data.m_technology.Record(2), technology);
  const char* tech_text = "部隊の能力を引き上げる"_sj;
  std::memcpy(g_game_data.m_technology.Record(2) + 24, tech_text, std::strlen(tech_text) + 1);
  gt::TacticBuilder tactic;
  tactic.Id(4).Name("突撃"_sj).Description("敵部隊に突撃する"_sj);
  Store(g_game_data.m_tactics.Record(4), tactic);
  uint8_t* value = g_game_data.m_tactics.Record(4) + 80;
  value[0] = 25;  // the tactic value 25 (2 in the card's digits)
  g_game_data.m_tactics.set_count(5);
  gt::NetCardBuilder card;
  card.FaceId(5).FamilyName("張"_sj).GivenName("文遠"_sj).Troops(4321).Cost(12);
  card.Leadership(50).War(60).Intelligence(70).Heika(2).Tactic(4).Rarity(3);
  card.Skill(0, 12).Skill(1, 0).Skill(2, 15).Skill(3, 9).Skill(4, 19);
  Store(g_game_data.m_net_card.Record(kCard), card);
  g_game_data.m_net_card.set_count(kCard + 1);
  Store(g_game_data.m_net_user_card.Record(0), gt::NetUserCardBuilder().MasterIndex(kCard).Experience(450));
  g_game_data.m_net_user_card.set_count(1);
}

uint8_t g_player_record[268];
const uint8_t* ScenePlayerRecord(int) { return g_player_record; }

void WritePlayerRecord() {
  std::memset(g_player_record, 0, sizeof g_player_record);
  const char* name = "見本の対戦者"_sj;
  std::memcpy(g_player_record, name, std::strlen(name));
  const int32_t values[5] = {7500, 12345678, 40, 30, 10};  // points, position, battles, wins, losses
  for (int i = 0; i < 5; ++i) std::memcpy(g_player_record + 140 + 4 * i, &values[i], 4);
}

class BalloonsScene final : public Scene {
 public:
  BalloonsScene(int w, int h, EventSink sink)
      : window_([this, sink = std::move(sink)](const ViewEvent& e) {
          if (sink) sink(e);
          OnWindowEvent(e);
        }) {
    for (int part : {1256, 759, 768, 771, 651, 1682, 1774, 1820}) groups_.insert(GroupOf(part));
    for (int g : groups_) LoadImageGroup(g);
    allocator_ = g_p_display_manager->m_p_allocator;
    WriteSceneRecords();
    WritePlayerRecord();
    SetPlayerRecordSource(ScenePlayerRecord);
    Build(w, h);
  }
  ~BalloonsScene() override {
    window_.Close();
    for (CMarkerView& m : markers_) {
      DetachChildView(&window_, &m);
      m.ReleaseGraphics();
    }
    DetachChildView(&window_, &pull_down_);
    pull_down_.ReleaseGraphics();
    for (PictureView& v : pictures_) DetachChildView(&window_, &v);
    for (PictureView& v : pictures_) v.ReleaseGraphics();
    for (CBalloonInfo& b : shown_) b.Release();
    DestroyBalloonInfo(&g_balloon_holder);
    window_.ReleaseGraphics();
    DeleteSurface(background_);
    SetPlayerRecordSource(nullptr);
    for (int g : groups_) ReleaseImageGroup(g);
  }
  CWindow* window() override { return &window_; }

 private:
  static constexpr int kPictures = 5;

  void Picture(COrvexSurface* surface, const IntRect& rect) {
    if (surface == nullptr || next_picture_ >= kPictures) {
      DeleteSurface(surface);
      return;
    }
    pictures_[next_picture_].Show(surface, rect, 0x7100 + next_picture_, &window_);
    ++next_picture_;
  }

  // A balloon of its own, shown beside the anchor.
  void ShowBalloon(int i, int kind, const void* param, const IntRect& anchor, int side) {
    CBalloonInfo& b = shown_[i];
    b.Init(allocator_);
    b.m_anchor = anchor;
    b.m_side = side;
    b.SetKind(kind);
    b.SetParam(param, 0);
    if (kind == kBalloonText) {
      b.SetText("見本の説明"_sj);
    } else {
      b.Refresh();
    }
    b.SetVisible(true);
  }

  void Build(int w, int h) {
    window_.Setup(allocator_, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    background_ = NewOwnedSurface(w, h, allocator_);
    if (background_ != nullptr) background_->FillRect({0, 0, w, h}, kBackground);
    window_.SetSpriteSource(background_, {0, 0, w, h});

    // Eleven markers, each labelled with a skill's name; the first shows
    // its skill's balloon below it.
    for (int i = 0; i < kMarkers; ++i) {
      CMarkerView& m = markers_[i];
      m.Create({300 + 100 * i, 240, 90, 28}, allocator_, 0x7200 + i, window_.m_z + 10, '!' + i, nullptr);
      m.SetText(GetSkillNameText(i));
      AttachChildView(&m, &window_);
    }
    markers_[0].SetSkillBalloon(0);
    markers_[0].m_balloon_layout[2] = kBalloonBelow;

    // The pull-down button.
    pull_down_.Create(nullptr, window_.m_z + 20, kPullDownRect, kPullDownId, allocator_, 1);
    SetStrButtonImagesFromBase(1256, &pull_down_);
    pull_down_.SetFontSize(1);
    pull_down_.SetCaption("兵科を選ぶ"_sj, nullptr, 2);
    pull_down_.Refresh();
    AttachChildView(&pull_down_, &window_);

    // The fixture card in the four classes, then the record panel.
    int x = 300;
    for (int size_class = 0; size_class < 4; ++size_class) {
      const IntSize size = GetNetCardPanelSize(size_class);
      COrvexSurface* s = NewOwnedSurface(size.w, size.h, allocator_);
      if (size_class == 2) {
        DrawNetCardSize2(kCard, s, allocator_);
      } else {
        DrawNetCard(allocator_, kCard, 450, size_class, s, 0);
      }
      Picture(s, {x, 640, size.w, size.h});
      x += size.w + 20;
    }
    COrvexSurface* panel = NewOwnedSurface(kRecordPanelW, kRecordPanelH, allocator_);
    DrawNetPlayerRecordPanel(panel, 1);
    Picture(panel, {x + 20, 640, kRecordPanelW, kRecordPanelH});

    window_.Open();

    // The shared balloon for the hovered marker, then one balloon of each
    // content kind near the edges (their sprites join the window's screen).
    CreateBalloonInfo(&g_balloon_holder, allocator_);
    ShowBalloon(0, kBalloonOfficer, GetPerson(5), {900, 20, 60, 30}, kBalloonAbove);
    ShowBalloon(1, kBalloonTechnology, GetTechnology(2), {10, 300, 40, 40}, kBalloonLeft);
    ShowBalloon(2, kBalloonSkill, GetSkill(3), {w - 30, 380, 20, 20}, kBalloonRight);
    ShowBalloon(3, kBalloonText, nullptr, {1700, h - 20, 60, 20}, kBalloonBelow);
    ShowBalloon(4, kBalloonCardSkills, GetNetUserCard(0), {1500, 520, 40, 20}, kBalloonAbove);
    ShowBalloon(5, kBalloonCardTactic, GetNetUserCard(0), {1440, 560, 40, 20}, kBalloonBelow);
  }

  void OnWindowEvent(const ViewEvent& e) {
    if (e.m_type != kViewEventClick || e.m_id != kPullDownId) return;
    PullDownEntry entries[5];
    for (int i = 0; i < 5; ++i) {
      entries[i].text = kEntryTexts[i];
      entries[i].enabled = i == 3 ? 0 : 1;
    }
    const int chosen = pull_down_.ChooseEntry(entries, 5);
    if (chosen >= 0) pull_down_.SetCaption(kEntryTexts[chosen], nullptr, 2);
    std::printf("pull-down %d\n", chosen);
    std::fflush(stdout);
  }

  SceneWindow window_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  std::set<int> groups_;
  COrvexSurface* background_ = nullptr;
  CMarkerView markers_[kMarkers];
  CPullDownButton pull_down_;
  CBalloonInfo shown_[kShownBalloons];
  PictureView pictures_[kPictures];
  int next_picture_ = 0;
};

}  // namespace

std::unique_ptr<Scene> OpenBalloonsScene(int w, int h, EventSink sink) {
  return std::make_unique<BalloonsScene>(w, h, std::move(sink));
}

}  // namespace widget_scenes
