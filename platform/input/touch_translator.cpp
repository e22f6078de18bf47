#include "platform/input/touch_translator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/input/touch_api.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

int Pixel(float v) { return static_cast<int>(std::floor(v)); }

}  // namespace

TouchTranslator::TouchTranslator() {
  inertia_.Subscribe(&sink_);
  inertia_.put_DesiredDeceleration(kDeceleration);
}

void TouchTranslator::SetScreenOrigin(int x, int y) {
  origin_x_ = x;
  origin_y_ = y;
}

void TouchTranslator::Feed(const FingerEvent& event) {
  // Points far outside any screen, or not numbers at all, are not touches.
  constexpr float kLimit = 1e6f;
  if (!std::isfinite(event.x) || !std::isfinite(event.y) || std::fabs(event.x) > kLimit ||
      std::fabs(event.y) > kLimit) {
    return;
  }
  pending_.push_back(Pending{event, false});
}

bool TouchTranslator::Next(PlatformMessage* out) {
  while (out_.empty() && !pending_.empty()) {
    Pending p = pending_.front();
    pending_.pop_front();
    Handle(p);
  }
  if (out_.empty()) return false;
  *out = out_.front();
  out_.pop_front();
  return true;
}

bool TouchTranslator::Busy() const { return ActiveCount() > 0 || !pending_.empty() || !out_.empty() || gliding_; }

void TouchTranslator::Reset() {
  contacts_ = {};
  pending_.clear();
  out_.clear();
  origin_x_ = origin_y_ = 0;
  next_order_ = 0;
  primary_ = -1;
  primary_active_ = false;
  pan_enabled_ = true;
  panning_ = false;
  second_finger_ = false;
  sequence_ = false;
  samples_.clear();
  inertia_.Reset();
  gliding_ = false;
  next_step_ = 0;
}

void TouchTranslator::Service(uint32_t now) {
  if (!gliding_ || static_cast<int32_t>(now - next_step_) < 0) return;
  bool done = false;
  inertia_.Process(&done);
  EmitGesture(GID_PAN, done ? GF_INERTIA | GF_END : GF_INERTIA, sink_.x, sink_.y, 0, now);
  next_step_ += kInertiaStepMs;
  if (static_cast<int32_t>(now - next_step_) >= 0) next_step_ = now + kInertiaStepMs;
  if (done) {
    gliding_ = false;
    if (ActiveCount() == 0 && sequence_) {
      EmitGesture(GID_END, GF_END, sink_.x, sink_.y, 0, now);
      sequence_ = false;
    }
  }
}

void TouchTranslator::StartInertia(const Contact& c, uint32_t time) {
  // Speed over the last 100 ms before the lift.
  while (samples_.size() > 1 &&
         static_cast<int32_t>(time - samples_.front().time) > static_cast<int32_t>(kSpeedWindowMs)) {
    samples_.pop_front();
  }
  const Sample first = samples_.empty() ? Sample{time, c.x, c.y} : samples_.front();
  const float dt = static_cast<float>(static_cast<int32_t>(time - first.time));
  const float vx = dt > 0 ? (c.x - first.x) / dt : 0.0f;
  const float vy = dt > 0 ? (c.y - first.y) / dt : 0.0f;
  if (!(std::hypot(vx, vy) >= kInertiaMinSpeed)) {
    EmitGesture(GID_PAN, GF_END, c.x, c.y, 0, time);
    return;
  }
  inertia_.Reset();
  inertia_.put_InitialOriginX(c.x);
  inertia_.put_InitialOriginY(c.y);
  inertia_.put_InitialVelocityX(vx);
  inertia_.put_InitialVelocityY(vy);
  sink_.x = c.x;
  sink_.y = c.y;
  inertia_.Process(nullptr);  // starts its clock at the lift
  gliding_ = true;
  next_step_ = time + kInertiaStepMs;
}

void TouchTranslator::EndInertia(uint32_t time) {
  if (!gliding_) return;
  gliding_ = false;
  EmitGesture(GID_PAN, GF_INERTIA | GF_END, sink_.x, sink_.y, 0, time);
  if (sequence_) {
    EmitGesture(GID_END, GF_END, sink_.x, sink_.y, 0, time);
    sequence_ = false;
  }
}

