/*
 * Turns finger events into window messages: WM_TOUCH with mouse messages while the window is
 * registered for raw touches, otherwise gestures, clicks and arrow keys. Feed only queues; Next
 * handles queued events until a message comes out, so the window can react to one event's messages
 * before the next event is translated. Handle updates the contact and passes it to the raw or the
 * gesture path, where the pair functions watch two fingers for zoom, rotation and taps. Service
 * has to be called as time passes, because glide steps and a waiting press-and-tap depend on it.
 */
#include "platform/input/touch_translator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/input/touch_api.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

constexpr float kPi = 3.14159265358979f;

// Floor, not truncation: -0.5 becomes pixel -1, where a plain cast would fold it into pixel 0.
int Pixel(float v) { return static_cast<int>(std::floor(v)); }

// Whether time a lies after time b, on the wrapping ms clock.
bool After(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// A rotation of a radians as the gesture's argument: 0 is 32767.
uint64_t RotateArgument(float a) {
  // The accumulated angle can pass a full turn, and the clamp keeps the result within 16 bits. A
  // quarter turn gives 0.625 * 65535, cut to 40959.
  const float clamped = std::clamp(a, -2 * kPi, 2 * kPi);
  return static_cast<uint16_t>((clamped + 2 * kPi) / (4 * kPi) * 65535.0f);
}

uint64_t DistanceArgument(float d) { return static_cast<uint64_t>(std::lround(d)); }

// Key parameter of an arrow key going down or up.
intptr_t ArrowKeyParam(int vk, bool down) {
  const uint32_t scan = vk == VK_LEFT ? 0x4B : 0x4D;
  // The low 1 is the repeat count.
  uint32_t lparam = 1u | (scan << kKeyScanShift) | kKeyExtended;
  if (!down) lparam |= kKeyPreviousDown | kKeyTransitionUp;
  // Going through int32_t sign-extends a set top bit into a wider intptr_t instead of leaving a
  // large positive number.
  return static_cast<int32_t>(lparam);
}

}  // namespace

// The processor holds the address of this object's own sink_, so that member must stay in place as
// long as inertia_ is used. The deceleration is set once here, because InertiaProcessor::Reset
// keeps it.
TouchTranslator::TouchTranslator() {
  inertia_.Subscribe(&sink_);
  inertia_.put_DesiredDeceleration(kDeceleration);
}

// The origin is added to touch, gesture and notify points; mouse messages go out without it.
void TouchTranslator::SetScreenOrigin(int x, int y) {
  origin_x_ = x;
  origin_y_ = y;
}

void TouchTranslator::Feed(const FingerEvent& event) {
  // Points far outside any screen, or not numbers at all, are not touches.
  constexpr float kLimit = 1e6f;
  // The limit also keeps later conversions in range: 1e6 pixels in hundredths is 1e8, which fits
  // an int32_t.
  if (!std::isfinite(event.x) || !std::isfinite(event.y) || std::fabs(event.x) > kLimit ||
      std::fabs(event.y) > kLimit) {
    return;
  }
  pending_.push_back(Pending{event, false});
}

bool TouchTranslator::Next(PlatformMessage* out) {
  // Loops because an event may produce nothing, such as a move too short to start a pan. Messages
  // already made are drained before another event is handled.
  while (out_.empty() && !pending_.empty()) {
    Pending p = pending_.front();
    // Removed before the call, since Handle may put the same event back at the front.
    pending_.pop_front();
    Handle(p);
  }
  if (out_.empty()) return false;
  *out = out_.front();
  out_.pop_front();
  return true;
}

bool TouchTranslator::Busy() const { return ActiveCount() > 0 || !pending_.empty() || !out_.empty() || gliding_; }

// Drops open gestures without sending their ends. The gesture switches return to what
// IsGestureEnabled answers with no configuration, and raw_ to false, so a window that is still
// registered is noticed again by the next FollowMode.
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
  raw_ = false;
  samples_.clear();
  inertia_.Reset();
  gliding_ = false;
  next_step_ = 0;
  zoom_enabled_ = true;
  rotate_enabled_ = false;
  two_finger_tap_enabled_ = true;
  press_and_tap_enabled_ = true;
  pair_ = {};
  press_and_tap_ = {};
  have_primary_point_ = false;
  primary_x_ = primary_y_ = 0;
}

