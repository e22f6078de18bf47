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
// Not yet present: the two-finger gestures (zoom, rotate, two-finger tap,
// press-and-tap) and flicks. Their fingers are tracked, and a second finger
// only keeps a tap from clicking.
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
  static constexpr float kDeceleration = 0.003f;  // px/ms²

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

 private:
  struct Contact {
    bool active = false;
    int64_t finger = 0;
    uint32_t id = 0;       // lowest free small integer
    uint64_t order = 0;    // landing order
    uint32_t flags = 0;    // latest TOUCHEVENTF_DOWN / MOVE / UP
    float x = 0, y = 0;    // latest point
    float x0 = 0, y0 = 0;  // landing point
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
  void StartInertia(const Contact& c, uint32_t time);
  void EndInertia(uint32_t time);
  void HandleRaw(const FingerEvent& e, Contact* c, bool lifted);
  void HandleGesture(const Pending& p, Contact* c, bool lifted);
  Contact* Find(int64_t finger);
  Contact* Land(const FingerEvent& e);
  int ActiveCount() const;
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
  std::deque<Sample> samples_;  // the primary's recent points
  InertiaProcessor inertia_;
  InertiaSink sink_;
  bool gliding_ = false;
  uint32_t next_step_ = 0;
};

}  // namespace platform
