// Short streamed sounds held in memory on one to four tracks: the track set
// runs one streamed-sound voice per track; the multi-track player picks a
// track for each play, hands out handles, and merges its requests into the
// tracks' commands on the device's update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/recursive_lock.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/list.h"
#include "sound/hvsl/stream_voice.h"

namespace hvsl {

// Sizes the whole memory block, so the same values must go to the work-size call and to the create
// call.
struct HvslMultiStreamDesc {
  uint32_t reserved = 0;
  uint32_t trackCount = 0;  // 1..4
  uint32_t ringSize = 0;    // bytes per track; 0: 131072
  uint32_t blockCount = 0;  // 0: 8
};

struct HvslMultiStreamPlayParams {
  uint32_t flags = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  uint32_t start = 0;
  uint32_t fadeIn = 0;
  float pan = 0.0f;
};

struct HvslMultiStreamPlayParams3D {
  uint32_t flags = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  uint32_t start = 0;
  uint32_t fadeIn = 0;
  HvslVector4 position;
  HvslVector4 velocity;
  float minDistance = 1.0f;
  float maxDistance = 1.0f;
};

// One per track.
struct HvslTrackRequest {
  // Bits of flags, one for each kind of command waiting in the request. Several can be set at
  // once, and Merge takes them all together.
  enum : uint32_t { kPlay = 0x1, kStop = 0x4, kPauseResume = 0x8, kVolume = 0x10, kPitch = 0x20, kPan = 0x40 };

  // Links of the player's list_, meaningful only while inList is 1.
  HvslTrackRequest* next = nullptr;
  HvslTrackRequest* prev = nullptr;
  uint32_t track = 0;
  // Handle of the latest play on this track, or 0 before the first one.
  uint32_t handle = 0;
  // Bit 0 set means the track is busy, either because its voice says so or because a play is
  // waiting.
  uint32_t status = 0;
  uint32_t flags = 0;
  // Holds a reference while kPlay is set; Merge passes it on, while Stop, Reset or a replacing
  // SetPlay releases it.
  CHvslStrFile* file = nullptr;
  uint32_t offset = 0;
  uint32_t playFlags = 0;
  // Starting volume, sent with the play itself; volumeValue below is a later change to a sound
  // already on the track.
  float volume = 1.0f;
  float pitch = 0.0f;
  uint32_t start = 0;
  uint32_t fadeIn = 0;
  uint32_t stopFade = 0;
  // Chooses what kPauseResume means: nonzero pauses, zero resumes, and pauseFade serves both.
  uint8_t pause = 0;
  uint32_t pauseFade = 0;
  float volumeValue = 1.0f;
  uint32_t volumeFade = 0;
  float pitchValue = 0.0f;
  uint32_t pitchFade = 0;
  // Sent under its own bit kPan, so a play without that bit leaves the track's pan alone.
  float pan = 0.0f;
  uint8_t inList = 0;

  void Stop(uint32_t fade_ms);
  void SetStatus(uint32_t state);
  void Clear();
};

// A snapshot for the caller: status comes from the request, the other fields from the voice.
struct HvslTrackStatus {
  uint32_t status = 0;
  float soundVolume = 0.0f;
  float pitch = 0.0f;
  float progress = 0.0f;
  HvslStreamInfo info;
  uint64_t frames = 0;
};

// One voice together with the command that waits for it. The command gathers merged requests until
// Flush can submit it.
struct HvslStreamTrack {
  explicit HvslStreamTrack(HvslSoundDevice* device, uint32_t track) : index(track), voice(device) { pending.flags = 0; }

  int32_t Create(const HvslMultiStreamDesc& desc, uint8_t* memory);
  int32_t Flush(bool wait);
  uint32_t GetStatus(HvslTrackStatus* out, float* level);
  int32_t Merge(HvslTrackRequest* request, bool force);

  uint32_t index;
  CHvslStreamVoice voice;
  // Empty when flags is 0. It may outlive several passes if the voice stays busy.
  HvslStreamCommand pending;
  bool merged_in_pass = false;  // set by the set's Update while it merges
};

// Owns the tracks but not their memory, which must outlive the set or its next Destroy. It has no
// lock of its own; after setup the player calls it under lock_.
class CHvslStreamTrackSet {
 public:
  explicit CHvslStreamTrackSet(HvslSoundDevice* device) : device_(device) {}
  ~CHvslStreamTrackSet() { Destroy(); }
  CHvslStreamTrackSet(const CHvslStreamTrackSet&) = delete;
  CHvslStreamTrackSet& operator=(const CHvslStreamTrackSet&) = delete;