// The point outlives the lift and stays available until Reset. Before the first landing the
// outputs are left untouched.
bool TouchTranslator::PrimaryPoint(float* x, float* y) const {
  if (!have_primary_point_) return false;
  *x = primary_x_;
  *y = primary_y_;
  return true;
}

void TouchTranslator::Service(uint32_t now) {
  // Comes first so that a change of registration is followed even when no finger event arrives.
  FollowMode(now);
  // A press-and-tap is due once no slower first lift can make it a
  // two-finger tap; events still waiting are handled first.
  if (press_and_tap_.waiting && pending_.empty() && After(now, press_and_tap_.due)) {
    if (IsTouchWindowRegistered()) {
      press_and_tap_.waiting = false;
    } else {
      SendPressAndTap(now);
    }
  }
  // The signed difference keeps the comparison right when the millisecond clock wraps.
  if (!gliding_ || static_cast<int32_t>(now - next_step_) < 0) return;
  bool done = false;
  // Process reads the clock itself; now only decides whether a step is due and stamps the
  // messages.
  inertia_.Process(&done);
  EmitGesture(GID_PAN, done ? GF_INERTIA | GF_END : GF_INERTIA, sink_.x, sink_.y, 0, now);
  next_step_ += kInertiaStepMs;
  // After a late call the missed steps are skipped instead of sent in a burst. No distance is
  // lost, because the processor works from the time elapsed.
  if (static_cast<int32_t>(now - next_step_) >= 0) next_step_ = now + kInertiaStepMs;
  if (done) {
    gliding_ = false;
    // The lift left GID_END out because the glide was still part of the sequence, so it is sent
    // here.
    if (GestureCount() == 0 && sequence_) {
      EmitGesture(GID_END, GF_END, sink_.x, sink_.y, 0, now);
      sequence_ = false;
    }
  }
}

void TouchTranslator::StartInertia(const Contact& c, uint32_t time) {
  // Speed over the last 100 ms before the lift.
  while (samples_.size() > 1 &&
         static_cast<int32_t>(time - samples_.front().time) > static_cast<int32_t>(kSpeedWindowMs)) {
    // At least one sample stays, even one older than the window. A finger that rested before
    // lifting is then measured over that longer time and comes out slow.
    samples_.pop_front();
  }
  const Sample first = samples_.empty() ? Sample{time, c.x, c.y} : samples_.front();
  // The lift point is the end of the measurement: from x = 100 to a lift at x = 180, 80 ms later,
  // the speed is 1 pixel per ms.
  const float dt = static_cast<float>(static_cast<int32_t>(time - first.time));
  const float vx = dt > 0 ? (c.x - first.x) / dt : 0.0f;
  const float vy = dt > 0 ? (c.y - first.y) / dt : 0.0f;
  // Too slow to glide, so the pan ends at once. gliding_ stays false, which lets HandleGesture
  // send GID_END right after.
  if (!(std::hypot(vx, vy) >= kInertiaMinSpeed)) {
    EmitGesture(GID_PAN, GF_END, c.x, c.y, 0, time);
    return;
  }
  inertia_.Reset();
  inertia_.put_InitialOriginX(c.x);
  inertia_.put_InitialOriginY(c.y);
  inertia_.put_InitialVelocityX(vx);
  inertia_.put_InitialVelocityY(vy);
  // Gives EndInertia a valid point if a new finger stops the glide before its first step.
  sink_.x = c.x;
  sink_.y = c.y;
  inertia_.Process(nullptr);  // starts its clock at the lift
  // No end of the pan is sent here; it follows from Service when the movement stops, or from
  // EndInertia when it is cut short.
  gliding_ = true;
  next_step_ = time + kInertiaStepMs;
}

