// The help scene: the dialog scene's dialog with the help browser opened
// over it at a topic (40 unless the demo picks another), as the dialog's
// help button opens it; the dialog is hidden meanwhile.
#include <memory>

#include "graphics/display/display_manager.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/help/help_dialog.h"

namespace widget_scenes {

namespace {

int32_t g_help_topic = 40;

class HelpScene final : public Scene {
 public:
  HelpScene(int w, int h, EventSink sink, int32_t topic)
      : dialog_scene_(OpenDialogScene(w, h, std::move(sink))), browser_(topic) {
    owner_ = dialog_scene_->window();
    if (owner_ != nullptr) owner_->SetVisible(false);
    browser_.Prepare(g_p_display_manager->m_p_allocator, 0);
    browser_.Open();
  }
  ~HelpScene() override {
    browser_.Close();
    browser_.DestroyButtons();
    if (owner_ != nullptr) owner_->SetVisible(true);
  }
  CWindow* window() override { return &browser_; }
  CHelpDlg* browser() { return &browser_; }

 private:
  std::unique_ptr<Scene> dialog_scene_;
  CWindow* owner_ = nullptr;
  CHelpDlg browser_;
};

}  // namespace

void SetHelpSceneTopic(int32_t topic) { g_help_topic = topic; }

std::unique_ptr<Scene> OpenHelpScene(int w, int h, EventSink sink) {
  return std::make_unique<HelpScene>(w, h, std::move(sink), g_help_topic);
}

CHelpDlg* HelpSceneBrowser(Scene* scene) { return dynamic_cast<CHelpDlg*>(scene->window()); }

}  // namespace widget_scenes
