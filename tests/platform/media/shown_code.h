// The frame number the present overlay shows now, read back from the
// fixture movie's code strip; -1 when nothing is shown.
#pragma once

#include <cstdint>

#include "platform/present/presenter.h"
#include "tools/mkmovie/frame_code.h"

inline int ShownCode() {
  auto* overlay = platform::GetPresentOverlay();
  platform::OverlayPicture picture;
  platform::Rect rect{};
  if (overlay == nullptr || !overlay->CurrentPicture(&picture, &rect)) return -1;
  return mkmovie::ReadFrameCode(reinterpret_cast<const uint8_t*>(picture.pixels), picture.width, picture.height,
                                picture.pitch_px * 4);
}
