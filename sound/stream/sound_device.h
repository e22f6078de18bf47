// The game library's owners of the sound library's objects: the
// process-wide sound device (the factory and keeper of the allocator and
// stream defaults), the two bank containers, the effect manager and the
// multi-track voice player. Each is a reference-counted resource whose
// library object and work memory share one allocation from the device's
// allocator; the last hvgl::ReleaseResource destroys it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/resource.h"
#include "sound/hvsl/cue_engine.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/effect_player.h"
#include "sound/hvsl/multi_stream_player.h"

namespace hvsl {

class CSoundStreamset;

// Every allocation of the sound wrappers carries this category.
inline constexpr int16_t kAllocCategorySound = 15;

// What CreateSoundDevice is given.
struct SoundDeviceSettings {
  hvsl::HvslSoundDevice* existing_library_device = nullptr;
  hvsl::HvslDeviceDesc desc;
  class CSoundDevice* existing_device = nullptr;
};

// The creation record of every stream player.
struct SoundStreamDefaults {
  uint32_t reserved = 0;
  uint32_t ring_size = 524288;
  void* ring_memory = nullptr;
  uint32_t block_count = 8;
};

// One loaded bank file, header (.whd) or wave data (.wbd): the bytes after
// the file's fixed fields, in the block that holds the object itself. The tag
// keeps the two kinds apart so a header can never be bound as wave data.
template <class Kind>
class CSoundBankBlock final : public hvgl::CResource {
 public:
  void Destroy() override {
    hvgl::IMemoryAllocator* allocator = allocator_;
    this->~CSoundBankBlock();
    allocator->Free(this);
  }
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  friend class CSoundDevice;
  CSoundBankBlock(class CSoundDevice* device, hvgl::IMemoryAllocator* allocator, uint8_t* data, uint32_t size)
      : device_(device), allocator_(allocator), data_(data), size_(size) {}
  class CSoundDevice* device_;
  hvgl::IMemoryAllocator* allocator_;
  uint8_t* data_;
  uint32_t size_;
};

struct SoundBankHeaderKind;
struct SoundBankDataKind;
using CSoundBankHeaderData = CSoundBankBlock<SoundBankHeaderKind>;
using CSoundBankData = CSoundBankBlock<SoundBankDataKind>;

class CSoundEffectManager final : public hvgl::CResource {
 public:
  // Unbinds every bank it holds and drops their references first.
  void Destroy() override;

  // Binds the pair to set 0, `slot`, taking a reference on each and dropping
  // those of the pair bound there before. False (nothing changed) when the
  // player refuses the binding.
  bool SetBank(CSoundBankHeaderData* header, CSoundBankData* data, uint32_t slot);

  hvsl::CHvslEffectPlayer* player() const { return player_; }
  const hvsl::HvslEffectPlayerDesc& desc() const { return desc_; }

 private:
  friend class CSoundDevice;
  static constexpr uint32_t kMaxSlots = 16;
  explicit CSoundEffectManager(CSoundDevice* device) : device_(device) {}

  CSoundDevice* device_;
  hvsl::CHvslEffectPlayer* player_ = nullptr;
  hvsl::HvslEffectPlayerDesc desc_;
  // The pairs bound in set 0, by slot.
  CSoundBankHeaderData* headers_[kMaxSlots] = {};
  CSoundBankData* datas_[kMaxSlots] = {};
};

class CSoundInMemoryStreamPlayer final : public hvgl::CResource {
 public:
  // Stops every track at once first.
  void Destroy() override;
  hvsl::CHvslMultiStreamPlayer* player() const { return player_; }

 private:
  friend class CSoundDevice;
  explicit CSoundInMemoryStreamPlayer(CSoundDevice* device) : device_(device) {}
  CSoundDevice* device_;
  hvsl::CHvslMultiStreamPlayer* player_ = nullptr;
};

class CSoundDevice final : public hvgl::CSafeResource {
 public:
  // Destroys the library device when it owns it and clears the
  // process-wide device.
  void Destroy() override;

  CSoundEffectManager* CreateEffectManager(const hvsl::HvslEffectPlayerDesc& desc);
  CSoundInMemoryStreamPlayer* CreateInMemoryStreamPlayer();

  // "_HBW"/"_DBW" containers: null for a short read, another magic or
  // version, a total size below 12 or a failed allocation.
  CSoundBankHeaderData* LoadBankHeader(hvgl::IInputStream* in);
  CSoundBankData* LoadBankData(hvgl::IInputStream* in);

  // The stream-set reader: the file form reads the header and opens `path`
  // on the file system; the memory form (path null) reads the whole file.
  CSoundStreamset* ReadStreamSet(hvgl::IInputStream* in, const char* path);
  CSoundStreamset* OpenStreamSet(hvgl::IInputStream* header, const char* path) { return ReadStreamSet(header, path); }
  CSoundStreamset* LoadStreamSet(hvgl::IInputStream* file) { return ReadStreamSet(file, nullptr); }

  hvsl::HvslSoundDevice* library_device() const { return library_device_; }
  hvgl::IMemoryAllocator* allocator() const { return allocator_; }
  SoundStreamDefaults& stream_defaults() { return stream_defaults_; }

 private:
  friend CSoundDevice* CreateSoundDevice(const SoundDeviceSettings* settings, hvgl::IMemoryAllocator* allocator);
  CSoundDevice(hvgl::IMemoryAllocator* allocator, hvsl::HvslSoundDevice* library_device, bool owns)
      : allocator_(allocator), library_device_(library_device), owns_(owns ? 1 : 0) {}
  template <class T>
  T* LoadBank(hvgl::IInputStream* in, const char magic[4], int alignment);

  hvgl::IMemoryAllocator* allocator_;
  hvsl::HvslSoundDevice* library_device_;
  uint8_t owns_;
  SoundStreamDefaults stream_defaults_;
  hvsl::HvslMultiStreamDesc multi_desc_{0, 4, 0, 0};
};

// The process-wide device with one more reference, created on first use
// (the allocator: the given one, else the system's; it must be thread-safe).
CSoundDevice* CreateSoundDevice(const SoundDeviceSettings* settings, hvgl::IMemoryAllocator* allocator);
// The process-wide device, or null (no reference taken).
CSoundDevice* GetSoundDevice();

}  // namespace hvsl
