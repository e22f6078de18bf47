// COnlineGetCardView: the card draw after a won battle (scene 37). One to
// three offers side by side, each a framed panel with the offer's picture,
// name, description and a draw button; a draw asks first, spends the offer
// through the service and plays the card reveal. The screen ends only
// through a draw (or an abort); with no offer at all it is skipped.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/get_card_rules.h"
#include "online/scenes/online_base_view.h"

class CFontSprite;
class CImageSprite;
class COrvexStrNarButton;
class COrvexSurface;
class CParamView2;

namespace online {

inline constexpr int32_t kGetCardHelpTopic = 209;

// One offer panel.
struct GetCardSlot {
  CView* m_p_view = nullptr;
  COrvexSurface* m_p_frame_surface = nullptr;
  CParamView2* m_p_name_panel = nullptr;
  CParamView2* m_p_price_panel = nullptr;
  COrvexStrNarButton* m_p_draw_button = nullptr;
  CImageSprite* m_p_box_sprite = nullptr;
  CFontSprite* m_p_text_sprite = nullptr;
};

class COnlineGetCardView : public COnlineBaseView {
 public:
  COnlineGetCardView();
  ~COnlineGetCardView() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  // Nothing to draw from: the loop is skipped and the manager goes on.
  int ShouldSkip() override { return CountUsedOffers(m_offers) == 0 ? 1 : 0; }

  // The reward kind (0, 1 or 2), before Open.
  void SetMode(int32_t mode) { m_mode = mode; }
  bool IsSlotUsed(int slot) const { return slot >= 0 && slot < kGetCardSlotCount && m_offers[slot].used; }
  // The question, the spend and the reveal; 0 when the player declined
  // (nothing spent), 1 when the screen ends (after the reveal, or after a
  // failed spend, which sets the abort flag).
  int DrawOffer(int slot);
  int32_t DrawButtonId(int slot) const;

  CView* m_p_container = nullptr;
  GetCardSlot m_slots[kGetCardSlotCount];
  int32_t m_mode = 0;
  GetCardOffers m_offers{};

 private:
  void CreateSlot(int slot);
  void DestroySlot(int slot);
};

}  // namespace online
