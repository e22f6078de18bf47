/*
 * Plays officer cut-ins as small state machines on one millisecond clock. Start picks the first
 * phase, Update adds the elapsed time and calls Play until the phase settles, and Play switches on
 * phase_, mostly with Enter telling it when a phase's one-time work is due. Phase windows are
 * absolute clock times, so the end of one phase has to match the start given to the next. Pictures
 * live in the scene and are held here as ids, -1 for none; Finish gives them back, and
 * opened_here_ keeps that to once per opening.
 */
#include "battle/presentation/steps/cut_in_steps.h"

#include <algorithm>

#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/steps/small_steps.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"

namespace battle {

namespace {

// The z key of the bands. The victory title and the retreat's panel use 0x30001 to lie just above
// it.
constexpr int32_t kBandZ = 0x30000;

// Takes 64 bits so that a product of time and level is bounded before it is narrowed, not after.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }

// Repeats a level from 0 to 255 in the three low bytes, so 127 gives 0x7F7F7F. A larger level
// would carry into the next byte. Callers add the top byte themselves.
uint32_t Grey(int32_t level) { return static_cast<uint32_t>(level) * 0x010101u; }

bool SkipFlag() {
  const BattleWorld* world = CurrentWorld();
  return world != nullptr && world->state().m_skip != 0;
}

int32_t OfficerIdOf(const CUnitFormation* unit) {
  return unit != nullptr && unit->m_officer != nullptr ? unit->m_officer->m_officer_id : -1;
}

// The screen point of a unit's leader and its depth.
IntPoint LeaderOnScreen(DirectionScene* scene, const CUnitFormation* unit, int32_t* depth) {
  const MeshPoint p = scene->FieldToScreenWithHeight(unit->LeaderPos(), depth);
  return {p.x, p.y};
}

}  // namespace

int CutInBase::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  // Phases only move forward; the bound is a guard.
  for (int i = 0; i < 32; ++i) {
    // A change of phase_ makes Play run again on the same clock, so a frame that jumps past
    // several windows still does each one's entry work and last step. An unchanged phase ends the
    // update.
    const int32_t before = phase_;
    if (Play() == 0) return 0;
    if (phase_ == before) return 1;
  }
  return 1;
}

bool CutInBase::Enter() {
  // Recording the phase makes the answer true once until phase_ changes, which is why Play reads
  // it a single time into `entry`. Start sets entered_ to -2, a value no phase uses, so a
  // restarted cut-in enters its first phase again.
  if (entered_ == phase_) return false;
  entered_ = phase_;
  return true;
}

int32_t CutInBase::Make(PictureKind kind, int32_t group, int32_t id, int32_t z, IntSize size) {
  PictureSpec spec;
  spec.kind = kind;
  spec.group = group;
  spec.id = id;
  spec.z = z;
  spec.size = size;
  return scene_->CreatePicture(spec);
}

IntPoint CutInBase::Centred(int32_t picture) {
  const IntSize screen = scene_->ScreenSize();
  const IntSize size = scene_->PictureSize(picture);
  return {(screen.w - size.w) / 2, (screen.h - size.h) / 2};
}

void CutInBase::Release(int32_t* picture) {
  // The caller's id is reset as well, so a second release finds -1 and does nothing.
  if (*picture >= 0) scene_->ReleasePicture(*picture);
  *picture = -1;
}

void CutInBase::Opacity(int32_t picture, int64_t value) {
  if (picture >= 0) scene_->SetPictureOpacity(picture, Clamp(value, 0, 255));
}

int CutInBase::FadeOutPair(int32_t a, int32_t b, int32_t end, int32_t length, int32_t next) {
  // The level is the time left as a share of `length`: with end 5900 and length 200, 5800 gives
  // 100 * 255 / 200 = 127. From the end on it is exactly 0, so a late frame leaves nothing half
  // visible.
  const int64_t left = t() >= end ? 0 : int64_t{end - t()} * 255 / length;
  Opacity(a, left);
  Opacity(b, left);
  if (t() >= end) phase_ = next;
  return 1;
}

