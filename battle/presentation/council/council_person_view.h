// One officer card of the war council: a framed card with the officer's
// portrait, the unit-kind icon, the name, the troops and the leadership in
// digits, bound to one unit of the battle (or to none, shown empty).
// Pointing at it shows the officer in the shared balloon.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/view/view.h"
#include "ui/lists/columns/list_column.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/sprite_kinds.h"

class CImageListPersonBtn;
class CPerson;

namespace battle {

class CUnitFormation;

inline constexpr int32_t kCouncilCardGroups[3] = {22, 23, 53};
inline constexpr int32_t kCouncilCardFrameFirst = 642;
inline constexpr int32_t kCouncilCardFrameLast = 650;
inline constexpr int32_t kCouncilCardFrameGroup = 52;
inline constexpr int32_t kCouncilCardBackdropPart = 2112;
inline constexpr int32_t kCouncilLeadershipFont = 9;

class CCouncilPersonView final : public CView {
 public:
  CCouncilPersonView();
  ~CCouncilPersonView() override;
  CCouncilPersonView(const CCouncilPersonView&) = delete;
  CCouncilPersonView& operator=(const CCouncilPersonView&) = delete;

  // The card at `rect` of the parent; its sprites over z.
  void Create(int32_t id, uint32_t z, const IntRect& rect, hvgl::IMemoryAllocator* allocator, CView* parent);
  // Binds the unit (null: none) and redraws the card.
  void Bind(CUnitFormation* unit, bool local);

  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnMouseMove(const RoutedInput& input) override;
  // Moves over the portrait come up from it.
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;

  CUnitFormation* unit() const { return m_unit; }
  const CPerson* person() const { return m_person; }
  // The shown texts and number, for tests.
  const char* name_text() const { return m_name_text; }
  int32_t troops_shown() const { return m_troops_shown; }
  int32_t leadership_shown() const { return m_leadership_shown; }
  bool highlighted() const { return m_highlighted; }
  // Whether this card shows its officer in the shared balloon.
  bool shows_balloon() const { return m_balloon_shown; }

 private:
  void Redraw();
  void ShowContents(bool shown);
  // The shared balloon: the bound unit's setup officer entry 40 pixels
  // above the card; hidden again when the pointer leaves.
  void ShowBalloonOfUnit();
  void HideBalloonOfUnit();

  CImageSprite m_frame;
  CImageSprite m_kind_icon;
  CImageSprite m_backdrop;
  CFontSprite m_name;
  CFontSprite m_troops;
  DigitSprites m_leadership;
  std::unique_ptr<CImageListPersonBtn> m_portrait;
  CUnitFormation* m_unit = nullptr;
  bool m_local = false;
  const CPerson* m_person = nullptr;

  ListEntry m_entry{nullptr, 1, 0};
  hvgl::IMemoryAllocator* m_allocator = nullptr;
  bool m_groups_loaded = false;
  bool m_highlighted = false;
  bool m_balloon_shown = false;
  char m_name_text[64] = {};
  int32_t m_troops_shown = -1;
  int32_t m_leadership_shown = -1;
};

}  // namespace battle