// Cuts a glide short when a finger lands or raw mode starts. Both ends go out here, so the next
// sequence cannot begin inside the old one.
void TouchTranslator::EndInertia(uint32_t time) {
  if (!gliding_) return;
  gliding_ = false;
  EmitGesture(GID_PAN, GF_INERTIA | GF_END, sink_.x, sink_.y, 0, time);
  if (sequence_) {
    EmitGesture(GID_END, GF_END, sink_.x, sink_.y, 0, time);
    sequence_ = false;
  }
}

// A finger being lifted is still found, since Handle clears active only after its handlers have
// run.
TouchTranslator::Contact* TouchTranslator::Find(int64_t finger) {
  for (Contact& c : contacts_) {
    if (c.active && c.finger == finger) return &c;
  }
  return nullptr;
}

int TouchTranslator::ActiveCount() const {
  return static_cast<int>(std::count_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.active; }));
}

// Leaves out fingers that were down when raw mode ended, so the next one to land counts as the
// first of a gesture.
int TouchTranslator::GestureCount() const {
  return static_cast<int>(
      std::count_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.active && !c.raw_landed; }));
}

// Raw touches are turned on or off between two messages. What the old mode
// began it ends first: a gesture sequence sends the ends a lift would have
// sent (so a pan never stays open with the cursor hidden), and fingers
// still down from raw mode only finish their promoted press.
void TouchTranslator::FollowMode(uint32_t time) {
  const bool raw = IsTouchWindowRegistered();
  if (raw == raw_) return;
  raw_ = raw;
  if (!raw) {
    for (Contact& c : contacts_) {
      // From here on these fingers take no part in gestures and go to FinishRawContact until they
      // lift.
      if (c.active) c.raw_landed = true;
    }
    return;
  }
  for (Contact& c : contacts_) c.raw_landed = false;
  EndInertia(time);
  if (panning_) EmitGesture(GID_PAN, GF_END, primary_x_, primary_y_, 0, time);
  panning_ = false;
  // In the other states there is nothing to close, because PairLifted ends zoom and rotation at
  // the first lift.
  if (pair_.state == Pair::State::kBoth) {
    if (pair_.zoom) {
      EmitGesture(GID_ZOOM, GF_END, pair_.mid_x, pair_.mid_y, DistanceArgument(pair_.last_distance), time);
    }
    if (pair_.rotate) {
      EmitGesture(GID_ROTATE, GF_END, pair_.mid_x, pair_.mid_y, RotateArgument(pair_.angle - pair_.rotate_base), time);
    }
  }
  pair_ = {};
  press_and_tap_ = {};
  // If a glide was running, EndInertia has already sent GID_END and cleared sequence_, so it is
  // not sent twice.
  if (sequence_) {
    EmitGesture(GID_END, GF_END, primary_x_, primary_y_, 0, time);
    sequence_ = false;
  }
}

// Only the primary finger was promoted to a mouse press, so only it has a drag or a button release
// to deliver.
void TouchTranslator::FinishRawContact(const FingerEvent& e, const Contact& c, bool lifted) {
  if (!(primary_active_ && c.finger == primary_) || e.kind == FingerEvent::Kind::kDown) return;
  if (lifted) {
    EmitMouse(WM_LBUTTONUP, 0, c.x, c.y, e.time);
  } else {
    EmitMouse(WM_MOUSEMOVE, MK_LBUTTON, c.x, c.y, e.time);
  }
}