bool CutInBase::FadeIn(bool entry, int32_t picture, bool with_panel, int32_t start, int32_t length, int32_t next) {
  if (entry) {
    Opacity(picture, 0);
    if (picture >= 0) scene_->SetPictureVisible(picture, true);
    if (with_panel) {
      panel_.SetOpacity(0);
      panel_.SetVisible(true);
    }
  }
  const bool done = t() >= start + length;
  // With start 300 and length 200, 400 gives 100 * 255 / 200 = 127. Updates rarely land exactly on
  // the end, so the full level is set outright there.
  const int32_t level = done ? 255 : Clamp(int64_t{t() - start} * 255 / length, 0, 255);
  Opacity(picture, level);
  if (with_panel) panel_.SetOpacity(level);
  if (done) phase_ = next;
  return done;
}

bool CutInBase::SlideIn(int32_t picture, IntPoint to, int32_t start, int32_t length, int32_t next) {
  const int32_t from = scene_->ScreenSize().w;
  const bool done = t() >= start + length;
  // On a 1280 wide screen with `to.x` 0, start 300 and length 250, 425 gives 1280 - 1280 * 125 /
  // 250 = 640. The last update uses `to` itself, so a long frame cannot overshoot. A missing
  // picture still moves the phase on, which keeps the later timing.
  if (picture >= 0)
    scene_->PlacePicture(picture, done ? to : IntPoint{from + (to.x - from) * (t() - start) / length, to.y});
  if (done) phase_ = next;
  return done;
}

bool CutInBase::FinishPictures(std::initializer_list<int32_t*> pictures, bool pop_screen) {
  // The flag is set in phase 1 along with the pictures and cleared below. A Close after a normal
  // finish, or an end reached without opening, therefore releases nothing and pops no screen that
  // was not pushed.
  if (opened_here_ == 0) return false;
  panel_.Release();
  for (int32_t* picture : pictures) Release(picture);
  if (pop_screen) scene_->PopScreen();
  opened_here_ = 0;
  return true;
}

// ---- Opening -------------------------------------------------------------

void CBtlDirectionOpening::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  officer_ = r.values[0];
  portrait_ = r.values[1];
  side_ = r.values[2];
  entered_ = -2;
  // Chosen after the base Start, which sets phase_ to -1. A missing officer, portrait or side goes
  // straight to the default case, where Finish has nothing to release and just End and RestoreHud
  // take effect.
  phase_ = officer_ == -1 || portrait_ == -1 || side_ == -1 ? 20 : 1;
}

void CBtlDirectionOpening::End() {
  CutInBase::End();
  if (scene_ == nullptr) return;
  scene_->ShowCommandWindows();
  scene_->ReleaseOpeningHold();
}

void CBtlDirectionOpening::Finish() { FinishPictures({&band_, &titles_[0], &titles_[1], &titles_[2]}, true); }

