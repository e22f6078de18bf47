/*
 * Plays the two composition animations as overlays, each run to its end by a runner that sets up,
 * opens, steps once per pumped frame and closes. Open builds the sprites; each step turns the
 * milliseconds since the start into frames at 30 a second and looks positions, sizes and opacities
 * up in the key tables. The fusion ends by handing over to a card reveal it opened hidden, while
 * the reinforcement is a small state machine. SetUp must come before Open, which uses the
 * parameters and rectangles stored there.
 */
#include "online/scenes/compose_anime.h"

#include <algorithm>

#include "data/gamedata/online_tables.h"
#include "foundation/file_wait.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "online/scenes/compose_view.h"
#include "platform/clock.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/owned_objects.h"

namespace online {
namespace {

// ---- timing and pictures ----
constexpr int32_t kControlId = 4096;
constexpr int kImageGroup = 150;
constexpr int kGlowPart = 2505;
constexpr int kBackdropPart = 1612;
constexpr int kBaseGlowPart = 2543;
constexpr int kLevelUpPart = 2544;
constexpr int kOpNormal = 2;
constexpr int kOpAdd = 6;
constexpr uint32_t kCardTint = 0xFF404040;
constexpr IntSize kGlowSize{256, 360};
constexpr int kCardSpriteScale = 150;
constexpr int kGlowSpriteScale = 120;
constexpr uint32_t kFusionSoundMs = 666;
constexpr int kMeetSound = 10;
constexpr uint32_t kReinforceSoundMs = 533;
constexpr int64_t kGaugeStartMs = 900;
constexpr int64_t kLevelMs = 2000;
constexpr int64_t kBlinkMs = 500;
constexpr int kLevelUpSound = 14;
constexpr int kGaugeSound = 127;
constexpr int kEndSound = 9;
constexpr int kLevelUpEndFrame = 21;
constexpr hvgl::AllocTag kSpriteTag{hvgl::kAllocCategoryGame, 37, 0};

// Keys are frame and value pairs. This table and the white and glow ones hold opacities of 0 to
// 255; the caller's view is gone by frame 15, half a second in.
constexpr InterpolationKey kViewOpacity[] = {{0, 255}, {1, 255}, {15, 0}};
constexpr InterpolationKey kCardScale[] = {{0, 100}, {34, 100}, {44, 150}};
constexpr InterpolationKey kWhite[] = {{0, 0}, {15, 0}, {20, 76}, {34, 255}};
constexpr InterpolationKey kGlowOpacity[2][4] = {{{0, 0}, {24, 0}, {39, 127}, {56, 0}},
                                                 {{0, 0}, {35, 0}, {42, 255}, {51, 0}}};
// The frames of the last three keys in kGlowOpacity, repeated because DrawGlow sizes the glow by
// them. Change both tables together, or a glow grows and fades at different times.
constexpr int32_t kGlowKeys[2][3] = {{24, 39, 56}, {35, 42, 51}};
// From here to kLabelOpacity the values are percentages and have to pass through OpacityOf before
// they reach a sprite.
constexpr InterpolationKey kFaceOpacity[] = {{0, 100}, {15, 100}, {23, 50}, {26, 50}, {42, 0}};
constexpr InterpolationKey kTravelOpacity[] = {{0, 0}, {10, 100}, {15, 100}, {23, 50}, {26, 50}, {42, 0}};
constexpr InterpolationKey kBlink[] = {{0, 0}, {8, 100}, {15, 0}};
constexpr InterpolationKey kLabelOpacity[] = {{0, 0}, {7, 100}, {9, 100}, {17, 0}};
constexpr InterpolationKey kLabelRise[] = {{0, 20}, {17, -20}};

template <size_t N>
int32_t Curve(const InterpolationKey (&table)[N], int64_t frame) {
  return InterpolatePiecewise(static_cast<int32_t>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX)), table,
                              static_cast<int>(N));
}

// Rounds down: 666 ms gives frame 19, just before the cards set off at frame 20.
int Frames(int64_t ms) { return static_cast<int>(ms * 30 / 1000); }
int OpacityOf(int percent) { return std::clamp(percent * 255 / 100, 0, 255); }

