/*
 * Mixes the playing voices into interleaved stereo at kRate, summing floats in 16-bit units and
 * clipping only in the integer output. For each voice, a pass combines the volume, pan and 3-D
 * gains, gathers down-mixed source frames, resamples them, then moves the play cursor and signals
 * the notification positions it crossed. Cursors are 32.32 fixed point, with whole source frames
 * in the upper half. One mutex guards voices and listener; the methods ending in Locked, MixVoice
 * and Advance take no lock themselves and need the caller to hold it.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/event.h"

namespace platform::audio {

namespace {

// Separate from the mixer mutex because the spy is shared by all mixers. Rendering signals with
// both held, so a spy must not call back into a locking mixer method or replace itself.
std::mutex g_spy_mutex;
std::function<void(const platform::Event*)> g_spy;

void Signal(platform::Event* event) {
  if (event == nullptr) return;
  event->Set();
  std::lock_guard<std::mutex> lock(g_spy_mutex);
  if (g_spy) g_spy(event);
}

// Used when a format carries no mask. Four channels give 0x33, front left and right plus back left
// and right.
uint32_t DefaultMask(uint16_t channels) {
  switch (channels) {
    case 1:
      return SPEAKER_FRONT_CENTER;
    case 2:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    case 3:
      return 0x7;
    case 4:
      return 0x33;
    case 5:
      return 0x37;
    case 6:
      return 0x3F;
    default:
      return 0x13F;
  }
}

constexpr float kMinus3dB = 0.70710678f;

// One channel's sample in 16-bit units.
template <int Bits>
inline float ReadSample(const uint8_t* p) {
  // Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
  if constexpr (Bits == 8) {
    return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
  } else {
    // Joining single bytes needs no alignment, and the int16_t cast restores the sign: FF FF reads
    // as -1.
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
  }
}

// Gathers `count` source frames from `first` (may be negative or past the
// end) as down-mixed stereo pairs.
template <int Bits>
void Gather(const Voice& v, int64_t first, uint32_t count, float* out) {
  const int64_t total = v.frames;
  const uint16_t channels = v.format.channels;
  const uint16_t align = v.format.block_align;
  const uint8_t* base = v.memory.data();
  const bool plain_stereo = channels == 2 && v.down_left[0] == 1.0f && v.down_right[1] == 1.0f &&
                            v.down_left[1] == 0.0f && v.down_right[0] == 0.0f;
  // A looping voice wraps once per pass instead of per frame.
  int64_t f = first;
  // The remainder keeps the sign of a negative index, so -1 of 100 frames becomes 99. A looping
  // voice must have at least one frame here; MixLocked skips empty ones.
  if (v.looping) {
    f %= total;
    if (f < 0) f += total;
  }
  for (uint32_t i = 0; i < count; ++i, ++f) {
    if (v.looping) {
      if (f == total) f = 0;
    } else if (f < 0 || f >= total) {
      out[2 * i] = 0.0f;
      out[2 * i + 1] = 0.0f;
      continue;
    }
    const uint8_t* frame = base + static_cast<size_t>(f) * align;
    if (channels == 1) {
      const float s = ReadSample<Bits>(frame);
      out[2 * i] = s;
      out[2 * i + 1] = s;
      continue;
    }
    if (plain_stereo) {
      out[2 * i] = ReadSample<Bits>(frame);
      out[2 * i + 1] = ReadSample<Bits>(frame + Bits / 8);
      continue;
    }
    float l = 0.0f;
    float r = 0.0f;
    for (uint16_t c = 0; c < channels; ++c) {
      const float s = ReadSample<Bits>(frame + c * (Bits / 8));
      l += v.down_left[c] * s;
      r += v.down_right[c] * s;
    }
    out[2 * i] = l;
    out[2 * i + 1] = r;
  }
}

void GatherAny(const Voice& v, int64_t first, uint32_t count, float* out) {
  if (v.format.bits == 8) {
    Gather<8>(v, first, count, out);
  } else {
    Gather<16>(v, first, count, out);
  }
}

double Length(const D3DVECTOR& a) { return std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z); }

}  // namespace

// Drops the fraction, so the offset is always a whole number of blocks.
uint32_t Voice::PlayBytes() const { return static_cast<uint32_t>(position >> 32) * format.block_align; }

DS3DLISTENER DefaultListener() {
  DS3DLISTENER l{};
  l.dwSize = sizeof(DS3DLISTENER);
  l.vOrientFront = {0.0f, 0.0f, 1.0f};
  l.vOrientTop = {0.0f, 1.0f, 0.0f};
  l.flDistanceFactor = 1.0f;
  l.flRolloffFactor = 1.0f;
  l.flDopplerFactor = 1.0f;
  return l;
}

DS3DBUFFER Default3DBuffer() {
  DS3DBUFFER b{};
  b.dwSize = sizeof(DS3DBUFFER);
  b.dwInsideConeAngle = 360;
  b.dwOutsideConeAngle = 360;
  b.vConeOrientation = {0.0f, 0.0f, 1.0f};
  b.flMinDistance = 1.0f;
  b.flMaxDistance = 1000000000.0f;
  b.dwMode = DS3DMODE_NORMAL;
  return b;
}

// Volume is in hundredths of a decibel: -2000 gives 10^-1 = 0.1. The minimum gives exactly 0,
// which lets MixVoice skip the voice.
float VolumeToGain(int32_t volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0f;
  if (volume >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// Pan only attenuates the opposite side: 2000 leaves right at 1 and takes left to 0.1.
void PanToGains(int32_t pan, float* left, float* right) {
  *left = 1.0f;
  *right = 1.0f;
  if (pan > 0) *left = VolumeToGain(-pan);
  if (pan < 0) *right = VolumeToGain(pan);
}

// Set mask bits, lowest first, name the channels in order. With 0x33, channel 2 is back left and
// enters the left side at 0.707. Both arrays need eight entries, and channels without a mask bit
// stay silent.
void DownmixCoefficients(uint16_t channels, uint32_t mask, float* left, float* right) {
  for (int c = 0; c < 8; ++c) left[c] = right[c] = 0.0f;
  if (channels == 1) {
    left[0] = right[0] = 1.0f;
    return;
  }
  if (mask == 0) mask = DefaultMask(channels);
  int c = 0;
  for (uint32_t bit = 1; bit != 0 && c < channels; bit <<= 1) {
    if ((mask & bit) == 0) continue;
    switch (bit) {
      case SPEAKER_FRONT_LEFT:
        left[c] = 1.0f;
        break;
      case SPEAKER_FRONT_RIGHT:
        right[c] = 1.0f;
        break;
      case SPEAKER_FRONT_CENTER:
      case SPEAKER_BACK_CENTER:
        left[c] = right[c] = kMinus3dB;
        break;
      case SPEAKER_BACK_LEFT:
      case SPEAKER_SIDE_LEFT:
      case SPEAKER_FRONT_LEFT_OF_CENTER:
        left[c] = kMinus3dB;
        break;
      case SPEAKER_BACK_RIGHT:
      case SPEAKER_SIDE_RIGHT:
      case SPEAKER_FRONT_RIGHT_OF_CENTER:
        right[c] = kMinus3dB;
        break;
      default:  // LFE and the rest are dropped
        break;
    }
    // Dropped speakers also use up a channel, keeping later channels matched to their bits.
    ++c;
  }
}

Gains3D Compute3D(const DS3DLISTENER& listener, const DS3DBUFFER& buffer, bool mute_at_max) {
  Gains3D g;
  const D3DVECTOR dv{buffer.vPosition.x - listener.vPosition.x, buffer.vPosition.y - listener.vPosition.y,
                     buffer.vPosition.z - listener.vPosition.z};
  const double d = Length(dv);
  const double min_d = buffer.flMinDistance;
  // Raising the maximum to at least the minimum keeps the clamp bounds in order.
  const double max_d = std::max<double>(buffer.flMaxDistance, min_d);
  const double rolloff = listener.flRolloffFactor;
  if (mute_at_max && d > max_d) {
    g.distance = 0.0f;
  } else if (min_d > 0.0) {
    const double dc = std::clamp(d, min_d, max_d);
    // Full gain up to the minimum distance, then falling: minimum 1, rolloff 1 and distance 4 give
    // 1/4. Past the maximum the gain stays level unless muting was asked for.
    g.distance = static_cast<float>(min_d / (min_d + rolloff * (dc - min_d)));
  }
  // Placement: the side of the source against the listener's right.
  const D3DVECTOR& f = listener.vOrientFront;
  const D3DVECTOR& t = listener.vOrientTop;
  // Top cross front points to the listener's right; the default orientation gives +x.
  const double rx = double(t.y) * f.z - double(t.z) * f.y;
  const double ry = double(t.z) * f.x - double(t.x) * f.z;
  const double rz = double(t.x) * f.y - double(t.y) * f.x;
  const double rlen = std::sqrt(rx * rx + ry * ry + rz * rz);
  const double flen = Length(f);
  const double tlen = Length(t);
  // With the source on the listener, or orientation vectors that are zero or parallel, no side can
  // be told, so only the distance gain applies. Scaling the threshold by both lengths makes the
  // test independent of vector size.
  if (d <= 0.0 || flen <= 0.0 || tlen <= 0.0 || rlen <= 1e-6 * flen * tlen || !std::isfinite(rlen)) return g;
  double s = (dv.x * rx + dv.y * ry + dv.z * rz) / (d * rlen);
  if (!std::isfinite(s)) return g;
  s = std::clamp(s, -1.0, 1.0);
  if (s == 0.0) return g;
  // cos(pi/2) is not exactly 0 in floating point: a source straight to one
  // side silences the other exactly.
  const double far =
      std::fabs(s) >= 1.0 ? 0.0 : std::min(1.0, std::sqrt(2.0) * std::cos((std::fabs(s) + 1.0) * M_PI / 4.0));
  // The near side keeps its gain while the far side fades smoothly from 1 at the centre: s = 0.5
  // gives 1.414 * cos(67.5 degrees), about 0.54.
  const float far_gain = static_cast<float>(std::max(0.0, far));
  if (s > 0.0) {
    g.left = far_gain;
  } else {
    g.right = far_gain;
  }
  return g;
}

void Mixer::SetNotifySpyForTesting(std::function<void(const platform::Event*)> spy) {
  std::lock_guard<std::mutex> lock(g_spy_mutex);
  g_spy = std::move(spy);
}

Mixer::Mixer() : listener_(DefaultListener()), pending_listener_(DefaultListener()) {}

Mixer::~Mixer() = default;

// The mixer owns the voice, and the pointer stays valid until DestroyVoice because list nodes do
// not move. The block size must not be zero. Trailing bytes short of a full block are not played:
// 10 bytes at 4 per block make 2 frames.
Voice* Mixer::CreateVoice(const VoiceFormat& format, uint32_t bytes, uint32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  Voice& v = voices_.emplace_back();
  v.format = format;
  v.flags = flags;
  v.memory.assign(bytes, 0);
  v.staging.assign(bytes, 0);
  v.frames = bytes / format.block_align;
  v.params3d = Default3DBuffer();
  v.pending3d = v.params3d;
  DownmixCoefficients(format.channels, format.channel_mask, v.down_left, v.down_right);
  return &v;
}

void Mixer::DestroyVoice(Voice* voice) {
  std::lock_guard<std::mutex> lock(mutex_);
  voices_.remove_if([voice](const Voice& v) { return &v == voice; });
}

// Applies under one lock, so a render sees the listener and all voices change together.
void Mixer::CommitDeferredLocked() {
  if (pending_listener_set_) {
    listener_ = pending_listener_;
    pending_listener_set_ = false;
  }
  for (Voice& v : voices_) {
    if (v.pending3d_set) {
      v.params3d = v.pending3d;
      v.pending3d_set = false;
    }
  }
}

// Clears playing directly instead of through StopLocked, so no stop events are signalled.
void Mixer::LoseAllLocked() {
  for (Voice& v : voices_) {
    v.lost = true;
    v.playing = false;
  }
}

// Returning early for a stopped voice keeps stop events to one per stop. The cursor is left where
// it is.
void Mixer::StopLocked(Voice* v) {
  if (!v->playing) return;
  v->playing = false;
  for (const DSBPOSITIONNOTIFY& n : v->notify) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) Signal(n.hEventNotify);
  }
}

void Mixer::MixVoice(Voice* v, uint32_t frames, float* acc) {
  float gl = VolumeToGain(v->volume);
  float gr = gl;
  float pl, pr;
  PanToGains(v->pan, &pl, &pr);
  gl *= pl;
  gr *= pr;
  if (v->flags & DSBCAPS_CTRL3D) {
    const Gains3D g = Compute3D(listener_, v->params3d, (v->flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
    gl *= g.distance * g.left;
    gr *= g.distance * g.right;
  }
  // A silent voice skips only the mixing; MixLocked still advances it, so its cursor and
  // notifications keep time.
  if (gl == 0.0f && gr == 0.0f) return;
  // Source frames per output frame in 32.32: a voice at half of kRate steps by 0x80000000.
  const uint64_t step = (static_cast<uint64_t>(v->Rate()) << 32) / kRate;
  const int64_t idx0 = static_cast<int64_t>(v->position >> 32);
  const uint32_t frac0 = static_cast<uint32_t>(v->position);
  // At equal rates on a whole frame, samples map one to one and need no interpolation.
  if (step == (uint64_t{1} << 32) && frac0 == 0) {
    gather_.resize(static_cast<size_t>(frames) * 2);
    GatherAny(*v, idx0, frames, gather_.data());
    for (uint32_t i = 0; i < frames; ++i) {
      acc[2 * i] += gather_[2 * i] * gl;
      acc[2 * i + 1] += gather_[2 * i + 1] * gr;
    }
    return;
  }
  const uint64_t end = v->position + static_cast<uint64_t>(frames) * step;
  const int64_t last = static_cast<int64_t>(end >> 32);
  // Interpolation reads one frame before and two after the current one. From frame 10 to 15 that
  // takes 9 frames, 9 to 17.
  const uint32_t count = static_cast<uint32_t>(last - idx0 + 4);
  gather_.resize(static_cast<size_t>(count) * 2);
  GatherAny(*v, idx0 - 1, count, gather_.data());
  uint64_t p = v->position;
  constexpr float kFrac = 1.0f / 4294967296.0f;
  for (uint32_t i = 0; i < frames; ++i, p += step) {
    const size_t k = static_cast<size_t>(static_cast<int64_t>(p >> 32) - idx0);
    const float t = static_cast<float>(static_cast<uint32_t>(p)) * kFrac;
    const float* s = &gather_[2 * k];
    for (int side = 0; side < 2; ++side) {
      const float p0 = s[side], p1 = s[2 + side], p2 = s[4 + side], p3 = s[6 + side];
      // Cubic through four neighbours that meets p1 at t = 0 and p2 at t = 1, so adjoining
      // segments join without a jump.
      const float y =
          p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
      acc[2 * i + side] += y * (side == 0 ? gl : gr);
    }
  }
}

// Must follow MixVoice, which reads the old cursor, and must use the same step so that the next
// pass resumes where this one ended.
void Mixer::Advance(Voice* v, uint32_t frames) {
  const uint64_t step = (static_cast<uint64_t>(v->Rate()) << 32) / kRate;
  const uint64_t old_pos = v->position;
  const uint64_t new_pos = old_pos + static_cast<uint64_t>(frames) * step;
  const uint64_t old_idx = old_pos >> 32;
  const uint64_t new_idx = new_pos >> 32;
  const uint64_t align = v->format.block_align;
  const uint64_t size = static_cast<uint64_t>(v->frames) * align;
  // Fires the positions of [a, b) within one pass.
  auto fire = [v](uint64_t a, uint64_t b) {
    // The half-open range makes an offset on the boundary between two passes fire once.
    for (const DSBPOSITIONNOTIFY& n : v->notify) {
      if (n.dwOffset != DSBPN_OFFSETSTOP && n.dwOffset >= a && n.dwOffset < b) Signal(n.hEventNotify);
    }
  };
  if (v->looping) {
    uint64_t a = old_idx * align;
    uint64_t remaining = (new_idx - old_idx) * align;
    // Splits the distance at the buffer end: from byte 90 of 100 with 30 to go, it fires 90 to
    // 100, then 0 to 20. A short loop crossed several times signals on each crossing.
    while (remaining > 0) {
      const uint64_t seg_end = std::min(size, a + remaining);
      fire(a, seg_end);
      remaining -= seg_end - a;
      a = 0;
    }
    // Wrapping the full fixed-point value keeps the fraction, so looping does not drift.
    v->position = new_pos % (static_cast<uint64_t>(v->frames) << 32);
    return;
  }
  if (new_idx >= v->frames) {
    // Remaining positions are signalled before the stop events, and the cursor is rewound to the
    // start.
    fire(old_idx * align, size);
    v->position = 0;
    StopLocked(v);
    return;
  }
  fire(old_idx * align, new_idx * align);
  v->position = new_pos;
}

// Frames must be non-zero for a voice to advance, since looping divides by that count.
void Mixer::MixLocked(uint32_t frames) {
  accumulator_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (Voice& v : voices_) {
    if (!v.playing || v.lost || v.frames == 0) continue;
    MixVoice(&v, frames, accumulator_.data());
    Advance(&v, frames);
  }
}

// Needs room for two floats per frame. Values stay in 16-bit units and may exceed that range. Like
// Render, it moves the voices on, so each call consumes playing time.
void Mixer::RenderFloat(uint32_t frames, float* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  MixLocked(frames);
  std::memcpy(out, accumulator_.data(), accumulator_.size() * sizeof(float));
}

void Mixer::Render(uint32_t frames, int16_t* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  MixLocked(frames);
  for (size_t i = 0; i < accumulator_.size(); ++i) {
    const float s = accumulator_[i];
    // Limits are tested before rounding, so the narrowing cast cannot overflow.
    out[i] = s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : static_cast<int16_t>(std::lrint(s));
  }
}

}  // namespace platform::audio
