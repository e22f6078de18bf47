// The battle camera: the picture point at the centre of the battle view,
// moved by the scroll keys, by glides to a point or a unit, by following a
// unit and by jumps; every update clamps it to the picture, reports how far
// it moved and places the sound listener above the field point under it.
#pragma once

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"

namespace battle {

// A move request. Kinds: -1 none, 0 glide to a point, 1 glide to a unit,
// 2 follow a unit, 3 key scroll (the camera's own).
struct CameraMove {
  int32_t kind = -1;
  int32_t start_x = 0;
  int32_t start_y = 0;
  int32_t delta_x = 0;
  int32_t delta_y = 0;
  int32_t unit = 0;
  uint32_t elapsed = 0;
  uint32_t duration = 1000;
  int32_t instant = 0;  // non-zero: at the end at once
  int32_t ease = 1;     // non-zero: progress grows with the square of the time
};

// What the camera reads and tells around it; the scene gives the real one,
// tests a double.
class CameraSurroundings {
 public:
  virtual ~CameraSurroundings() = default;
  // True while the virtual key is held (and the game window is active).
  virtual bool KeyHeld(int vk) = 0;
  // True while the battle takes no input (directions, silent, duel...).
  virtual bool InputBlocked() = 0;
  // The battle's scroll-speed setting, 0..2.
  virtual int32_t ScrollSpeed() = 0;
  // The field position (map units x 1024) of a unit's leader; false for an
  // empty slot.
  virtual bool LeaderOf(int32_t unit, FieldPos* at) = 0;
  // A field point (map units) projected into the picture at a zoom.
  virtual MeshPoint Project(int32_t zoom, FieldPos map_units) = 0;
  // The field point (map units) under a picture pixel at a zoom.
  virtual MeshPoint FieldUnder(int32_t zoom, MeshPoint pixel) = 0;
  // The listener's distances (minimum, maximum, scale, factor).
  virtual void SetListenerDistances(float min, float max, float scale, float factor) = 0;
  // The listener's position and orientation; no distance cut-off.
  virtual void PlaceListener(const float position[3], const float front[3], const float top[3]) = 0;
};

class CBtlCamera {
 public:
  explicit CBtlCamera(CameraSurroundings* around) : around_(around) {}
  void SetSurroundings(CameraSurroundings* around) { around_ = around; }

  // At a battle's open: no moves, centre and delta 0, unlocked; the
  // listener's distances 4000 / 8000, scale 0.01, factor 1.0.
  void Reset();
  // The screen size: the clamp keeps half of it inside the picture.
  void SetScreenSize(int32_t width, int32_t height);
  // 0 while locked; otherwise the request becomes the move and 1.
  int StartMove(const CameraMove& move);
  void StopMove() { move_.kind = -1; }
  // Stops only a follow.
  void StopFollow() {
    if (move_.kind == 2) move_.kind = -1;
  }
  // Jumps to a point (clamped); the x distance moved.
  int32_t CentreOn(MeshPoint point);
  // Stores the zoom and carries the centre and both requests' points to it.
  void SetZoom(int32_t zoom);
  // The frame's work with the frame's milliseconds.
  void Update(uint32_t dt);
  // The key scroll of this frame (kind 3, or none).
  void ReadScrollKeys(uint32_t dt);
  // Keeps the centre half a screen inside the picture and places the
  // listener over the field point under it.
  void ClampAndPlaceListener();

  void SetLocked(bool locked) { locked_ = locked ? 1 : 0; }
  bool locked() const { return locked_ != 0; }
  MeshPoint centre() const { return centre_; }
  MeshPoint last_delta() const { return last_delta_; }
  const CameraMove& move() const { return move_; }
  const CameraMove& key_scroll() const { return key_scroll_; }
  int32_t zoom() const { return zoom_; }

 private:
  CameraSurroundings* around_;
  MeshPoint centre_ = {0, 0};
  MeshPoint last_delta_ = {0, 0};
  CameraMove move_;
  CameraMove key_scroll_;
  int32_t zoom_ = 0;
  int32_t locked_ = 0;
  int32_t screen_w_ = 0;
  int32_t screen_h_ = 0;
};

// The picture size at a zoom (3072 x 2688, 1920 x 1680).
inline int32_t CameraImageWidth(int32_t zoom) { return zoom == 0 ? 3072 : 1920; }
inline int32_t CameraImageHeight(int32_t zoom) { return zoom == 0 ? 2688 : 1680; }

}  // namespace battle