// `rect` gives only the position; `size` is what the sprite is created at, and the fusion asks for
// more than the rect. Returns null when the allocation or Create fails, so the sprite arrays may
// hold gaps and their users test for null.
CImageSprite* NewSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, IntSize size, uint32_t z, int op) {
  CImageSprite* sprite = NewFrom<CImageSprite>(allocator, kSpriteTag);
  if (sprite == nullptr) return nullptr;
  if (!sprite->Create(allocator, {rect.x, rect.y}, z, size, nullptr, 0)) {
    FreeTo(&sprite, allocator);
    return nullptr;
  }
  sprite->m_blit.m_operator = op;
  if (sprite->m_p_own_surface != nullptr) sprite->m_p_own_surface->Clear();
  sprite->SetVisible(true);
  return sprite;
}

// The sprites go onto the topmost sprite screen, over everything else.
void AttachToTop(CImageSprite** sprites, int count) {
  for (int i = 0; i < count; ++i) {
    if (sprites[i] != nullptr && sprites[i]->m_p_screen == nullptr) AttachToTopmostScreen(sprites[i]);
  }
}

void LeaveScreen(CImageSprite** sprites, int count) {
  for (int i = 0; i < count; ++i) {
    if (sprites[i] != nullptr) LeaveSpriteScreen(sprites[i]);
  }
}

void FreeSprites(CImageSprite** sprites, int count, hvgl::IMemoryAllocator* allocator) {
  for (int i = 0; i < count; ++i) {
    if (sprites[i] == nullptr) continue;
    LeaveSpriteScreen(sprites[i]);
    sprites[i]->Release();
    FreeTo(&sprites[i], allocator);
  }
}

void Place(CImageSprite* sprite, const IntRect& rect) {
  if (sprite == nullptr) return;
  sprite->SetRectNonVirtual(rect);
  ::SetSpriteSource(sprite, {0, 0, rect.w, rect.h});
}

IntPoint Lerp(IntPoint a, IntPoint b, int frame, int f0, int f1) {
  const InterpolationKey xs[] = {{f0, a.x}, {f1, b.x}};
  const InterpolationKey ys[] = {{f0, a.y}, {f1, b.y}};
  return {Curve(xs, frame), Curve(ys, frame)};
}

}  // namespace

// ------------------------------------------------------------------ fusion

COnlineCardFusionAnime::COnlineCardFusionAnime() = default;

COnlineCardFusionAnime::~COnlineCardFusionAnime() {
  FreeSprites(m_p_sprites, kFusionSprites, m_p_allocator);
  for (COrvexSurface*& s : m_p_cards) {
    if (s != nullptr) DeleteSurface(s);
    s = nullptr;
  }
  if (m_p_white != nullptr) DeleteSurface(m_p_white);
}

void COnlineCardFusionAnime::SetUp(const FusionAnimeParams& params) {
  m_params = params;
  // Midpoint of the two cards' centres: with the base at x 100 and the material at 400, (100 + 400
  // + 144) / 2 is 322, halfway between 172 and 472. The height comes from the base alone, so the
  // material card flies to the base's row.
  m_centre = {(params.base_at.x + params.material_at.x + kCardW) / 2, params.base_at.y + kCardH / 2};
  m_rects[0] = {params.base_at.x, params.base_at.y, kCardW, kCardH};
  m_rects[1] = {params.material_at.x, params.material_at.y, kCardW, kCardH};
  for (int g = 2; g < kFusionSprites; ++g) {
    m_rects[g] = {m_centre.x - kGlowSize.w / 2, m_centre.y - kGlowSize.h / 2, kGlowSize.w, kGlowSize.h};
  }
  const IntSize face = GetNetCardPanelSize(3);
  m_reveal.SetParams({m_centre.x - face.w / 2, m_centre.y - face.h / 2}, params.result_card, params.z + 10,
                     params.allocator, 0);
}

