// The frame code of the movie a presented frame shows: the code strip read
// inside the present overlay's rectangle (the movie's place) of a captured
// frame. For the movie tool's shots and the movie window's goldens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/present/presenter.h"
#include "tools/mkmovie/frame_code.h"

namespace mkmovie {

// -1 without a movie shown, or when its place lies outside the frame.
inline int ReadOverlayFrameCode(const platform::CapturedFrame& frame) {
  platform::PresentOverlay* overlay = platform::GetPresentOverlay();
  platform::OverlayPicture picture;
  platform::Rect rect{};
  if (overlay == nullptr || !overlay->CurrentPicture(&picture, &rect)) return -1;
  const int left = std::max(0, rect.left), top = std::max(0, rect.top);
  const int right = std::min(frame.width, rect.right), bottom = std::min(frame.height, rect.bottom);
  if (right <= left || bottom <= top) return -1;
  const auto* origin =
      reinterpret_cast<const uint8_t*>(frame.pixels.data() + static_cast<size_t>(top) * frame.width + left);
  return ReadFrameCode(origin, right - left, bottom - top, frame.width * 4);
}

}  // namespace mkmovie
