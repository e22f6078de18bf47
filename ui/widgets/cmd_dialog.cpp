#include "ui/widgets/cmd_dialog.h"

#include "ui/widgets/modal_loop.h"

int CStrategyBaseCmdDialog2::RunModal(CWindow* owner) {
  if (!m_built) return 0;
  if (owner != nullptr) owner->SetVisible(false);
  Open();
  RunModalLoop(1);
  Close();
  if (owner != nullptr) owner->SetVisible(true);
  return m_result;
}
