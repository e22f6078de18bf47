// The overhead panel of a unit: a 106 x 40 status plate above its leader
// with the officer's portrait framed in the army colour, the unit-kind icon,
// the troops (or a broken unit's vitality), a dotted line down to the
// leader and marks for a targeted, alerted or endangered unit. It reads the
// unit and never changes it. Positions are battle-view pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/battle_map_tables.h"
#include "battle/field/keyed_list.h"

namespace battle {

class CUnitFormation;

// One drawable of a panel as the frame drawing shows it.
struct PanelSprite {
  int32_t x = 0;
  int32_t y = 0;
  bool visible = false;
  int32_t opacity = 255;
  uint32_t tint = 0x40404040u;
  // The image part shown (-1 none), the portrait's surface (0 normal,
  // 1 highlighted, 2 dimmed) or a digit display's number.
  int32_t value = -1;
};

// The three blink phases all panels share (limits 1000, 200 and 400).
struct PanelBlinks {
  PingPong16 phase[3];
  void Reset();
  void Step(int32_t frame_ms);
  // The phase's blink level b scaled to 0..scale over its range w.
  int32_t Level(int index, int32_t scale) const;
};

// What a panel's frame work reads besides its unit.
struct PanelFrame {
  int32_t view_width = 0;
  MeshPoint scroll = {0, 0};
  int32_t zoom = 0;
  int32_t frame_ms = 0;
  bool step_due = false;
  bool silent = false;
  // The unit's army colour index (0..3).
  int32_t colour_index = 0;
  // Some selected unit has this unit as its goal object.
  bool targeted = false;
  // The leader's screen position.
  MeshPoint leader = {0, 0};
};

inline constexpr int kPanelDots = 96;
inline constexpr int32_t kPanelWidth = 106;
inline constexpr int32_t kPanelHeight = 40;

class UnitOverheadPanel {
 public:
  // The frame's image part for an army colour index.
  static int32_t FramePart(int32_t colour_index);

  // Mode 1, trail and positions 0, the show counter's limit 100, the parts
  // of the unit's colour and kind.
  int Setup(CUnitFormation* unit, int32_t colour_index);
  void SetMode(int32_t mode, const PanelFrame& frame, const PanelBlinks& blinks);
  void KeepVisible();
  bool IsVisible(int32_t view_width) const;
  bool ContainsPoint(MeshPoint p, int32_t view_width) const;
  bool IntersectsRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t view_width) const;

  // Placement (the unit manager's pass).
  void PlaceAtLeader(MeshPoint leader, int32_t zoom, MeshPoint scroll);
  void AimFrom(MeshPoint direction, MeshPoint leader);
  void Smooth(MeshPoint scroll_delta, int32_t k, const PanelFrame& frame);
  // Moves this panel just above or below an overlapping visible one of the
  // list, as their trails' order says; true when it moved.
  bool ResolveOverlap(const std::vector<UnitOverheadPanel*>& panels, int32_t view_width);
  void Refresh(const PanelFrame& frame, const PanelBlinks& blinks);
  void RefreshKindIcon(int32_t colour_index);

  CUnitFormation* unit() const { return unit_; }
  int32_t mode() const { return mode_; }
  MeshPoint pos() const { return pos_; }
  MeshPoint target() const { return target_; }
  MeshPoint direction() const { return direction_; }
  int32_t trail_mean_y() const { return trail_mean_y_; }
  const PingPong16& show() const { return show_; }
  void set_pos(MeshPoint p) { pos_ = p; }

  PanelSprite icon, frame, plate, portrait, target_mark, alert_mark, broken_mark, troops, vitality;
  PanelSprite dots[kPanelDots];

 private:
  int32_t mode_ = 0;
  MeshPoint trail_[16] = {};
  int32_t trail_index_ = 0;
  int32_t trail_mean_y_ = 0;
  MeshPoint direction_ = {0, 0};
  MeshPoint target_ = {0, 0};
  MeshPoint pos_ = {0, 0};
  PingPong16 show_{0, 0, 1};
  uint8_t last_alpha_ = 0;
  CUnitFormation* unit_ = nullptr;
};

}  // namespace battle
