// Text input of the frame window: the input method's compositions and the
// character events. The display backend keeps it on from the window's
// creation, so every WM_CHAR comes from it; Stop then Start ends a
// composition in progress. The input method's conversion and sentence
// modes cannot be set through the backend: they are stored values, kept for
// the callers that restore them and for tests.
//
// Window's thread only.
#pragma once

#include <cstdint>

namespace platform {

class TextInput {
 public:
  static void Start();
  static void Stop();
  static bool IsActive();
  // Where the composition is shown, in window pixels.
  static void SetCompositionRect(int x, int y, int w, int h);

  // The stored modes (0 until set).
  static void SetModes(uint32_t conversion, uint32_t sentence);
  static uint32_t ConversionMode();
  static uint32_t SentenceMode();
};

}  // namespace platform
