// The buttons scene: framed boxes of 1, 3, 6 and 9 parts (one box smaller
// than its caps), a row of image buttons in their six states, caption
// buttons of styles 362 and 1256, a single-choice group of three, a
// mode-17 group of five with two checked, a scalable button and a link
// button.
#include <cstdio>
#include <set>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "graphics/widgets/small_helpers.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "tools/widget_demo/scenes/strip_scene.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {

// Opens demo scenes by name, prints view events as text, and builds one scene of framed boxes and
// buttons in a single window. That scene loads its image groups first, since its boxes and button
// styles draw from them, then builds the widgets and opens the window last. The widgets are
// members of the scene, while two surfaces and the image groups are freed by hand in its
// destructor. Events go from the window to the sink the caller supplied.
std::string FormatEvent(const ViewEvent& e) {
  // Four 32-bit values make at most 64 characters with the labels, so 96 bytes hold the line and
  // its terminator.
  char line[96];
  std::snprintf(line, sizeof(line), "event type=%d id=0x%X x=%d y=%d", e.m_type, static_cast<unsigned>(e.m_id), e.m_x,
                e.m_y);
  return line;
}

namespace {

constexpr uint32_t kBackground = 0xFF283038;
// Base of the scene's z keys: groups sit 5 above it and buttons 10 above it.
constexpr uint32_t kWindowZ = MakeZKey(0x100, 0);
// Each kind of widget below starts its ids at its own multiple of 0x100, so the id in an event
// line tells which one sent it.
constexpr int32_t kWindowId = 0x7000;

class ButtonsScene final : public Scene {
 public:
  ButtonsScene(int w, int h, EventSink sink) : window_(std::move(sink)) {
    // A set, because parts may share a group: each group is then loaded once here and released
    // once in the destructor.
    for (int part : {783, 350, 353, 356, 359, 362, 365, 368, 371, 828, 900, 1256, 882}) groups_.insert(GroupOf(part));
    for (int g : groups_) LoadImageGroup(g);
    allocator_ = g_p_display_manager->m_p_allocator;
    Build(w, h);
  }
  // The order matters: close the window, detach the views, release their graphics, then delete the
  // surfaces those graphics were given. The image groups go last, after everything drawn from
  // them.
  ~ButtonsScene() override {
    window_.Close();
    // Group members joined through AddMember and are not in children_, so they are detached from
    // their groups here.
    for (auto& b : choice_) DetachChildView(&single_, &b);
    for (auto& b : limited_) DetachChildView(&multi_, &b);
    for (CView* v : children_) DetachChildView(v->m_p_parent, v);
    for (auto& b : image_buttons_) b.ReleaseGraphics();
    for (auto& b : captions_) b.ReleaseGraphics();
    for (auto& b : choice_) b.ReleaseGraphics();
    for (auto& b : limited_) b.ReleaseGraphics();
    scalable_.ReleaseGraphics();
    link_.ReleaseGraphics();
    single_.ReleaseGraphics();
    multi_.ReleaseGraphics();
    window_.ReleaseGraphics();
    DeleteSurface(background_);
    DeleteSurface(sheet_);
    for (int g : groups_) ReleaseImageGroup(g);
  }
  CWindow* window() override { return &window_; }

