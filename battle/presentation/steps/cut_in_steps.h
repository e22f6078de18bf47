// The cut-ins that frame an officer: the opening (kind 0) and the victory
// (kind 5), the capture (10) and the retreat (3), with the death (9) and
// the rout (4) that the engine plays unshown. Each plays its phases on the
// direction's clock; the fate, the rout and the end of the battle are the
// sequencer's End, applied once.
#pragma once

#include <array>
#include <initializer_list>

#include "battle/presentation/steps/officer_panel.h"

namespace battle {

// A direction played as phases on its clock. A phase that ends hands over
// to the next within the same update, so each phase's window starts at its
// own time whatever the frame rate.
class CutInBase : public CBtlDirectionBase {
 public:
  int Update(uint32_t elapsed_ms) final;
  void Close() override { Finish(); }
  const OfficerPanel& panel() const { return panel_; }

 protected:
  // The current phase's work: 1 while running, 0 when finished.
  virtual int Play() = 0;
  // What the cut-in gives back when it finishes or is closed.
  virtual void Finish() {}
  // Whether the current phase's entry is due (once per phase).
  bool Enter();
  int32_t Make(PictureKind kind, int32_t group, int32_t id, int32_t z, IntSize size = {});
  IntPoint Centred(int32_t picture);
  void Release(int32_t* picture);
  void Opacity(int32_t picture, int64_t value);
  // A phase that holds until `until` ms, then phase `next`: 1.
  int Hold(int32_t until, int32_t next) {
    if (t() >= until) phase_ = next;
    return 1;
  }
  // Two pictures fade out over `length` ms to `end`; then phase `next`: 1.
  int FadeOutPair(int32_t a, int32_t b, int32_t end, int32_t length, int32_t next);
  // A fade-in phase from `start` over `length` ms: at the phase's entry the
  // picture (when there is one) and, with `with_panel`, the officer panel
  // are shown transparent; at the end they are opaque and the phase becomes
  // `next`. True in the update that ends the phase.
  bool FadeIn(bool entry, int32_t picture, bool with_panel, int32_t start, int32_t length, int32_t next);
  // A slide from the screen's right edge to `to` from `start` over `length`
  // ms, then phase `next`. True in the update that ends the phase.
  bool SlideIn(int32_t picture, IntPoint to, int32_t start, int32_t length, int32_t next);
  // Once after the cut-in opened: the panel, the pictures in order, then
  // the pushed screen. False when there was nothing to give back.
  bool FinishPictures(std::initializer_list<int32_t*> pictures, bool pop_screen);
  int32_t t() const { return static_cast<int32_t>(clock_); }

  OfficerPanel panel_;
  int32_t entered_ = -2;
  int32_t opened_here_ = 0;
};

// Kind 0: the band opens from its middle row, the commander's panel fades
// in, the voice, the shake and the three title copies.
class CBtlDirectionOpening final : public CutInBase {
 public:
  static constexpr std::array<IntPoint, 30> kShake{
      {{-8, -8}, {-3, 6},  {-6, 8},   {10, -5}, {-8, 5},   {-11, -8}, {12, 8},  {-7, -3}, {6, 5},    {10, -6},
       {-2, 7},  {10, -4}, {8, 6},    {3, 4},   {-1, -10}, {6, -3},   {-10, 6}, {9, -7},  {3, -8},   {-4, 4},
       {6, -7},  {4, 2},   {-10, -4}, {10, 7},  {-1, 6},   {10, -8},  {4, 1},   {3, 4},   {-10, -8}, {8, 7}}};
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Play() override;
  // The command windows come up as the opening ends.
  void End() override;

  int32_t band() const { return band_; }
  int32_t title(int i) const { return titles_[i]; }

 private:
  void Finish() override;
  int32_t officer_ = -1;
  int32_t side_ = -1;
  int32_t portrait_ = -1;
  int32_t band_ = -1;
  std::array<int32_t, 3> titles_{-1, -1, -1};
};

// Kind 5: the band, the panel and the voice, then the title written stroke
// by stroke and pulsed. It keeps playing after its End unless the battle
// skips to its end.
class CBtlDirectionWin final : public CutInBase {
 public:
  struct Stroke {
    int32_t delay;
    IntRect rect;
  };
  static const std::array<Stroke, 24> kStrokes;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Play() override;
  // After the victory only the drag state is reset.
  void RestoreHud() override;

  int32_t band() const { return band_; }
  int32_t title() const { return title_; }
  int32_t strokes() const { return strokes_; }

 private:
  void Finish() override;
  int32_t band_ = -1;
  int32_t title_ = -1;
  int32_t strokes_ = 0;
  int32_t officer_ = -1;
  int32_t side_ = -1;
  int32_t portrait_ = -1;
};

// The fates: capture (10), death (9) and retreat (3). End adds the unit's
// own effect and, in the tutorial, the advisor; Skip is the voice and the
// sound.
class CBtlDirectionFate : public CutInBase {
 public:
  void Start(const BtlDirectionRequest& r, int silent) override;
  void End() override;
  void Skip() override;

 protected:
  CUnitFormation* unit_ = nullptr;
  bool applied_ = false;
};

class CBtlDirectionArrest final : public CBtlDirectionFate {
 public:
  int Play() override;
  int32_t band() const { return band_; }
  int32_t title() const { return title_; }

 private:
  void Finish() override;
  int32_t band_ = -1;
  int32_t title_ = -1;
};

class CBtlDirectionDeath final : public CBtlDirectionFate {
 public:
  int Play() override;
};

class CBtlDirectionTettai final : public CBtlDirectionFate {
 public:
  static constexpr int32_t kWidth = 1500;
  int Play() override;
  int32_t banner() const { return banner_; }
  int32_t half(int i) const { return halves_[i]; }
  int32_t shift() const { return shift_; }

 private:
  void Finish() override;
  void Paint(int32_t shift);
  IntSize visible_{};
  int32_t banner_ = -1;
  std::array<int32_t, 2> halves_{-1, -1};
  int32_t shift_ = 0;
};

// Kind 4: the camera glides to the unit, the rout's effect, sound and voice.
class CBtlDirectionKaisou final : public CutInBase {
 public:
  static constexpr uint32_t kMoveMs = 250;
  static constexpr uint32_t kHoldMs = 800;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Play() override;
  void Skip() override;

 private:
  void PlayEffectAtUnit();
  CUnitFormation* unit_ = nullptr;
};

}  // namespace battle
