// Pieces the widget gallery's scenes share: the scene window, a view that
// shows a surface of its own, the group of a part, and the scenes other
// than the buttons scene.
#pragma once

#include <memory>

#include "graphics/blit_interface/surface.h"
#include "graphics/view/window.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/lists/scroll_view.h"
#include "ui/sprites/sprite_kinds.h"

namespace widget_scenes {

// The image group that holds the part; -1 for none.
int GroupOf(int part);

// Passes every event to the sink; Escape or a right click on its own
// background cancels the running modal loop.
class SceneWindow : public CWindow {
 public:
  explicit SceneWindow(EventSink sink) : sink_(std::move(sink)) {}
  int OnEvent(const ViewEvent& e) override;

 private:
  EventSink sink_;
};

// A view showing a surface of its own, which it deletes.
class PictureView : public CView {
 public:
  ~PictureView() override;
  void Show(COrvexSurface* surface, const IntRect& rect, int32_t id, CView* parent);

 private:
  COrvexSurface* surface_ = nullptr;
};

// The scenes' list rows, 36 high: "行 N" left aligned, with a bar at the
// left edge of the hovered row and, when the renderer marks the selection,
// a bar of its own colour on the selected row.
inline constexpr int kSceneRowH = 36;
class SceneRowRenderer : public CRenderScrollSpriteBase {
 public:
  explicit SceneRowRenderer(bool marks_selected) : marks_selected_(marks_selected) {}
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override;

 private:
  bool marks_selected_;
};

// What lies under a scene that has no picture of its own: the whole screen
// in black, copied first in every frame, as a game screen draws its picture
// under a dialog. A dialog's darkening darkens the back buffer in place, so
// without a ground it would darken the frame before, and the dialog's
// blended panel would keep a trace of that frame.
class SceneGround {
 public:
  SceneGround(int w, int h);
  ~SceneGround() { sprite_.Release(); }
  SceneGround(const SceneGround&) = delete;
  SceneGround& operator=(const SceneGround&) = delete;

 private:
  CImageSprite sprite_;
};

std::unique_ptr<Scene> OpenPaintersScene(int w, int h, EventSink sink);
std::unique_ptr<Scene> OpenDialogScene(int w, int h, EventSink sink);
// Markers, balloons, the pull-down, card faces and the record panel.
std::unique_ptr<Scene> OpenBalloonsScene(int w, int h, EventSink sink);
// Skins, digits, bars, walking units, effects and the loading strip; and the
// loading indicator alone over a darkened backdrop.
std::unique_ptr<Scene> OpenSpritesScene(int w, int h, EventSink sink);
std::unique_ptr<Scene> OpenLoadingScene(int w, int h, EventSink sink);
// The login's dialogs (login_scenes.cpp).
std::unique_ptr<Scene> OpenCertifyScene(EventSink sink);
std::unique_ptr<Scene> OpenNoticeScene(EventSink sink);

// The demo scene (demo_scene.cpp): its ids, and its views' rectangles in
// the dialog's content pane.
inline constexpr int32_t kDemoDialogId = 0x7600;
inline constexpr int32_t kDemoListId = 0x7601;
inline constexpr int32_t kDemoSliderId = 0x7602;
inline constexpr int32_t kDemoNameId = 0x7603;
inline constexpr int32_t kDemoPasswordId = 0x7604;
inline constexpr int32_t kDemoAskId = 0x7605;
inline constexpr int32_t kDemoChoiceId = 0x7610;  // + 0..2
inline constexpr IntRect kDemoListRect{40, 60, 400, 432};
inline constexpr IntRect kDemoSliderRect{480, 60, 400, 36};
inline constexpr IntRect kDemoNameRect{480, 140, 200, 36};
inline constexpr IntRect kDemoPasswordRect{480, 200, 200, 36};
inline constexpr IntRect kDemoChoiceRect{480, 280, 360, 36};
inline constexpr IntRect kDemoAskRect{480, 360, 160, 36};
std::unique_ptr<Scene> OpenDemoScene(int w, int h, EventSink sink);
// The help browser over the dialog scene's dialog (help_scene.cpp).
std::unique_ptr<Scene> OpenHelpScene(int w, int h, EventSink sink);

// The list box scene (listbox_scene.cpp), with its list for the tests and
// the benchmarks.
class SampleList;
class SampleListDrawer;
class ListboxSceneBase : public Scene {
 public:
  virtual SampleList* list() = 0;
  virtual SampleListDrawer* drawer() = 0;
};
std::unique_ptr<ListboxSceneBase> OpenListboxScene(int w, int h, EventSink sink);
// The scene's rows rectangle: 14 rows of 32 pixels, 1000 wide, centred.
IntRect ListboxRowsRect(int w, int h);

// The card details scene (details_scene.cpp); null when the sample cards
// are missing.
std::unique_ptr<Scene> OpenDetailsScene(int w, int h, EventSink sink);

}  // namespace widget_scenes
