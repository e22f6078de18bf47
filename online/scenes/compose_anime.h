// The two animations after a composition: the fusion (both cards fly
// together, turn white and flash, then the card reveal shows the new card)
// and the reinforcement (the materials fly onto the base card while its
// experience gauge fills, with a level-up label for every level crossed).
// Each is a full-screen overlay on the topmost sprite screen, driven by
// elapsed milliseconds, and run to its end by its runner.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"
#include "online/scenes/compose_rules.h"
#include "online/scenes/get_card_anime.h"

class CImageSprite;
class COrvexSurface;

namespace online {

inline constexpr uint32_t kFusionRevealMs = 1300;
inline constexpr int kFusionSprites = 4;
inline constexpr int kReinforceSprites = 6;
inline constexpr int kCardW = 144;
inline constexpr int kCardH = 220;

FusionAnimeParams BuildFusionAnimeParams(COnlineSceneComposeView* view);
ReinforceAnimeParams BuildReinforceAnimeParams(COnlineSceneComposeView* view);

class COnlineCardFusionAnime : public CView {
 public:
  COnlineCardFusionAnime();
  ~COnlineCardFusionAnime() override;

  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  // The centre point, the glow rectangles and the card reveal's place.
  void SetUp(const FusionAnimeParams& params);
  void Open();
  void Close();
  // 1 while running, 0 when done.
  int Step();

  FusionAnimeParams m_params;
  CImageSprite* m_p_sprites[kFusionSprites] = {};
  COrvexSurface* m_p_cards[2] = {};
  COrvexSurface* m_p_white = nullptr;
  COnlineGetCardAnime m_reveal;
  IntRect m_rects[kFusionSprites] = {};
  IntPoint m_centre{};
  uint32_t m_start_time = 0;
  uint32_t m_elapsed = 0;
  uint32_t m_prev_elapsed = 0;
  bool m_revealing = false;
  bool m_reveal_open = false;

 private:
  void DrawCard(int which, int frame);
  void DrawGlow(int which, int frame);
};

class COnlineCardReinforceAnime : public CView {
 public:
  COnlineCardReinforceAnime();
  ~COnlineCardReinforceAnime() override;

  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void SetUp(const ReinforceAnimeParams& params);
  void Open();
  void Close();
  int Step();

  ReinforceAnimeParams m_params;
  CImageSprite* m_p_sprites[kReinforceSprites] = {};
  IntRect m_rects[kReinforceSprites] = {};
  int m_state = 0;
  int m_request = -1;
  int32_t m_displayed = 0;
  CardLevelBounds m_bounds{};
  uint32_t m_start_time = 0;
  int64_t m_elapsed = 0;
  int64_t m_prev_elapsed = 0;
  int64_t m_gauge_start = -1;
  int64_t m_blink_base = 0;
  int64_t m_levelup_start = -1;
  int m_level_ups = 0;

 private:
  void ApplyStateVisibility();
  bool m_visible = false;
};

// Construct, set up, open, step with one pumped frame each until done,
// close. The reinforcement pumps one more frame after its last step.
void RunCardFusionAnime(const FusionAnimeParams& params);
void RunCardReinforceAnime(const ReinforceAnimeParams& params);

}  // namespace online