TouchTranslator::Contact* TouchTranslator::Land(const FingerEvent& e) {
  // Has to be taken before a slot is filled, or the new finger would count itself.
  const bool first = ActiveCount() == 0;
  // The lowest id no finger down holds.
  uint32_t id = 0;
  // With ids 0 and 2 in use the new finger gets 1, so a lifted finger's id is used again.
  while (std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return c.active && c.id == id; })) {
    ++id;
  }
  for (Contact& c : contacts_) {
    if (c.active) continue;
    c = Contact{true, e.finger, id, next_order_++, TOUCHEVENTF_DOWN, e.x, e.y, e.x, e.y, e.time, 0, false};
    // The primary is chosen only when no other finger is down. If it lifts while others stay, none
    // of them takes over, and mouse messages and pans wait until a finger lands alone.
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
  // The window may have changed its registration while handling the previous message, so the mode
  // is settled before the event is looked at.
  FollowMode(e.time);
  const bool raw = raw_;
  if (raw) {
    press_and_tap_.waiting = false;  // raw touches carry no gestures
  } else if (press_and_tap_.waiting && After(e.time, press_and_tap_.due)) {
    // Stamped with the time it was due, not that of the event that happened to reveal it.
    SendPressAndTap(press_and_tap_.due);
  }
  Contact* c = Find(e.finger);
  bool lifted = false;
  switch (e.kind) {
    case FingerEvent::Kind::kDown:
      // A second down of the same finger, or one beyond the limit, is ignored.
      if (c != nullptr || ActiveCount() >= kMaxContacts) return;
      EndInertia(e.time);
      if (!raw && GestureCount() == 0 && !p.notified) {
        // The window configures its gestures while it handles this; the
        // landing itself is taken up at the next pull.
        Emit(WM_GESTURENOTIFY, 0, MakePointParam(origin_x_ + Pixel(e.x), origin_y_ + Pixel(e.y)), e.time);
        // Put back at the front so it stays ahead of later events, and marked so the notification
        // is sent once. The second pass runs FollowMode again, so a window that registers for raw
        // touches in between gets this landing as WM_TOUCH.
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
      // Keeps the greatest distance from the landing point, not the current one: a finger that
      // strays and comes back is not taken for a tap.
      c->moved = std::max(c->moved, std::hypot(c->x - c->x0, c->y - c->y0));
      break;
    case FingerEvent::Kind::kUp:
      if (c == nullptr) return;
      c->flags = TOUCHEVENTF_UP;
      c->x = e.x;
      c->y = e.y;
      c->moved = std::max(c->moved, std::hypot(c->x - c->x0, c->y - c->y0));
      lifted = true;
      break;
  }
  if (primary_active_ && c->finger == primary_) {
    have_primary_point_ = true;
    primary_x_ = c->x;
    primary_y_ = c->y;
  }
  if (raw) {
    HandleRaw(e, c, lifted);
  } else if (c->raw_landed) {
    FinishRawContact(e, *c, lifted);
  } else {
    HandleGesture(p, c, lifted);
  }
  if (lifted) {
    // Only now, after the handlers: HandleRaw reports the lifted finger in its last WM_TOUCH, and
    // HandleGesture counts it to recognise the last lift.
    c->active = false;
    if (c->finger == primary_) primary_active_ = false;
  }
}

// Sends one WM_TOUCH listing the fingers that are down, then the mouse message for the primary
// finger, so the touch always precedes the mouse input made from it.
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
    // At origin 100, a finger at x = 10.25 is reported as 11025.
    records.push_back(TouchInput{static_cast<int32_t>(std::lround((static_cast<float>(origin_x_) + k->x) * 100.0f)),
                                 static_cast<int32_t>(std::lround((static_cast<float>(origin_y_) + k->y) * 100.0f)),
                                 k->id, flags, e.time});
  }
  const uint32_t handle = StoreTouchInputs(records);
  Emit(WM_TOUCH, records.size(), static_cast<intptr_t>(handle), e.time);
  if (!(primary_active_ && c->finger == primary_)) return;
  if (e.kind == FingerEvent::Kind::kDown) {
    // The move takes the cursor to the finger before the button goes down there.
    EmitMouse(WM_MOUSEMOVE, 0, c->x, c->y, e.time);
    EmitMouse(WM_LBUTTONDOWN, MK_LBUTTON, c->x, c->y, e.time);
  } else if (!lifted) {
    EmitMouse(WM_MOUSEMOVE, MK_LBUTTON, c->x, c->y, e.time);
  } else {
    EmitMouse(WM_LBUTTONUP, 0, c->x, c->y, e.time);
  }
}

