// The strip scene: one horizontal picture strip of the online scenes in a
// plain view, over the sample data: the deck row over the player's owned
// cards (service blobs beside the install tree), the ranking row over
// eleven ranking records built in memory, or the customisation row over the
// sample's named parts on the first design part. The scene installs an
// online image store of its own that draws every image as its kind code and
// index, so the record panels are complete. A click on a
// picture toggles it and prints "checked N ..." (the checked entries); the
// loop ends with Escape or a right click (result -1).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/labels.h"
#include "graphics/text/text_area.h"
#include "tools/gamedata/record_builders.h"
#include "tools/mkdata/sample_tree.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "tools/widget_demo/scenes/strip_scene.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/columns/list_column.h"

namespace widget_scenes {

namespace {

namespace gt = gamedata_tools;

constexpr int32_t kWindowId = 0x4D00;
constexpr int32_t kPlainViewId = 0x4D01;
constexpr uint32_t kWindowZ = 0x40000;
constexpr uint32_t kStripZ = 0x41000;
constexpr int32_t kMarginLeft = 48;
constexpr int32_t kMarginTop = 6;
// The design the parts are shown on: the first sample part of kind 2.
constexpr int32_t kPartsDesign = 2;
// The ranking positions of the in-memory records: the three medals and the
// two sizes of rank text come first.
constexpr int32_t kRankPositions[] = {1, 2, 3, 50, 12345, 0, 4, 99, 100, 9999999, -5};
constexpr int32_t kLargeFame = 12000000;
constexpr int kFirstMedalPart = 1722;

// The scene's online images: each a transparent 224 x 312 sheet with a
// frame in its kind's colour and "K:I" (kind code and index) written in
// it, both placed by kind so that the layers of one panel stay apart.
constexpr IntSize kOnlineSheet{224, 312};
constexpr uint32_t kKindColours[5] = {0xFFE0A040, 0xFF40C0E0, 0xFFE05080, 0xFF80E060, 0xFFC080F0};
COrvexSurface* g_online_sheet = nullptr;

COrvexSurface* LoadSceneOnlineImage(int index, int kind, IntRect* rect) {
  *rect = {0, 0, kOnlineSheet.w, kOnlineSheet.h};
  COrvexSurface* sheet = g_online_sheet;
  if (sheet == nullptr) return nullptr;
  sheet->FillRect(*rect, 0);
  const int slot = ((kind % 5) + 5) % 5;
  const uint32_t colour = kKindColours[slot];
  const int inset = 2 + 6 * slot;
  const IntRect frame{inset, inset, kOnlineSheet.w - 2 * inset, kOnlineSheet.h - 2 * inset};
  sheet->FillRect({frame.x, frame.y, frame.w, 2}, colour);
  sheet->FillRect({frame.x, frame.y + frame.h - 2, frame.w, 2}, colour);
  sheet->FillRect({frame.x, frame.y, 2, frame.h}, colour);
  sheet->FillRect({frame.x + frame.w - 2, frame.y, 2, frame.h}, colour);
  CTextArea area(sheet);
  area.SetStyle(0);
  area.SetClipRect({inset + 4, 44 + 36 * slot, 120, 20});
  area.DrawFormatAt(0, 0, 0, "%d:%d", kind, index);
  return sheet;
}

void ReleaseSceneOnlineImage(int, int) {}

constexpr OnlineImageSource kSceneOnlineImages{LoadSceneOnlineImage, ReleaseSceneOnlineImage};

std::string g_strip = "deck";
std::string g_install;

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return true;
}

// The service's parts master; false when it is missing or refused.
bool ImportSampleParts(const std::string& install) {
  std::string bytes;
  const std::string path = mkdata::sample_tree::ServiceFolder(install) + "/CNetPartsElement.bin";
  if (!ReadFile(path, &bytes) || !ImportNetParts(GetNetPartsElement(), bytes.data(), bytes.size(),
                                                 static_cast<int32_t>(bytes.size() / gamedata::net_parts::kBytes))) {
    std::fprintf(stderr, "strip scene: %s not imported\n", path.c_str());
    return false;
  }
  return true;
}

// Eleven ranking rows, one of them with a fame above what a card shows.
bool ImportSampleRanking() {
  std::string blob = gt::RankingOwnEntryBuilder().Count(static_cast<int64_t>(std::size(kRankPositions))).bytes();
  int row = 0;
  for (int32_t position : kRankPositions) {
    gt::NetRankingBuilder b;
    b.Name("P" + std::to_string(row)).Position(position).Fame(row == 4 ? kLargeFame : 1000 * (row + 1));
    b.Matches(10 + row).Wins(row).Losses(10).EntryNumber(100 + row);
    if (!b.ok()) {
      std::fprintf(stderr, "strip scene: ranking row %d: %s\n", row, b.error().c_str());
      return false;
    }
    blob += b.bytes();
    ++row;
  }
  return ImportNetRanking(&g_game_data.m_net_ranking, blob.data(), blob.size());
}

class StripScene final : public Scene {
 public:
  StripScene(int w, int h, EventSink sink) : ground_(w, h), window_(std::move(sink), this) {
    hvgl::IMemoryAllocator* allocator = g_p_display_manager->m_p_allocator;
    sheet_ = NewOwnedSurface(kOnlineSheet.w, kOnlineSheet.h, allocator);
    g_online_sheet = sheet_;
    SetOnlineImageSource(&kSceneOnlineImages);
    window_.Setup(allocator, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
  }
  ~StripScene() override {
    if (strip_ != nullptr) {
      DetachChildView(&plain_, strip_.get());
      strip_->ReleaseGraphics();
    }
    strip_.reset();
    DetachChildView(&window_, &plain_);
    plain_.ReleaseGraphics();
    window_.Close();
    window_.ReleaseGraphics();
    SetOnlineImageSource(nullptr);
    g_online_sheet = nullptr;
    DeleteSurface(sheet_);
    if (medal_group_ >= 0) ReleaseImageGroup(medal_group_);
  }

  bool Build(const std::string& kind, int w, int h) {
    hvgl::IMemoryAllocator* allocator = g_p_display_manager->m_p_allocator;
    if (sheet_ == nullptr) return false;
    if (kind == "deck") {
      for (int i = 0; i < g_game_data.m_net_user_card.count(); ++i) {
        entries_.push_back({g_game_data.m_net_user_card.Item(i), 1, 0});
      }
    } else if (kind == "ranking") {
      // The rank medals, which the ranking screen keeps loaded.
      medal_group_ = GroupOf(kFirstMedalPart);
      if (medal_group_ >= 0) LoadImageGroup(medal_group_);
      for (int i = 0; i < static_cast<int>(std::size(kRankPositions)); ++i) {
        entries_.push_back({g_game_data.m_net_ranking.Item(i), 1, 0});
      }
    } else {
      for (int i = 0;; ++i) {
        CNetParts* part = GetNetParts(i);
        if (part == nullptr || part->record() == nullptr) break;
        if (gamedata::net_parts::Kind::Get(part->record()) != 0) entries_.push_back({part, 1, 0});
      }
    }
    if (entries_.empty()) {
      std::fprintf(stderr, "strip scene: no %s entries\n", kind.c_str());
      return false;
    }
    const int32_t count = static_cast<int32_t>(entries_.size());
    // The plain view the strip sits in: the strip's width, centred.
    const int32_t iw = kind == "deck" ? 250 : kind == "ranking" ? 248 : 156;
    const int32_t ih = kind == "deck" ? 342 : kind == "ranking" ? 390 : 260;
    const int32_t gap = kind == "deck" ? 0 : 4;
    const IntSize size{4 * iw + 3 * gap + 2 * kMarginLeft, ih + kMarginTop + 24};
    plain_.Setup(allocator, kPlainViewId, {(w - size.w) / 2, (h - size.h) / 2, size.w, size.h}, kWindowZ + 1, &window_);
    AttachChildView(&plain_, &window_);
    plain_.SetVisible(true);
    const IntPoint at{0, 0};
    if (kind == "deck") {
      auto row = std::make_unique<CNetUserCardImageListCtrl>(kStripZ, &at, entries_.data(), nullptr, nullptr, &plain_,
                                                             allocator, kMarginLeft, kMarginTop);
      row->SetEntryCount(count);
      strip_ = std::move(row);
    } else if (kind == "ranking") {
      strip_ = std::make_unique<CRecordCardImageListCtrl>(kStripZ, &at, count, entries_.data(), nullptr, nullptr,
                                                          &plain_, allocator, kMarginLeft, kMarginTop);
    } else {
      strip_ =
          std::make_unique<CRecordCardPartsImageListCtrl>(kPartsDesign, kStripZ, &at, count, entries_.data(), nullptr,
                                                          nullptr, &plain_, allocator, kMarginLeft, kMarginTop);
    }
    AttachChildView(strip_.get(), &plain_);
    strip_->SetVisible(true);
    strip_->SetEnabled(true);
    // Open last: the window registers the sprites of its whole tree.
    window_.Open();
    return true;
  }

  CWindow* window() override { return &window_; }
  std::string result_line() const override { return CheckedLine(); }
  // Still once the strip has come to rest: at its target, on an entry and
  // inside its range (a row given its entries after it was built moves
  // there on its timer).
  bool Held() const override {
    if (strip_ == nullptr) return true;
    int32_t clamped = strip_->m_pos;
    const int32_t off = strip_->m_pos - strip_->RestPosition();
    return strip_->m_pos == strip_->m_target && strip_->m_pitch > 0 && off % strip_->m_pitch == 0 &&
           strip_->ClampTarget(0, &clamped) == 0;
  }
  CImageListBase* strip() { return strip_.get(); }

 private:
  std::string CheckedLine() const {
    std::string line = "checked";
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].checked != 0) line += " " + std::to_string(i);
    }
    return line;
  }

  // Prints the checked entries whenever a tick finds them changed.
  class StripWindow final : public SceneWindow {
   public:
    StripWindow(EventSink sink, StripScene* scene) : SceneWindow(std::move(sink)), scene_(scene) {}
    void Tick(float seconds) override {
      SceneWindow::Tick(seconds);
      const std::string line = scene_->CheckedLine();
      if (line == printed_) return;
      printed_ = line;
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }

   private:
    StripScene* scene_;
    std::string printed_ = "checked";
  };

  SceneGround ground_;
  StripWindow window_;
  CView plain_;
  COrvexSurface* sheet_ = nullptr;
  int medal_group_ = -1;
  std::vector<ListEntry> entries_;
  std::unique_ptr<CImageListBase> strip_;
};

}  // namespace

bool IsStripSceneKind(const std::string& kind) { return kind == "deck" || kind == "ranking" || kind == "parts"; }

void SetStripSceneKind(const std::string& kind, const std::string& install) {
  g_strip = kind;
  g_install = install;
}

std::unique_ptr<Scene> OpenStripScene(int w, int h, EventSink sink) {
  if (!IsStripSceneKind(g_strip) || !LoadListSceneData(g_install)) return nullptr;
  if (g_strip == "parts" && !ImportSampleParts(g_install)) return nullptr;
  if (g_strip == "ranking" && !ImportSampleRanking()) return nullptr;
  auto scene = std::make_unique<StripScene>(w, h, std::move(sink));
  if (!scene->Build(g_strip, w, h)) return nullptr;
  return scene;
}

CImageListBase* StripSceneStrip(Scene* scene) {
  auto* strip = dynamic_cast<StripScene*>(scene);
  return strip != nullptr ? strip->strip() : nullptr;
}

}  // namespace widget_scenes