int CBtlDirectionOpening::Play() {
  const IntSize screen = scene_->ScreenSize();
  const bool entry = Enter();
  switch (phase_) {
    case 1:
      if (entry) {
        scene_->PumpFrame();
        scene_->PushScreen();
        // Zeroed on entry, so the times in the phases below count from the first pass through Play
        // and not from Start.
        clock_ = 0;
        band_ = Make(PictureKind::kPacked, -1, 446, kBandZ);
        for (int32_t& title : titles_) title = Make(PictureKind::kPart, 131, 1907, 0x80000);
        panel_.BuildForOfficer(side_, scene_, officer_, portrait_);
        scene_->PlayBattleSe(111);
        opened_here_ = 1;
      }
      return Hold(300, 2);
    case 2: {
      const int32_t y = (screen.h - 40) / 2;
      const int32_t centred = (screen.w - 1280) / 2;
      if (entry) {
        // The source is the 40 rows around the picture's middle row 224, from 204 to 244. The band
        // slides in as this strip, and phase 4 opens it in both directions.
        scene_->SetPictureSource(band_, {0, 204, 1280, 40});
        scene_->PlacePicture(band_, {screen.w, y});
        scene_->SetPictureVisible(band_, true);
      }
      SlideIn(band_, {centred, y}, 300, 250, 4);
      return 1;
    }
    case 4: {
      if (t() >= 950) {
        scene_->SetPictureSource(band_, {0, 0, 1280, 448});
        scene_->PlacePicture(band_, {(screen.w - 1280) / 2, (screen.h - 448) / 2});
        phase_ = 11;
        return 1;
      }
      // Half the band's height, on a straight line from 20 at 550 ms to 224 at 950 ms: at 550,
      // (112200 - 123200 + 19000) / 400 = 20. The source starts at row 224 - a and is 2 * a high,
      // so it grows evenly from the middle.
      const int32_t a = Clamp((int64_t{t()} * (224 - 20) - 224 * 550 + 19000) / 400, 1, 224);
      scene_->SetPictureSource(band_, {0, 224 - a, 1280, 2 * a});
      scene_->PlacePicture(band_, {(screen.w - 1280) / 2, (screen.h - 2 * a) / 2});
      return 1;
    }
    case 11:
      if (entry) panel_.Place((screen.h - 448) / 2);
      FadeIn(entry, -1, true, 950, 1000, 13);
      return 1;
    case 13:
      if (entry) scene_->PlayOfficerBattleVoice(officer_, 0);
      return Hold(4950, 6);
    case 6: {
      if (entry) scene_->PlayBattleSe(118);
      const IntPoint centre = Centred(band_);
      // The end is tested first: a long frame must not index past the table.
      if (t() >= 5750) {
        scene_->PlacePicture(band_, centre);
        phase_ = 14;
        return 1;
      }
      // The 30 offsets are spread over 800 ms. At 5350 the index is 400 * 30 / 800 = 15, which
      // gives {6, -3}. Each offset is added to the centre and not to the last position, so the
      // band does not drift.
      const IntPoint shake = kShake[Clamp(int64_t{t() - 4950} * 30 / 800, 0, 29)];
      scene_->PlacePicture(band_, {centre.x + shake.x, centre.y + shake.y});
      return 1;
    }
    case 14:
      if (entry && titles_[0] >= 0) scene_->PlacePicture(titles_[0], Centred(titles_[0]));
      FadeIn(entry, titles_[0], false, 5750, 800, 15);
      return 1;
    case 15: {
      if (entry) {
        for (int32_t title : titles_) {
          if (title < 0) continue;
          scene_->PlacePicture(title, Centred(title));
          scene_->SetPictureVisible(title, true);
        }
      }
      if (t() >= 7550) {
        // Copies 0 and 1 have faded out by now. Copy 2 settles at 0x40, which is 64, the level its
        // pulse sinks back to, so no jump shows.
        for (int i = 0; i < 2; ++i)
          if (titles_[i] >= 0) scene_->SetPictureVisible(titles_[i], false);
        if (titles_[2] >= 0) scene_->SetPictureColour(titles_[2], 0xFF404040u);
        phase_ = 19;
        return 1;
      }
      // A parabola over 1000 ms: w is 0 at the start, peaks halfway and is close to 0 again at the
      // end. At 7050 u is 127 and w is 254, so level is 64 + 63 = 127.
      const int64_t u = Clamp(int64_t{t() - 6550} * 255 / 1000, 0, 254);
      const int64_t w = Clamp(255 - (2 * u - 255) * (2 * u - 255) / 255, 0, 254);
      const int32_t level = 64 + static_cast<int32_t>(std::min<int64_t>(191, w * 64 / 255));
      // Copies 0 and 1 move apart while their colour's top byte falls from 63 to 0. At 7050 g is
      // 50, so they stand 50 pixels right and left of the centre with a top byte of 31. Copy 2
      // stays centred with 0xFF.
      const int32_t g = (t() - 6550) * 100 / 1000;
      const uint32_t parting = (static_cast<uint32_t>((7550 - t()) * 63 / 1000) << 24) + Grey(level);
      for (int i = 0; i < 3; ++i) {
        if (titles_[i] < 0) continue;
        const IntPoint c = Centred(titles_[i]);
        const int32_t dx = i == 0 ? g : i == 1 ? -g : 0;
        scene_->PlacePicture(titles_[i], {c.x + dx, c.y});
        scene_->SetPictureColour(titles_[i], i == 2 ? 0xFF000000u + Grey(level) : parting);
      }
      return 1;
    }
    case 19:
      if (t() >= 9050) {
        phase_ = 20;
        return 1;
      }
      // Band and panel fade from 7550 to 8050 and are then hidden, which leaves the last title
      // copy on screen until 9050.
      if (t() < 8050) {
        Opacity(band_, int64_t{8050 - t()} * 255 / 500);
        panel_.SetOpacity(Clamp(int64_t{8050 - t()} * 255 / 500, 0, 255));
      } else {
        if (band_ >= 0) scene_->SetPictureVisible(band_, false);
        panel_.SetVisible(false);
      }
      return 1;
    default:
      // Finish takes the cut-in's screen away before End brings up the command windows, and the
      // HUD follows last.
      Finish();
      End();
      RestoreHud();
      return 0;
  }
}

