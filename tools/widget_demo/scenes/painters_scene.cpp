// The painters scene: labels in the three alignments on 200 x 20 and
// 200 x 36 surfaces (one with a per-cent sign in its text), portraits of
// two sample officers fitted into 90 x 90, 252 x 358 and 144 x 204, digit
// rows (0, 7, 123 and 1234 in three places, right aligned and centred),
// title pictures 0, 54 and 97, the four example parameter bars and a split
// bar with change arrows and signed values. A click on the split bar steps
// its value by one and prints "value N".
#include <cstdio>
#include <set>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "graphics/widgets/small_helpers.h"
#include "platform/sj.h"
#include "tools/widget_demo/scenes/scene_parts.h"

namespace widget_scenes {

namespace {

constexpr uint32_t kBackground = 0xFF283038;
constexpr uint32_t kPanel = 0xFF3C4650;  // behind labels and digits, so their boxes show
constexpr uint32_t kWindowZ = MakeZKey(0x100, 0);
constexpr int32_t kWindowId = 0x7000;
constexpr int kPortraitFaces[2] = {5, 12};
constexpr int kSplitFirst = 10;  // the split bar's old value

class PaintersScene final : public Scene {
 public:
  PaintersScene(int w, int h, EventSink sink)
      : window_([this, sink = std::move(sink)](const ViewEvent& e) {
          if (sink) sink(e);
          OnWindowEvent(e);
        }) {
    for (int part : {kFirstDigitPart, 1005, 1325, 1756}) groups_.insert(GroupOf(part));
    for (int g : groups_) LoadImageGroup(g);
    allocator_ = g_p_display_manager->m_p_allocator;
    Build(w, h);
  }
  ~PaintersScene() override {
    window_.Close();
    for (CParamView2& bar : bars_) bar.ReleaseGraphics();
    for (PictureView& v : pictures_) DetachChildView(&window_, &v);
    for (PictureView& v : pictures_) v.ReleaseGraphics();
    window_.ReleaseGraphics();
    DeleteSurface(background_);
    for (int g : groups_) ReleaseImageGroup(g);
  }
  CWindow* window() override { return &window_; }

 private:
  static constexpr int kBars = 5;
  static constexpr int kPictures = 11;
  static constexpr IntRect kSplitRect{840, 230, 370, 36};

  COrvexSurface* Panel(int w, int h, uint32_t fill) {
    COrvexSurface* s = NewOwnedSurface(w, h, allocator_);
    if (s != nullptr) s->FillRect({0, 0, w, h}, fill);
    return s;
  }
  void Picture(COrvexSurface* surface, const IntRect& rect) {
    if (surface == nullptr || next_picture_ >= kPictures) {
      DeleteSurface(surface);
      return;
    }
    pictures_[next_picture_].Show(surface, rect, 0x7100 + next_picture_, &window_);
    ++next_picture_;
  }

