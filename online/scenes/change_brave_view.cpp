/*
 * Animates a fame value on its way from an old to a new figure, with a gauge, number panels and
 * title emblems. Tick drives a state machine: counting moves the value inside the current rank, a
 * rank change plays a timed fade and moves the rank by one, and counting then goes on from the
 * value reached. The drawing methods read the shared m_value and m_rank, so they have to be called
 * again after either changes. Times are milliseconds since Open, and single events fire in the
 * tick whose time span covers their moment. SetValues must be called before the view runs.
 */
#include "online/scenes/change_brave_view.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "data/gamedata/message_service.h"
#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_records.h"
#include "online/scenes/scene_views.h"
#include "platform/clock.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"

namespace online {
namespace {

// Layout: the view, and the container centred in it; sprites, panels and
// bound texts in container coordinates.
constexpr IntSize kViewSize{1024, 412};
constexpr IntSize kContainerSize{624, 304};
constexpr int kImageGroup = 150;
constexpr FrameParts kTitleFrame{65, 699, 707};
constexpr FrameParts kFillFrame{118, 1817, 1819};
constexpr int kEmblemFirst = 2513;
constexpr int kSparklePart = 2506;
constexpr int kRisePicture = 2512;
constexpr int kFallPicture = 2511;
constexpr IntRect kSpriteRects[COnlineChangeBrave::kSpriteCount] = {
    {112, -11, 400, 88}, {184, -4, 252, 72}, {184, -4, 252, 72}, {112, 167, 400, 24}, {112, 167, 400, 24},
    {28, 160, 80, 36},   {516, 160, 80, 36}, {68, 131, 96, 96},  {96, 105, 432, 179}, {96, 105, 432, 179}};
// Indexes both kSpriteRects and m_p_sprites, so the order must match the table above. The four
// sprites from kGaugeBackSprite to kHighFrameSprite must also stay together, because RankChange
// fades them as one range.
enum Sprite {
  kFrameSprite,
  kEmblemSprite,
  kNextEmblemSprite,
  kGaugeBackSprite,
  kGaugeFillSprite,
  kLowFrameSprite,
  kHighFrameSprite,
  kSparkleSprite,
  kPictureSprite,
  kGlowSprite
};
constexpr int kPictureY = 105;
constexpr int kSparkleY = 131;
constexpr int kSparkleHalf = 48;
constexpr IntRect kPanelRects[2] = {{174, 108, 276, 36}, {197, 210, 230, 36}};
constexpr ParamViewLayout kFamePanelLayout{10, 60, 2, 70, 110, 1, 0};
constexpr ParamViewLayout kNextPanelLayout{10, 120, 2, 130, 90, 1, 0};
constexpr ParamCellDef kChangeCells[2] = {{195, 20, 2, 1}, {200, 60, 2, 0}};
constexpr int kChangeCell = 1;
constexpr int kRiseStyle = 2;
constexpr int kFallStyle = 1;
constexpr IntRect kBoundRects[2] = {{38, 168, 60, 20}, {526, 168, 60, 20}};
constexpr int kAlignCentre = 2;
constexpr int32_t kOpNormal = 2;
constexpr int32_t kOpAdd = 6;
constexpr int kTitle = 15;
constexpr int kOkType = 1;

// Timing and sounds.
constexpr int kRiseSound = 127;
constexpr int kFallSound = 128;
constexpr int kRankUpSound = 110;
constexpr int kRankDownSound = 17;
constexpr int kNoticeSound = 14;
constexpr int kNoticeFirst = 6274;
constexpr int kRankUpEffect = 52;
constexpr uint32_t kRankUpMs = 1000;
constexpr uint32_t kRankDownMs = 1200;
// At 30 frames a second the change ends about 3.3 seconds after it starts.
constexpr int kRankChangeFrames = 100;
constexpr uint32_t kDarkMs = 666;
constexpr int32_t kDarkAmount = 127;
constexpr uint32_t kSoundFadeMs = 500;
constexpr int kFramesPerSecond = 30;

// Opacity curves of the rank change, (frame, %).
struct Curve {
  const InterpolationKey* keys;
  int count;
};
// Takes the key count from the array type, so a curve can gain or lose keys without a separate
// number to update.
template <size_t N>
constexpr Curve CurveOf(const InterpolationKey (&keys)[N]) {
  return {keys, static_cast<int>(N)};
}
constexpr InterpolationKey kFadeOut[] = {{0, 100}, {20, 0}};
// The old emblem is gone before the next one begins to appear: at frame 30 when rising, where
// kNextRise starts, and at frame 51 when falling, where kNextFall starts.
constexpr InterpolationKey kEmblemRise[] = {{0, 100}, {20, 100}, {30, 0}};
constexpr InterpolationKey kEmblemFall[] = {{0, 100}, {36, 100}, {51, 0}};
constexpr InterpolationKey kNextRise[] = {{0, 0}, {30, 0}, {40, 100}};
constexpr InterpolationKey kNextFall[] = {{0, 0}, {51, 0}, {71, 100}};
constexpr InterpolationKey kPictureRise[] = {{0, 0}, {30, 0}, {36, 100}};
constexpr InterpolationKey kPictureFall[] = {{0, 0}, {36, 0}, {46, 100}};
// The second number here is a vertical offset in pixels. The picture starts 30 below its place
// when rising or 30 above it when falling, and arrives at frame 36 or 46, just as its opacity
// reaches 100.
constexpr InterpolationKey kOffsetRise[] = {{0, 30}, {30, 30}, {36, 0}};
constexpr InterpolationKey kOffsetFall[] = {{0, -30}, {36, -30}, {46, 0}};
constexpr InterpolationKey kGlow[] = {{0, 0}, {35, 0}, {45, 100}, {56, 0}};

int At(Curve c, int frame) { return InterpolatePiecewise(frame, c.keys, c.count); }
// Percent to the 0 to 255 range, rounded down: 50 gives 127 and 100 gives 255.
int Opacity(int percent) { return percent * 255 / 100; }

COrvexSurface* SurfaceOf(CImageSprite* sprite) { return sprite != nullptr ? sprite->m_p_own_surface : nullptr; }

// The part drawn over the whole sprite; cleared when the part is not
// one to show.
void DrawPart(CImageSprite* sprite, int part) {
  COrvexSurface* surface = SurfaceOf(sprite);
  if (surface == nullptr) return;
  // Cleared before each blit, so nothing of the former part remains when an emblem is redrawn for
  // a new rank.
  surface->Clear();
  if (part >= 0) BlitImagePart(part, {0, 0, surface->m_width, surface->m_height}, surface, kOpNormal, kGeomUnscaled);
}

void SetSpriteOpacity(COrvexSprite* sprite, int percent) {
  if (sprite != nullptr) sprite->SetOpacity(Opacity(percent));
}

}  // namespace

COnlineChangeBrave::COnlineChangeBrave() = default;

COnlineChangeBrave::~COnlineChangeBrave() { ReleaseParts(); }

// The shown value and the rank both start from the old figure, so the view can pass through the
// ranks in between.
void COnlineChangeBrave::SetValues(const BraveChangeInfo& info) {
  m_old_value = info.value_a;
  m_value = info.value_a;
  m_new_value = info.value_b;
  // The place flag takes slot 0 and the other three follow. A slot's index is also the offset of
  // its message in ShowNotices.
  m_notice_flags[0] = info.has_place;
  for (int i = 0; i < 3; ++i) m_notice_flags[i + 1] = info.flags[i];
  m_rank = RankFromValue(m_old_value);
}

void COnlineChangeBrave::Open() {
  // Kept because a rank-up mutes the music; EndRankChange and Close set this volume again.
  m_saved_bgm_volume = GetBgmVolume();
  LoadImageGroup(kImageGroup);
  Layout(kViewSize, true);
  hvgl::IMemoryAllocator* a = m_p_allocator;
  // Centres the container: (1024 - 624) / 2 puts it at x 200 and (412 - 304) / 2 at y 54.
  const IntRect container{(kViewSize.w - kContainerSize.w) / 2, (kViewSize.h - kContainerSize.h) / 2, kContainerSize.w,
                          kContainerSize.h};
  // A part that cannot be made stays empty; the count still runs.
  m_p_container = NewContainerView(a, container, m_z, this);
  if (m_p_container != nullptr) {
    const char* titles[2] = {"勇名"_sj, "次の称号まで"_sj};
    const ParamViewLayout* layouts[2] = {&kFamePanelLayout, &kNextPanelLayout};
    for (int i = 0; i < 2; ++i) {
      m_p_panels[i] = NewTitlePanel(a, kPanelRects[i], m_id, m_z + 1, *layouts[i], m_p_container, titles[i]);
    }
    // Only the fame panel gets the extra cells, which show how much change is still to come.
    if (m_p_panels[0] != nullptr) {
      m_p_panels[0]->CreateValueCells(kChangeCells, static_cast<int>(std::size(kChangeCells)));
      m_p_panels[0]->DrawChangeArrows();
    }
    for (int i = 0; i < kSpriteCount; ++i) {
      m_p_sprites[i] = NewBoxSprite(a, kSpriteRects[i], m_z + 1, m_p_container);
      // The glow uses the same picture as kPictureSprite but its own blend operator.
      if (m_p_sprites[i] != nullptr) m_p_sprites[i]->m_blit.m_operator = i == kGlowSprite ? kOpAdd : kOpNormal;
    }
    for (int i = 0; i < 2; ++i) {
      m_p_bound_sprites[i] = NewTextSprite(a, kBoundRects[i], m_z + 2, m_p_container);
      if (m_p_bound_sprites[i] != nullptr) m_p_bound_sprites[i]->m_blit.m_operator = kOpNormal;
    }
  }
  COnlineBaseView::Open();
  m_notices_shown = 0;
  m_in_notices = 0;
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, false);
  ShowOnlineHelpButton(m_p_manager, false);
  // Neither button is offered while the animation runs; EnterState brings up OK at the end.
  SetOnlineButtons(m_p_manager, -1, -1);
  // Read after the parts are built, so the time spent loading does not count as animation time.
  m_start_time = platform::Clock::NowMs();
  m_state_time = 0;
  m_elapsed = 0;
  m_prev_elapsed = 0;
  m_state = kStart;
  m_prev_state = kStart;
}

