/*
 * Moves the centre of the battle view across the picture, one step per frame. Update takes its
 * movement from either the requested move or the key scroll, works out the new centre, then clamps
 * it and places the sound listener. The centre and both requests are kept in picture pixels of the
 * current zoom, so SetZoom has to rescale them together. The surroundings pointer is used without
 * a test and must be set before Reset, Update or a jump.
 */
#include "battle/presentation/camera/battle_camera.h"

#include <algorithm>
#include <initializer_list>

#include "platform/win_constants.h"

namespace battle {

void CBtlCamera::Reset() {
  move_.kind = -1;
  key_scroll_.kind = -1;
  centre_ = last_delta_ = {0, 0};
  locked_ = 0;
  around_->SetListenerDistances(4000.0f, 8000.0f, 0.01f, 1.0f);
}

void CBtlCamera::SetScreenSize(int32_t width, int32_t height) {
  screen_w_ = width;
  screen_h_ = height;
}

int CBtlCamera::StartMove(const CameraMove& move) {
  // The lock turns away new requests and key scrolls only; Update still carries on a move that is
  // already running.
  if (locked_ != 0) return 0;
  move_ = move;
  return 1;
}

int32_t CBtlCamera::CentreOn(MeshPoint point) {
  const MeshPoint old = centre_;
  centre_ = point;
  ClampAndPlaceListener();
  // Measured after the clamp, so a jump past the picture's edge reports the distance really moved.
  last_delta_ = {centre_.x - old.x, centre_.y - old.y};
  return last_delta_.x;
}

void CBtlCamera::SetZoom(int32_t zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  const int64_t w = CameraImageWidth(zoom);
  const int64_t h = CameraImageHeight(zoom);
  // 1 - zoom stands for the zoom being left, so zoom must be 0 or 1. Going from 0 to 1, an x of
  // 1536 becomes 1536 * 1920 / 3072 = 960; the 64-bit sizes keep the product from overflowing.
  const int64_t ow = CameraImageWidth(1 - zoom);
  const int64_t oh = CameraImageHeight(1 - zoom);
  auto sx = [&](int32_t v) { return static_cast<int32_t>(v * w / ow); };
  auto sy = [&](int32_t v) { return static_cast<int32_t>(v * h / oh); };
  centre_ = {sx(centre_.x), sy(centre_.y)};
  for (CameraMove* m : {&move_, &key_scroll_}) {
    m->start_x = sx(m->start_x);
    m->start_y = sy(m->start_y);
    m->delta_x = sx(m->delta_x);
    m->delta_y = sy(m->delta_y);
  }
  ClampAndPlaceListener();
}

void CBtlCamera::ReadScrollKeys(uint32_t dt) {
  using namespace platform;  // the virtual-key codes
  if (around_->InputBlocked()) {
    key_scroll_.kind = -1;
    return;
  }
  auto any = [&](std::initializer_list<int> keys) {
    for (int k : keys)
      if (around_->KeyHeld(k)) return true;
    return false;
  };
  constexpr int kPad = VK_NUMPAD0;
  const bool left = any({VK_LEFT, 'A', kPad + 7, kPad + 4, kPad + 1});
  const bool right = any({VK_RIGHT, 'D', kPad + 9, kPad + 6, kPad + 3});
  const bool up = any({VK_UP, 'W', kPad + 7, kPad + 8, kPad + 9});
  const bool down = any({VK_DOWN, 'S', kPad + 1, kPad + 2, kPad + 3});
  // Speeds 0, 1 and 2 give 4, 8 and 12 per millisecond. At speed 1 a 16 ms frame gives a step of
  // 128, of which Update moves 16 / 100, about 20 pixels.
  const auto step =
      static_cast<int32_t>(static_cast<double>(dt) * 8.0 * (0.5 + 0.5 * static_cast<double>(around_->ScrollSpeed())));
  const int32_t x = left ? -step : (right ? step : 0);
  const int32_t y = up ? -step : (down ? step : 0);
  if ((x == 0 && y == 0) || locked_ != 0) {
    key_scroll_.kind = -1;
    return;
  }
  key_scroll_.kind = 3;
  key_scroll_.start_x = centre_.x;
  key_scroll_.start_y = centre_.y;
  key_scroll_.delta_x = x;
  key_scroll_.delta_y = y;
  key_scroll_.duration = 100;
}

void CBtlCamera::Update(uint32_t dt) {
  const MeshPoint old = centre_;
  CameraMove* active = &move_;
  if (move_.kind == -1) {
    ReadScrollKeys(dt);
    active = &key_scroll_;
  } else if (move_.kind == 2) {
    ReadScrollKeys(dt);
    // A held scroll key ends a follow, whereas the glides don't read the keys at all.
    if (key_scroll_.kind == 3) {
      StopFollow();
      active = &key_scroll_;
    }
  }
  CameraMove& m = *active;
  bool finished = false;
  if (m.kind == 3) {
    const float t = static_cast<float>(dt) / static_cast<float>(m.duration == 0 ? 1 : m.duration);
    centre_.x = static_cast<int32_t>(static_cast<float>(m.delta_x) * t + static_cast<float>(m.start_x));
    centre_.y = static_cast<int32_t>(static_cast<float>(m.delta_y) * t + static_cast<float>(m.start_y));
  } else if (m.kind >= 0 && m.kind <= 2) {
    m.elapsed += dt;
    float t = 1.0f;
    finished = true;
    if (m.instant == 0 && m.elapsed < m.duration) {
      t = static_cast<float>(m.elapsed) / static_cast<float>(m.duration);
      // With easing, half of the time covers a quarter of the way.
      if (m.ease != 0) t *= t;
      finished = false;
    }
    if (m.kind == 0) {
      centre_.x = m.start_x + static_cast<int32_t>(static_cast<float>(m.delta_x) * t);
      centre_.y = m.start_y + static_cast<int32_t>(static_cast<float>(m.delta_y) * t);
    } else {
      FieldPos leader;
      if (around_->LeaderOf(m.unit, &leader)) {
        const MeshPoint p = around_->Project(zoom_, {leader.x >> 10, leader.y >> 10});
        if (m.kind == 1) {
          centre_.x = static_cast<int32_t>(static_cast<float>(p.x - m.start_x) * t + static_cast<float>(m.start_x));
          centre_.y = static_cast<int32_t>(static_cast<float>(p.y - m.start_y) * t + static_cast<float>(m.start_y));
        } else {
          centre_ = p;
          // A follow outlasts its duration while the leader is found; for an empty slot it ends
          // once the time is up.
          finished = false;
        }
      }
    }
  }
  ClampAndPlaceListener();
  if (finished) m.kind = -1;
  last_delta_ = {centre_.x - old.x, centre_.y - old.y};
}

void CBtlCamera::ClampAndPlaceListener() {
  const int32_t w = CameraImageWidth(zoom_);
  const int32_t h = CameraImageHeight(zoom_);
  if (w == 0 || h == 0) return;
  const int32_t hw = screen_w_ / 2;
  const int32_t hh = screen_h_ / 2;
  // For a screen 1024 wide at zoom 1, x stays within 512..1407. The lower bound is applied last,
  // so it wins when the screen is larger than the picture.
  centre_.x = std::max(hw, std::min(centre_.x, w - hw - 1));
  centre_.y = std::max(hh, std::min(centre_.y, h - hh - 1));
  const MeshPoint o = around_->FieldUnder(zoom_, {0, 0});
  const MeshPoint x = around_->FieldUnder(zoom_, {w - 1, 0});
  const MeshPoint y = around_->FieldUnder(zoom_, {0, h - 1});
  // The field point is interpolated from the field points under three picture corners, in 64 bits
  // because the products can exceed 32.
  const int64_t lx = o.x + (int64_t{x.x} - o.x) * centre_.x / w + (int64_t{y.x} - o.x) * centre_.y / h;
  const int64_t ly = o.y + (int64_t{x.y} - o.y) * centre_.x / w + (int64_t{y.y} - o.y) * centre_.y / h;
  const float position[3] = {static_cast<float>(lx), 5000.0f, static_cast<float>(ly)};
  const float front[3] = {0.0f, -1.0f, 0.0f};
  const float top[3] = {0.7071f, 0.0f, -0.7071f};
  around_->PlaceListener(position, front, top);
}

}  // namespace battle
