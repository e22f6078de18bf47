/*
 * Adds sound previews to a volume slider. Until SetPreviewSound turns them on, the input handlers
 * do no more than the base slider. Each handler runs the base class first and reads m_value
 * afterwards, so PlayPreview gets the value the input led to.
 */
#include "frontend/config/config_slider.h"

#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/caption_button.h"

void CConfigSliderView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CView* parent,
                               const IntRect& rect) {
  CSliderView::Create(allocator, id, z, parent, rect);
  SilenceButtons();
}

void CConfigSliderView::SilenceButtons() {
  CButton* buttons[] = {m_p_step_down, m_p_step_up, m_p_minimum_button, m_p_maximum_button};
  for (CButton* b : buttons) {
    if (b == nullptr) continue;
    b->m_press_sound = -1;
    b->m_miss_sound = -1;
  }
}

void CConfigSliderView::SetPreviewSound(int sound) {
  SilenceButtons();
  m_preview_enabled = 1;
  m_preview_sound = sound;
}

void CConfigSliderView::PlayPreview(int value) {
  // The volume set here is the real one for the whole kind of sound, not one for the preview
  // alone. Id 1 takes this branch, id 845 the voice branch.
  if (m_preview_sound < kFirstVoiceSound) {
    StopAllSounds(0);
    SetSoundEffectVolume(value);
  } else {
    StopVoices();
    SetVoiceVolume(value);
  }
  PlaySoundEffect(m_preview_sound);
}

void CConfigSliderView::OnLButtonDown(const RoutedInput& input) {
  CSliderView::OnLButtonDown(input);
  if (!m_preview_enabled) return;
  // Kept for OnLButtonUp, which stays silent when the value has not moved since the press.
  m_value_at_press = static_cast<int32_t>(m_value);
  PlayPreview(static_cast<int>(m_value));
}

void CConfigSliderView::OnLButtonUp(const RoutedInput& input) {
  CSliderView::OnLButtonUp(input);
  const IntPoint point{input.m_x, input.m_y};
  if (!m_preview_enabled || !HitTestView(this, point)) return;
  const IntPoint abs = GetAbsolutePos();
  const IntRect& track = m_part_rects[kSliderTrack];
  // The track rectangle is relative to the view but the input point is in screen coordinates, so
  // it is shifted by the view's absolute position first.
  const IntRect on_screen{abs.x + track.x, abs.y + track.y, track.w, track.h};
  const bool on_track = point.x >= on_screen.x && point.x < on_screen.x + on_screen.w && point.y >= on_screen.y &&
                        point.y < on_screen.y + on_screen.h;
  // Pressed at 40 and released at 55, the preview plays again at 55; released at 40, it does not.
  if (on_track && static_cast<int32_t>(m_value) != m_value_at_press) PlayPreview(static_cast<int>(m_value));
}

int CConfigSliderView::OnEvent(const ViewEvent& event) {
  const int result = CSliderView::OnEvent(event);
  if (event.m_type != kViewEventClick || !m_preview_enabled) return result;
  for (int32_t id : kSliderButtonIds) {
    if (event.m_id == id) {
      PlayPreview(static_cast<int>(m_value));
      break;
    }
  }
  return result;
}
