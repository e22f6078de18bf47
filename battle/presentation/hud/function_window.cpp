/*
 * Builds a modal dialog with a column of four caption buttons and turns a click or a right click
 * into an answer code. RunModal covers one whole use: build, modal loop, release. While the loop
 * runs, OnEvent passes the chosen code to Answer, and RunModal hands back what DoModal returns.
 */
#include "battle/presentation/hud/function_window.h"

#include "graphics/skin/framed_box.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/owned_objects.h"

namespace battle {

namespace {

const char* const kCaptions[kFunctionButtons] = {"中断"_sj, "終了"_sj, "画面設定"_sj, "閉"_sj};

}  // namespace

CBtlKinouWin::~CBtlKinouWin() { Release(); }

int CBtlKinouWin::Build(hvgl::IMemoryAllocator* allocator) {
  // One dialog per window: the frame and the pane are made once.
  if (m_built || m_p_content != nullptr || allocator == nullptr) return 0;
  DialogParams p;
  p.owner_allocator = allocator;
  p.view_id = kFunctionWindowId;
  p.z = kFunctionWindowZ;
  p.width = kFunctionWindowSize.w;
  p.height = kFunctionWindowSize.h;
  SetParams(p);
  m_style = kDialogNoDarkening;
  Create();
  if (!m_built) return 0;
  CreateButtons();
  // The buttons are the dialog's own children at the pane's place.
  const IntPoint pane{m_dialog_rect.x, m_dialog_rect.y};
  // Brackets the button set-up: both ways out of the loop below, the failed one too, make the
  // matching call with 0.
  LoadImageGroups6To9(1);
  for (int i = 0; i < kFunctionButtons; ++i) {
    COrvexStrButton* b = NewFrom<COrvexStrButton>(allocator);
    if (b == nullptr) {
      LoadImageGroups6To9(0);
      // Lets go of the buttons made in earlier passes as well; entries still null are skipped
      // there.
      Release();
      return 0;
    }
    // The tops fall 24, 76, 128 and 180 below the pane's, so the last button ends at 220, inside
    // the window's height of 250.
    const IntRect r{pane.x + kFunctionButtonRect.x, pane.y + kFunctionButtonRect.y + kFunctionButtonStep * i,
                    kFunctionButtonRect.w, kFunctionButtonRect.h};
    SetupStrButton(this, m_z + 2, b, r, m_params.content_id + kFunctionButtonIdBase + i, allocator);
    SetStrButtonImagesFromBase(kFunctionButtonImageBase, b);
    b->SetCaption(kCaptions[i], nullptr, 2);
    b->SetClickable(true);
    AttachChildView(b, this);
    buttons_[i] = b;
  }
  LoadImageGroups6To9(0);
  return 1;
}

int CBtlKinouWin::RunModal(hvgl::IMemoryAllocator* allocator) {
  if (Build(allocator) == 0) return 0;
  m_result = 0;
  const int result = DoModal();
  Release();
  return result;
}

// Runs after a failed build, after the modal loop and from the destructor, so each step first
// checks that there is something to let go. A button is detached before it is freed, or the dialog
// would keep a dangling child.
void CBtlKinouWin::Release() {
  if (IsOpen()) Close();
  for (COrvexStrButton*& b : buttons_) {
    if (b == nullptr) continue;
    DetachChildView(this, b);
    b->ReleaseGraphics();
    FreeTo(&b, m_params.owner_allocator);
  }
  if (m_built) DestroyButtons();
  m_built = false;
}

void CBtlKinouWin::Answer(int result) {
  m_result = result;
  g_modalResult = 0;
}

int CBtlKinouWin::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventRightClick) {
    Answer(0);
    return 1;
  }
  if (event.m_type == kViewEventClick) {
    for (int i = 0; i < kFunctionButtons; ++i) {
      // The index alone ties a button to its answer, so kCaptions and kFunctionAnswers must keep
      // the same order: the third button gives 4, the fourth 0, the same as a right click.
      if (buttons_[i] != nullptr && event.m_id == buttons_[i]->m_id) {
        Answer(kFunctionAnswers[i]);
        return 1;
      }
    }
  }
  return COrvexDialog::OnEvent(event);
}

}  // namespace battle
