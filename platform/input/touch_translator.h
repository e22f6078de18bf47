// Fingers of a touch screen turned into the classic touch, gesture and
// mouse messages. Fed finger events in client pixels, it hands out one
// message at a time; the window and the key state are the caller's.
//
// Mode, read as each event is handled: raw touches while the frame window
// is registered (IsTouchWindowRegistered), gestures otherwise, with pan on
// or off as the gesture configuration says (IsGestureEnabled).
//
// A pan lifted at 0.05 px/ms or more (over its last 100 ms) glides on:
// GF_INERTIA steps every 10 ms, serviced by Service, the last one
// GF_INERTIA | GF_END.
//
// Two fingers (the first two of a sequence form the pair; more are tracked
// but take no part) end a running pan and drive GID_ZOOM once their distance
// changed by more than 10 px (argument: the distance, at the midpoint) and
// GID_ROTATE once their angle changed by more than 0.1 rad (argument:
// (a + 2pi) / 4pi * 65535 of the angle a since its begin, counter-clockwise
// on the screen positive). The first lift of the pair ends both. A pair that
// stays still gives GID_TWOFINGERTAP when both lift within 300 ms of the
// second landing, or GID_PRESSANDTAP when only the second finger tapped:
// that one waits out the 300 ms (Service, or the next event) so that a
// slower first lift still makes a two-finger tap.
//
// With pan blocked, a single finger lifted within 300 ms of landing after
// 60 px or more sideways (and at most half that up or down) is a flick:
// after its mouse messages, WM_KEYDOWN / WM_KEYUP of VK_LEFT for a stroke
// to the right and VK_RIGHT for one to the left, unless the pen-service
// property turns flicks off (0x10000).
//
// Window's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/input/manipulation.h"
#include "platform/window_types.h"

namespace platform {

struct FingerEvent {
  enum class Kind : uint8_t { kDown, kMove, kUp };
  Kind kind = Kind::kDown;
  int64_t finger = 0;  // the device's finger id
  float x = 0;         // client pixels
  float y = 0;
  uint32_t time = 0;
};

class TouchTranslator {
 public:
  static constexpr int kMaxContacts = 10;
  // Distance a finger moves before a pan begins, and the most a tap moves.
  static constexpr float kPanStart = 8.0f;
  static constexpr float kInertiaMinSpeed = 0.05f;  // px/ms
  static constexpr uint32_t kSpeedWindowMs = 100;
  static constexpr uint32_t kInertiaStepMs = 10;
  static constexpr float kDeceleration = 0.003f;   // px/ms²
  static constexpr float kZoomStart = 10.0f;       // px of distance change
  static constexpr float kRotateStart = 0.1f;      // rad of angle change
  static constexpr uint32_t kTapMs = 300;          // two-finger tap, press-and-tap, flick
  static constexpr float kFlickDistance = 60.0f;   // px sideways
  static constexpr uint32_t kFlicksOff = 0x10000;  // pen-service property bit

  TouchTranslator();
  TouchTranslator(const TouchTranslator&) = delete;
  TouchTranslator& operator=(const TouchTranslator&) = delete;

  // Where the client's origin lies on the screen, for the screen points of
  // touch records and gestures.
  void SetScreenOrigin(int x, int y);
  void Feed(const FingerEvent& event);
  // The next message (window left kNone), or false. A gesture notification
  // is handed out before anything that depends on the configuration the
  // window sets while it handles it.
  bool Next(PlatformMessage* out);
  // Steps a gliding pan that is due at now (the window clock's ms), the
  // inertia's own time base.
  void Service(uint32_t now);
  // Whether a finger is down or messages are waiting.
  bool Busy() const;
  // Forgets every finger and message.
  void Reset();
  // The primary finger's latest point (client pixels) as handed out so far,
  // kept after it lifts; false before any.
  bool PrimaryPoint(float* x, float* y) const;

