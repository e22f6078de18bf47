// The modal command dialog: a COrvexDialog that hides its owner window
// while it runs.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "ui/widgets/dialog.h"

class COrvexSprite;

// The owner hidden while a dialog runs over it, from construction to
// destruction, and shown afterwards as it was. Showing a window shows every
// view under it, those it kept hidden too, and leaves out pictures a view
// shows apart from the view tree; so the owner's views and pictures are
// noted before it is hidden, every picture of a view under it is hidden
// with it, and afterwards each view and each picture that hiding or showing
// touched gets its own state back. A null owner: nothing.
class HiddenOwner {
 public:
  explicit HiddenOwner(CWindow* owner);
  ~HiddenOwner();
  HiddenOwner(const HiddenOwner&) = delete;
  HiddenOwner& operator=(const HiddenOwner&) = delete;

 private:
  // Notes the pictures whose shown state differs from `from`.
  void Touched(const std::unordered_map<COrvexSprite*, uint32_t>& from);

  CWindow* owner_;
  std::unordered_map<CView*, uint32_t> views_;
  std::unordered_map<COrvexSprite*, uint32_t> before_;
  std::unordered_map<COrvexSprite*, int> touched_;
};

class CStrategyBaseCmdDialog2 : public COrvexDialog {
 public:
  // Hides the owner (may be null), opens, runs the modal loop, closes and
  // shows the owner again as it was (HiddenOwner); the result field (0 without a loop when the
  // dialog could not be built).
  virtual int RunModal(CWindow* owner);
};
