// The settings editor's volume slider: a CSliderView whose buttons make no
// press or miss sound and which may preview a sound at the new volume when
// its thumb is pressed, when it is released on the track at another value,
// and when one of its buttons is clicked.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/widgets/slider_view.h"

// Ids below this are sound effects; the others are voices.
inline constexpr int kFirstVoiceSound = 168;

class CConfigSliderView : public CSliderView {
 public:
  CConfigSliderView() = default;
  ~CConfigSliderView() override = default;

  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;

  // CSliderView's creation; the four buttons lose their sounds.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CView* parent, const IntRect& rect);
  void SetPreviewSound(int sound);
  // Stops what plays of the sound's kind, sets that kind's volume to
  // `value` and plays the preview sound.
  void PlayPreview(int value);

  int32_t m_preview_enabled = 0;
  int32_t m_value_at_press = 0;
  int32_t m_preview_sound = -1;

 private:
  void SilenceButtons();
};