 private:
  struct Contact {
    bool active = false;
    int64_t finger = 0;
    uint32_t id = 0;          // lowest free small integer
    uint64_t order = 0;       // landing order
    uint32_t flags = 0;       // latest TOUCHEVENTF_DOWN / MOVE / UP
    float x = 0, y = 0;       // latest point
    float x0 = 0, y0 = 0;     // landing point
    uint32_t t0 = 0;          // landing time
    float moved = 0;          // farthest distance from the landing point
    bool raw_landed = false;  // down when raw touches were turned off: no gestures
  };
  // The two fingers of a two-finger gesture.
  struct Pair {
    enum class State : uint8_t { kNone, kBoth, kOneLifted };
    State state = State::kNone;
    int64_t finger[2] = {0, 0};  // landing order
    uint32_t time = 0;           // the second landing
    float distance0 = 0;         // at the second landing
    float angle = 0;             // unwrapped, since the second landing
    float raw_angle = 0;         // last atan2, for unwrapping
    bool zoom = false;           // running
    bool rotate = false;
    float rotate_base = 0;  // angle at the rotate's begin
    bool still = true;      // no zoom or rotate so far, no third finger
    float last_distance = 0;
    float mid_x = 0, mid_y = 0;
    float lifted_moved = 0;  // how far the finger that lifted first moved
  };
  // A press-and-tap waiting for the two-finger tap's window to close.
  struct PressAndTap {
    bool waiting = false;
    uint32_t due = 0;
    float x = 0, y = 0;
  };
  struct Pending {
    FingerEvent event;
    bool notified = false;  // the gesture notification went out
  };

  struct Sample {
    uint32_t time;
    float x, y;
  };
  class InertiaSink : public ManipulationEvents {
   public:
    void ManipulationStarted(float, float) override {}
    void ManipulationDelta(float x, float y, float, float) override {
      this->x = x;
      this->y = y;
    }
    void ManipulationCompleted(float x, float y) override {
      this->x = x;
      this->y = y;
    }
    float x = 0, y = 0;
  };

  void Handle(Pending pending);
  void FollowMode(uint32_t time);
  void FinishRawContact(const FingerEvent& e, const Contact& c, bool lifted);
  void StartInertia(const Contact& c, uint32_t time);
  void EndInertia(uint32_t time);
  void HandleRaw(const FingerEvent& e, Contact* c, bool lifted);
  void HandleGesture(const Pending& p, Contact* c, bool lifted);
  void PairLanded(const Contact& second, uint32_t time);
  void PairMoved(uint32_t time);
  void PairLifted(const Contact& c, uint32_t time);
  void SendPressAndTap(uint32_t time);
  void MaybeFlick(const Contact& c, uint32_t time);
  bool InPair(int64_t finger) const;
  Contact* Find(int64_t finger);
  Contact* Land(const FingerEvent& e);
  int ActiveCount() const;
  int GestureCount() const;  // active and landed in gesture mode
  void Emit(uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t time, uint32_t extra = 0);
  void EmitMouse(uint32_t message, uintptr_t wParam, float x, float y, uint32_t time);
  void EmitGesture(uint32_t id, uint32_t flags, float x, float y, uint64_t arguments, uint32_t time);

  std::array<Contact, kMaxContacts> contacts_{};
  std::deque<Pending> pending_;
  std::deque<PlatformMessage> out_;
  int origin_x_ = 0;
  int origin_y_ = 0;
  uint64_t next_order_ = 0;
  int64_t primary_ = -1;  // finger id of the primary contact, -1 none
  bool primary_active_ = false;
  bool pan_enabled_ = true;  // read after the notification
  bool panning_ = false;
  bool second_finger_ = false;  // a second finger landed in this sequence
  bool sequence_ = false;       // a gesture sequence is running
  bool raw_ = false;            // the mode the last message was made in
  std::deque<Sample> samples_;  // the primary's recent points
  InertiaProcessor inertia_;
  InertiaSink sink_;
  bool gliding_ = false;
  uint32_t next_step_ = 0;
  // The configuration as read after the sequence's notification.
  bool zoom_enabled_ = true;
  bool rotate_enabled_ = false;
  bool two_finger_tap_enabled_ = true;
  bool press_and_tap_enabled_ = true;
  Pair pair_;
  PressAndTap press_and_tap_;
  bool have_primary_point_ = false;
  float primary_x_ = 0, primary_y_ = 0;
};

}  // namespace platform
