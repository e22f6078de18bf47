// The manipulation and inertia processors of touch panning: the first turns
// contacts into smoothed translation of their centroid, the second carries
// a released movement on with constant deceleration. Deterministic: time
// comes from the caller (manipulation) or platform::Clock (inertia).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// Receives the processors' events.
class ManipulationEvents {
 public:
  virtual ~ManipulationEvents() = default;
  virtual void ManipulationStarted(float x, float y) = 0;
  virtual void ManipulationDelta(float x, float y, float dx, float dy) = 0;
  virtual void ManipulationCompleted(float x, float y) = 0;
};

class ManipulationProcessor {
 public:
  void Subscribe(ManipulationEvents* sink) { sink_ = sink; }
  // False for a duplicate down, or a move or up of an unknown id.
  bool ProcessDownWithTime(uint32_t id, float x, float y, uint32_t time);
  bool ProcessMoveWithTime(uint32_t id, float x, float y, uint32_t time);
  bool ProcessUpWithTime(uint32_t id, float x, float y, uint32_t time);
  // Pixels per millisecond of the centroid between the oldest and newest
  // samples of the last 100 ms; 0 with fewer than two samples or no time.
  float GetVelocityX() const;
  float GetVelocityY() const;

 private:
  struct Contact {
    uint32_t id;
    float x;
    float y;
  };
  struct Sample {
    float x;
    float y;
    uint32_t time;
  };
  void Centroid(float* x, float* y) const;
  void AddSample(uint32_t time);
  void Velocity(float* vx, float* vy) const;

  ManipulationEvents* sink_ = nullptr;
  std::vector<Contact> contacts_;
  std::array<Sample, 16> samples_{};
  uint32_t sample_count_ = 0;  // total added; the ring holds the last 16
};

class InertiaProcessor {
 public:
  void Subscribe(ManipulationEvents* sink) { sink_ = sink; }
  void put_DesiredDeceleration(float d) { deceleration_ = d; }
  void put_InitialOriginX(float x) { origin_x_ = x; }
  void put_InitialOriginY(float y) { origin_y_ = y; }
  void put_InitialVelocityX(float v) { velocity_x_ = v; }
  void put_InitialVelocityY(float v) { velocity_y_ = v; }
  // One step: Delta with the movement since the previous call and, once the
  // movement has stopped, Completed (and *completed true). The first call
  // starts it at the clock's time. False when the deceleration is not
  // positive.
  bool Process(bool* completed);
  // Makes the next Process start over.
  void Reset();

 private:
  ManipulationEvents* sink_ = nullptr;
  float deceleration_ = 0.0f;
  float origin_x_ = 0.0f;
  float origin_y_ = 0.0f;
  float velocity_x_ = 0.0f;
  float velocity_y_ = 0.0f;
  bool started_ = false;
  bool done_ = false;
  uint32_t start_ = 0;
  double last_s_ = 0.0;
};

}  // namespace platform