  int32_t Create(const HvslMultiStreamDesc& desc, void* memory);
  int32_t Destroy();
  // Merges requests only; nothing reaches a voice until Flush, unless force has to push out an
  // older command.
  int32_t Update(HvslTrackRequest* requests, bool force);
  int32_t Flush(bool wait);
  uint32_t GetTrackStatus(uint32_t index, HvslTrackStatus* out, float* level);

  uint32_t track_count() const { return track_count_; }
  // Null for an index outside the set, including any index before Create.
  HvslStreamTrack* track(uint32_t i) { return i < track_count_ ? &tracks_[i] : nullptr; }

  // Bytes of one track's ring, and of the whole set's memory.
  static size_t RingBytes(const HvslMultiStreamDesc& desc);
  static size_t WorkSize(const HvslMultiStreamDesc& desc);

 private:
  HvslSoundDevice* device_;
  HvslStreamTrack* tracks_ = nullptr;
  uint32_t track_count_ = 0;
};

// The public calls lock and may come from other threads than the device's passes. The lock is
// recursive, so a call made while the same thread already holds it does not block.
class CHvslMultiStreamPlayer : public IHvslDevicePlayer {
 public:
  explicit CHvslMultiStreamPlayer(HvslSoundDevice* device) : device_(device), tracks_(device) {}
  ~CHvslMultiStreamPlayer();
  CHvslMultiStreamPlayer(const CHvslMultiStreamPlayer&) = delete;
  CHvslMultiStreamPlayer& operator=(const CHvslMultiStreamPlayer&) = delete;

  int32_t Initialize(const HvslMultiStreamDesc& desc, void* memory);
  // With keep_registration the device still knows the player, and its passes then find an empty
  // list and no tracks.
  void Shutdown(bool keep_registration);
  // Must be called with lock_ held, as Initialize and Shutdown do.
  void Reset();

  // Returns kHvslInvalidArgument and sets the handle to 0 when no track can be used. The sound
  // starts only after the next command and update passes.
  int32_t Play(uint32_t track_mask, CHvslStrFile* file, uint32_t offset, const HvslMultiStreamPlayParams& params,
               uint32_t* out_handle);
  int32_t Play3D(uint32_t track_mask, CHvslStrFile* file, uint32_t offset, const HvslMultiStreamPlayParams3D& params,
                 uint32_t* out_handle);
  int32_t StopTrack(uint32_t handle, uint32_t fade_ms);
  int32_t StopTracks(uint32_t track_mask, uint32_t fade_ms);
  int32_t SetVolume(uint32_t handle, float volume, uint32_t fade_ms);
  int32_t GetStatus(uint32_t handle, HvslTrackStatus* out, float* level);

  void ApplyCommands();
  int32_t Update();
  void CommandPass() override { ApplyCommands(); }
  void UpdatePass() override { Update(); }

  // Inspection (tests).
  CHvslStreamTrackSet& track_set() { return tracks_; }
  HvslTrackRequest* request(uint32_t track) { return track < track_count_ ? &requests_[track] : nullptr; }

 private:
  HvslTrackRequest* PickTrack(uint32_t mask, CHvslStrFile* file);
  HvslTrackRequest* Lookup(uint32_t handle);
  HvslTrackRequest* SetPlay(uint32_t mask, CHvslStrFile* file, uint32_t offset, uint32_t flags, float volume,
                            float pitch, uint32_t start, uint32_t fade_in, uint32_t* out_handle);

  HvslSoundDevice* device_;
  CHvslStreamTrackSet tracks_;
  platform::RecursiveLock lock_;
  // Requests that are busy or have something to send, ordered by their latest play with the oldest
  // first.
  HvslList<HvslTrackRequest> list_;
  HvslTrackRequest* requests_ = nullptr;
  // Stays 0 until Initialize has built the requests, which makes handle lookups fail before that.
  uint32_t track_count_ = 0;
  // Slot given by the device, or -1 while not registered; Shutdown unregisters only when it is 0
  // or more.
  int32_t device_slot_ = -1;
};

// Returns 0 for a null description.
size_t HvslGetMultiStreamPlayerWorkSize(const HvslMultiStreamDesc* desc);
int32_t HvslCreateMultiStreamPlayer(CHvslMultiStreamPlayer** out, HvslSoundDevice* device,
                                    const HvslMultiStreamDesc* desc, void* memory, size_t size);
void HvslDestroyMultiStreamPlayer(CHvslMultiStreamPlayer* player);

// The next handle's counter part is this value + 1 (values whose low 24
// bits are 0 are skipped).
void SetMultiStreamHandleCounterForTesting(uint32_t value);

}  // namespace hvsl
