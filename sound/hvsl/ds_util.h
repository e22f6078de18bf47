// Growable blocks of the system allocator, and the reader of the sound
// driver's type and description.
#pragma once

#include <cstdint>

#include "foundation/system_alloc.h"
#include "platform/audio/direct_sound.h"

namespace hvsl {

// A heap block for data of type T, freed with the object.
template <typename T>
class CHvslBufferT {
 public:
  CHvslBufferT() = default;
  virtual ~CHvslBufferT() { Free(); }
  CHvslBufferT(const CHvslBufferT&) = delete;
  CHvslBufferT& operator=(const CHvslBufferT&) = delete;

  T* data() const { return data_; }
  uint32_t capacity() const { return capacity_; }

  void Free() {
    hvgl::SystemFree(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
  // Replaces the block by one of `bytes` bytes; false (and no block) when
  // the allocation fails.
  bool Allocate(uint32_t bytes) {
    Free();
    data_ = static_cast<T*>(hvgl::SystemAlloc(bytes));
    if (data_ == nullptr) return false;
    capacity_ = bytes;
    return true;
  }

 protected:
  T* data_ = nullptr;
  uint32_t capacity_ = 0;
};

// A CP932 text with its terminating zero.
class CHvslStrBuf : public CHvslBufferT<char> {
 public:
  // Null counts as "". Keeps the block when the text fits, else replaces it
  // with one of exactly the text's size.
  void Assign(const char* text);
  const char* c_str() const { return data_ != nullptr ? data_ : ""; }
};

class CHvslDSUtil {
 public:
  using DescriptionRecord = platform::audio::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA;

  class SDeviceDescData : public CHvslBufferT<DescriptionRecord> {};

  CHvslDSUtil();
  ~CHvslDSUtil();
  CHvslDSUtil(const CHvslDSUtil&) = delete;
  CHvslDSUtil& operator=(const CHvslDSUtil&) = delete;

  // Reads the description record of a device (null: the default one). S_OK
  // with the whole record in *out, or E_FAIL and no block.
  platform::audio::HRESULT GetDeviceDescription(const platform::audio::GUID* device, SDeviceDescData* out);

 private:
  platform::audio::IKsPropertySet* property_set_ = nullptr;
};

}  // namespace hvsl
