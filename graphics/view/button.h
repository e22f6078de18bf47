// CButton: a clickable view. A press takes the mouse capture and shows the
// pressed look while the cursor stays over the button; the release over it
// sends a click (event type 2). Toggle and radio buttons keep a checked
// bit; auto-repeat buttons click again while held; touch presses show the
// look at once and play their sound only once.
#pragma once

#include "graphics/view/view.h"

inline constexpr int32_t kButtonRepeatTimer = 0x20110512;
inline constexpr int32_t kButtonHoldTimer = 0x20120107;
inline constexpr int32_t kButtonRepeatFirstMs = 333;
inline constexpr int32_t kButtonRepeatNextMs = 120;
inline constexpr int32_t kButtonHoldMs = 1000;

class CButton : public CView {
 public:
  CButton();
  ~CButton() override;

  void SetEnabled(bool enabled) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void Click() override;
  void OnLButtonDblClk(const RoutedInput& input) override;
  void OnGestureNotify(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  void OnTimer(int32_t id, int32_t count) override;
  void Refresh() override;
  // Plays a sound effect; every concrete button has its own.
  virtual void PlaySound(int32_t sound_id) = 0;
  // Shows the pressed or released look; nothing in the base.
  virtual void ShowPressed(bool pressed);

  // Checked bit for toggle and radio buttons, pressed bit for plain ones.
  bool IsDown() const;
  void SetClickable(bool clickable);

  CView* m_p_prev_capture = nullptr;
  int32_t m_press_sound = -1;
  int32_t m_miss_sound = -1;

 protected:
  bool IsPlain() const { return (m_flags & (kButtonRadio | kButtonToggle)) == 0; }
  // Enabled, visible, clickable, hit and not covered at the point.
  bool Accepts(const IntPoint& point) const;
  bool HoldsCapture() const;
  void TakeCapture();
  void GiveUpCapture();
  // Plays the sound unless this touch press was already answered; clears
  // the answered bit.
  void PlayUnlessAnswered(int32_t sound_id);
};

bool IsHoverView(const CView* view);
void StartButtonRepeatTimer(CView* view);
void StopButtonRepeatTimer(CView* view);
void StartButtonHoldTimer(CView* view);
void StopButtonHoldTimer(CView* view);
void KillViewTimers(CView* view);