// ---- Victory -------------------------------------------------------------

const std::array<CBtlDirectionWin::Stroke, 24> CBtlDirectionWin::kStrokes{{
    {0, {241, 232, 48, 144}},     {82, {268, 166, 72, 248}},   {164, {277, 236, 32, 40}},   {205, {275, 244, 76, 84}},
    {246, {363, 176, 40, 32}},    {287, {369, 153, 116, 72}},  {328, {358, 193, 92, 76}},   {410, {343, 213, 156, 72}},
    {492, {323, 149, 108, 192}},  {574, {414, 187, 108, 152}}, {656, {357, 288, 108, 124}}, {738, {342, 275, 92, 124}},
    {820, {553, 151, 124, 140}},  {902, {553, 215, 116, 96}},  {984, {612, 194, 40, 216}},  {1066, {566, 250, 84, 104}},
    {1189, {566, 259, 112, 112}}, {1312, {681, 202, 36, 104}}, {1394, {697, 154, 92, 252}}, {1476, {255, 232, 32, 36}},
    {1517, {294, 166, 46, 30}},   {1599, {298, 166, 42, 246}}, {1681, {697, 154, 88, 143}}, {1763, {740, 154, 46, 252}},
}};

void CBtlDirectionWin::RestoreHud() {
  if (scene_ != nullptr) scene_->ResetDragState();
}

void CBtlDirectionWin::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  officer_ = r.values[0];
  portrait_ = r.values[1];
  side_ = r.values[2];
  strokes_ = 0;
  entered_ = -2;
  phase_ = 1;
}

// No screen is popped because phase 1 pushes none here, unlike the opening.
void CBtlDirectionWin::Finish() { FinishPictures({&title_, &band_}, false); }