TouchTranslator::Contact* TouchTranslator::Find(int64_t finger) {
  for (Contact& c : contacts_) {
    if (c.active && c.finger == finger) return &c;
  }
  return nullptr;
}

int TouchTranslator::ActiveCount() const {
  return static_cast<int>(std::count_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.active; }));
}

TouchTranslator::Contact* TouchTranslator::Land(const FingerEvent& e) {
  const bool first = ActiveCount() == 0;
  // The lowest id no finger down holds.
  uint32_t id = 0;
  while (std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return c.active && c.id == id; })) {
    ++id;
  }
  for (Contact& c : contacts_) {
    if (c.active) continue;
    c = Contact{true, e.finger, id, next_order_++, TOUCHEVENTF_DOWN, e.x, e.y, e.x, e.y};
    if (first) {
      primary_ = e.finger;
      primary_active_ = true;
      samples_.assign(1, Sample{e.time, e.x, e.y});
    }
    return &c;
  }
  return nullptr;
}

void TouchTranslator::Handle(Pending p) {
  const FingerEvent& e = p.event;
  const bool raw = IsTouchWindowRegistered();
  Contact* c = Find(e.finger);
  bool lifted = false;
  switch (e.kind) {
    case FingerEvent::Kind::kDown:
      if (c != nullptr || ActiveCount() >= kMaxContacts) return;
      EndInertia(e.time);
      if (!raw && ActiveCount() == 0 && !p.notified) {
        // The window configures its gestures while it handles this; the
        // landing itself is taken up at the next pull.
        Emit(WM_GESTURENOTIFY, 0, MakePointParam(origin_x_ + Pixel(e.x), origin_y_ + Pixel(e.y)), e.time);
        pending_.push_front(Pending{e, true});
        return;
      }
      c = Land(e);
      if (c == nullptr) return;
      break;
    case FingerEvent::Kind::kMove:
      if (c == nullptr) return;
      c->flags = TOUCHEVENTF_MOVE;
      c->x = e.x;
      c->y = e.y;
      break;
    case FingerEvent::Kind::kUp:
      if (c == nullptr) return;
      c->flags = TOUCHEVENTF_UP;
      c->x = e.x;
      c->y = e.y;
      lifted = true;
      break;
  }
  if (raw) {
    HandleRaw(e, c, lifted);
  } else {
    HandleGesture(p, c, lifted);
  }
  if (lifted) {
    c->active = false;
    if (c->finger == primary_) primary_active_ = false;
  }
}

void TouchTranslator::HandleRaw(const FingerEvent& e, Contact* c, bool lifted) {
  // Every finger down, the one just lifted among them, in landing order.
  std::vector<const Contact*> down;
  for (const Contact& k : contacts_) {
    if (k.active) down.push_back(&k);
  }
  std::sort(down.begin(), down.end(), [](const Contact* a, const Contact* b) { return a->order < b->order; });
  std::vector<TouchInput> records;
  for (const Contact* k : down) {
    uint32_t flags = k->flags | TOUCHEVENTF_INRANGE;
    if (primary_active_ && k->finger == primary_) flags |= TOUCHEVENTF_PRIMARY;
    records.push_back(TouchInput{static_cast<int32_t>(std::lround((static_cast<float>(origin_x_) + k->x) * 100.0f)),
                                 static_cast<int32_t>(std::lround((static_cast<float>(origin_y_) + k->y) * 100.0f)),
                                 k->id, flags, e.time});
  }
  const uint32_t handle = StoreTouchInputs(records);
  Emit(WM_TOUCH, records.size(), static_cast<intptr_t>(handle), e.time);
  if (!(primary_active_ && c->finger == primary_)) return;
  if (e.kind == FingerEvent::Kind::kDown) {
    EmitMouse(WM_MOUSEMOVE, 0, c->x, c->y, e.time);
    EmitMouse(WM_LBUTTONDOWN, MK_LBUTTON, c->x, c->y, e.time);
  } else if (!lifted) {
    EmitMouse(WM_MOUSEMOVE, MK_LBUTTON, c->x, c->y, e.time);
  } else {
    EmitMouse(WM_LBUTTONUP, 0, c->x, c->y, e.time);
  }
}