// Fills the sprites that Open created. The opacities are reset before the view is shown, so the
// next emblem, the picture and the glow start out transparent.
void COnlineChangeBrave::OnOpened() {
  DrawBoxFrame(m_p_sprites[kFrameSprite], kTitleFrame);
  DrawEmblems();
  DrawBoxFrame(m_p_sprites[kGaugeBackSprite], kGaugeBack);
  DrawBoxFrame(m_p_sprites[kGaugeFillSprite], kFillFrame);
  DrawPart(m_p_sprites[kSparkleSprite], kSparklePart);
  DrawBoxFrame(m_p_sprites[kLowFrameSprite], kPlainFrame);
  DrawBoxFrame(m_p_sprites[kHighFrameSprite], kPlainFrame);
  const int picture = Rising() ? kRisePicture : kFallPicture;
  DrawPart(m_p_sprites[kPictureSprite], picture);
  DrawPart(m_p_sprites[kGlowSprite], picture);
  ResetOpacities();
  DrawGauge();
  DrawPanels();
  DrawBounds();
  SetVisible(true);
}

// The view may close in the middle of a rank change, so the screen dimming, the rank-up sound and
// the muted music, which all reach beyond this view, are undone here as well as in EndRankChange.
void COnlineChangeBrave::Close() {
  COnlineBaseView::Close();
  if (m_dimmed) {
    if (COrvexScreenEffect* effect = OnlineScreenEffect()) effect->Stop(1, false);
    m_dimmed = false;
  }
  if (m_sound_channel >= 0) StopSoundChannel(kSoundFadeMs, m_sound_channel);
  m_sound_channel = -1;
  ReleaseParts();
  ReleaseGraphics();
  ReleaseImageGroup(kImageGroup);
  SetBgmVolume(m_saved_bgm_volume);
}