void COnlineCardFusionAnime::Open() {
  m_p_allocator = m_params.allocator;
  m_z = m_params.z;
  m_id = kControlId;
  SetParent(nullptr);
  const IntSize screen = GetStartupScreenSize();
  SetRect({0, 0, screen.w, screen.h});
  LoadImageGroup(kImageGroup);
  for (int s = 0; s < kFusionSprites; ++s) {
    // Room to grow: a card surface is 216 by 330 for a picture that starts at 144 by 220, and a
    // glow surface is 307 by 432. These match the largest sizes in kCardScale and DrawGlow, so
    // raising those needs larger surfaces here.
    const int scale = s < 2 ? kCardSpriteScale : kGlowSpriteScale;
    const IntSize size{m_rects[s].w * scale / 100, m_rects[s].h * scale / 100};
    m_p_sprites[s] = NewSprite(m_p_allocator, m_rects[s], size, m_z + 1 + s, s < 2 ? kOpNormal : kOpAdd);
  }
  const int32_t cards[2] = {m_params.base_card, m_params.material_card};
  for (int c = 0; c < 2; ++c) {
    m_p_cards[c] = NewOwnedSurface(kCardW, kCardH, m_p_allocator);
    if (m_p_cards[c] == nullptr) continue;
    m_p_cards[c]->Clear();
    if (cards[c] >= 0) DrawNetCardSize2(cards[c], m_p_cards[c], m_p_allocator);
  }
  m_p_white = NewOwnedSurface(kCardW, kCardH, m_p_allocator);
  if (m_p_white != nullptr) m_p_white->FillRect({0, 0, kCardW, kCardH}, 0xFFFFFFFFu);
  DrawCard(0, 0);
  DrawCard(1, 0);
  DrawGlow(0, 0);
  DrawGlow(1, 0);
  AttachSprites();
  m_start_time = platform::Clock::NowMs();
  m_elapsed = 0;
  m_prev_elapsed = 0;
  m_revealing = false;
  // The reveal is opened now but kept hidden; Step shows it when its turn comes.
  m_reveal.Open();
  m_reveal_open = true;
  m_reveal.SetVisible(false);
}

void COnlineCardFusionAnime::Close() {
  // Step fades the caller's view to 0, so it has to be brought back here.
  if (m_params.view != nullptr) m_params.view->SetOpacity(255);
  // Step closes the reveal itself when the animation runs to its end; the flag prevents a second
  // Close.
  if (m_reveal_open) m_reveal.Close();
  m_reveal_open = false;
  DetachSprites();
  FreeSprites(m_p_sprites, kFusionSprites, m_p_allocator);
  for (COrvexSurface*& s : m_p_cards) {
    if (s != nullptr) DeleteSurface(s);
    s = nullptr;
  }
  if (m_p_white != nullptr) DeleteSurface(m_p_white);
  m_p_white = nullptr;
  ReleaseImageGroup(kImageGroup);
}

void COnlineCardFusionAnime::SetVisible(bool visible) {
  for (CImageSprite* s : m_p_sprites) {
    if (s != nullptr) s->SetVisible(visible);
  }
  CView::SetVisible(visible);
}

int COnlineCardFusionAnime::AttachSprites() {
  AttachToTop(m_p_sprites, kFusionSprites);
  return CView::AttachSprites();
}

int COnlineCardFusionAnime::DetachSprites() {
  LeaveScreen(m_p_sprites, kFusionSprites);
  return CView::DetachSprites();
}

// Redraws one card for a frame: the face at the current scale, white over it at a growing opacity,
// then the sprite moved along its path. By frame 34 the card has reached the centre and is fully
// white, and only then does it start to swell towards 150 percent.
void COnlineCardFusionAnime::DrawCard(int which, int frame) {
  CImageSprite* sprite = m_p_sprites[which];
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  const IntRect r = m_rects[which];
  const IntPoint start{r.x + r.w / 2, r.y + r.h / 2};
  const IntPoint path = Lerp(start, m_centre, frame, 20, 34);
  const int scale = Curve(kCardScale, frame);
  const IntSize size{r.w * scale / 100, r.h * scale / 100};
  COrvexSurface* surface = sprite->m_p_own_surface;
  surface->Clear();
  const IntRect dst{0, 0, size.w, size.h};
  if (m_p_cards[which] != nullptr) {
    BlitSurfaceTinted(dst, {0, 0, kCardW, kCardH}, surface, m_p_cards[which], kCardTint, 255, kGeomBilinear, kOpNormal);
  }
  const int white = std::clamp(Curve(kWhite, frame), 0, 255);
  if (white > 0 && m_p_white != nullptr) {
    BlitSurfaceTinted(dst, {0, 0, kCardW, kCardH}, surface, m_p_white, kCardTint, static_cast<uint8_t>(white),
                      kGeomBilinear, kOpNormal);
  }
  // The path gives the card's centre, so half the scaled size is taken off: at 150 percent, 144 *
  // 150 / 200 is 108, half of 216.
  Place(sprite, {path.x - r.w * scale / 200, path.y - r.h * scale / 200, size.w, size.h});
}

