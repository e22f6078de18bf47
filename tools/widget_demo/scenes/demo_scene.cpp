// The demo scene: the widget toolkit together in one 1024 x 576 in-game
// dialog (frame style 0, title 54, OK, cancel and help). Its content pane
// holds a scroll list of 40 rows, a slider (0..100, value 50), a name field
// (16 bytes, full-width limit) and a password field (12 bytes) chained by
// Tab, a single-choice group of three and a button that asks a question.
// A click on a field gives it the text focus. When the dialog ends it
// prints "result=R row=N slider=V choice=C name=<UTF-8> password-length=L".
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "platform/cp932.h"
#include "platform/sj.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/lists/scroll_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/ime_input.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/slider_view.h"

namespace widget_scenes {

namespace {

// Builds one dialog full of input widgets and turns their values into a line of text when it ends.
// The dialog class knows nothing of the widgets: it hands events to the sink and a callback, and
// gets the line from a second callback. The scene supplies both callbacks and owns the widgets and
// the text buffers. The content pane belongs to the dialog, so the widgets must be cut loose from
// it after closing.
constexpr int kRows = 40;
constexpr int kRowW = 384;
constexpr int kRowH = kSceneRowH;
// Limits count CP932 bytes, not characters: 16 bytes hold eight full-width characters.
constexpr int kNameBytes = 16;
constexpr int kPasswordBytes = 12;
constexpr int kChoices = 3;

class DemoDialog : public COrvexDialog {
 public:
  DemoDialog(EventSink sink, std::string* line) : sink_(std::move(sink)), line_(line) {}
  // The sink sees the event first, then the scene, then the base dialog, so a question asked by
  // the scene is answered before the base class handles the click.
  int OnEvent(const ViewEvent& e) override {
    if (sink_) sink_(e);
    if (on_event_) on_event_(e);
    return COrvexDialog::OnEvent(e);
  }
  void OnOK() override {
    // The base handler runs first, so Report reads m_result as that handler left it.
    COrvexDialog::OnOK();
    Report();
  }
  void OnCancel() override {
    COrvexDialog::OnCancel();
    Report();
  }
  std::function<void(const ViewEvent&)> on_event_;
  std::function<std::string(int)> report_;

 private:
  void Report() {
    // The callback is empty until the scene has built its widgets; before that there is nothing to
    // report.
    if (!report_) return;
    *line_ = report_(m_result);
    std::printf("%s\n", line_->c_str());
    std::fflush(stdout);
  }
  EventSink sink_;
  std::string* line_;
};

class DemoScene final : public Scene {
 public:
  // line_ is declared after dialog_ and does not exist yet at this point, so the dialog may only
  // store its address.
  explicit DemoScene(EventSink sink) : dialog_(std::move(sink), &line_) {
    allocator_ = g_p_display_manager->m_p_allocator;
    for (int i = 0; i < kRows; ++i) items_[static_cast<size_t>(i)].index = i;
    CMesWin::CreateParts(allocator_);
    DialogParams p;
    p.owner_allocator = allocator_;
    p.view_id = kDemoDialogId;
    p.title_id = 54;
    dialog_.SetParams(p);
    dialog_.m_style = kDialogOkButton | kDialogCancelButton;
    dialog_.m_help_topic = 40;
    dialog_.m_frame_style = 0;
    dialog_.Create();
    dialog_.CreateButtons();
    // The pane is read after Create and may be null, in which case the dialog opens without the
    // widgets.
    CView* pane = dialog_.m_p_content;
    if (pane != nullptr) Build(pane, dialog_.m_z + 0x10);
    // Set after Build and before Open, so no event reaches a widget that has not been created.
    dialog_.on_event_ = [this](const ViewEvent& e) { OnEvent(e); };
    dialog_.report_ = [this](int result) { return ResultLine(result); };
    dialog_.Open();
  }
  ~DemoScene() override {
    // Closing detaches every sprite and frees the content pane: its views
    // are left without a parent.
    dialog_.Close();
    for (CView* v : {static_cast<CView*>(&list_), static_cast<CView*>(&slider_), static_cast<CView*>(&name_),
                     static_cast<CView*>(&password_), static_cast<CView*>(&choices_), static_cast<CView*>(&ask_)}) {
      // The pane these views point to is gone, so the pointer is cleared before their graphics are
      // released.
      v->SetParent(nullptr);
    }
    for (COrvexStrButton& b : choice_) {
      // The parent here is choices_, a member that is still alive, so the buttons can be removed
      // and detached in the normal way.
      choices_.RemoveMember(&b);
      DetachChildView(&choices_, &b);
    }
    dialog_.DestroyButtons();
    list_.ReleaseGraphics();
    slider_.ReleaseGraphics();
    name_.ReleaseGraphics();
    password_.ReleaseGraphics();
    g_mesWin.ReleaseSprite();
  }
  CWindow* window() override { return &dialog_; }
  std::string result_line() const override { return line_; }