void TouchTranslator::HandleGesture(const Pending& p, Contact* c, bool lifted) {
  const FingerEvent& e = p.event;
  const bool primary = primary_active_ && c->finger == primary_;
  const int count = ActiveCount();  // the lifted finger still counts
  switch (e.kind) {
    case FingerEvent::Kind::kDown:
      if (count == 1) {
        sequence_ = true;
        panning_ = false;
        second_finger_ = false;
        pan_enabled_ = IsGestureEnabled(GID_PAN);
        EmitGesture(GID_BEGIN, GF_BEGIN, c->x, c->y, 0, e.time);
        if (!pan_enabled_) {
          EmitMouse(WM_MOUSEMOVE, 0, c->x, c->y, e.time);
          EmitMouse(WM_LBUTTONDOWN, MK_LBUTTON, c->x, c->y, e.time);
        }
      } else {
        static bool logged = false;
        if (!logged) {
          logged = true;
          std::fprintf(stderr, "touch: two-finger gestures and flicks are not yet present\n");
        }
        second_finger_ = true;
        if (panning_) {
          const Contact* first = Find(primary_);
          if (first != nullptr) EmitGesture(GID_PAN, GF_END, first->x, first->y, 0, e.time);
          panning_ = false;
        }
      }
      break;
    case FingerEvent::Kind::kMove:
      if (!primary) break;
      samples_.push_back(Sample{e.time, c->x, c->y});
      if (samples_.size() > 64) samples_.pop_front();
      if (!pan_enabled_) {
        EmitMouse(WM_MOUSEMOVE, MK_LBUTTON, c->x, c->y, e.time);
      } else if (!second_finger_) {
        if (panning_) {
          EmitGesture(GID_PAN, 0, c->x, c->y, 0, e.time);
        } else if (std::hypot(c->x - c->x0, c->y - c->y0) >= kPanStart) {
          panning_ = true;
          EmitGesture(GID_PAN, GF_BEGIN, c->x, c->y, 0, e.time);
        }
      }
      break;
    case FingerEvent::Kind::kUp:
      if (primary) {
        if (!pan_enabled_) {
          EmitMouse(WM_LBUTTONUP, 0, c->x, c->y, e.time);
        } else if (panning_) {
          panning_ = false;
          StartInertia(*c, e.time);
        } else if (!second_finger_) {
          // A tap: the click happens at the lift.
          EmitMouse(WM_MOUSEMOVE, 0, c->x, c->y, e.time);
          EmitMouse(WM_LBUTTONDOWN, MK_LBUTTON, c->x, c->y, e.time);
          EmitMouse(WM_LBUTTONUP, 0, c->x, c->y, e.time);
        }
      }
      if (lifted && count == 1 && sequence_ && !gliding_) {
        EmitGesture(GID_END, GF_END, c->x, c->y, 0, e.time);
        sequence_ = false;
      }
      break;
  }
}

void TouchTranslator::Emit(uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t time, uint32_t extra) {
  PlatformMessage m{WindowHandle::kNone, message, wParam, lParam, time};
  m.extra_info = extra;
  out_.push_back(m);
}

void TouchTranslator::EmitMouse(uint32_t message, uintptr_t wParam, float x, float y, uint32_t time) {
  Emit(message, wParam, MakePointParam(Pixel(x), Pixel(y)), time, kTouchMadeExtraInfo);
}

void TouchTranslator::EmitGesture(uint32_t id, uint32_t flags, float x, float y, uint64_t arguments, uint32_t time) {
  const uint32_t handle =
      StoreGestureInfo(GestureInfo{flags, id, origin_x_ + Pixel(x), origin_y_ + Pixel(y), arguments});
  Emit(WM_GESTURE, id, static_cast<intptr_t>(handle), time);
}

}  // namespace platform
