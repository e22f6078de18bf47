/*
 * Tracks the centroid of the fingers that are down, reports its movement to a sink, and separately
 * carries a given velocity on until constant deceleration stops it. The manipulation half keeps a
 * contact list and a ring of timed centroid samples, which down, move and up events update and the
 * velocity getters read. The inertia half takes its time from the clock: deceleration, origin and
 * velocity must be set before the first Process after a Reset, and repeated calls then yield the
 * steps.
 */
#include "platform/input/manipulation.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace platform {

namespace {
constexpr uint32_t kVelocityWindowMs = 100;
}

void ManipulationProcessor::Centroid(float* x, float* y) const {
  float sx = 0.0f, sy = 0.0f;
  for (const Contact& c : contacts_) {
    sx += c.x;
    sy += c.y;
  }
  // With no contacts the divisor is 1, so the result is (0, 0) rather than a division by zero.
  const float n = contacts_.empty() ? 1.0f : static_cast<float>(contacts_.size());
  *x = sx / n;
  *y = sy / n;
}

void ManipulationProcessor::AddSample(uint32_t time) {
  Sample s{0.0f, 0.0f, time};
  Centroid(&s.x, &s.y);
  // The count runs on past 16 and its remainder picks the slot, so the 17th sample overwrites slot
  // 0, the oldest.
  samples_[sample_count_ % samples_.size()] = s;
  ++sample_count_;
}

void ManipulationProcessor::Velocity(float* vx, float* vy) const {
  *vx = 0.0f;
  *vy = 0.0f;
  const uint32_t have = std::min<uint32_t>(sample_count_, static_cast<uint32_t>(samples_.size()));
  if (have < 2) return;
  const Sample& newest = samples_[(sample_count_ - 1) % samples_.size()];
  const Sample* oldest = nullptr;
  // Walks from the oldest stored sample towards the newest and stops at the first one inside the
  // window. With samples at 0, 50 and 120 ms, the first is 120 ms old and skipped, so the speed
  // covers the 70 ms from the second.
  for (uint32_t i = have; i >= 1; --i) {
    const Sample& s = samples_[(sample_count_ - i) % samples_.size()];
    if (newest.time - s.time <= kVelocityWindowMs) {
      oldest = &s;
      break;
    }
  }
  if (oldest == nullptr || oldest == &newest || newest.time == oldest->time) return;
  const float dt = static_cast<float>(newest.time - oldest->time);
  *vx = (newest.x - oldest->x) / dt;
  *vy = (newest.y - oldest->y) / dt;
}

float ManipulationProcessor::GetVelocityX() const {
  float vx, vy;
  Velocity(&vx, &vy);
  return vx;
}

float ManipulationProcessor::GetVelocityY() const {
  float vx, vy;
  Velocity(&vx, &vy);
  return vy;
}

bool ManipulationProcessor::ProcessDownWithTime(uint32_t id, float x, float y, uint32_t time) {
  for (const Contact& c : contacts_) {
    if (c.id == id) return false;
  }
  const bool first = contacts_.empty();
  contacts_.push_back(Contact{id, x, y});
  if (first) {
    sample_count_ = 0;
    AddSample(time);
    if (sink_ != nullptr) sink_->ManipulationStarted(x, y);
    return true;
  }
  // A new contact moves the centroid without moving anything: restart the
  // samples from here.
  sample_count_ = 0;
  AddSample(time);
  return true;
}

bool ManipulationProcessor::ProcessMoveWithTime(uint32_t id, float x, float y, uint32_t time) {
  auto it = std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return c.id == id; });
  if (it == contacts_.end()) return false;
  float bx, by;
  // The step is the difference between the centroid before and after the update: one of two
  // fingers moving 10 pixels gives a step of 5.
  Centroid(&bx, &by);
  it->x = x;
  it->y = y;
  float ax, ay;
  Centroid(&ax, &ay);
  AddSample(time);
  if ((ax != bx || ay != by) && sink_ != nullptr) sink_->ManipulationDelta(ax, ay, ax - bx, ay - by);
  return true;
}

bool ManipulationProcessor::ProcessUpWithTime(uint32_t id, float x, float y, uint32_t time) {
  auto it = std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return c.id == id; });
  if (it == contacts_.end()) return false;
  float bx, by;
  Centroid(&bx, &by);
  it->x = x;
  it->y = y;
  float ax, ay;
  Centroid(&ax, &ay);
  AddSample(time);
  if ((ax != bx || ay != by) && sink_ != nullptr) sink_->ManipulationDelta(ax, ay, ax - bx, ay - by);
  contacts_.erase(it);
  // The samples stay after the last lift, so the release velocity can be read until the next down.
  if (contacts_.empty() && sink_ != nullptr) sink_->ManipulationCompleted(ax, ay);
  return true;
}

// Keeps the sink and the put_ values, so only the timing and the distance covered start again.
void InertiaProcessor::Reset() {
  started_ = false;
  done_ = false;
  last_s_ = 0.0;
}

bool InertiaProcessor::Process(bool* completed) {
  if (completed != nullptr) *completed = false;
  if (!(deceleration_ > 0.0f)) return false;
  const uint32_t now = Clock::NowMs();
  if (!started_) {
    started_ = true;
    done_ = false;
    start_ = now;
    last_s_ = 0.0;
  }
  const double vx = velocity_x_, vy = velocity_y_;
  const double v = std::sqrt(vx * vx + vy * vy);
  const double d = deceleration_;
  // A step that lands within a microsecond of the stop counts as the last
  // (the float inputs rarely give T exactly).
  const double total_t = v / d;
  const double elapsed = static_cast<double>(now - start_);
  // Time is capped at the stop. Speed 2 with deceleration 0.01 stops after 200 ms and 200 pixels;
  // at 50 ms the distance is 100 - 12.5 = 87.5.
  const double t = elapsed + 1e-3 >= total_t ? total_t : elapsed;
  // Distance along the velocity: v t - d t^2 / 2, reaching v^2 / 2d at T.
  const double s = t >= total_t ? v * v / (2.0 * d) : v * t - d * t * t / 2.0;
  const double step = s - last_s_;
  last_s_ = s;
  const float dx = v > 0.0 ? static_cast<float>(step * vx / v) : 0.0f;
  const float dy = v > 0.0 ? static_cast<float>(step * vy / v) : 0.0f;
  // The position comes from the origin and the whole distance so far, not from summed steps, so
  // rounding in dx and dy does not build up.
  const double frac = v > 0.0 ? s / v : 0.0;
  const float x = origin_x_ + static_cast<float>(frac * vx);
  const float y = origin_y_ + static_cast<float>(frac * vy);
  if (sink_ != nullptr && !done_) sink_->ManipulationDelta(x, y, dx, dy);
  if (t >= total_t) {
    // Calls after the stop still set *completed, but the sink gets no further delta or completion
    // until a Reset.
    const bool first_completion = !done_;
    done_ = true;
    if (completed != nullptr) *completed = true;
    if (first_completion && sink_ != nullptr) sink_->ManipulationCompleted(x, y);
  }
  return true;
}

}  // namespace platform