  void Build(int w, int h) {
    window_.Setup(allocator_, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    background_ = Panel(w, h, kBackground);
    window_.SetSpriteSource(background_, {0, 0, w, h});

    // Labels: left, right and centred, on 20- and 36-high surfaces.
    const SpriteLabel labels[3] = {{"左寄せの見出し"_sj, kLabelLeft, 0, 0},
                                   {"達成率 100%"_sj, kLabelRight, 0, 0},
                                   {"中央の見出し"_sj, kLabelCentre, 0, 0}};
    for (int i = 0; i < 3; ++i) {
      for (int row = 0; row < 2; ++row) {
        const int lh = row == 0 ? 20 : 36;
        COrvexSurface* s = NewOwnedSurface(200, lh, allocator_);
        DrawLabel(s, labels[i]);
        if (s != nullptr) {
          // The label's box, drawn under its text for the eye.
          COrvexSurface* box = Panel(200, lh, kPanel);
          if (box != nullptr) {
            BlitSurfaceOp({0, 0, 200, lh}, {0, 0, 200, lh}, box, s, 0, 2);
            DeleteSurface(s);
            s = box;
          }
        }
        Picture(s, {20 + i * 220, 20 + row * 30, 200, lh});
      }
    }

    // Portraits fitted into three boxes.
    const struct {
      int face;
      IntRect rect;
    } portraits[3] = {{kPortraitFaces[0], {20, 110, 90, 90}},
                      {kPortraitFaces[1], {130, 110, 252, 358}},
                      {kPortraitFaces[0], {400, 110, 144, 204}}};
    for (const auto& p : portraits) {
      COrvexSurface* s = Panel(p.rect.w, p.rect.h, 0);
      DrawPortraitFitted(p.face, allocator_, s, 0, {0, 0, p.rect.w, p.rect.h});
      Picture(s, p.rect);
    }

    // Digit rows: 0, 7, 123 and 1234 in three places, right aligned (top)
    // and centred (bottom).
    COrvexSurface* digits = Panel(200, 40, kPanel);
    const int values[4] = {0, 7, 123, 1234};
    for (int i = 0; i < 4; ++i) {
      DrawDigitNumber(3, digits, {8 + i * 48, 4, 6, 12}, values[i], false);
      DrawDigitNumber(3, digits, {8 + i * 48, 22, 6, 12}, values[i], true);
    }
    Picture(digits, {580, 110, 200, 40});

    // Title pictures 0, 54 and 97.
    COrvexSurface* titles = Panel(kTitleImageWidth, 3 * kTitleImageHeight + 20, 0);
    for (int i = 0; i < 3; ++i) DrawTitleImage(i == 0 ? 0 : (i == 1 ? 54 : 97), titles, allocator_, 0, i * 50);
    Picture(titles, {580, 170, kTitleImageWidth, 3 * kTitleImageHeight + 20});

    window_.Open();

    // Parameter bars, made once the window's screen is up (their cells
    // register with the topmost screen).
    const struct {
      IntRect rect;
      ParamViewLayout layout;
      const char* title;
      const char* value;
    } bars[4] = {
        {{840, 20, 276, 36}, {20, 70, 2, 110, 60, 2, kParamLookAltSkin}, "武力"_sj, "80"},
        {{840, 70, 270, 36}, {10, 60, 2, 90, 160, 0, kParamLookAltSkin}, "兵科"_sj, "槍兵"_sj},
        {{840, 120, 140, 36}, {0, 0, 2, 0, 140, 2, kParamLookFramed}, nullptr, "1234"},
        {{840, 170, 420, 30}, {0, 420, 2, 0, 0, 2, kParamLookCompact}, "部隊の能力"_sj, nullptr},
    };
    for (int i = 0; i < 4; ++i) {
      CParamView2& bar = bars_[i];
      bar.Create(bars[i].rect, allocator_, 0x7200 + i, window_.m_z + 10, bars[i].layout, &window_);
      bar.SetTitle(bars[i].title);
      bar.SetValueText(bars[i].value);
    }
    CParamView2& split = bars_[4];
    split.Create(kSplitRect, allocator_, 0x7204, window_.m_z + 10,
                 {10, 80, 2, 100, 150, 2, kParamLookSplit | kParamLookPlus | kParamLookMinus}, &window_);
    const ParamCellDef cells[2] = {{280, 30, 2, 1}, {335, 30, 2, 1}};
    split.CreateValueCells(cells, 2);
    split.DrawChangeArrows();
    split.SetTitle("統率"_sj);
    split.SetCellText(1, "-2");
    ShowSplitValue();
  }

  void ShowSplitValue() {
    char second[16];
    char change[16];
    std::snprintf(second, sizeof(second), "%d", split_value_);
    std::snprintf(change, sizeof(change), "%+d", split_value_ - kSplitFirst);
    char first[16];
    std::snprintf(first, sizeof(first), "%d", kSplitFirst);
    CParamView2& split = bars_[4];
    split.SetValuePair(first, second);
    split.DrawChangeArrows();
    split.SetCellText(0, change);
  }

  void OnWindowEvent(const ViewEvent& e) {
    if (e.m_type != kViewEventClick) return;
    const IntRect r = kSplitRect;
    if (e.m_x < r.x || e.m_x >= r.x + r.w || e.m_y < r.y || e.m_y >= r.y + r.h) return;
    ++split_value_;
    ShowSplitValue();
    std::printf("value %d\n", split_value_);
    std::fflush(stdout);
  }

  SceneWindow window_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  std::set<int> groups_;
  COrvexSurface* background_ = nullptr;
  PictureView pictures_[kPictures];
  int next_picture_ = 0;
  CParamView2 bars_[kBars];
  int split_value_ = kSplitFirst + 3;
};

}  // namespace

std::unique_ptr<Scene> OpenPaintersScene(int w, int h, EventSink sink) {
  return std::make_unique<PaintersScene>(w, h, std::move(sink));
}

}  // namespace widget_scenes