// The glow stays 144 by 200 until its first key, is 256 by 360 at its peak opacity and 307 by 432
// once faded out, centred on the meeting point.
void COnlineCardFusionAnime::DrawGlow(int which, int frame) {
  CImageSprite* sprite = m_p_sprites[2 + which];
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  const int32_t* k = kGlowKeys[which];
  const InterpolationKey ws[] = {{0, 144}, {k[0], 144}, {k[1], kGlowSize.w}, {k[2], kGlowSize.w * 12 / 10}};
  const InterpolationKey hs[] = {{0, 200}, {k[0], 200}, {k[1], kGlowSize.h}, {k[2], kGlowSize.h * 12 / 10}};
  const IntSize size{Curve(ws, frame), Curve(hs, frame)};
  COrvexSurface* surface = sprite->m_p_own_surface;
  surface->Clear();
  BlitImagePart(kGlowPart, {0, 0, size.w, size.h}, surface, kOpNormal, kGeomBilinear);
  sprite->SetOpacity(std::clamp(Curve(kGlowOpacity[which], frame), 0, 255));
  Place(sprite, {m_centre.x - size.w / 2, m_centre.y - size.h / 2, size.w, size.h});
}

// Runs in two phases. Up to 1300 ms it poses the cards and glows; afterwards it only steps the
// reveal, and the cards keep their last pose. The switch normally falls at frame 39, where the
// first glow is at its brightest.
int COnlineCardFusionAnime::Step() {
  m_prev_elapsed = m_elapsed;
  m_elapsed = platform::Clock::NowMs() - m_start_time;
  if (m_revealing) {
    if (m_reveal.Step() != 0) return 1;
    m_reveal.Close();
    m_reveal_open = false;
    return 0;
  }
  const int frame = Frames(m_elapsed);
  if (m_params.view != nullptr) m_params.view->SetOpacity(std::clamp(Curve(kViewOpacity, frame), 0, 255));
  DrawCard(0, frame);
  DrawCard(1, frame);
  // True on the one step that crosses 666 ms, however long that step is, so the sound plays once
  // and a slow frame cannot skip it.
  if (m_elapsed > kFusionSoundMs && m_prev_elapsed <= kFusionSoundMs) PlaySoundEffect(kMeetSound);
  DrawGlow(0, frame);
  DrawGlow(1, frame);
  if (m_elapsed > kFusionRevealMs) {
    m_revealing = true;
    // Counts the reveal's time from here and not from its Open over a second earlier, so that it
    // plays from its beginning.
    m_reveal.m_start_time = platform::Clock::NowMs();
    m_reveal.m_elapsed = 0;
    m_reveal.m_prev_elapsed = 0;
    m_reveal.SetVisible(true);
  }
  return 1;
}

// ----------------------------------------------------------- reinforcement

COnlineCardReinforceAnime::COnlineCardReinforceAnime() = default;

COnlineCardReinforceAnime::~COnlineCardReinforceAnime() { FreeSprites(m_p_sprites, kReinforceSprites, m_p_allocator); }

void COnlineCardReinforceAnime::SetUp(const ReinforceAnimeParams& params) {
  m_params = params;
  const IntPoint b = params.base_at;
  const IntPoint m = params.material_at;
  m_rects[0] = {b.x, b.y, kCardW, kCardH};
  m_rects[1] = {m.x, m.y, kCardW, kCardH};
  m_rects[2] = {m.x, m.y, kCardW, kCardH};
  // The glows reach 20 pixels past the 144 by 220 card on each side, hence 184 by 260. The label
  // is as wide, and 78 down puts it in the middle of the card: 78 + 64 + 78 is 220.
  m_rects[3] = {b.x - 20, b.y - 20, 184, 260};
  m_rects[4] = {m.x - 20, m.y - 20, 184, 260};
  m_rects[5] = {b.x - 20, b.y + 78, 184, 64};
  m_displayed = params.experience_before;
  m_bounds = LevelBoundsOf(GetCardLevelForExp(params.experience_before));
}

