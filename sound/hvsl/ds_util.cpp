/*
 * Keeps text and driver records in growable heap blocks. CHvslStrBuf reuses its block when a text
 * fits, while CHvslDSUtil opens a property set once, queries it for a device's record and releases
 * it at the end.
 */
#include "sound/hvsl/ds_util.h"

#include <cstring>

namespace hvsl {

namespace audio = platform::audio;

void CHvslStrBuf::Assign(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (length + 1 > 0xFFFFFFFFu) {
    Free();
    return;
  }
  const uint32_t need = static_cast<uint32_t>(length + 1);
  // A failed Allocate has already freed the old block, so c_str() then gives "" and not the
  // earlier text.
  if (capacity_ < need && !Allocate(need)) return;
  std::memcpy(data_, text, need);
}

CHvslDSUtil::CHvslDSUtil() { audio::OpenPrivatePropertySet(&property_set_); }

CHvslDSUtil::~CHvslDSUtil() {
  if (property_set_ != nullptr) property_set_->Release();
}

audio::HRESULT CHvslDSUtil::GetDeviceDescription(const audio::GUID* device, SDeviceDescData* out) {
  // The fixed part of the record as this build lays it out.
  constexpr uint32_t kFixed = sizeof(DescriptionRecord);
  uint32_t size = kFixed;
  // The first try asks for the fixed part; if the driver reports another size, that block is
  // dropped and the second try uses the reported size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!out->Allocate(size)) break;
    std::memset(out->data(), 0, size);
    out->data()->DeviceId = device != nullptr ? *device : audio::GUID_NULL;
    out->data()->DataFlow = 0;
    if (property_set_ == nullptr) {
      out->Free();
      break;
    }
    uint32_t returned = 0;
    const audio::HRESULT hr =
        property_set_->Get(audio::DSPROPSETID_DirectSoundDevice, audio::DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A,
                           nullptr, 0, out->data(), size, &returned);
    if (audio::Succeeded(hr) && returned == size) return hr;
    out->Free();
    size = returned;
    if (size < kFixed) break;
  }
  out->Free();
  return audio::E_FAIL;
}

}  // namespace hvsl
