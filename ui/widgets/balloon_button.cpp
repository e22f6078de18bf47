/*
 * Fills, places and shows the shared balloon on mouse moves, and hides it when the mouse leaves.
 */
#include "ui/widgets/balloon_button.h"

#include "platform/sj.h"
#include "ui/widgets/balloon.h"

void COrvexBalloonButton::SetFastForwardText() { SetBalloonText("早送り"_sj); }

void COrvexBalloonButton::SetBalloonText(const char* text) { CopyTextBounded(m_balloon_text, text, 255); }

void COrvexBalloonButton::OnMouseMove(const RoutedInput& input) {
  CBalloonInfo* balloon = GetBalloonInfo();
  const uint32_t need = kViewEnabled | kViewVisible;
  if ((m_flags & need) == need && balloon != nullptr) {
    // Emptying the text first makes the later SetText a change, forcing a redraw. Layout is
    // written between them because that call also places the panel.
    balloon->SetText("");
    balloon->m_anchor = GetAbsoluteRect();
    balloon->m_offset_x = m_balloon_layout[0];
    balloon->m_offset_y = m_balloon_layout[1];
    balloon->m_side = m_balloon_layout[2];
    balloon->SetText(m_balloon_text);
    balloon->SetVisible(true);
  }
  CButton::OnMouseMove(input);
}

void COrvexBalloonButton::OnMouseLeave() {
  ShowBalloon(false);
  COrvexButton::OnMouseLeave();
}