// The container goes last, because the panels are deleted with a reference to it.
void COnlineChangeBrave::ReleaseParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  for (CFontSprite*& sprite : m_p_bound_sprites) DeleteTextSprite(&sprite, a);
  for (CImageSprite*& sprite : m_p_sprites) DeleteBoxSprite(&sprite, a);
  for (CParamView2*& panel : m_p_panels) DeleteParamPanel(&panel, m_p_container, a);
  DeleteContainerView(&m_p_container, a);
}

int COnlineChangeBrave::AttachSprites() {
  for (CImageSprite* sprite : m_p_sprites) AttachPageSprite(sprite);
  for (CFontSprite* sprite : m_p_bound_sprites) AttachPageSprite(sprite);
  return CView::AttachSprites();
}

int COnlineChangeBrave::DetachSprites() {
  for (CFontSprite* sprite : m_p_bound_sprites) DetachPageSprite(sprite);
  for (CImageSprite* sprite : m_p_sprites) DetachPageSprite(sprite);
  return CView::DetachSprites();
}

// Applies the flag to all the parts, then narrows it for four sprites by state: the sparkle shows
// only while counting upwards, the next emblem and the picture only in a rank change, and the glow
// only in a rising one. Tick calls this on every animated frame, so a new state takes effect at
// the next tick.
void COnlineChangeBrave::SetVisible(bool visible) {
  for (CImageSprite* sprite : m_p_sprites) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
  for (CFontSprite* sprite : m_p_bound_sprites) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
  for (CParamView2* panel : m_p_panels) {
    if (panel != nullptr) panel->SetVisible(visible);
  }
  const bool rank_change = m_state == kRankChange;
  const auto show = [&](int i, bool on) {
    if (m_p_sprites[i] != nullptr) m_p_sprites[i]->SetVisible(visible && on);
  };
  show(kSparkleSprite, m_state == kCounting && Rising());
  show(kNextEmblemSprite, rank_change);
  show(kPictureSprite, rank_change);
  show(kGlowSprite, rank_change && Rising());
}

