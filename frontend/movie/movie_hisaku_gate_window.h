// The secret-plan and gate-breach window of a battle: the frozen battle
// picture darkens, a framed band opens across the screen with a caption,
// and the plan's or gate's movie plays inside the band, or still pictures
// with sound effects when movies are off, the program is minimised or the
// movie does not play.
#pragma once

#include <cstdint>

#include "frontend/movie/movie_battle_values.h"
#include "frontend/movie/movie_window.h"
#include "frontend/movie/movie_window_rules.h"
#include "ui/sprites/sprite_kinds.h"

class COrvexSurface;

class CMovieHisakuGateWindow : public CMovieWindow {
 public:
  // plan_index -1 and no name for a gate breach. `battle` is what the
  // window reads of the open battle (a default record: no battle scene).
  CMovieHisakuGateWindow(int32_t plan_index, const char* caption_name, int32_t gate_flag, int32_t skippable,
                         int32_t variant, const MovieBattleValues& battle = {});
  ~CMovieHisakuGateWindow() override;

  void Open() override;
  int Close() override;
  void Play() override;

  CView* m_p_prev_modal_root = nullptr;
  int32_t m_plan_index;
  const char* m_caption_name;
  int32_t m_gate_flag;
  CFontSprite m_caption;
  int32_t m_skippable;
  int32_t m_variant;
  MovieBattleValues m_battle;
  // The still path's background (0) and plan picture (1), shown while it
  // runs.
  CImageSprite m_stills[2];

 private:
  void SetBand(int32_t height);
  // False when the movie did not play (the stills stand in for it).
  bool PlayHisakuGateMovie(const MovieBandLayout& layout);
  void ShowHisakuGateStill(const MovieBandLayout& layout);
  void RunPlanStill(CImageSprite* background, CImageSprite* plan);
  void RunGateStill();

  COrvexSurface* m_p_frame_surface = nullptr;
  int32_t m_band_height = 0;
};
