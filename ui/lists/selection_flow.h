// The selection flow as the dialogs see it: a stack of help ids and the
// depth of the running flow. The free functions forward to the installed
// link; without one (and in the base link) there is no flow: pushes are
// ignored, the top id is -1 and the depth 0.
//
// Window's thread only.
#pragma once

#include <cstdint>

class SelectionFlowLink {
 public:
  virtual ~SelectionFlowLink() = default;
  virtual void PushHelpId(int32_t id);
  virtual void RemoveHelpId(int32_t id);
  virtual int32_t GetTopHelpId();
  virtual int32_t GetSelectionDepth();
};

// Null restores the base answers; the link is not owned.
void SetSelectionFlowLink(SelectionFlowLink* link);
SelectionFlowLink* GetSelectionFlowLink();

void PushHelpId(int32_t id);
void RemoveHelpId(int32_t id);
int32_t GetTopHelpId();
int32_t GetSelectionDepth();