// Runs after the contact was updated: a landing finger is already in count, so 1 means the first
// finger down or the last one lifting.
void TouchTranslator::HandleGesture(const Pending& p, Contact* c, bool lifted) {
  const FingerEvent& e = p.event;
  const bool primary = primary_active_ && c->finger == primary_;
  const int count = GestureCount();  // the lifted finger still counts
  switch (e.kind) {
    case FingerEvent::Kind::kDown:
      if (count == 1) {
        sequence_ = true;
        panning_ = false;
        second_finger_ = false;
        // The configuration is read once, after the window has handled WM_GESTURENOTIFY, and holds
        // for the whole sequence. Later changes wait for the next first finger.
        pan_enabled_ = IsGestureEnabled(GID_PAN);
        zoom_enabled_ = IsGestureEnabled(GID_ZOOM);
        rotate_enabled_ = IsGestureEnabled(GID_ROTATE);
        two_finger_tap_enabled_ = IsGestureEnabled(GID_TWOFINGERTAP);
        press_and_tap_enabled_ = IsGestureEnabled(GID_PRESSANDTAP);
        pair_ = {};
        press_and_tap_ = {};
        EmitGesture(GID_BEGIN, GF_BEGIN, c->x, c->y, 0, e.time);
        // Without panning the finger acts as a mouse and presses at once. With panning the press
        // is held back, since the touch may still turn into a pan.
        if (!pan_enabled_) {
          EmitMouse(WM_MOUSEMOVE, 0, c->x, c->y, e.time);
          EmitMouse(WM_LBUTTONDOWN, MK_LBUTTON, c->x, c->y, e.time);
        }
      } else {
        // Stays set until the next sequence, so the primary finger neither pans nor clicks after
        // the second one has lifted.
        second_finger_ = true;
        if (press_and_tap_.waiting) SendPressAndTap(e.time);
        if (panning_) {
          const Contact* first = Find(primary_);
          if (first != nullptr) EmitGesture(GID_PAN, GF_END, first->x, first->y, 0, e.time);
          panning_ = false;
        }
        if (pair_.state == Pair::State::kNone && count == 2) {
          PairLanded(*c, e.time);
        } else {
          // A third finger, or one that lands while half of the pair is still down, rules out the
          // taps.
          pair_.still = false;
        }
      }
      break;
    case FingerEvent::Kind::kMove:
      if (pair_.state == Pair::State::kBoth && InPair(c->finger)) PairMoved(e.time);
      if (!primary) break;
      samples_.push_back(Sample{e.time, c->x, c->y});
      // Bounds the history in a long drag; StartInertia drops what is too old as well.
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
      if (pair_.state != Pair::State::kNone && InPair(c->finger)) PairLifted(*c, e.time);
      if (primary) {
        if (!pan_enabled_) {
          EmitMouse(WM_LBUTTONUP, 0, c->x, c->y, e.time);
          // The button is released before the flick's keys are sent.
          if (!second_finger_) MaybeFlick(*c, e.time);
        } else if (panning_) {
          // panning_ is cleared first; StartInertia then either ends the pan or sets gliding_,
          // which the GID_END test below relies on.
          panning_ = false;
          StartInertia(*c, e.time);
        } else if (!second_finger_) {
          // A tap: the click happens at the lift.
          EmitMouse(WM_MOUSEMOVE, 0, c->x, c->y, e.time);
          EmitMouse(WM_LBUTTONDOWN, MK_LBUTTON, c->x, c->y, e.time);
          EmitMouse(WM_LBUTTONUP, 0, c->x, c->y, e.time);
        }
      }
      // Must come before GID_END so that the gesture stays inside its sequence.
      if (lifted && count == 1 && press_and_tap_.waiting) SendPressAndTap(e.time);
      if (lifted && count == 1 && sequence_ && !gliding_) {
        EmitGesture(GID_END, GF_END, c->x, c->y, 0, e.time);
        sequence_ = false;
      }
      break;
  }
}

// Says something only while a pair exists, so both callers test pair_.state first.
bool TouchTranslator::InPair(int64_t finger) const { return pair_.finger[0] == finger || pair_.finger[1] == finger; }

