#include "ui/lists/selection_flow.h"

namespace {

SelectionFlowLink g_no_flow;
SelectionFlowLink* g_link = nullptr;

SelectionFlowLink& Link() { return g_link != nullptr ? *g_link : g_no_flow; }

}  // namespace

void SelectionFlowLink::PushHelpId(int32_t) {}
void SelectionFlowLink::RemoveHelpId(int32_t) {}
int32_t SelectionFlowLink::GetTopHelpId() { return -1; }
int32_t SelectionFlowLink::GetSelectionDepth() { return 0; }
void SelectionFlowLink::SetSelectionCommand(int32_t) {}
int32_t SelectionFlowLink::IsSelectionOverlayMode() { return 0; }
int32_t SelectionFlowLink::GetSelectionExtraButton() { return -1; }
int32_t SelectionFlowLink::GetSelectionKindOrNone() { return -1; }
int32_t SelectionFlowLink::GetSelectionLevelValue() { return 0; }
void SelectionFlowLink::SetSelectionLevelValue(int32_t) {}
SelectionEnableFn SelectionFlowLink::GetSelectionOkEnableFn() { return nullptr; }
SelectionEnableFn SelectionFlowLink::GetSelectionCancelEnableFn() { return nullptr; }
SelectionEnableFn SelectionFlowLink::GetSelectionExtraEnableFn() { return nullptr; }
int32_t SelectionFlowLink::GetSelectionButtonFlag() { return 0; }
int32_t SelectionFlowLink::IsSelectionSelectAllHidden() { return 0; }
int32_t SelectionFlowLink::IsOverlayPlateHidden() { return 0; }
int32_t SelectionFlowLink::GetSelectionBackdropId() { return kDefaultSelectionBackdrop; }
const char* SelectionFlowLink::GetSelectionCaption() { return ""; }

void SetSelectionFlowLink(SelectionFlowLink* link) { g_link = link; }
SelectionFlowLink* GetSelectionFlowLink() { return g_link; }

void PushHelpId(int32_t id) { Link().PushHelpId(id); }
void RemoveHelpId(int32_t id) { Link().RemoveHelpId(id); }
int32_t GetTopHelpId() { return Link().GetTopHelpId(); }
int32_t GetSelectionDepth() { return Link().GetSelectionDepth(); }
void SetSelectionCommand(int32_t code) { Link().SetSelectionCommand(code); }
int32_t IsSelectionOverlayMode() { return Link().IsSelectionOverlayMode(); }
int32_t GetSelectionExtraButton() { return Link().GetSelectionExtraButton(); }
int32_t GetSelectionKindOrNone() { return Link().GetSelectionKindOrNone(); }
int32_t GetSelectionLevelValue() { return Link().GetSelectionLevelValue(); }
void SetSelectionLevelValue(int32_t row) { Link().SetSelectionLevelValue(row); }
SelectionEnableFn GetSelectionOkEnableFn() { return Link().GetSelectionOkEnableFn(); }
SelectionEnableFn GetSelectionCancelEnableFn() { return Link().GetSelectionCancelEnableFn(); }
SelectionEnableFn GetSelectionExtraEnableFn() { return Link().GetSelectionExtraEnableFn(); }
int32_t GetSelectionButtonFlag() { return Link().GetSelectionButtonFlag(); }
int32_t IsSelectionSelectAllHidden() { return Link().IsSelectionSelectAllHidden(); }
int32_t IsOverlayPlateHidden() { return Link().IsOverlayPlateHidden(); }
int32_t GetSelectionBackdropId() { return Link().GetSelectionBackdropId(); }
const char* GetSelectionCaption() {
  const char* text = Link().GetSelectionCaption();
  return text != nullptr ? text : "";
}