// True in the one tick whose span from m_prev_elapsed up to, but not including, m_elapsed holds
// the moment. For a moment at 1000, the tick from 984 to 1000 does not fire and the one from 1000
// to 1016 does. Consecutive spans share their border, so a moment is neither skipped nor hit
// twice.
bool COnlineChangeBrave::Fires(uint32_t ms) const {
  const uint32_t moment = m_state_time + ms;
  return m_prev_elapsed <= moment && moment < m_elapsed;
}

void COnlineChangeBrave::Tick(float seconds) {
  // While notices are up only the base class ticks. The times stand still and the state code is
  // not entered again from inside the message wait.
  if (m_in_notices != 0) {
    CView::Tick(seconds);
    return;
  }
  m_prev_elapsed = m_elapsed;
  m_elapsed = platform::Clock::NowMs() - m_start_time;
  // A state entered during the last tick gets its start time here, so it begins at 0 ms. Fires(0)
  // is therefore false in that first tick and true in the next one that moves the clock on.
  if (m_state != m_prev_state) m_state_time = m_elapsed;
  m_prev_state = m_state;
  SetVisible(true);
  switch (m_state) {
    case kStart:
      // Equal values leave nothing to count, and the view goes straight to the OK button.
      EnterState(m_old_value == m_new_value ? kFinished : kCounting);
      break;
    case kCounting:
      Count();
      break;
    case kRankChange:
      RankChange();
      break;
    default:
      break;
  }
  TickEffects(0, static_cast<int32_t>(m_elapsed - m_prev_elapsed), 0);
  CView::Tick(seconds);
}

void COnlineChangeBrave::EnterState(int32_t state) {
  m_state = state;
  // Counting restarts from the value reached so far, so after a rank change it does not begin
  // again at the old figure.
  if (state == kCounting) m_count_start = m_value;
  if (state == kFinished && m_p_manager != nullptr) {
    SetOnlineButtons(m_p_manager, kOkType, -1);
    if (m_p_manager->m_p_ok != nullptr) {
      m_p_manager->m_p_ok->SetVisible(true);
      m_p_manager->m_p_ok->SetClickable(true);
    }
  }
}

// The value is worked out from the start of this counting stretch and the time spent in it, not
// added up tick by tick, so uneven ticks leave no error behind.
void COnlineChangeBrave::Count() {
  const bool rising = Rising();
  const FameCountResult r =
      FameCountStep(m_rank, m_count_start, m_new_value, static_cast<int32_t>(m_elapsed - m_state_time));
  m_value = r.value;
  if (r.next_state != kCounting) EnterState(r.next_state);
  DrawGauge();
  DrawPanels();
  // The rank test limits the sound to the first stretch of counting; after a rank change m_rank no
  // longer matches the old value's rank.
  if (Fires(0) && m_rank == RankFromValue(m_old_value)) PlaySoundEffect(rising ? kRiseSound : kFallSound);
}