int CBtlDirectionWin::Play() {
  const bool entry = Enter();
  switch (phase_) {
    case 1:
      if (entry) {
        band_ = Make(PictureKind::kPacked, -1, 444, kBandZ);
        if (band_ >= 0) scene_->PlacePicture(band_, Centred(band_));
        // The title is a blank surface that is cleared and shown at once; nothing appears on it
        // until phase 14 draws the strokes.
        title_ = Make(PictureKind::kBlank, 126, 1872, 0x30001, {560, 280});
        if (title_ >= 0) {
          scene_->PlacePicture(title_, Centred(title_));
          scene_->ClearPicture(title_);
          scene_->SetPictureVisible(title_, true);
        }
        panel_.BuildForOfficer(side_, scene_, officer_, portrait_);
        scene_->FadeOutBgm(300);
        scene_->PlayBattleSe(103);
        opened_here_ = 1;
        clock_ = 0;
      }
      return Hold(300, 17);
    case 17:
      if (entry) panel_.Place(band_ >= 0 ? Centred(band_).y : 0);
      FadeIn(entry, band_, true, 300, 200, 13);
      return 1;
    case 13:
      if (entry) scene_->PlayOfficerBattleVoice(officer_, 7);
      return Hold(1900, 12);
    case 12:
      if (t() >= 2100) {
        panel_.SetOpacity(0);
        phase_ = 14;
        return 1;
      }
      panel_.SetOpacity(Clamp(int64_t{2100 - t()} * 255 / 200, 0, 255));
      return 1;
    case 14:
      // One stroke per update at most: a slow frame draws the due strokes
      // on the following updates, never skips one.
      if (strokes_ < 24 && t() > 2100 + kStrokes[strokes_].delay) {
        // The table's rects are offset from the title picture by (229, 140): the first stroke's
        // {241, 232} lands at {12, 92}. Stroke n uses part 1873 + n, so the table's order must
        // stay that of the parts.
        const IntRect r = kStrokes[strokes_].rect;
        if (title_ >= 0) scene_->DrawPictureStroke(title_, 126, 1873 + strokes_, {r.x - 229, r.y - 140, r.w, r.h});
        ++strokes_;
      } else if (strokes_ == 24 && t() >= 4100) {
        // The whole title replaces the strokes once all 24 are drawn. If slow frames push them
        // past 4100 ms, phase 16 starts late but still ends at 4900.
        if (title_ >= 0) {
          scene_->ClearPicture(title_);
          scene_->DrawPictureStroke(title_, 126, 1872, {0, 0, 560, 280});
        }
        phase_ = 16;
      }
      return 1;
    case 16: {
      if (t() >= 4900) {
        if (title_ >= 0) scene_->SetPictureColour(title_, 0xFF404040u);
        phase_ = 0;
        return 1;
      }
      // The grey level rises from 64 at 4100 to 255 at 4500 and falls back to 64 at 4900: at 4100,
      // (783100 - 757500) / 400 = 64. Both halves give 255 at 4500, so they meet without a step.
      const int64_t raw = (t() <= 4500 ? 191 * int64_t{t()} - 757500 : 961500 - 191 * int64_t{t()}) / 400;
      const int32_t v = static_cast<int32_t>(((raw % 256) + 256) % 256);
      if (title_ >= 0) scene_->SetPictureColour(title_, 0xFF000000u + Grey(v));
      return 1;
    }
    case 0:
      return Hold(5700, 18);
    case 18:
      return FadeOutPair(title_, band_, 5900, 200, 20);
    default:
      // Finish clears the flag, so End and the HUD's return happen on the first pass and are not
      // repeated while this phase keeps running.
      if (opened_here_ != 0) {
        Finish();
        scene_->PumpFrame();
        End();
        RestoreHud();
      }
      // The battle loop leaves on the finished bit with the last frame on
      // screen; only a skip to the end finishes the direction.
      return SkipFlag() ? 0 : 1;
  }
}

// ---- Capture, death and retreat --------------------------------------------

void CBtlDirectionFate::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  const BattleWorld* world = CurrentWorld();
  unit_ = world != nullptr ? world->units().GetUnit(r.values[0]) : nullptr;
  applied_ = false;
  entered_ = -2;
  // A missing world or unit leads to the default case, so the phases that read unit_ run only when
  // it is set.
  phase_ = unit_ != nullptr ? 1 : 20;
}

