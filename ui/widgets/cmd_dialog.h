// The modal command dialog: a COrvexDialog that hides its owner window
// while it runs.
//
// Window's thread only.
#pragma once

#include "ui/widgets/dialog.h"

class CStrategyBaseCmdDialog2 : public COrvexDialog {
 public:
  // Hides the owner (may be null), opens, runs the modal loop, closes and
  // shows the owner again; the result field (0 without a loop when the
  // dialog could not be built).
  virtual int RunModal(CWindow* owner);
};
