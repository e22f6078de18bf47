// CDeckEditPersonView: one of the deck editor's six slots. The slot's
// officer card as a large button (a click opens the card picker for the
// slot), a small button that empties the slot, the card's leadership, war
// and intelligence, and a line with the card's tactic. Hovering the card
// or the tactic line shows the card's skills or tactic in the shared
// balloon while the editor keeps one.
//
// The view keeps no deck data: everything it shows comes from its slot at
// the last Refresh. Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"
#include "ui/sprites/sprite_kinds.h"

class CNetUserCard;
class COrvexNarButton;
class COrvexSurface;
class CParamView2;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

class CDeckEditPersonView;

// What a slot view asks of the deck editor that owns it
// (COnlineSceneDeckEdit implements it).
class DeckSlotHost {
 public:
  virtual ~DeckSlotHost() = default;
  // The card button was clicked: the picker opens for this view's slot.
  virtual void OpenPicker(CDeckEditPersonView* view) = 0;
  // The remove button was clicked: the slot becomes empty and the editor
  // refreshes.
  virtual void ClearSlot(CDeckEditPersonView* view) = 0;
  // A cancel (right click) inside the slot.
  virtual int ForwardEvent(const ViewEvent& event) = 0;
  virtual void ForwardNarration(const char* text) = 0;
};

inline constexpr int kPersonViewWidth = 168;
inline constexpr int kPersonViewHeight = 356;
inline constexpr int kPersonCardWidth = 168;
inline constexpr int kPersonCardHeight = 240;
inline constexpr int kPersonStatCount = 3;

class CDeckEditPersonView : public CView {
 public:
  CDeckEditPersonView();
  ~CDeckEditPersonView() override;

  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void OnMouseLeave() override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void ShowNarration(const char* text) override;

  // A null allocator takes the system allocator. Loads image group 97 for
  // the view's lifetime and makes the buttons, the tactic panel and the
  // stat panels.
  void Create(hvgl::IMemoryAllocator* allocator, DeckSlotHost* host, int32_t id, uint32_t z, CView* parent, int32_t x,
              int32_t y);
  void BindSlot(CNetUserCard** slot) { m_p_slot = slot; }
  // Redraws everything from the slot; the card button becomes clickable or
  // not.
  using CView::Refresh;
  void Refresh(bool clickable);

  CNetUserCard* SlotCard() const { return m_p_slot != nullptr ? *m_p_slot : nullptr; }
  int32_t CardButtonId() const { return m_id + 1; }
  int32_t RemoveButtonId() const { return m_id + 2; }
  int32_t InfoPanelId() const { return m_id + 256; }

  CView m_info_panel;
  COrvexSurface* m_p_info_surface = nullptr;
  CFontSprite m_tactic_sprite;
  COrvexSurface* m_state_surfaces[6] = {};
  COrvexNarButton* m_p_card_button = nullptr;
  COrvexNarButton* m_p_remove_button = nullptr;
  CParamView2* m_p_stat_panels[kPersonStatCount] = {};
  CNetUserCard** m_p_slot = nullptr;
  DeckSlotHost* m_p_scene = nullptr;
  IntRect m_rect{0, 0, kPersonViewWidth, kPersonViewHeight};
  uint32_t m_z = 0;

 private:
  void CreateButtons();
  void CreateInfoPanel();
  void CreateStatPanels();
  // The six state images for an owned-card index, or for the empty slot
  // (-1).
  void RenderCardButton(int owned_card);
  void DrawTacticLine(const CNetUserCard* card);
  void DestroyButtons();
  void ShowSkillsBalloon();
  void ShowTacticBalloon();
  // Whether the cursor lies over the part and no other modal root holds
  // the input.
  bool BalloonMayShow(const IntRect& part) const;
  bool m_group_loaded = false;
};

}  // namespace online