void CBtlDirectionFate::End() {
  BattleWorld* world = CurrentWorld();
  // applied_ limits the effect and the advisor to one time per Start. The base End below is still
  // called on each call.
  if (!applied_ && unit_ != nullptr && world != nullptr && scene_ != nullptr) {
    applied_ = true;
    if (world->units().IsUnitOnViewingSide(unit_->m_slot) != 0) {
      int32_t depth = 0;
      scene_->PlayEffect(25, LeaderOnScreen(scene_, unit_, &depth), 0, 0, 0);
    }
    const BattleState& s = world->state();
    // Besides the mode checks, the unit's side must be a local one: side 0 tests the value 1 in
    // m_local_sides, side 1 the value 2.
    if (s.m_tutorial != 0 && s.m_battle_mode != 1 && s.m_battle_mode != 2 && s.m_advice_on != 0 &&
        (s.m_local_sides & (1u << (unit_->GetSide() & 1))) != 0)
      scene_->SetAdvisorPerson();
  }
  CBtlDirectionBase::End();
}

void CBtlDirectionFate::Skip() {
  if (unit_ != nullptr) {
    // One index picks both sounds: capture gets voice 3 and effect 115, death 4 and 116, retreat 5
    // and 117. The capture's and the retreat's Play use the same pairs, so a change has to be made
    // in both places.
    const int k = kind_ == kDirCapture ? 0 : kind_ == kDirDeath ? 1 : 2;
    scene_->PlayOfficerBattleVoice(OfficerIdOf(unit_), 3 + k);
    scene_->PlayBattleSe(115 + k);
  }
  End();
}

void CBtlDirectionArrest::Finish() { FinishPictures({&band_, &title_}, true); }

int CBtlDirectionArrest::Play() {
  const IntSize screen = scene_->ScreenSize();
  const bool entry = Enter();
  switch (phase_) {
    case 1:
      if (entry) {
        scene_->PushScreen();
        band_ = Make(PictureKind::kPacked, -1, 440, kBandZ);
        // The largest int32_t, so no picture can have a higher z key than the title.
        title_ = Make(PictureKind::kPart, 130, 1906, 0x7FFFFFFF);
        panel_.BuildForUnit(unit_, scene_);
        opened_here_ = 1;
        clock_ = 0;
      }
      return Hold(300, 2);
    case 2: {
      const IntPoint centre = band_ >= 0 ? Centred(band_) : IntPoint{};
      if (entry) {
        if (band_ >= 0) {
          scene_->PlacePicture(band_, {screen.w, centre.y});
          scene_->SetPictureVisible(band_, true);
        }
        scene_->PlayBattleSe(113);
      }
      SlideIn(band_, centre, 300, 400, 11);
      return 1;
    }
    case 11:
      if (entry) panel_.Place(band_ >= 0 ? Centred(band_).y : 0);
      FadeIn(entry, -1, true, 700, 400, 13);
      return 1;
    case 13:
      if (entry) scene_->PlayOfficerBattleVoice(OfficerIdOf(unit_), 3);
      return Hold(1800, 14);
    case 14: {
      // Without a title the phase still waits for 2080 ms and plays the sound, so the cut-in keeps
      // its timing.
      if (title_ < 0) {
        if (t() >= 2080) {
          scene_->PlayBattleSe(115);
          phase_ = 16;
        }
        return 1;
      }
      const IntPoint centre = Centred(title_);
      // FadeIn moves the phase on in the same call that returns true, so the title's final place
      // and the sound have to be handled right here.
      if (FadeIn(entry, title_, false, 1800, 280, 16)) {
        scene_->PlacePicture(title_, centre);
        scene_->PlayBattleSe(115);
        return 1;
      }
      // The title drops from the top edge to the centre as it fades in. At 1940 f is 140 * 256 /
      // 280 = 128, which puts it at half of centre.y.
      const int32_t f = (t() - 1800) * 256 / 280;
      scene_->PlacePicture(title_, {centre.x, centre.y * f / 256});
      return 1;
    }
    case 16: {
      if (t() >= 2680) {
        if (title_ >= 0) scene_->SetPictureColour(title_, 0x40404040u);
        phase_ = 19;
        return 1;
      }
      // The grey level swells from 64 to 127 and back over 600 ms. At 2380 u is 128 and w is
      // bounded to 255, so level is 64 + 63 = 127.
      const int64_t u = Clamp(int64_t{t() - 2080} * 256 / 600, 0, 255);
      const int64_t w = Clamp(256 - (u - 128) * (u - 128) * 4 / 256, 0, 255);
      const int32_t level = 64 + static_cast<int32_t>(std::min<int64_t>(63, w * 64 / 256));
      if (title_ >= 0) scene_->SetPictureColour(title_, 0xFF000000u + Grey(level));
      return 1;
    }
    case 19:
      return Hold(3280, 20);
    default:
      Finish();
      End();
      scene_->Camera().SetLocked(false);
      scene_->Camera().StopMove();
      RestoreHud();
      return 0;
  }
}

