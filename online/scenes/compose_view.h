// The card composition (scene 13): the player picks one owned card as the
// base and up to 100 others as materials. One material whose pair has a
// recipe fuses the two into the recipe's card; anything else reinforces
// the base with the materials' experience. The screen shows both columns,
// the predicted experience and level, asks before sending, sends one
// compose call and plays the fusion or the reinforcement.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/compose_rules.h"
#include "online/scenes/online_base_view.h"

class CFontSprite;
class CImageSprite;
class CMarkerView;
class COrvexNarButton;
class COrvexSurface;
class CParamView2;
struct ListEntry;

namespace online {

inline constexpr int32_t kComposeReinforceButtonId = 0xFF00;
inline constexpr int32_t kComposeFusionButtonId = 0xFF01;
inline constexpr int kComposeRows = 5;         // 統率, 武力, 知力, 戦法, Lv
inline constexpr int kComposePredictRows = 4;  // 統率, 武力, 知力, Lv
inline constexpr int kComposeSkills = 5;
inline constexpr int kComposeStateImages = 12;  // two card buttons x six states

// The three material faces over the material backdrop: size-1 faces scaled
// into place back to front, each darker than the one before it. `masters`
// holds up to three master indexes (-1 for none).
void DrawMaterialStack(COrvexSurface* dst, const int32_t* masters, int count, hvgl::IMemoryAllocator* allocator);

// The choice list's order: for the base (0) level, experience in level,
// rarity, cost, leadership, reading; for the materials (1) a recipe with
// the compose base card first, then its master, rarity, level, leadership,
// reading. The comparators read g_compose_base_card.
void SortComposeEntries(ListEntry* entries, int count, int which);

class COnlineSceneComposeView : public COnlineBaseView {
 public:
  COnlineSceneComposeView();
  ~COnlineSceneComposeView() override;

  void SetVisible(bool visible) override;
  void SetOpacity(int value) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  void OnOpened() override;
  void OnCancel() override;

  // Both columns, the prediction and the action buttons from the choice.
  void Refresh() override;
  // 0 the base, 1 the materials.
  void ChooseCards(int which);
  // 1 when the player confirmed (whatever the call's outcome), 0 when
  // nothing was sent.
  int Compose();
  // The base rows and gauge while the reinforcement raises the experience.
  void ShowReinforceStats(int32_t displayed, const CardLevelBounds& bounds, const ReinforceAnimeParams& params);

  int32_t BaseButtonId() const { return m_id + 240; }
  int32_t MaterialButtonId() const { return m_id + 241; }

  int32_t m_base_card = -1;
  int32_t m_material_cards[kComposeMaterialSlots];
  int32_t m_material_warning = 0;
  int32_t m_fusion_result = -1;  // the recipe's card at the last Refresh
  int32_t m_gain = 0;            // the total gain at the last Refresh
  int m_opacity = 255;           // the last SetOpacity

  CView* m_p_content = nullptr;
  COrvexSurface* m_p_state_images[kComposeStateImages] = {};
  COrvexNarButton* m_p_card_buttons[2] = {};
  COrvexNarButton* m_p_action_buttons[2] = {};  // reinforcement, fusion
  CParamView2* m_p_rows[2][kComposeRows] = {};
  CParamView2* m_p_summary[kComposeRows] = {};
  CParamView2* m_p_predict[kComposePredictRows] = {};
  CMarkerView* m_p_skills[2][kComposeSkills] = {};
  CImageSprite* m_p_headers[2] = {};
  CImageSprite* m_p_gauge_back[2] = {};
  CImageSprite* m_p_gauge_fill[2] = {};
  CImageSprite* m_p_result_box = nullptr;
  CFontSprite* m_p_header_texts[2] = {};
  CFontSprite* m_p_gauge_texts[2] = {};
  CFontSprite* m_p_result_text = nullptr;

 private:
  void CreateParts();
  void DestroyParts();
  void DrawCardButton(int column, int owned_card);
  void ShowCardColumn(int column, const CNetUserCard* card);
  void ShowSummary(int n);
  void ShowPrediction(const CNetUserCard* base);
  void SetGauge(int column, int32_t in_level, int32_t width, bool shown);
  void DrawGaugeText(int column, int32_t in_level, int32_t width, bool highlight);
  void SetFrame();
  bool Shown() const { return (m_flags & kViewVisible) != 0; }
};

}  // namespace online
