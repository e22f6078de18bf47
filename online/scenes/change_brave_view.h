// The fame change after an online battle (scene 39): the shown fame counts
// from the old to the new value on a gauge that spans the current title's
// points, with a rank-up or rank-down sequence at each title boundary it
// crosses, then an OK button. The battle's notices are shown once, at the
// end of the first rank change or on OK.
//
// The shown rank stays within the 30 titles: at the top title the count
// goes on with the gauge full, at the lowest it goes down with the gauge
// empty, and the gauge never divides by an empty span.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"

class CFontSprite;
class CImageSprite;
class CParamView2;

namespace online {

struct BraveChangeInfo;

inline constexpr int kFameGaugeWidth = 400;
inline constexpr int kFameTopRank = 29;

// The points a title spans: lower = rank × 1000, upper = the next title's
// lower bound (29999 at the top title); -1 for a bound outside the titles.
struct FameRankBounds {
  int32_t lower;
  int32_t upper;
};
FameRankBounds FameBoundsOfRank(int rank);
// The gauge's fill for `value` in the bounds: 0..400, over a span of at
// least one point.
int FameGaugeWidth(int32_t value, FameRankBounds bounds);
// Points counted per second on the bounds' gauge (500 for a whole title).
int32_t FameCountSpeed(FameRankBounds bounds);

// One tick of the count on the title `rank`: the value `ms` after the count
// began at `count_start` towards `new_value`, and the state that follows (1
// counting on, 2 a rank change at a title's bound, 3 the new value reached).
struct FameCountResult {
  int32_t value;
  int32_t next_state;
};
FameCountResult FameCountStep(int rank, int32_t count_start, int32_t new_value, int32_t ms);

class COnlineChangeBrave : public COnlineBaseView {
 public:
  enum State : int32_t { kStart = 0, kCounting = 1, kRankChange = 2, kFinished = 3 };
  static constexpr int kSpriteCount = 10;

  COnlineChangeBrave();
  ~COnlineChangeBrave() override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  void OnOk() override;
  void OnOpened() override;

  // The old value (shown first), the new value and the four notice flags.
  void SetValues(const BraveChangeInfo& info);

  bool Rising() const { return m_new_value >= m_old_value; }

  CView* m_p_container = nullptr;
  CImageSprite* m_p_sprites[kSpriteCount] = {};
  CParamView2* m_p_panels[2] = {};
  CFontSprite* m_p_bound_sprites[2] = {};
  int32_t m_old_value = 0;
  int32_t m_new_value = 0;
  int32_t m_count_start = 0;
  int32_t m_value = 0;
  int32_t m_rank = 0;
  int32_t m_notice_flags[4] = {};
  int32_t m_notices_shown = 0;
  int32_t m_in_notices = 0;
  int32_t m_state = kStart;
  int32_t m_prev_state = kStart;
  uint32_t m_start_time = 0;
  uint32_t m_state_time = 0;
  uint32_t m_elapsed = 0;
  uint32_t m_prev_elapsed = 0;
  int32_t m_saved_bgm_volume = 0;
  int32_t m_sound_channel = -1;  // the rank-up sound's, while one plays

 private:
  void EnterState(int32_t state);
  void Count();
  void RankChange();
  void EndRankChange();
  void ShowNotices();
  // Whether the timed moment, ms after the state began, fell in this tick.
  bool Fires(uint32_t ms) const;
  void DrawEmblems();
  void DrawGauge();
  void DrawPanels();
  void DrawBounds();
  void ResetOpacities();
  void ReleaseParts();
  bool m_dimmed = false;
};

}  // namespace online