void COnlineCardReinforceAnime::Open() {
  m_p_allocator = m_params.allocator;
  m_z = m_params.z;
  m_id = kControlId;
  SetParent(nullptr);
  const IntSize screen = GetStartupScreenSize();
  SetRect({0, 0, screen.w, screen.h});
  LoadImageGroup(kImageGroup);
  for (int s = 0; s < kReinforceSprites; ++s) {
    const IntRect r = m_rects[s];
    m_p_sprites[s] = NewSprite(m_p_allocator, r, {r.w, r.h}, m_z + 1 + s, s == 3 || s == 4 ? kOpAdd : kOpNormal);
    CImageSprite* sprite = m_p_sprites[s];
    if (sprite == nullptr || sprite->m_p_own_surface == nullptr) continue;
    COrvexSurface* surface = sprite->m_p_own_surface;
    const IntRect whole{0, 0, r.w, r.h};
    switch (s) {
      case 0:
        if (m_params.base_card >= 0) DrawNetCardSize2(m_params.base_card, surface, m_p_allocator);
        break;
      case 1:
        BlitImagePart(kBackdropPart, whole, surface, kOpNormal, kGeomBilinear);
        break;
      // Exactly one card in the range 0 to 999 is drawn alone; two or three, and also none, go to
      // the stack drawing. `single` keeps the last match, which matters only when there is just
      // one.
      case 2: {
        int below = 0;
        int single = -1;
        for (int32_t card : m_params.material_cards) {
          if (card >= 0 && card < 1000) {
            ++below;
            single = card;
          }
        }
        if (below == 1) {
          DrawNetCardSize2(single, surface, m_p_allocator);
        } else {
          DrawMaterialStack(surface, m_params.material_cards, 3, m_p_allocator);
        }
        break;
      }
      case 3:
      case 4:
        BlitImagePart(kBaseGlowPart, whole, surface, kOpNormal, kGeomBilinear);
        break;
      default:
        BlitImagePart(kLevelUpPart, whole, surface, kOpNormal, kGeomBilinear);
        break;
    }
  }
  AttachSprites();
  m_start_time = platform::Clock::NowMs();
  m_elapsed = 0;
  m_prev_elapsed = 0;
  m_gauge_start = -1;
  m_levelup_start = -1;
  m_state = 0;
  m_request = -1;
  // Comes after the state is reset because it depends on it: NewSprite made the sprites visible,
  // and this hides the label and the base glow until their time.
  SetVisible(true);
}

void COnlineCardReinforceAnime::Close() {
  SetVisible(false);
  DetachSprites();
  FreeSprites(m_p_sprites, kReinforceSprites, m_p_allocator);
  ReleaseImageGroup(kImageGroup);
}

// Decides what shows in each state. During a level-up only the backdrop and the label remain;
// otherwise the label is hidden and the base glow waits for the gauge. State 3 changes nothing, so
// the extra frame pumped after the last step still has its picture.
void COnlineCardReinforceAnime::ApplyStateVisibility() {
  if (m_state == 3) return;
  for (int s = 0; s < kReinforceSprites; ++s) {
    CImageSprite* sprite = m_p_sprites[s];
    if (sprite == nullptr) continue;
    bool shown = m_visible;
    if (m_state == 2) {
      shown = m_visible && (s == 1 || s == 5);
    } else if (s == 3) {
      shown = m_visible && m_gauge_start >= 0;
    } else if (s == 5) {
      shown = false;
    }
    sprite->SetVisible(shown);
  }
}

void COnlineCardReinforceAnime::SetVisible(bool visible) {
  m_visible = visible;
  CView::SetVisible(visible);
  ApplyStateVisibility();
}

int COnlineCardReinforceAnime::AttachSprites() {
  AttachToTop(m_p_sprites, kReinforceSprites);
  return CView::AttachSprites();
}

int COnlineCardReinforceAnime::DetachSprites() {
  LeaveScreen(m_p_sprites, kReinforceSprites);
  return CView::DetachSprites();
}

