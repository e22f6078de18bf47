// The small directions strung around the cut-ins: camera move and zoom, a
// sound effect, a wait, an image with its fade and the resumption notice.
// While a camera move, a wait or an image plays, the camera is locked.
#pragma once

#include "battle/presentation/steps/direction_base.h"

namespace battle {

// Asks the camera for a straight move from where it is to `target` over
// `duration_ms`, slow at first, and locks it (a locked camera refuses the
// move and stays).
void GlideCamera(CBtlCamera& camera, MeshPoint target, uint32_t duration_ms);

// Kind 12: a glide to a field point (the request's map units) converted to
// the camera's picture point at Start.
class CBtlDirectionCameraMove : public CBtlDirectionBase {
 public:
  int Open(DirectionScene* scene) override;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;
  void End() override;

  MeshPoint target() const { return target_; }

 private:
  MeshPoint target_{};
  uint32_t duration_ = 0;
};

// Kinds 13 and 18 finish at their first update.
class CBtlDirectionCameraZoom : public CBtlDirectionBase {
 public:
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;
};

class CBtlDirection2DSE : public CBtlDirectionCameraZoom {
 public:
  void Start(const BtlDirectionRequest& r, int silent) override;
};

// Kind 21.
class CBtlDirectionWait : public CBtlDirectionBase {
 public:
  int Open(DirectionScene* scene) override;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;

 private:
  uint32_t duration_ = 0;
};

// Kind 19: image part n of group 136, faded in, held (its sound started
// once, at the hold's first update) and faded out.
class CBtlDirectionImage : public CBtlDirectionBase {
 public:
  static constexpr int32_t kGroup = 136;
  static constexpr int32_t kZ = 0x30000;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;
  void Close() override;

 protected:
  void SetTimes(int32_t part, int32_t sound, int32_t in, int32_t hold, int32_t out);

 private:
  int32_t picture_ = -1;
  bool shown_ = false;
  DirectionSound sound_;
  int32_t part_ = 0;
  int32_t sound_id_ = -1;
  uint32_t in_ = 0;
  uint32_t hold_ = 0;
  uint32_t out_ = 0;
};

// Kind 20: the notice that the battle resumes (part 2132, sound 22,
// 250/1500/250 ms).
class CBtlDirectionResumption final : public CBtlDirectionImage {
 public:
  void Start(const BtlDirectionRequest& r, int silent) override;
};

}  // namespace battle
