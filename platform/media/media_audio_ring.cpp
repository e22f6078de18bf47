/*
 * Keeps a looping device buffer in step with two running frame counts: how far the cursor has
 * played and where the placed samples end. Placing, halting and both queries first call
 * UpdateLocked, which turns cursor movement into played_ and silences the passed frames. Movement
 * is seen only modulo one lap, so while the buffer plays, some such call is needed within each
 * half second. The Locked helpers expect mutex_ to be held.
 */
#include "platform/media/media_audio_ring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/direct_sound.h"

namespace platform {

namespace {

constexpr uint32_t kFrameBytes = MediaAudioRing::kChannels * 2;
constexpr uint32_t kRingBytes = MediaAudioRing::kFrames * kFrameBytes;

}  // namespace

std::unique_ptr<MediaAudioRing> MediaAudioRing::Create(audio::IDirectSound8* device) {
  if (device == nullptr) return nullptr;
  audio::WAVEFORMATEX format{audio::WAVE_FORMAT_PCM, kChannels, kRate, kRate * kFrameBytes, kFrameBytes, 16, 0};
  audio::DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = audio::DSBCAPS_CTRLVOLUME | audio::DSBCAPS_GLOBALFOCUS | audio::DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = kRingBytes;
  desc.lpwfxFormat = &format;
  audio::IDirectSoundBuffer8* buffer = nullptr;
  if (device->CreateSoundBuffer(&desc, &buffer, nullptr) != audio::S_OK || buffer == nullptr) return nullptr;
  return std::unique_ptr<MediaAudioRing>(new MediaAudioRing(buffer));
}

MediaAudioRing::~MediaAudioRing() {
  buffer_->Stop();
  buffer_->Release();
}

void MediaAudioRing::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_->Play(0, 0, audio::DSBPLAY_LOOPING);
}

void MediaAudioRing::Halt() {
  std::lock_guard<std::mutex> lock(mutex_);
  UpdateLocked();
  buffer_->Stop();
}

void MediaAudioRing::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_->Stop();
  // The cursor, last_cursor_ and played_ return to zero together, because a frame index modulo
  // kFrames must keep matching the position in the buffer.
  buffer_->SetCurrentPosition(0);
  static const std::vector<int16_t> silence(static_cast<size_t>(kFrames) * kChannels, 0);
  WriteLocked(0, silence.data(), kFrames);
  played_ = placed_end_ = 0;
  last_cursor_ = 0;
}

uint64_t MediaAudioRing::PlayedFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return UpdateLocked();
}

uint64_t MediaAudioRing::Buffered() {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t played = UpdateLocked();
  // A stalled writer lets the cursor pass placed_end_, and the unsigned difference would then
  // wrap.
  return placed_end_ > played ? placed_end_ - played : 0;
}

uint32_t MediaAudioRing::Place(uint64_t index, const int16_t* samples, uint32_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t played = UpdateLocked();
  uint32_t skip = 0;
  // Late frames are skipped but still counted: with 1000 played, 300 frames at index 900 lose 100,
  // place 200 and return 300.
  if (index < played) {
    skip = static_cast<uint32_t>(std::min<uint64_t>(frames, played - index));
    index += skip;
  }
  // Writing more than one lap ahead would overwrite frames not yet played.
  const uint64_t room_end = played + kFrames;
  if (index >= room_end) return skip;
  const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(frames - skip, room_end - index));
  if (take != 0) {
    WriteLocked(index, samples + static_cast<size_t>(skip) * kChannels, take);
    placed_end_ = std::max(placed_end_, index + take);
  }
  return skip + take;
}

void MediaAudioRing::SetVolume(int32_t volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_->SetVolume(volume);
}

// Counts the cursor's progress and clears what it passed.
uint64_t MediaAudioRing::UpdateLocked() {
  uint32_t cursor = 0;
  if (buffer_->GetCurrentPosition(&cursor, nullptr) != audio::S_OK) return played_;
  cursor -= cursor % kFrameBytes;
  // Adding a lap keeps the unsigned difference valid over the wrap: from byte 95000 to 1000 gives
  // 2000 bytes, or 500 frames.
  const uint32_t moved = (cursor + kRingBytes - last_cursor_) % kRingBytes / kFrameBytes;
  if (moved == 0) return played_;
  static const std::vector<int16_t> silence(static_cast<size_t>(kFrames) * kChannels, 0);
  // Must come before played_ advances, while it still names the first passed frame.
  WriteLocked(played_, silence.data(), moved);
  played_ += moved;
  last_cursor_ = cursor;
  return played_;
}

void MediaAudioRing::WriteLocked(uint64_t index, const int16_t* samples, uint32_t frames) {
  const uint32_t offset = static_cast<uint32_t>(index % kFrames) * kFrameBytes;
  void* first = nullptr;
  void* second = nullptr;
  uint32_t first_bytes = 0;
  uint32_t second_bytes = 0;
  // Lock splits a range that crosses the end: 2000 frames at index 47000 start at byte 92000, so
  // 4000 bytes go there and 4000 to the start.
  if (buffer_->Lock(offset, frames * kFrameBytes, &first, &first_bytes, &second, &second_bytes, 0) != audio::S_OK)
    return;
  std::memcpy(first, samples, first_bytes);
  if (second != nullptr) std::memcpy(second, reinterpret_cast<const uint8_t*>(samples) + first_bytes, second_bytes);
  buffer_->Unlock(first, first_bytes, second, second_bytes);
}

}  // namespace platform
