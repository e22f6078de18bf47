// The battle's function window: a small modal dialog in the middle of the
// screen with four caption buttons, to abort the battle, quit the game,
// change the screen settings or close the window. The battle input's
// function menu runs it and acts on its answer.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"

namespace battle {

// ---- Layout constants.
inline constexpr int32_t kFunctionWindowId = 0x1000;
inline constexpr uint32_t kFunctionWindowZ = 0x50000;
inline constexpr int kFunctionButtons = 4;
inline constexpr int32_t kFunctionButtonImageBase = 362;
inline constexpr IntSize kFunctionWindowSize{240, 250};
inline constexpr IntRect kFunctionButtonRect{40, 24, 160, 40};
inline constexpr int32_t kFunctionButtonStep = 52;
// The buttons' ids (added to the content pane's) and the answers they give.
inline constexpr int32_t kFunctionButtonIdBase = 0x100;
inline constexpr int kFunctionAnswers[kFunctionButtons] = {1, 2, 4, 0};

class CBtlKinouWin final : public COrvexDialog {
 public:
  CBtlKinouWin() = default;
  ~CBtlKinouWin() override;
  CBtlKinouWin(const CBtlKinouWin&) = delete;
  CBtlKinouWin& operator=(const CBtlKinouWin&) = delete;

  // The dialog and its buttons from `allocator` (no darkening), once per
  // window; 1, or 0 when it could not be built (the buttons are not kept).
  int Build(hvgl::IMemoryAllocator* allocator);
  // Built, opened, run modally until a button or a right click answers,
  // closed and its buttons let go: 1 abort, 2 quit, 4 screen settings, 0 close (and
  // 0 when it could not be built).
  int RunModal(hvgl::IMemoryAllocator* allocator);
  // The buttons and the dialog let go.
  void Release();

  int OnEvent(const ViewEvent& event) override;
  COrvexStrButton* button(int i) const { return buttons_[i]; }

 private:
  void Answer(int result);
  COrvexStrButton* buttons_[kFunctionButtons] = {};
};

}  // namespace battle