 private:
  // Attaches a view and records it, so that the destructor can detach it from its parent.
  void Place(CView* view, CView* parent) {
    AttachChildView(view, parent);
    children_.push_back(view);
  }
  // The new surface comes back through holder, which stays null if none was made; code that draws
  // on the result tests it first.
  COrvexSurface* Box(int first, int last, int w, int h) {
    COrvexSurface* holder = nullptr;
    DrawFramedBox(first, last, &holder, {0, 0, w, h}, allocator_, 2);
    return holder;
  }
  void Build(int w, int h) {
    window_.Setup(allocator_, kWindowId, {0, 0, w, h}, kWindowZ, nullptr);
    window_.m_flags |= kViewCheckedOrCatchAll;
    // A box of two parts draws nothing: it is just its new, cleared surface.
    background_ = Box(0, 1, w, h);
    if (background_ != nullptr) background_->FillRect({0, 0, w, h}, kBackground);
    window_.SetSpriteSource(background_, {0, 0, w, h});

    // Framed boxes: 1, 3, 6 and 9 parts, and a 9-part box smaller than its
    // corners.
    const struct {
      // Part numbers are inclusive at both ends: 350 to 352 is three parts, 783 to 788 six, 783 to
      // 791 nine.
      int first, last;
      IntRect rect;
    } boxes[] = {
        {900, 900, {20, 20, 120, 60}},  {350, 352, {160, 20, 200, 36}}, {783, 788, {380, 20, 160, 70}},
        {783, 791, {560, 20, 240, 96}}, {783, 791, {820, 20, 20, 12}},
    };
    int id = 0x7100;
    for (const auto& b : boxes) {
      // The id doubles as the array index: 0x7102 gives slot 2. boxes_ has five slots, so a sixth
      // row in the table needs a larger array.
      boxes_[id - 0x7100].Show(Box(b.first, b.last, b.rect.w, b.rect.h), b.rect, id, &window_);
      children_.push_back(&boxes_[id - 0x7100]);
      ++id;
    }

    // Style 828 in its six states.
    for (int s = 0; s < kButtonStateCount; ++s) {
      COrvexButton& b = image_buttons_[s];
      SetupWidget(allocator_, 0x7200 + s, {20 + s * 90, 170, 76, 56}, &b, window_.m_z + 10, nullptr);
      b.m_flags |= kViewPixelHit;
      SetButtonImagesFromBase(828, &b);
      // The flags are made to agree with the image shown: odd states hover, 2 and 3 are pressed, 4
      // and 5 cannot be clicked. State 3 is therefore both hovered and pressed, and state 5
      // hovered but not clickable.
      if (s == 1 || s == 3 || s == 5) b.m_flags |= kViewHover;
      if (s == 2 || s == 3) b.m_flags |= kViewOpenOrPressed;
      if (s >= 4) b.m_flags &= ~kButtonClickable;
      b.ShowStateImage(s);
      Place(&b, &window_);
    }

    // Caption buttons of styles 362 and 1256, and a 362 that cannot be
    // clicked.
    const struct {
      int style;
      const char* caption;
      bool clickable;
    } captions[] = {{362, "決定"_sj, true}, {1256, "取消"_sj, true}, {362, "無効"_sj, false}};
    for (int i = 0; i < 3; ++i) {
      COrvexStrButton& b = captions_[i];
      SetupStrButton(nullptr, window_.m_z + 10, &b, {20 + i * 150, 250, 130, 36}, 0x7300 + i, allocator_);
      SetStrButtonImagesFromBase(captions[i].style, &b);
      b.SetFontSize(1);
      b.SetCaption(captions[i].caption, nullptr, 2);
      if (!captions[i].clickable) b.m_flags &= ~kButtonClickable;
      // Refresh comes after the style, caption and clickable flag, so it works from their final
      // values.
      b.Refresh();
      Place(&b, &window_);
    }

    // A single-choice group of three (the first checked).
    single_.Setup(3, allocator_, window_.m_z + 5, {20, 320, 360, 40}, nullptr);
    Place(&single_, &window_);
    const char* const choice_captions[] = {"甲"_sj, "乙"_sj, "丙"_sj};
    for (int i = 0; i < 3; ++i) {
      COrvexStrButton& b = choice_[i];
      // Positions count from the group's corner: the third button spans 240 to 340 of the group's
      // 360. Its z is the group's plus 5, which is the window's plus 10.
      SetupStrButton(nullptr, single_.m_z + 5, &b, {i * 120, 0, 100, 30}, 0x7400 + i, allocator_);
      SetStrButtonImagesFromBase(882, &b);
      b.SetFontSize(1);
      b.SetCaption(choice_captions[i], nullptr, 2);
      single_.AddMember(&b);
    }
    ToggleButtonChecked(&choice_[0]);
    single_.Select(&choice_[0], 0);
    for (auto& b : choice_) b.Refresh();

    // Mode 17, at most two: the first two checked, the others greyed.
    multi_.Setup(5, allocator_, window_.m_z + 5, {20, 380, 700, 40}, nullptr);
    // The mode and limits are set before the first Select, so the limit of two already holds when
    // the second button is chosen.
    multi_.m_mode = kGroupMultipleLocking;
    multi_.m_max_checked = 2;
    multi_.m_min_checked = 0;
    Place(&multi_, &window_);
    const char* const limited_captions[] = {"一"_sj, "二"_sj, "三"_sj, "四"_sj, "五"_sj};
    for (int i = 0; i < 5; ++i) {
      COrvexStrButton& b = limited_[i];
      SetupStrButton(nullptr, multi_.m_z + 5, &b, {i * 130, 0, 120, 36}, 0x7500 + i, allocator_);
      SetStrButtonImagesFromBase(1256, &b);
      b.SetFontSize(1);
      b.SetCaption(limited_captions[i], nullptr, 2);
      multi_.AddMember(&b);
    }
    for (int i = 0; i < 2; ++i) {
      ToggleButtonChecked(&limited_[i]);
      multi_.Select(&limited_[i], 0);
    }
    // All five are refreshed, not just the two checked, because reaching the limit changes how the
    // other three look.
    for (auto& b : limited_) b.Refresh();

    // A scalable button over a sheet of four 80 x 20 rows, drawn at twice
    // its size.
    sheet_ = Box(900, 900, 80, 80);
    if (sheet_ != nullptr) {
      const uint32_t rows[] = {0xFF406080, 0xFF5080B0, 0xFF304860, 0xFF606060};
      // Each fill leaves a 2-pixel edge within its 20-pixel row: row 2 covers y 42 to 57 of its 40
      // to 59.
      for (int r = 0; r < 4; ++r) sheet_->FillRect({2, r * 20 + 2, 76, 16}, rows[r]);
    }
    scalable_.Setup(allocator_, {0, 0}, 0x7600, {20, 450, 80, 20}, sheet_, nullptr);
    // Setup takes no z, so it is set afterwards, both on the button and on the sprite it may
    // already have.
    scalable_.m_z = window_.m_z + 10;
    if (scalable_.m_p_sprite != nullptr) scalable_.m_p_sprite->m_z = scalable_.m_z;
    scalable_.SetSizeValues(160, 40);
    Place(&scalable_, &window_);

    link_.Setup(allocator_, 0x7700, window_.m_z + 10, nullptr);
    link_.SetText("リンクボタン"_sj, nullptr, 0);
    Place(&link_, &window_);
    window_.Open();
  }