// Returning 0 finishes the direction in its first Update, whichever phase Start chose.
int CBtlDirectionDeath::Play() {
  // The engine plays the death unshown; shown it ends at once.
  End();
  RestoreHud();
  return 0;
}

void CBtlDirectionTettai::Paint(int32_t shift) {
  shift_ = shift;
  if (banner_ >= 0) scene_->PaintShiftedPicture(banner_, 132, 1910, 445, shift);
}

void CBtlDirectionTettai::Finish() {
  // The camera is unlocked only when the cut-in had really opened, whether it ended by itself or
  // was closed early.
  if (FinishPictures({&halves_[0], &halves_[1], &banner_}, true)) scene_->Camera().SetLocked(false);
}

int CBtlDirectionTettai::Play() {
  const IntSize screen = scene_->ScreenSize();
  const bool entry = Enter();
  // Meaningful from phase 3 on: visible_ is measured in phase 2's entry, after this line has run,
  // which is why phase 2 works out the height again.
  const int32_t y = (screen.h - visible_.h) / 2;
  switch (phase_) {
    case 1:
      if (entry) {
        scene_->PushScreen();
        halves_[0] = Make(PictureKind::kPart, 132, 1908, 0x3000A);
        halves_[1] = Make(PictureKind::kPart, 132, 1909, 0x3000A);
        banner_ = Make(PictureKind::kBlank, 132, 1910, kBandZ, {kWidth, 448});
        panel_.BuildForUnit(unit_, scene_);
        // Panel pictures are lifted over the banner at 0x30000 and stay under the two halves at
        // 0x3000A.
        if (panel_.built()) {
          scene_->SetPictureZ(panel_.portrait(), 0x30001);
          scene_->SetPictureZ(panel_.nameplate(), 0x30001);
        }
        opened_here_ = 1;
        clock_ = 0;
      }
      return Hold(300, 2);
    case 2:
      if (entry) {
        // The part's size is the banner's visible part.
        int32_t probe = Make(PictureKind::kPart, 132, 1910, 0);
        visible_ = probe >= 0 ? scene_->PictureSize(probe) : IntSize{1280, 448};
        Release(&probe);
        if (banner_ >= 0) {
          scene_->SetPictureSource(banner_, {0, 0, visible_.w, visible_.h});
          scene_->PlacePicture(banner_, {screen.w, (screen.h - visible_.h) / 2});
          scene_->SetPictureVisible(banner_, true);
        }
        // With a visible width of 1280 the starting shift is 1500 - 1280 = 220. Phase 3 brings it
        // down to 0.
        Paint(kWidth - visible_.w);
        scene_->PlayBattleSe(113);
      }
      SlideIn(banner_, {(screen.w - visible_.w) / 2, (screen.h - visible_.h) / 2}, 300, 300, 3);
      return 1;
    case 3:
      if (entry) panel_.Place(y);
      // FadeIn runs first and decides the shift, so the update that ends the phase paints exactly
      // 0. Before that it shrinks evenly: from 220, at 850 ms, 220 * 250 / 500 = 110.
      Paint(FadeIn(entry, -1, true, 600, 500, 13) ? 0 : (kWidth - visible_.w) * (1100 - t()) / 500);
      return 1;
    case 13:
      if (entry) scene_->PlayOfficerBattleVoice(OfficerIdOf(unit_), 5);
      return Hold(1600, 14);
    case 14: {
      if (entry)
        for (int32_t half : halves_) {
          Opacity(half, 0);
          if (half >= 0) scene_->SetPictureVisible(half, true);
        }
      const bool done = t() >= 2200;
      // Each half's distance from the screen's middle, 120 pixels at 1600 ms and 0 at 2200. At
      // 1900 it is 60, with an opacity of 127. The left half is placed by its right edge and the
      // other by its left, so they meet in the middle.
      const int32_t o = done ? 0 : (2200 - t()) / 5;
      for (int i = 0; i < 2; ++i) {
        if (halves_[i] < 0) continue;
        const IntSize size = scene_->PictureSize(halves_[i]);
        const int32_t x = i == 0 ? screen.w / 2 - size.w - o : screen.w / 2 + o;
        scene_->PlacePicture(halves_[i], {x, y + (448 - size.h) / 2});
        Opacity(halves_[i], done ? 255 : int64_t{t() - 1600} * 255 / 600);
      }
      if (done) {
        scene_->PlayBattleSe(117);
        phase_ = 19;
      }
      return 1;
    }
    case 19:
      return Hold(2700, 20);
    default:
      Finish();
      End();
      RestoreHud();
      return 0;
  }
}

