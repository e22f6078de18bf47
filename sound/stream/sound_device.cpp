/*
 * Creates and frees the sound device and the objects made from it: effect managers, in-memory
 * stream players, banks and stream sets. A factory puts the object and its library work memory or
 * file bytes into one block, constructs the object in place and returns it with one reference
 * added, or returns null. Destroy shuts down what uses the block, runs the destructor and gives
 * the block back. The device's children fetch the allocator through the device at that moment, so
 * it must still exist then.
 */
#include "sound/stream/sound_device.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/byte_order.h"
#include "foundation/hvgl/system.h"
#include "sound/stream/sound_stream_set.h"

namespace hvsl {
namespace {

constexpr hvgl::AllocTag kSoundTag{kAllocCategorySound, 0, 0};

// Read and written under the reference lock. It holds no reference of its own; Destroy clears it
// when the device goes.
CSoundDevice* g_sound_device = nullptr;

// Rounds up to the next multiple of 16: 40 becomes 48, 48 stays 48. What follows the object in a
// 16-aligned block is then aligned too.
constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

// A block of `size` bytes, or null when the size does not fit an allocation.
void* AllocBlock(hvgl::IMemoryAllocator* allocator, size_t size, bool zeroed) {
  // The allocator takes an int, so a larger size must be refused before the cast.
  if (allocator == nullptr || size > static_cast<size_t>(INT_MAX) - 64) return nullptr;
  const int n = static_cast<int>(size);
  return zeroed ? allocator->AllocAlignedZeroed(n, 16, &kSoundTag) : allocator->AllocAligned(n, 16, &kSoundTag);
}

}  // namespace

// Adds no reference: the pointer is good only while someone else keeps the device alive.
CSoundDevice* GetSoundDevice() {
  std::lock_guard<platform::RecursiveLock> hold(hvgl::ResourceReferenceLock());
  return g_sound_device;
}

// A device handed in through the settings becomes the current one; otherwise the current one is
// shared, and only without either is a new one built. Every successful path adds one reference for
// the caller.
CSoundDevice* CreateSoundDevice(const SoundDeviceSettings* settings, hvgl::IMemoryAllocator* allocator) {
  // Creations are serialised by a lock of their own: the reference lock is
  // not held while the library device starts, since the device's update
  // holds the device lock while its players take references (reference lock
  // inside device lock), and the opposite order here could deadlock.
  static std::mutex creation;
  // Of two simultaneous callers, the second waits here and then finds the first one's device in
  // the check below instead of building another.
  std::lock_guard<std::mutex> serial(creation);
  {
    std::lock_guard<platform::RecursiveLock> hold(hvgl::ResourceReferenceLock());
    if (settings != nullptr && settings->existing_device != nullptr) {
      g_sound_device = settings->existing_device;
      hvgl::AddResourceRef(g_sound_device);
      return g_sound_device;
    }
    if (g_sound_device != nullptr) {
      hvgl::AddResourceRef(g_sound_device);
      return g_sound_device;
    }
  }
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  if (allocator == nullptr || !allocator->IsThreadSafe()) return nullptr;
  hvsl::HvslDeviceDesc desc = settings != nullptr ? settings->desc : hvsl::HvslDeviceDesc{};
  // `desc` is a copy, so the caller's settings keep their own values.
  desc.voiceFlags = 0;
  desc.algorithm3D = 0;
  hvsl::HvslSoundDevice* existing = settings != nullptr ? settings->existing_library_device : nullptr;
  const size_t object = RoundUp16(sizeof(CSoundDevice));
  // A library device supplied by the caller needs no work memory here; the block then holds the
  // object alone.
  const size_t work = existing == nullptr ? hvsl::HvslGetDeviceWorkSize(&desc) : 0;
  void* block = AllocBlock(allocator, object + work, true);
  if (block == nullptr) return nullptr;
  auto* device = new (block) CSoundDevice(allocator, existing, existing == nullptr);
  if (existing == nullptr) {
    hvsl::HvslSoundDevice* created = nullptr;
    if (hvsl::HvslCreateDevice(&created, &desc, static_cast<uint8_t*>(block) + object, work) != 0 ||
        created == nullptr) {
      // The destructor is called directly, not Destroy: there is no library device to shut down
      // yet and the global was never set.
      device->~CSoundDevice();
      allocator->Free(block);
      return nullptr;
    }
    device->library_device_ = created;
  }
  // The device is published only once complete, with its reference already counted.
  std::lock_guard<platform::RecursiveLock> hold(hvgl::ResourceReferenceLock());
  hvgl::AddResourceRef(device);
  g_sound_device = device;
  return device;
}

void CSoundDevice::Destroy() {
  // A library device supplied by the caller is left running.
  if (owns_ != 0 && library_device_ != nullptr) hvsl::HvslDestroyDevice(library_device_);
  library_device_ = nullptr;
  {
    std::lock_guard<platform::RecursiveLock> hold(hvgl::ResourceReferenceLock());
    // Another device may have become the current one since, and must not be cleared.
    if (g_sound_device == this) g_sound_device = nullptr;
  }
  // Copied out first, because the member is gone once the destructor has run.
  hvgl::IMemoryAllocator* allocator = allocator_;
  this->~CSoundDevice();
  allocator->Free(this);
}

CSoundEffectManager* CSoundDevice::CreateEffectManager(const hvsl::HvslEffectPlayerDesc& desc) {
  const size_t object = RoundUp16(sizeof(CSoundEffectManager));
  const size_t work = hvsl::HvslGetEffectPlayerWorkSize(&desc);
  if (work == 0) return nullptr;
  void* block = AllocBlock(allocator_, object + work, true);
  if (block == nullptr) return nullptr;
  auto* manager = new (block) CSoundEffectManager(this);
  // The player works in the memory behind the manager, so it must be destroyed before the block is
  // freed.
  if (hvsl::HvslCreateEffectPlayer(&manager->player_, library_device_, &desc, static_cast<uint8_t*>(block) + object,
                                   work) != 0 ||
      manager->player_ == nullptr) {
    manager->~CSoundEffectManager();
    allocator_->Free(block);
    return nullptr;
  }
  manager->desc_ = desc;
  hvgl::AddResourceRef(manager);
  return manager;
}

CSoundInMemoryStreamPlayer* CSoundDevice::CreateInMemoryStreamPlayer() {
  multi_desc_.trackCount = 4;
  const size_t object = RoundUp16(sizeof(CSoundInMemoryStreamPlayer));
  const size_t work = hvsl::HvslGetMultiStreamPlayerWorkSize(&multi_desc_);
  if (work == 0) return nullptr;
  void* block = AllocBlock(allocator_, object + work, false);
  if (block == nullptr) return nullptr;
  auto* wrapper = new (block) CSoundInMemoryStreamPlayer(this);
  if (hvsl::HvslCreateMultiStreamPlayer(&wrapper->player_, library_device_, &multi_desc_,
                                        static_cast<uint8_t*>(block) + object, work) != 0 ||
      wrapper->player_ == nullptr) {
    wrapper->~CSoundInMemoryStreamPlayer();
    allocator_->Free(block);
    return nullptr;
  }
  hvgl::AddResourceRef(wrapper);
  return wrapper;
}

// Loads a 12-byte head (magic, "0000", little-endian total) and the data after it. The total
// counts the head: 112 means 100 bytes of data, and 12 gives an empty bank without a second read.
template <class T>
T* CSoundDevice::LoadBank(hvgl::IInputStream* in, const char magic[4], int alignment) {
  uint8_t fields[12];
  if (in == nullptr || in->Read(fields, 0, sizeof fields) != sizeof fields) return nullptr;
  if (std::memcmp(fields, magic, 4) != 0 || std::memcmp(fields + 4, "0000", 4) != 0) return nullptr;
  const uint32_t total = byte_order::LoadLe32(fields + 8);
  // A smaller total would wrap round in the subtraction below.
  if (total < sizeof fields) return nullptr;
  const uint32_t rest = total - static_cast<uint32_t>(sizeof fields);
  // Any alignment above 1 starts the data on a 16-byte boundary; with 1 it follows the object
  // directly.
  const size_t object = alignment > 1 ? RoundUp16(sizeof(T)) : sizeof(T);
  void* block = AllocBlock(allocator_, object + rest, true);
  if (block == nullptr) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(block) + object;
  T* loaded = new (block) T(this, allocator_, data, rest);
  if (rest != 0 && in->Read(data, 0, rest) != rest) {
    loaded->~T();
    allocator_->Free(block);
    return nullptr;
  }
  hvgl::AddResourceRef(loaded);
  return loaded;
}

CSoundBankHeaderData* CSoundDevice::LoadBankHeader(hvgl::IInputStream* in) {
  return LoadBank<CSoundBankHeaderData>(in, "_HBW", 1);
}

CSoundBankData* CSoundDevice::LoadBankData(hvgl::IInputStream* in) { return LoadBank<CSoundBankData>(in, "_DBW", 16); }

// Takes its own references on both parts before binding and drops them if the bind fails, leaving
// the slot's record unchanged.
bool CSoundEffectManager::SetBank(CSoundBankHeaderData* header, CSoundBankData* data, uint32_t slot) {
  if (player_ == nullptr || header == nullptr || data == nullptr || slot >= kMaxSlots) return false;
  hvgl::AddResourceRef(header);
  hvgl::AddResourceRef(data);
  hvsl::HvslBankData bank;
  bank.header = header->data();
  bank.waves = data->data();
  bank.headerBytes = header->size();
  bank.waveBytes = data->size();
  if (player_->BindBank(0, slot, bank) != 0) {
    hvgl::ReleaseResource(header);
    hvgl::ReleaseResource(data);
    return false;
  }
  CSoundBankHeaderData* old_header = headers_[slot];
  CSoundBankData* old_data = datas_[slot];
  headers_[slot] = header;
  datas_[slot] = data;
  // The old pair goes last, after the new one is bound. Setting the same bank again is fine, as
  // its new references are already counted.
  hvgl::ReleaseResource(old_header);
  hvgl::ReleaseResource(old_data);
  return true;
}

void CSoundEffectManager::Destroy() {
  for (uint32_t slot = 0; slot < kMaxSlots; ++slot) {
    if (headers_[slot] == nullptr && datas_[slot] == nullptr) continue;
    // Unbound before the release, which may free the memory the player was bound to.
    if (player_ != nullptr) player_->UnbindBank(0, slot);
    hvgl::ReleaseResource(headers_[slot]);
    hvgl::ReleaseResource(datas_[slot]);
    headers_[slot] = nullptr;
    datas_[slot] = nullptr;
  }
  hvsl::HvslDestroyEffectPlayer(player_);
  player_ = nullptr;
  hvgl::IMemoryAllocator* allocator = device_->allocator();
  this->~CSoundEffectManager();
  allocator->Free(this);
}

void CSoundInMemoryStreamPlayer::Destroy() {
  if (player_ != nullptr) {
    // 15 has the four lowest bits set, matching the track count of 4 used at creation.
    player_->StopTracks(15, 0);
    hvsl::HvslDestroyMultiStreamPlayer(player_);
  }
  player_ = nullptr;
  hvgl::IMemoryAllocator* allocator = device_->allocator();
  this->~CSoundInMemoryStreamPlayer();
  allocator->Free(this);
}

// Without a path the whole set is read into the block and streamed from there; with a path only
// the header is loaded and the tracks come from the opened file.
CSoundStreamset* CSoundDevice::ReadStreamSet(hvgl::IInputStream* in, const char* path) {
  uint8_t fixed[kStreamSetFixedBytes];
  if (in == nullptr || in->Read(fixed, 0, sizeof fixed) != sizeof fixed) return nullptr;
  if (std::memcmp(fixed, "_LVH", 4) != 0 || std::memcmp(fixed + 4, "0000", 4) != 0) return nullptr;
  const uint32_t total = byte_order::LoadLe32(fixed + 8);
  const uint32_t header_size = byte_order::LoadLe32(fixed + 12);
  const uint32_t count = byte_order::LoadLe32(fixed + 20);
  const uint32_t n = path != nullptr ? header_size : total;
  // The offset table, four bytes a track, must fit in the bytes loaded: 40 bytes after the fixed
  // part allow 10 tracks. Dividing avoids the overflow that `count * 4` could have.
  if (n < kStreamSetMinimumBytes || count == 0 || count > (n - kStreamSetFixedBytes) / 4) return nullptr;
  const size_t object = RoundUp16(sizeof(CSoundStreamset));
  void* block = AllocBlock(allocator_, object + n, false);
  if (block == nullptr) return nullptr;
  uint8_t* header = static_cast<uint8_t*>(block) + object;
  auto* set = new (block) CSoundStreamset(this, header);
  std::memcpy(header, fixed, sizeof fixed);
  // The second argument is the position in the buffer, so the rest lands right behind the fixed
  // part copied above.
  bool ok =
      in->Read(header, static_cast<int>(sizeof fixed), n - static_cast<uint32_t>(sizeof fixed)) == n - sizeof fixed;
  if (ok && path == nullptr) {
    for (uint32_t t = 0; t < count && ok; ++t) ok = set->TrackOffset(t) < total;
    ok = ok && set->file_.OpenMemory(header, total) == 0;
  } else if (ok) {
    ok = set->file_.OpenPath(path, hvgl::kFileModeRead, 5, 0) == 0;
    // Checked against the real size of the opened file, not the total in the header, so the open
    // has to come first.
    for (uint32_t t = 0; t < count && ok; ++t) ok = set->TrackOffset(t) < set->file_.GetSize();
  }
  if (!ok) {
    // Destroy also closes the file if it was opened; no reference has been added yet.
    set->Destroy();
    return nullptr;
  }
  hvgl::AddResourceRef(set);
  return set;
}

// In the memory form the file reads from this object's own block, so it is closed before Destroy
// frees that.
CSoundStreamset::~CSoundStreamset() { file_.Close(); }

void CSoundStreamset::Destroy() {
  hvgl::IMemoryAllocator* allocator = device_->allocator();
  this->~CSoundStreamset();
  allocator->Free(this);
}

uint32_t CSoundStreamset::track_count() const { return byte_order::LoadLe32(header_ + 20); }

// A track out of range gives 0, which is no error mark by itself; compare with `track_count()`
// first. Track 2 is read 8 bytes into the table.
uint32_t CSoundStreamset::TrackOffset(uint32_t track) const {
  return track < track_count() ? byte_order::LoadLe32(header_ + kStreamSetFixedBytes + 4 * track) : 0;
}

}  // namespace hvsl