 private:
  void Build(CView* pane, uint32_t z) {
    ScrollSource source;
    source.row_count = kRows;
    source.row_width = kRowW;
    source.row_height = kRowH;
    // The list is handed a bare pointer into items_, so that vector must not be resized while the
    // list is in use.
    source.items = items_.data();
    list_.Create(allocator_, kDemoListId, z, &renderer_, pane, kDemoListRect, source);
    AttachChildView(&list_, pane);

    slider_.Create(allocator_, kDemoSliderId, z, pane, kDemoSliderRect);
    AttachChildView(&slider_, pane);
    // The arguments are the maximum, the minimum and the starting value, in that order.
    slider_.SetRange(100, 0, 50);

    // Each buffer is one byte longer than its field's limit, 17 for 16 here, which leaves room for
    // the terminator.
    name_.Create(allocator_, kDemoNameId, z, kDemoNameRect, kImeModeText, {name_buffer_, sizeof(name_buffer_)},
                 kNameBytes, false, pane, true);
    password_.Create(allocator_, kDemoPasswordId, z, kDemoPasswordRect, kImeModePassword,
                     {password_buffer_, sizeof(password_buffer_)}, kPasswordBytes, false, pane, false);
    // The two fields form a ring in both directions, so Tab from the password returns to the name.
    name_.m_p_next_field = &password_;
    password_.m_p_next_field = &name_;
    name_.m_p_prev_field = &password_;
    password_.m_p_prev_field = &name_;
    AttachChildView(&name_, pane);
    AttachChildView(&password_, pane);

    choices_.Setup(kChoices, allocator_, z, kDemoChoiceRect, pane);
    AttachChildView(&choices_, pane);
    const char* const captions[kChoices] = {"甲"_sj, "乙"_sj, "丙"_sj};
    for (int i = 0; i < kChoices; ++i) {
      COrvexStrButton& b = choice_[i];
      // No parent is passed, unlike ask_ below, because AddMember joins the button to its group.
      SetupStrButton(nullptr, z + 5, &b, {i * 120, 0, 100, 36}, kDemoChoiceId + i, allocator_);
      SetStrButtonImagesFromBase(882, &b);
      b.SetFontSize(1);
      b.SetCaption(captions[i], nullptr, 2);
      choices_.AddMember(&b);
    }
    ToggleButtonChecked(&choice_[0]);
    choices_.Select(&choice_[0], 0);
    for (auto& b : choice_) b.Refresh();

    SetupStrButton(pane, z + 5, &ask_, kDemoAskRect, kDemoAskId, allocator_);
    SetStrButtonImagesFromBase(362, &ask_);
    ask_.SetFontSize(1);
    ask_.SetCaption("質問"_sj, nullptr, 2);
    AttachChildView(&ask_, pane);
    ask_.Refresh();
  }

  void OnEvent(const ViewEvent& e) {
    if (e.m_type != kViewEventClick) return;
    if (e.m_id == kDemoNameId) name_.SetFocus();
    if (e.m_id == kDemoPasswordId) password_.SetFocus();
    if (e.m_id == kDemoAskId) {
      // The call returns the answer, so this handler does not finish until the question is closed.
      answer_ = AskYesNo("はいを選びますか。"_sj);
      std::printf("answer=%d\n", answer_);
      std::fflush(stdout);
    }
  }

  std::string ResultLine(int result) const {
    int choice = -1;
    for (int i = 0; i < kChoices; ++i) {
      // The group's current button is matched by address, and choice stays -1 if none is current.
      if (choices_.m_p_current == &choice_[i]) choice = i;
    }
    const std::string name = platform::Cp932ToUtf8(std::string(name_buffer_, strnlen(name_buffer_, kNameBytes)));
    // Sixteen half-width katakana, one byte each in CP932, grow to 48 bytes of UTF-8, so 256 bytes
    // are enough.
    char line[256];
    // The row is printed counting from 1, so index 0 shows as row=1, while choice counts from 0.
    // Only the password's length is printed.
    std::snprintf(line, sizeof(line), "result=%d row=%d slider=%u choice=%d name=%s password-length=%zu", result,
                  list_.m_selected_row + 1, slider_.m_value, choice, name.c_str(),
                  strnlen(password_buffer_, kPasswordBytes));
    return line;
  }

  DemoDialog dialog_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  CScrollView list_;
  SceneRowRenderer renderer_{true};
  std::vector<ScrollItem> items_ = std::vector<ScrollItem>(kRows);
  CSliderView slider_;
  CIMEInput name_;
  CIMEInput password_;
  char name_buffer_[kNameBytes + 1] = {};
  char password_buffer_[kPasswordBytes + 1] = {};
  CGroupButton choices_;
  COrvexStrButton choice_[kChoices];
  COrvexStrNarButton ask_;
  int answer_ = -1;
  std::string line_;
};

}  // namespace

// The screen size is ignored, since the dialog does not depend on it.
std::unique_ptr<Scene> OpenDemoScene(int, int, EventSink sink) { return std::make_unique<DemoScene>(std::move(sink)); }

}  // namespace widget_scenes
