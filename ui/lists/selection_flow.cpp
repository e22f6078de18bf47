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

void SetSelectionFlowLink(SelectionFlowLink* link) { g_link = link; }
SelectionFlowLink* GetSelectionFlowLink() { return g_link; }

void PushHelpId(int32_t id) { Link().PushHelpId(id); }
void RemoveHelpId(int32_t id) { Link().RemoveHelpId(id); }
int32_t GetTopHelpId() { return Link().GetTopHelpId(); }
int32_t GetSelectionDepth() { return Link().GetSelectionDepth(); }