// Records the starting distance and angle that PairMoved measures against. The caller has checked
// that two gesture fingers are down, so the other active one is the partner.
void TouchTranslator::PairLanded(const Contact& second, uint32_t time) {
  const Contact* first = nullptr;
  for (const Contact& k : contacts_) {
    if (k.active && !k.raw_landed && k.finger != second.finger) first = &k;
  }
  if (first == nullptr) return;
  pair_ = {};
  pair_.state = Pair::State::kBoth;
  pair_.finger[0] = first->finger;
  pair_.finger[1] = second.finger;
  pair_.time = time;
  pair_.distance0 = std::hypot(second.x - first->x, second.y - first->y);
  pair_.last_distance = pair_.distance0;
  pair_.raw_angle = std::atan2(first->y - second.y, second.x - first->x);
  pair_.mid_x = (first->x + second.x) / 2;
  pair_.mid_y = (first->y + second.y) / 2;
}

void TouchTranslator::PairMoved(uint32_t time) {
  const Contact* a = Find(pair_.finger[0]);
  const Contact* b = Find(pair_.finger[1]);
  if (a == nullptr || b == nullptr) return;
  const float d = std::hypot(b->x - a->x, b->y - a->y);
  // Screen y grows downwards: counter-clockwise on the screen is positive.
  const float raw = std::atan2(a->y - b->y, b->x - a->x);
  // The change is brought back into half a turn either way. From 3.1 to -3.1 radians the raw
  // difference is -6.2, which becomes about +0.08, so summing the changes follows a rotation
  // across the break in atan2.
  float delta = raw - pair_.raw_angle;
  if (delta > kPi) delta -= 2 * kPi;
  if (delta < -kPi) delta += 2 * kPi;
  pair_.angle += delta;
  pair_.raw_angle = raw;
  pair_.last_distance = d;
  pair_.mid_x = (a->x + b->x) / 2;
  pair_.mid_y = (a->y + b->y) / 2;
  if (zoom_enabled_) {
    if (pair_.zoom) {
      EmitGesture(GID_ZOOM, 0, pair_.mid_x, pair_.mid_y, DistanceArgument(d), time);
    } else if (std::fabs(d - pair_.distance0) > kZoomStart) {
      pair_.zoom = true;
      // Once a zoom or a rotation has begun, the pair can no longer count as a tap.
      pair_.still = false;
      EmitGesture(GID_ZOOM, GF_BEGIN, pair_.mid_x, pair_.mid_y, DistanceArgument(d), time);
    }
  }
  if (rotate_enabled_) {
    if (pair_.rotate) {
      EmitGesture(GID_ROTATE, 0, pair_.mid_x, pair_.mid_y, RotateArgument(pair_.angle - pair_.rotate_base), time);
    } else if (std::fabs(pair_.angle) > kRotateStart) {
      pair_.rotate = true;
      pair_.still = false;
      // Later arguments are relative to the angle at which rotation was recognised, so the gesture
      // starts at 0 instead of jumping by the threshold.
      pair_.rotate_base = pair_.angle;
      EmitGesture(GID_ROTATE, GF_BEGIN, pair_.mid_x, pair_.mid_y, RotateArgument(0), time);
    }
  }
}

