// The selection flow as the dialogs and lists see it: a stack of help ids,
// the depth of the running flow and what the running level asks of its
// list box. The free functions forward to the installed link; without one
// (and in the base link) there is no flow: pushes and commands are ignored,
// the top id and the level kind are -1, the depth, the start row and the
// flags 0, the backdrop 300, the caption "" and the button functions null.
//
// Window's thread only.
#pragma once

#include <cstdint>

class CListBox;

// Whether a list box's button may be clicked now; null: always.
using SelectionEnableFn = int (*)(CListBox* list);

// Commands a list gives the running flow.
inline constexpr int32_t kSelectionEndWithResult = 0;
inline constexpr int32_t kSelectionEndWithoutResult = 1;
inline constexpr int32_t kSelectionBack = 3;
inline constexpr int32_t kSelectionSwitchAction = 5;
inline constexpr int32_t kSelectionUncheckChosen = 7;
inline constexpr int32_t kSelectionEndWithExtra = 9;

// The backdrop picture of a list outside a flow.
inline constexpr int32_t kDefaultSelectionBackdrop = 300;

class SelectionFlowLink {
 public:
  virtual ~SelectionFlowLink() = default;
  virtual void PushHelpId(int32_t id);
  virtual void RemoveHelpId(int32_t id);
  virtual int32_t GetTopHelpId();
  virtual int32_t GetSelectionDepth();
  virtual void SetSelectionCommand(int32_t code);
  virtual int32_t IsSelectionOverlayMode();
  virtual int32_t GetSelectionExtraButton();
  virtual int32_t GetSelectionKindOrNone();
  virtual int32_t GetSelectionLevelValue();
  virtual void SetSelectionLevelValue(int32_t row);
  virtual SelectionEnableFn GetSelectionOkEnableFn();
  virtual SelectionEnableFn GetSelectionCancelEnableFn();
  virtual SelectionEnableFn GetSelectionExtraEnableFn();
  virtual int32_t GetSelectionButtonFlag();
  virtual int32_t IsSelectionSelectAllHidden();
  virtual int32_t IsOverlayPlateHidden();
  virtual int32_t GetSelectionBackdropId();
  virtual const char* GetSelectionCaption();
};

// Null restores the base answers; the link is not owned.
void SetSelectionFlowLink(SelectionFlowLink* link);
SelectionFlowLink* GetSelectionFlowLink();

void PushHelpId(int32_t id);
void RemoveHelpId(int32_t id);
int32_t GetTopHelpId();
int32_t GetSelectionDepth();
void SetSelectionCommand(int32_t code);
int32_t IsSelectionOverlayMode();
// -1 none, else the extra button's kind.
int32_t GetSelectionExtraButton();
// The running level's selection kind, -1 without a flow.
int32_t GetSelectionKindOrNone();
// The running level's remembered first row.
int32_t GetSelectionLevelValue();
void SetSelectionLevelValue(int32_t row);
SelectionEnableFn GetSelectionOkEnableFn();
SelectionEnableFn GetSelectionCancelEnableFn();
SelectionEnableFn GetSelectionExtraEnableFn();
// 1 when the flow offers the switch button.
int32_t GetSelectionButtonFlag();
int32_t IsSelectionSelectAllHidden();
int32_t IsOverlayPlateHidden();
// Raw picture resource of the full-screen backdrop.
int32_t GetSelectionBackdropId();
// The flow's hint; never null.
const char* GetSelectionCaption();