// ---- Rout ------------------------------------------------------------------

void CBtlDirectionKaisou::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  const BattleWorld* world = CurrentWorld();
  unit_ = world != nullptr ? world->units().GetUnit(r.values[0]) : nullptr;
  entered_ = -2;
  latch_ = 0;
  phase_ = unit_ != nullptr ? 1 : 20;
}

void CBtlDirectionKaisou::PlayEffectAtUnit() {
  int32_t depth = 0;
  const IntPoint at = LeaderOnScreen(scene_, unit_, &depth);
  const EffectHandle e = scene_->PlayEffect(5, at, depth, 0, 0);
  const BattleWorld* world = CurrentWorld();
  const bool opponent = world != nullptr && unit_->GetSide() != GetPlayerSide(world->state());
  // Preset 1 marks a unit that is not on the player's side. Without a world the preset is 0.
  if (e >= 0) scene_->TintEffect(e, opponent ? 1 : 0);
}

int CBtlDirectionKaisou::Play() {
  const bool entry = Enter();
  switch (phase_) {
    case 1:
      if (entry) {
        GlideCamera(scene_->Camera(), scene_->FieldToView(unit_->LeaderPos()), kMoveMs);
      }
      if (clock_ >= kMoveMs) phase_ = 9;
      return 1;
    case 9:
      if (entry) {
        PlayEffectAtUnit();
        scene_->PlaySeAtLeader(unit_, 128);
        scene_->PlayOfficerBattleVoice(OfficerIdOf(unit_), 2);
      }
      // Counted from Start, as no phase here resets the clock: 250 + 800 = 1050 ms.
      if (clock_ >= kMoveMs + kHoldMs) phase_ = 19;
      return 1;
    case 19:
      // Done here and not in the default case, which is reached when there is no unit and so no
      // camera move was begun.
      scene_->Camera().SetLocked(false);
      End();
      RestoreHud();
      return 0;
    default:
      End();
      RestoreHud();
      return 0;
  }
}

void CBtlDirectionKaisou::Skip() {
  if (unit_ != nullptr) {
    PlayEffectAtUnit();
    const BattleWorld* world = CurrentWorld();
    // The effect is played for each skipped rout that has a unit, but sound and voice only when no
    // direction is pending, so a run of skipped ones does not voice them all.
    if (world != nullptr && world->directions().pending() == 0) {
      scene_->PlaySeAtLeader(unit_, 128);
      scene_->PlayOfficerBattleVoice(OfficerIdOf(unit_), 2);
    }
  }
  End();
}

}  // namespace battle
