#include "sound/stream/at_stream_player.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "foundation/err_log.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_set.h"

namespace hvgl {
namespace {

constexpr AllocTag kSoundTag{kAllocCategorySound, 0, 0};
constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }
constexpr uint32_t kMaxFadeMs = 30000;

bool IsAdaptiveHeader(CSoundStreamFile* file, uint32_t offset) {
  uint8_t magic[4];
  if (file->Read(magic, sizeof magic, offset) != 0) return false;
  return std::memcmp(magic, "ATSP", 4) == 0 || std::memcmp(magic, "ATSL", 4) == 0;
}

void LogAdaptiveNotYetPresent() {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) g_err_log.Write("not yet present: adaptive music\n");
}

}  // namespace

CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device) {
  if (device == nullptr || device->allocator() == nullptr) return nullptr;
  SoundStreamDefaults& defaults = device->stream_defaults();
  hvsl::HvslStreamVoiceSetup setup;
  setup.ringBytes = static_cast<uint32_t>(RoundUp16(defaults.ring_size));
  setup.blockCount = defaults.block_count;
  const size_t work = hvsl::HvslGetStreamPlayerWorkSize(&setup);
  const size_t wrapper = RoundUp16(sizeof(CSoundStreamPlayer));
  const size_t total = setup.ringBytes + wrapper + work;
  if (work == 0 || total > static_cast<size_t>(INT_MAX) - 64) return nullptr;
  void* block = device->allocator()->AllocAligned(static_cast<int>(total), 16, &kSoundTag);
  if (block == nullptr) return nullptr;
  defaults.ring_memory = block;
  setup.ring = static_cast<uint8_t*>(block);
  auto* object = new (static_cast<uint8_t*>(block) + setup.ringBytes) CSoundStreamPlayer(device, block);
  if (hvsl::HvslCreateStreamPlayer(&object->player_, device->library_device(), &setup,
                                   static_cast<uint8_t*>(block) + setup.ringBytes + wrapper, work) != 0 ||
      object->player_ == nullptr) {
    object->~CSoundStreamPlayer();
    device->allocator()->Free(block);
    return nullptr;
  }
  AddResourceRef(object);
  return object;
}

void CSoundStreamPlayer::Destroy() {
  if (player_ != nullptr) {
    player_->Stop(0, 0);
    hvsl::HvslDestroyStreamPlayer(player_);
  }
  player_ = nullptr;
  IMemoryAllocator* allocator = device_->allocator();
  void* block = block_;
  this->~CSoundStreamPlayer();
  allocator->Free(block);
}

CSoundATStreamPlayer* CreateATStreamPlayer(CSoundDevice* device, uint32_t /*header_bytes*/, int streams,
                                           uint32_t first_ring, uint32_t /*ring*/, int /*priority*/) {
  if (device == nullptr || streams < 2 || streams > 4) return nullptr;
  device->stream_defaults().ring_size = first_ring;
  CSoundStreamPlayer* stream = CreateSoundStreamPlayer(device);
  if (stream == nullptr) return nullptr;
  void* block = device->allocator()->AllocAlignedZeroed(static_cast<int>(RoundUp16(sizeof(CSoundATStreamPlayer))), 16,
                                                        &kSoundTag);
  if (block == nullptr) {
    ReleaseResource(stream);
    return nullptr;
  }
  auto* player = new (block) CSoundATStreamPlayer(device, stream);
  AddResourceRef(player);
  return player;
}

void CSoundATStreamPlayer::DropSet() {
  ReleaseResource(set_);
  set_ = nullptr;
}

void CSoundATStreamPlayer::Destroy() {
  ReleaseResource(player_);
  player_ = nullptr;
  DropSet();
  IMemoryAllocator* allocator = device_->allocator();
  this->~CSoundATStreamPlayer();
  allocator->Free(this);
}

bool CSoundATStreamPlayer::Play(CSoundStreamset* set, uint32_t track, const hvsl::HvslStreamPlayParams& params,
                                int section) {
  if (set == nullptr || track >= set->track_count()) return false;
  hvsl::CHvslStreamPlayer* stream = player_->player();
  stream->Stop(0, 0);
  section_ = section;
  const uint32_t offset = set->TrackOffset(track);
  AddResourceRef(set);
  DropSet();
  set_ = set;
  if (IsAdaptiveHeader(set->file(), offset)) {
    LogAdaptiveNotYetPresent();
    refused_ = 1;
    return false;
  }
  refused_ = 0;
  return stream->Play(set->file(), offset, params) == 0;
}

bool CSoundATStreamPlayer::Stop(uint32_t fade_ms) {
  if (fade_ms > kMaxFadeMs) return false;
  return player_->player()->Stop(fade_ms, 1) == 0;
}

bool CSoundATStreamPlayer::SetVolume(float volume, uint32_t fade_ms) {
  if (fade_ms > kMaxFadeMs) return false;
  return player_->player()->SetSoundVolume(volume, fade_ms) == 0;
}

bool CSoundATStreamPlayer::SetPlayerVolume(float volume, uint32_t fade_ms) {
  if (fade_ms > kMaxFadeMs) return false;
  return player_->player()->SetPlayerVolume(volume, fade_ms) == 0;
}

bool CSoundATStreamPlayer::SetPitch(float pitch, uint32_t fade_ms) {
  return player_->player()->SetPitch(pitch, fade_ms) == 0;
}

bool CSoundATStreamPlayer::SetLoopCount(int32_t count) { return player_->player()->SetLoopCount(count) == 0; }

uint32_t CSoundATStreamPlayer::GetStatus() { return player_->player()->GetState() & 0x3; }

bool CSoundATStreamPlayer::SetSection(int section) {
  section_ = section;
  return true;
}

bool CSoundATStreamPlayer::SetLookAhead(uint32_t ms) {
  if (ms < 100 || ms > 10000) return false;
  look_ahead_ = ms;
  return true;
}

}  // namespace hvgl