void COnlineChangeBrave::RankChange() {
  const bool rising = Rising();
  if (Fires(0)) {
    if (COrvexScreenEffect* effect = OnlineScreenEffect()) {
      effect->Start(kDarkMs, m_z - 1, kDarkAmount, 0);
      // Set only when an effect was really started, so that Stop is called just for that case.
      m_dimmed = true;
    }
  }
  if (rising && Fires(kRankUpMs)) {
    SetBgmVolume(0);
    m_sound_channel = PlaySoundEffect(kRankUpSound);
    if (m_p_sprites[kEmblemSprite] != nullptr) {
      const IntRect r = m_p_sprites[kEmblemSprite]->GetAbsoluteRect();
      // Played around the centre of the emblem, taken from its absolute rectangle.
      PlayEffectAnime(kRankUpEffect, {r.x + r.w / 2, r.y + r.h / 2}, m_z + 10, 0, 0);
    }
  }
  if (!rising && Fires(kRankDownMs)) PlaySoundEffect(kRankDownSound);
  // Multiplied in 64 bits, so a long stay in the state cannot overflow. 1000 ms gives frame 30,
  // where the rising emblem has faded out, and 1200 ms gives frame 36, where the falling one
  // starts to fade; the two sounds are timed to these frames.
  const int frame = static_cast<int>(int64_t{m_elapsed - m_state_time} * kFramesPerSecond / 1000);
  if (frame >= kRankChangeFrames) {
    EndRankChange();
    return;
  }
  const int fade = At(CurveOf(kFadeOut), frame);
  // The gauge, its end frames, the bound texts and the panels share one curve and are gone by
  // frame 20, before the emblems change.
  for (int i = kGaugeBackSprite; i <= kHighFrameSprite; ++i) SetSpriteOpacity(m_p_sprites[i], fade);
  for (CFontSprite* sprite : m_p_bound_sprites) SetSpriteOpacity(sprite, fade);
  for (CParamView2* panel : m_p_panels) {
    if (panel != nullptr) panel->SetOpacity(Opacity(fade));
  }
  SetSpriteOpacity(m_p_sprites[kEmblemSprite], At(rising ? CurveOf(kEmblemRise) : CurveOf(kEmblemFall), frame));
  SetSpriteOpacity(m_p_sprites[kNextEmblemSprite], At(rising ? CurveOf(kNextRise) : CurveOf(kNextFall), frame));
  SetSpriteOpacity(m_p_sprites[kPictureSprite], At(rising ? CurveOf(kPictureRise) : CurveOf(kPictureFall), frame));
  SetSpriteOpacity(m_p_sprites[kGlowSprite], At(CurveOf(kGlow), frame));
  if (CImageSprite* picture = m_p_sprites[kPictureSprite]) {
    const int dy = At(rising ? CurveOf(kOffsetRise) : CurveOf(kOffsetFall), frame);
    const IntRect r = kSpriteRects[kPictureSprite];
    picture->SetRectNonVirtual({r.x, kPictureY + dy, r.w, r.h});
  }
}

// The notices come first, while the end of the animation is still on screen. The rank then moves
// by one, and the emblems, bounds, gauge and panels are redrawn after it because they depend on
// it. ResetOpacities comes last and brings back what the animation faded out.
void COnlineChangeBrave::EndRankChange() {
  ShowNotices();
  if (m_sound_channel >= 0) StopSoundChannel(kSoundFadeMs, m_sound_channel);
  m_sound_channel = -1;
  SetBgmVolume(m_saved_bgm_volume);
  EnterState(kCounting);
  if (m_dimmed) {
    if (COrvexScreenEffect* effect = OnlineScreenEffect()) effect->Stop(1, false);
    m_dimmed = false;
  }
  // The clamp keeps the rank inside the range of titles, whatever the direction.
  m_rank = std::clamp(m_rank + (Rising() ? 1 : -1), 0, kFameTopRank);
  DrawEmblems();
  DrawBounds();
  DrawGauge();
  DrawPanels();
  ResetOpacities();
}

void COnlineChangeBrave::ResetOpacities() {
  for (int i = 0; i < kSpriteCount; ++i) {
    const bool hidden = i == kNextEmblemSprite || i == kPictureSprite || i == kGlowSprite;
    SetSpriteOpacity(m_p_sprites[i], hidden ? 0 : 100);
  }
  for (CFontSprite* sprite : m_p_bound_sprites) SetSpriteOpacity(sprite, 100);
  for (CParamView2* panel : m_p_panels) {
    if (panel != nullptr) panel->SetOpacity(Opacity(100));
  }
  // The picture was moved by the offset curve, so its place is restored together with its opacity.
  if (m_p_sprites[kPictureSprite] != nullptr) {
    const IntRect r = kSpriteRects[kPictureSprite];
    m_p_sprites[kPictureSprite]->SetRectNonVirtual({r.x, kPictureY, r.w, r.h});
  }
}

