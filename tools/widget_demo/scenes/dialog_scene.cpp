// The dialog scene: a 1024 x 576 in-game dialog (frame style 0 unless the
// demo picks another) with OK, cancel and a third button, help topic 40,
// title 54, narrations on the buttons, and in its content pane a scroll view
// of 40 rows ("行 N", a mark on the hovered row). OK and cancel print
// "dialog result R".
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "data/messages/message_manager.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/lists/scroll_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"

namespace widget_scenes {

namespace {

// Shows one dialog on a scene ground and puts a scroll view of generated rows in its content pane.
// Each view event goes to the sink before the dialog handles it, and the OK and cancel handlers
// print the result after the base class has run. The constructor sets the parameters, creates the
// dialog and its buttons, attaches the list and then opens, and the destructor undoes this before
// the members go. StartSceneMessages tells its caller whether it must destroy the message manager
// later.
constexpr int kRows = 40;
constexpr int32_t kDialogId = 0x7400;
constexpr int32_t kListId = 0x7401;
constexpr IntRect kListRect{100, 60, 540, 432};  // inside the content pane
constexpr int kRowW = 524;
constexpr int kRowH = kSceneRowH;

class DemoDialog : public COrvexDialog {
 public:
  explicit DemoDialog(EventSink sink) : sink_(std::move(sink)) {}
  int OnEvent(const ViewEvent& e) override {
    if (sink_) sink_(e);
    return COrvexDialog::OnEvent(e);
  }
  void OnOK() override {
    // The base handler runs first, so Report prints the m_result it leaves behind.
    COrvexDialog::OnOK();
    Report();
  }
  void OnCancel() override {
    COrvexDialog::OnCancel();
    Report();
  }

 private:
  void Report() {
    std::printf("dialog result %d\n", m_result);
    // Flushed at once so that a program reading the output through a pipe sees the line while the
    // demo still runs.
    std::fflush(stdout);
  }
  EventSink sink_;
};

class DialogScene final : public Scene {
 public:
  DialogScene(int w, int h, EventSink sink, int frame_style) : ground_(w, h), dialog_(std::move(sink)) {
    // The help pages its help button opens are messages.
    owns_messages_ = StartSceneMessages(g_p_display_manager->m_p_allocator);
    for (int i = 0; i < kRows; ++i) items_[static_cast<size_t>(i)].index = i;
    DialogParams p;
    p.owner_allocator = g_p_display_manager->m_p_allocator;
    p.view_id = kDialogId;
    p.title_id = 54;
    dialog_.SetParams(p);
    dialog_.m_style = kDialogOkButton | kDialogCancelButton | kDialogThirdButton;
    dialog_.m_help_topic = 40;
    dialog_.m_frame_style = frame_style;
    dialog_.Create();
    dialog_.CreateButtons();
    // A button pointer can be null, in which case its narration is skipped.
    if (dialog_.m_p_ok != nullptr) dialog_.m_p_ok->SetNarrations("決定します"_sj, nullptr);
    if (dialog_.m_p_cancel != nullptr) dialog_.m_p_cancel->SetNarrations("取り消します"_sj, nullptr);
    if (dialog_.m_p_third != nullptr) dialog_.m_p_third->SetNarrations("三つ目のボタン"_sj, nullptr);
    ScrollSource source;
    source.row_count = kRows;
    source.row_width = kRowW;
    source.row_height = kRowH;
    // A raw pointer into items_, so the vector must not be resized while the list uses the rows.
    source.items = items_.data();
    // Without a content pane the list is neither created nor attached, and the dialog opens
    // without it.
    if (dialog_.m_p_content != nullptr) {
      list_.Create(p.owner_allocator, kListId, dialog_.m_z + 0x10, &renderer_, dialog_.m_p_content, kListRect, source);
      AttachChildView(&list_, dialog_.m_p_content);
    }
    dialog_.Open();
  }
  ~DialogScene() override {
    // The dialog closes and the list drops its graphics while the message manager still exists;
    // the manager goes last.
    dialog_.Close();
    dialog_.DestroyButtons();
    list_.ReleaseGraphics();
    if (owns_messages_) DestroyMessageManager();
  }
  CWindow* window() override { return &dialog_; }
  CScrollView* list() { return &list_; }

 private:
  SceneGround ground_;
  DemoDialog dialog_;
  CScrollView list_;
  SceneRowRenderer renderer_{false};
  std::vector<ScrollItem> items_ = std::vector<ScrollItem>(kRows);
  // True only if this scene created the manager; one that was already there is left alone.
  bool owns_messages_ = false;
};

int g_frame_style = 0;

}  // namespace

// Read when a scene is opened, so a dialog already on screen keeps its style.
void SetDialogFrameStyle(int style) { g_frame_style = style; }

// True means this call created the manager and the caller must destroy it. False covers both a
// manager that already exists and a failed start, so it does not tell whether messages are
// available.
bool StartSceneMessages(hvgl::IMemoryAllocator* allocator) {
  if (GetMessageManager() != nullptr) return false;
  // From the system allocator, where DestroyMessageManager returns it.
  hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
  if (system == nullptr) return false;
  static constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
  void* memory = system->Alloc(static_cast<int>(sizeof(COrvexMessageManager)), &kTag);
  if (memory == nullptr) return false;
  // The global is set before InitMessageManager, which takes no argument and so has no other way
  // to be handed the new object.
  g_message_manager = new (memory) COrvexMessageManager();
  g_message_manager->set_allocator(allocator);
  if (!InitMessageManager()) {
    std::fprintf(stderr, "dialog scene: no message file loads\n");
    DestroyMessageManager();
    return false;
  }
  return true;
}

std::unique_ptr<Scene> OpenDialogScene(int w, int h, EventSink sink) {
  return std::make_unique<DialogScene>(w, h, std::move(sink), g_frame_style);
}

}  // namespace widget_scenes