// Called for both lifts. The first ends zoom and rotation and may prepare a press-and-tap; the
// second decides between that and a two-finger tap.
void TouchTranslator::PairLifted(const Contact& c, uint32_t time) {
  if (pair_.state == Pair::State::kBoth) {
    const Contact* other = Find(pair_.finger[0] == c.finger ? pair_.finger[1] : pair_.finger[0]);
    if (other != nullptr) {
      pair_.mid_x = (c.x + other->x) / 2;
      pair_.mid_y = (c.y + other->y) / 2;
    }
    if (pair_.zoom) {
      EmitGesture(GID_ZOOM, GF_END, pair_.mid_x, pair_.mid_y, DistanceArgument(pair_.last_distance), time);
    }
    if (pair_.rotate) {
      EmitGesture(GID_ROTATE, GF_END, pair_.mid_x, pair_.mid_y, RotateArgument(pair_.angle - pair_.rotate_base), time);
    }
    pair_.zoom = pair_.rotate = false;
    pair_.state = Pair::State::kOneLifted;
    // Kept for the second lift, when this contact is no longer active but its movement still has
    // to be checked.
    pair_.lifted_moved = c.moved;
    // The second finger tapped while the first held still.
    if (c.finger == pair_.finger[1] && other != nullptr && pair_.still && press_and_tap_enabled_ &&
        !After(time, pair_.time + kTapMs) && c.moved <= kPanStart && other->moved <= kPanStart) {
      // Held until the tap time has run out, because the first finger may still lift soon enough
      // to make it a two-finger tap. The point is that of the finger still pressing.
      press_and_tap_ = PressAndTap{true, pair_.time + kTapMs, other->x, other->y};
      // With two-finger taps off there is nothing to wait for.
      if (!two_finger_tap_enabled_) SendPressAndTap(time);
    }
    return;
  }
  // The second of the pair lifts.
  pair_.state = Pair::State::kNone;
  if (pair_.still && two_finger_tap_enabled_ && !After(time, pair_.time + kTapMs) && c.moved <= kPanStart &&
      pair_.lifted_moved <= kPanStart) {
    // The two-finger tap replaces the waiting press-and-tap, so one touch does not produce both.
    press_and_tap_.waiting = false;
    EmitGesture(GID_TWOFINGERTAP, GF_BEGIN | GF_END, pair_.mid_x, pair_.mid_y, 0, time);
  } else if (press_and_tap_.waiting) {
    SendPressAndTap(time);
  }
}

void TouchTranslator::SendPressAndTap(uint32_t time) {
  // Cleared before sending, so Service and the lift handlers do not send it again.
  press_and_tap_.waiting = false;
  EmitGesture(GID_PRESSANDTAP, GF_BEGIN, press_and_tap_.x, press_and_tap_.y, 0, time);
  EmitGesture(GID_PRESSANDTAP, GF_END, press_and_tap_.x, press_and_tap_.y, 0, time);
}

// Reached only with panning off and a single finger. The stroke must be quick, long enough and
// mostly level: 200 pixels across allow at most 100 up or down.
void TouchTranslator::MaybeFlick(const Contact& c, uint32_t time) {
  if ((GetPenServiceProperty() & kFlicksOff) != 0 || After(time, c.t0 + kTapMs)) return;
  const float dx = c.x - c.x0;
  const float dy = c.y - c.y0;
  if (!(std::fabs(dx) >= kFlickDistance && std::fabs(dy) <= std::fabs(dx) / 2)) return;
  // A stroke to the right turns back a page, as the left arrow key does.
  const int vk = dx > 0 ? VK_LEFT : VK_RIGHT;
  Emit(WM_KEYDOWN, static_cast<uintptr_t>(vk), ArrowKeyParam(vk, true), time);
  Emit(WM_KEYUP, static_cast<uintptr_t>(vk), ArrowKeyParam(vk, false), time);
}

void TouchTranslator::Emit(uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t time, uint32_t extra) {
  PlatformMessage m{WindowHandle::kNone, message, wParam, lParam, time};
  m.extra_info = extra;
  out_.push_back(m);
}

// Tags the message as made from touch, so whoever reads the extra info can tell it from real mouse
// input.
void TouchTranslator::EmitMouse(uint32_t message, uintptr_t wParam, float x, float y, uint32_t time) {
  Emit(message, wParam, MakePointParam(Pixel(x), Pixel(y)), time, kTouchMadeExtraInfo);
}

// Takes a new record per message. Its handle stays readable until it is closed or the 64th later
// gesture reuses the slot.
void TouchTranslator::EmitGesture(uint32_t id, uint32_t flags, float x, float y, uint64_t arguments, uint32_t time) {
  const uint32_t handle =
      StoreGestureInfo(GestureInfo{flags, id, origin_x_ + Pixel(x), origin_y_ + Pixel(y), arguments});
  Emit(WM_GESTURE, id, static_cast<intptr_t>(handle), time);
}

}  // namespace platform