// Runs once per opening, from the first rank change or, if there was none, from OnOk. Slot i shows
// message 6274 + i, so slot 2 shows 6276, and slots with a zero flag are passed over without a
// sound.
void COnlineChangeBrave::ShowNotices() {
  if (m_notices_shown != 0) return;
  m_in_notices = 1;
  for (int i = 0; i < 4; ++i) {
    if (m_notice_flags[i] == 0) continue;
    PlaySoundEffect(kNoticeSound);
    ShowMessageAndWait(GetMessageTextOfId(kNoticeFirst + i), nullptr, 1, 0);
  }
  m_notices_shown = 1;
  m_in_notices = 0;
}

// A value that stayed inside its rank has shown no notices yet, so they appear here before the
// base class handles OK.
void COnlineChangeBrave::OnOk() {
  ShowNotices();
  COnlineBaseView::OnOk();
}

void COnlineChangeBrave::DrawEmblems() {
  // Emblem parts are consecutive by rank: rank 3 uses 2513 + 3 = 2516.
  DrawPart(m_p_sprites[kEmblemSprite], kEmblemFirst + m_rank);
  // The next title's emblem; none past either end of the titles.
  const int next = m_rank + (Rising() ? 1 : -1);
  DrawPart(m_p_sprites[kNextEmblemSprite], next >= 0 && next <= kFameTopRank ? kEmblemFirst + next : -1);
}

void COnlineChangeBrave::DrawGauge() {
  const int width = FameGaugeWidth(m_value, FameBoundsOfRank(m_rank));
  if (CImageSprite* fill = m_p_sprites[kGaugeFillSprite]) {
    const IntRect r = kSpriteRects[kGaugeFillSprite];
    // The rectangle and the source below get the same width, so the fill is cut off at the value
    // instead of being squeezed.
    fill->SetRectNonVirtual({r.x, r.y, width, r.h});
    ::SetSpriteSource(fill, {0, 0, width, r.h});
  }
  if (CImageSprite* sparkle = m_p_sprites[kSparkleSprite]) {
    const IntRect r = kSpriteRects[kSparkleSprite];
    // Centres the sparkle on the right end of the fill. For a width of 200 it starts at 112 + 200
    // - 48 = 264 and, being 96 wide, has its middle at 312.
    sparkle->SetRectNonVirtual({kSpriteRects[kGaugeFillSprite].x + width - kSparkleHalf, kSparkleY, r.w, r.h});
  }
}

void COnlineChangeBrave::DrawPanels() {
  char text[32];
  if (CParamView2* panel = m_p_panels[0]) {
    std::snprintf(text, sizeof text, "%d", m_value);
    panel->SetValueText(text);
    const bool rising = m_new_value >= m_value;
    // Widened to 64 bits because the difference of two 32-bit values may not fit in 32. The
    // magnitude is kept positive and the format supplies the sign: 1200 on the way to 1500 prints
    // "+300", and a finished count prints "+0".
    const int64_t change = rising ? int64_t{m_new_value} - m_value : int64_t{m_value} - m_new_value;
    std::snprintf(text, sizeof text, rising ? "+%lld" : "-%lld", static_cast<long long>(change));
    panel->m_text_styles[CParamView2::kFirstExtraCell + kChangeCell] = rising ? kRiseStyle : kFallStyle;
    panel->SetCellText(kChangeCell, text);
  }
  if (CParamView2* panel = m_p_panels[1]) {
    // Past the top title's bound there is no next title: 0 to go.
    const int64_t to_next = std::max<int64_t>(int64_t{FameBoundsOfRank(m_rank).upper} - m_value, 0);
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(to_next));
    panel->SetValueText(text);
  }
}

// Bounds depend on the rank alone, so they are redrawn after a rank change and not on each
// counting tick.
void COnlineChangeBrave::DrawBounds() {
  const FameRankBounds b = FameBoundsOfRank(m_rank);
  const int32_t values[2] = {b.lower, b.upper};
  char text[16];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(text, sizeof text, "%d", values[i]);
    DrawTextBlock(m_p_bound_sprites[i], {0, 0, kBoundRects[i].w, kBoundRects[i].h}, kAlignCentre, text);
  }
}

void RunChangeBraveView(COnlineMainManager* manager, const BraveChangeInfo& info) {
  if (manager == nullptr) return;
  COnlineChangeBrave view;
  // Must come before RunView, since opening the view already draws from these values.
  view.SetValues(info);
  manager->RunView(view);
}

}  // namespace online
