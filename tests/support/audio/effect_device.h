// A sound device on an output the caller owns, with one effect player: the
// set-up the sound benchmarks and the bank fuzz target share. The device
// and player live in 16-byte aligned blocks of their own; the output is
// installed for the rig's life.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/effect_player.h"

namespace orvex::test {

class EffectDevice {
 public:
  EffectDevice(platform::audio::Sink* sink, const hvsl::HvslEffectPlayerDesc& player_desc) {
    platform::audio::SetSinkForTesting(sink);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t device_size = hvsl::HvslGetDeviceWorkSize(&desc_);
    hvsl::HvslCreateDevice(&device_, &desc_, Aligned(&device_memory_, device_size), device_size);
    player_desc_ = player_desc;
    const size_t player_size = hvsl::HvslGetEffectPlayerWorkSize(&player_desc_);
    if (device_ != nullptr) {
      hvsl::HvslCreateEffectPlayer(&player_, device_, &player_desc_, Aligned(&player_memory_, player_size),
                                   player_size);
    }
  }
  ~EffectDevice() {
    hvsl::HvslDestroyEffectPlayer(player_);
    hvsl::HvslDestroyDevice(device_);
    platform::audio::SetSinkForTesting(nullptr);
  }
  EffectDevice(const EffectDevice&) = delete;
  EffectDevice& operator=(const EffectDevice&) = delete;

  hvsl::HvslSoundDevice* device() const { return device_; }
  // Null when the device or the player could not be made.
  hvsl::CHvslEffectPlayer* player() const { return player_; }

 private:
  static void* Aligned(std::vector<uint8_t>* v, size_t size) {
    v->resize(size + 16);
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(v->data()) + 15) & ~uintptr_t{15});
  }

  hvsl::HvslDeviceDesc desc_;
  std::vector<uint8_t> device_memory_;
  hvsl::HvslSoundDevice* device_ = nullptr;
  hvsl::HvslEffectPlayerDesc player_desc_;
  std::vector<uint8_t> player_memory_;
  hvsl::CHvslEffectPlayer* player_ = nullptr;
};

}  // namespace orvex::test
