// The directions that close a battle the player did not win, and the
// notice of why a battle ended: the end reason (kind 8), the defeat (6)
// and the draw (7). The defeat's and the draw's End mark the battle
// finished.
#pragma once

#include "battle/presentation/steps/cut_in_steps.h"

namespace battle {

// Image part 1911 + reason of group 136, shown as long as sound 121 plays,
// at most 5000 ms.
class CBtlDirectionEndReason final : public CutInBase {
 public:
  static constexpr uint32_t kLongestMs = 5000;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Play() override;
  void Close() override { Release(&picture_); }
  // After the end reason only the drag state is reset.
  void RestoreHud() override;
  int32_t picture() const { return picture_; }

 private:
  int32_t picture_ = -1;
  int32_t reason_ = 0;
  DirectionSound sound_;
};

// The defeat (6) and the draw (7): a background band and a title.
class CBtlDirectionClosing final : public CutInBase {
 public:
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Play() override;
  // After a defeat or a draw only the drag state is reset.
  void RestoreHud() override;
  int32_t background() const { return background_; }
  int32_t title() const { return title_; }

 private:
  void Finish() override;
  int UpdateLose();
  int UpdateDraw();
  int32_t background_ = -1;
  int32_t title_ = -1;
};

}  // namespace battle