// State 0 is the flight and the first stretch of gauge, 1 a gauge resumed after a level-up, 2 the
// level-up label and 3 the end. A change is only noted in m_request, and the next step carries it
// out first, so the final values of a stretch get a frame on screen before the label or the end.
int COnlineCardReinforceAnime::Step() {
  m_prev_elapsed = m_elapsed;
  m_elapsed = static_cast<int64_t>(platform::Clock::NowMs() - m_start_time);
  switch (m_request) {
    case 0:
      m_state = 0;
      break;
    case 1:
      m_state = 1;
      // The resumed gauge is timed from here, so the time the label took adds no experience.
      m_gauge_start = m_blink_base = m_elapsed;
      break;
    case 2:
      m_state = 2;
      m_levelup_start = m_elapsed;
      PlaySoundEffect(kLevelUpSound);
      ++m_level_ups;
      break;
    case 3:
      m_state = 3;
      m_request = -1;
      PlaySoundEffect(kEndSound);
      return 0;
    default:
      break;
  }
  m_request = -1;
  const int frame = Frames(m_elapsed);
  const IntPoint material{m_rects[2].x, m_rects[2].y};
  const IntPoint base{m_rects[0].x, m_rects[0].y};
  if (CImageSprite* face = m_p_sprites[2]) {
    const IntPoint at = Lerp(material, base, frame, 16, 23);
    face->SetRectNonVirtual({at.x, at.y, kCardW, kCardH});
    face->SetOpacity(OpacityOf(Curve(kFaceOpacity, frame)));
  }
  if (CImageSprite* glow = m_p_sprites[4]) {
    const IntPoint at = Lerp({m_rects[4].x, m_rects[4].y}, {m_rects[3].x, m_rects[3].y}, frame, 16, 23);
    glow->SetRectNonVirtual({at.x, at.y, m_rects[4].w, m_rects[4].h});
    glow->SetOpacity(OpacityOf(Curve(kTravelOpacity, frame)));
  }
  if (m_state == 0 && m_elapsed > kReinforceSoundMs && m_prev_elapsed <= kReinforceSoundMs) {
    PlaySoundEffect(kMeetSound);
  }
  if (m_gauge_start < 0 && m_elapsed > kGaugeStartMs) {
    m_gauge_start = m_blink_base = m_elapsed;
    PlaySoundEffect(kGaugeSound);
  }
  const bool running = m_gauge_start >= 0 && (m_state == 0 || m_state == 1);
  if (running) {
    // A whole level fills in 2000 ms whatever its width. With bounds 100 to 300 and a start at
    // 150, 500 ms adds 500 * 200 / 2000 = 50 and shows 200. After a level-up the start is the new
    // lower bound. The minimum of 1 keeps equal or reversed bounds from stopping the count or
    // running it backwards.
    const int64_t width = std::max<int64_t>(int64_t{m_bounds.upper} - m_bounds.lower, 1);
    const int64_t from = std::max(m_params.experience_before, m_bounds.lower);
    const int64_t shown = from + (m_elapsed - m_gauge_start) * width / kLevelMs;
    m_displayed = static_cast<int32_t>(std::min<int64_t>(shown, m_params.experience_after));
    // Tested before the end, so a gain that lands exactly on a level boundary still gets its
    // label.
    if (m_displayed >= m_bounds.upper) {
      m_displayed = m_bounds.upper;
      m_request = 2;
      // The next level's bounds go in right away, so the stats shown below already belong to the
      // new level. Once the cap is reached the bounds stay as they are.
      if (m_bounds.upper < m_params.cap) m_bounds = LevelBoundsOf(GetCardLevelForExp(m_bounds.upper));
    } else if (m_displayed >= m_params.experience_after) {
      m_request = 3;
    }
    if (m_params.view != nullptr) m_params.view->ShowReinforceStats(m_displayed, m_bounds, m_params);
    // Moves the blink's base on in whole periods of 500 ms, the table's 15 frames, so a late step
    // does not shift the rhythm.
    if (CImageSprite* blink = m_p_sprites[3]) {
      while (m_elapsed - m_blink_base >= kBlinkMs) m_blink_base += kBlinkMs;
      blink->SetOpacity(OpacityOf(Curve(kBlink, Frames(m_elapsed - m_blink_base))));
    }
  }
  if (m_state == 2 && m_levelup_start >= 0) {
    const int f = Frames(m_elapsed - m_levelup_start);
    if (CImageSprite* label = m_p_sprites[5]) {
      label->SetOpacity(OpacityOf(Curve(kLabelOpacity, f)));
      label->SetRectNonVirtual({m_rects[5].x, m_rects[5].y + Curve(kLabelRise, f), m_rects[5].w, m_rects[5].h});
    }
    // The label has faded by frame 17, which leaves a short pause until 21. The gauge resumes if
    // experience is left to add, as when one gain crosses two levels.
    if (f >= kLevelUpEndFrame) m_request = m_displayed < m_params.experience_after ? 1 : 3;
  }
  ApplyStateVisibility();
  return 1;
}

// ----------------------------------------------------------------- runners

void RunCardFusionAnime(const FusionAnimeParams& params) {
  COnlineCardFusionAnime anime;
  anime.SetUp(params);
  anime.Open();
  while (anime.Step() == 1) CallFramePumpHook();
  anime.Close();
}

void RunCardReinforceAnime(const ReinforceAnimeParams& params) {
  COnlineCardReinforceAnime anime;
  anime.SetUp(params);
  anime.Open();
  while (anime.Step() == 1) CallFramePumpHook();
  CallFramePumpHook();
  anime.Close();
}

}  // namespace online