  SceneWindow window_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  std::set<int> groups_;
  COrvexSurface* background_ = nullptr;
  // Owned by the scene but shown by scalable_, so it must outlive that button's graphics.
  COrvexSurface* sheet_ = nullptr;
  PictureView boxes_[5];
  COrvexButton image_buttons_[kButtonStateCount];
  COrvexStrButton captions_[3];
  CGroupButton single_;
  COrvexStrButton choice_[3];
  CGroupButton multi_;
  COrvexStrButton limited_[5];
  CScalableButton scalable_;
  COrvexLinkButton link_;
  // Plain pointers to the scene's own members, never owned; the scene must stay where it was
  // built.
  std::vector<CView*> children_;
};

}  // namespace

// Names match exactly, including case. The result is null for an unknown name or without a display
// manager, and an opener may itself return null, as the details scene does when its cards do not
// load. Each branch returns, so the sink is moved at most once.
std::unique_ptr<Scene> OpenScene(const std::string& name, int screen_w, int screen_h, EventSink sink) {
  if (g_p_display_manager == nullptr) return nullptr;
  if (name == "buttons") return std::make_unique<ButtonsScene>(screen_w, screen_h, std::move(sink));
  if (name == "painters") return OpenPaintersScene(screen_w, screen_h, std::move(sink));
  if (name == "dialog") return OpenDialogScene(screen_w, screen_h, std::move(sink));
  // The message window's scene.
  if (name == "message") return OpenMessageScene(screen_w, screen_h, std::move(sink));
  if (name == "demo") return OpenDemoScene(screen_w, screen_h, std::move(sink));
  if (name == "certify") return OpenCertifyScene(std::move(sink));
  if (name == "notice") return OpenNoticeScene(std::move(sink));
  if (name == "balloons") return OpenBalloonsScene(screen_w, screen_h, std::move(sink));
  if (name == "sprites") return OpenSpritesScene(screen_w, screen_h, std::move(sink));
  if (name == "loading") return OpenLoadingScene(screen_w, screen_h, std::move(sink));
  if (name == "help") return OpenHelpScene(screen_w, screen_h, std::move(sink));
  if (name == "listbox") return OpenListboxScene(screen_w, screen_h, std::move(sink));
  // One selection flow over the sample game data (list_scene.h).
  if (name == "list") return OpenListScene(screen_w, screen_h, std::move(sink));
  if (name == "details") return OpenDetailsScene(screen_w, screen_h, std::move(sink));
  if (name == "strip") return OpenStripScene(screen_w, screen_h, std::move(sink));
  return nullptr;
}

// Built on the first call and kept, so the reference stays valid. The list is separate from the
// tests in OpenScene, and a new scene must be added to both.
const std::vector<std::string>& SceneNames() {
  static const std::vector<std::string> names = {"buttons", "painters", "dialog", "message", "balloons",
                                                 "sprites", "loading",  "demo",   "help",    "certify",
                                                 "notice",  "listbox",  "list",   "details", "strip"};
  return names;
}

}  // namespace widget_scenes
