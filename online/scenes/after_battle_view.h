// The after-battle result (scenes 36 and 31): two columns, the player's
// side on the left and the opponent on the right, each with its badge, its
// won / lost / draw banner and the player's record panel, and between them
// the rows that compare the sides: troops left, reserves left, officers
// left, the secret plan used, and the time left. The same view shows the
// battle just fought (OK leaves it) and a past battle from the history list
// (Cancel leaves it); it has no input of its own.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/sprites/sprite.h"
#include "online/scenes/online_base_view.h"
#include "online/scenes/scene_records.h"
#include "ui/sprites/sprite_kinds.h"

namespace online {

struct OnlineUserRecord;

inline constexpr int kAfterBattleW = 1024;
inline constexpr int kAfterBattleH = 388;
inline constexpr int kAfterBattleRows = 5;  // troops, reserves, officers, plan, time

class COnlineAfterBattleView : public COnlineBaseView {
 public:
  COnlineAfterBattleView();
  ~COnlineAfterBattleView() override;

  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;

  // The banner part of a column: 1599 won, 1597 lost, 1598 both when
  // neither side won.
  static int BannerPart(const AfterBattleSummary& summary, int column);
  // The 160-byte record panel of a column (0 the player's): for a past
  // battle the history detail's side, swapped when its first side is not
  // the player; else the end-match result's side. Null when the record has
  // none.
  const uint8_t* ColumnRecord(const OnlineUserRecord& record, int column) const;

  AfterBattleSummary m_summary{};
  CView* m_p_container = nullptr;
  COrvexSprite m_side_sprites[2][3];  // badge, banner, record panel
  COrvexSurface* m_p_side_surfaces[2][3] = {};
  CFontSprite m_row_sprites[9];  // 0..3 row bars, 4 time row, 5..8 row texts
  COrvexSurface* m_p_row_surfaces[9] = {};
  int32_t m_is_history = 0;

 private:
  void CreateSideSurfaces();
  void CreateRowSurfaces();
  void PlaceSprites();
  void DrawTexts();
  void ReleaseParts();
};

}  // namespace online
