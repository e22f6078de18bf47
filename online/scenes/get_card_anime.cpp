/*
 * Runs the card reveal as a blocking loop: SetParams stores the place, card and allocator, Open
 * builds the sprites from them, Step advances until it returns 0, and Close takes everything down.
 * The calls must come in that order. Step works out the frame from the clock rather than from a
 * count of steps, so a slow machine drops frames instead of stretching the animation. The sprites
 * are shared through m_p_sprites, where a slot may be null or lack a surface, and the drawing
 * methods skip such slots.
 */
#include "online/scenes/get_card_anime.h"

#include "foundation/file_wait.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "platform/clock.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/owned_objects.h"

namespace online {
namespace {

// Layout and timing of the reveal.
constexpr int32_t kControlId = 4096;
constexpr int kImageGroup = 150;
constexpr int kBannerPart = 2509;
constexpr int kSparklePart = 2506;
constexpr int kCardSizeClass = 3;
constexpr int32_t kOpNormal = 2;
constexpr int32_t kOpAdd = 6;
// Open puts the sprites one above this key and the darkening one below it, so the card stays
// bright over the dimmed screen.
constexpr uint32_t kPlayZ = 0x10000000;
constexpr uint32_t kDimMs = 1000;
constexpr int32_t kDimAmount = 178;
constexpr int kDimEffect = 0;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr hvgl::AllocTag kSpriteTag{hvgl::kAllocCategoryGame, 37, 0};

// How each sprite is combined with the screen, by sprite index. Drawing into the sprites' own
// surfaces uses kOpNormal throughout.
constexpr int32_t kSpriteOps[kRevealSpriteCount] = {kOpNormal, kOpAdd, kOpNormal, kOpAdd,
                                                    kOpAdd,    kOpAdd, kOpAdd,    kOpAdd};

// Looked up afresh by both Open and Close instead of being stored, so no pointer into a screen is
// held during the animation. Null when there is no display manager or no screen.
COrvexScreenEffect* DarkeningEffect() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[kDimEffect] : nullptr;
}

COrvexSurface* SurfaceOf(CImageSprite* sprite) { return sprite != nullptr ? sprite->m_p_own_surface : nullptr; }

}  // namespace

COnlineGetCardAnime::COnlineGetCardAnime() = default;

// Catches sprites left over when Close was not run. It does not stop the darkening or release the
// image group, so an opened animation must still go through Close.
COnlineGetCardAnime::~COnlineGetCardAnime() {
  for (CImageSprite*& sprite : m_p_sprites) {
    if (sprite == nullptr) continue;
    sprite->Release();
    FreeTo(&sprite, m_p_allocator);
  }
}

// The allocator is kept, not owned, and must outlive the sprites because they are freed back to
// it.
void COnlineGetCardAnime::SetParams(IntPoint origin, int32_t card_id, uint32_t z, hvgl::IMemoryAllocator* allocator,
                                    int dim) {
  m_origin_x = origin.x;
  m_origin_y = origin.y;
  m_card_id = card_id;
  m_z = z;
  m_p_allocator = allocator;
  m_dim_screen = dim;
  m_start_time = 0;
  m_elapsed = 0;
  m_prev_elapsed = 0;
}

void COnlineGetCardAnime::Open() {
  const IntSize screen = GetStartupScreenSize();
  m_id = kControlId;
  SetParent(nullptr);
  SetRect({0, 0, screen.w, screen.h});
  LoadImageGroup(kImageGroup);
  // A card that is not a loaded master 0..999 leaves the card sprites
  // empty; the animation still runs its time.
  const bool card = IsRevealableCard(m_card_id);
  for (int s = 0; s < kRevealSpriteCount; ++s) {
    const IntRect r = RevealSpriteRect(s);
    CImageSprite* sprite = NewFrom<CImageSprite>(m_p_allocator, kSpriteTag);
    // Stored before Create is tried, so a sprite whose creation fails is still released by Close
    // or the destructor.
    m_p_sprites[s] = sprite;
    if (sprite == nullptr) continue;
    if (!sprite->Create(m_p_allocator, {m_origin_x + r.x, m_origin_y + r.y}, m_z + 1, {r.w, r.h}, nullptr, 0)) continue;
    sprite->m_blit.m_operator = kSpriteOps[s];
    sprite->SetVisible(true);
    COrvexSurface* surface = SurfaceOf(sprite);
    if (surface == nullptr) continue;
    surface->Clear();
    // Sprites 0 and 1 carry the same card drawing and differ in their operator, the second being
    // added over the first. Sprite 2 has no branch here because DrawBanner fills it after the
    // loop.
    if (s <= 1) {
      if (card) DrawNetCard(m_p_allocator, m_card_id, 0, kCardSizeClass, surface, 0);
    } else if (s == 3) {
      BlitImagePart(kBannerPart, {0, 0, r.w / 2, r.h / 2}, surface, kOpNormal, kGeomUnscaled);
    } else if (s >= 4) {
      BlitImagePart(kSparklePart, {0, 0, r.w, r.h}, surface, kOpNormal, kGeomUnscaled);
    }
  }
  DrawBanner(0);
  AttachSprites();
  // The clock starts after loading and drawing, so the time these take does not shorten the
  // animation.
  m_start_time = platform::Clock::NowMs();
  m_elapsed = 0;
  m_prev_elapsed = 0;
  if (m_dim_screen != 0) {
    if (COrvexScreenEffect* effect = DarkeningEffect()) {
      effect->Start(kDimMs, m_z - 1, kDimAmount, 0);
      // Set only when the effect really started, so that Close stops no darkening that this
      // animation did not begin.
      m_dimmed = true;
    }
  }
}

void COnlineGetCardAnime::Close() {
  if (m_dimmed) {
    if (COrvexScreenEffect* effect = DarkeningEffect()) effect->Stop(kDimMs, false);
    m_dimmed = false;
  }
  // The sprites leave the screen before they are freed, otherwise the screen would be left holding
  // dead pointers.
  DetachSprites();
  for (CImageSprite*& sprite : m_p_sprites) {
    if (sprite == nullptr) continue;
    sprite->Release();
    FreeTo(&sprite, m_p_allocator);
  }
  ReleaseImageGroup(kImageGroup);
}

void COnlineGetCardAnime::SetVisible(bool visible) {
  for (CImageSprite* sprite : m_p_sprites) {
    if (sprite != nullptr) sprite->SetShownByOwner(visible);
  }
  CView::SetVisible(visible);
}

int COnlineGetCardAnime::AttachSprites() {
  for (CImageSprite* sprite : m_p_sprites) {
    // A sprite already on a screen is passed over, so a repeated call does not attach it twice.
    if (sprite != nullptr && sprite->m_p_screen == nullptr) AttachToTopmostScreen(sprite);
  }
  return CView::AttachSprites();
}

int COnlineGetCardAnime::DetachSprites() {
  for (CImageSprite* sprite : m_p_sprites) {
    if (sprite != nullptr) LeaveSpriteScreen(sprite);
  }
  return CView::DetachSprites();
}

// Input is ignored while the application is inactive, so typing in another window does not skip
// the reveal. Only a negative IsKeyDown result counts as held.
bool COnlineGetCardAnime::SkipAsked() const {
  if (g_app_active == 0) return false;
  return IsKeyDown(kLeftButton) < 0 || IsKeyDown(kRightButton) < 0 || IsAnyKeyDown();
}

int COnlineGetCardAnime::Step() {
  m_prev_elapsed = m_elapsed;
  // Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFFF0 and a
  // current value of 0x10 give 32 ms.
  m_elapsed = platform::Clock::NowMs() - m_start_time;
  if (m_elapsed >= kRevealEndMs) return 0;
  // Drain the queue so the held states read below are current.
  CallMessagePumpHook();
  // An early press is not remembered, but a key still held when the skip time is reached ends the
  // reveal on that step.
  if (SkipAsked() && m_elapsed >= kRevealSkipMs) return 0;
  const int frame = RevealFrame(m_elapsed);
  for (int s = 0; s < kRevealSpriteCount; ++s) {
    if (m_p_sprites[s] != nullptr) m_p_sprites[s]->SetOpacity(RevealOpacity(s, frame));
  }
  DrawBanner(frame);
  PlaceSparkles(frame);
  // Plays the sound once, on the first step after time has moved on. With steps at 0, 16 and 33 ms
  // it plays at 16: at 0 nothing has elapsed, and at 33 the previous value is 16.
  if (m_elapsed >= 1 && m_prev_elapsed == 0) PlaySoundEffect(kRevealSound);
  return 1;
}

// The surface keeps the size it was created with, while the banner is scaled into its top-left
// corner. The sprite's rect and source are then both set to the scaled size, so the unused rest of
// the surface is not shown. The size made in Open must therefore cover the largest banner rect.
void COnlineGetCardAnime::DrawBanner(int frame) {
  CImageSprite* banner = m_p_sprites[2];
  COrvexSurface* surface = SurfaceOf(banner);
  if (surface == nullptr) return;
  const IntRect r = RevealBannerRect({m_origin_x, m_origin_y}, frame);
  surface->Clear();
  BlitImagePart(kBannerPart, {0, 0, r.w, r.h}, surface, kOpNormal, kGeomBilinear);
  banner->SetRectNonVirtual(r);
  ::SetSpriteSource(banner, {0, 0, r.w, r.h});
}

// The sparkles keep their size and change only their place, computed from the box origin and the
// frame instead of from the previous position, so skipped frames cause no drift.
void COnlineGetCardAnime::PlaceSparkles(int frame) {
  for (int s = 4; s < kRevealSpriteCount; ++s) {
    CImageSprite* sparkle = m_p_sprites[s];
    COrvexSurface* surface = SurfaceOf(sparkle);
    if (surface == nullptr) continue;
    const IntRect rest = RevealSpriteRect(s);
    surface->Clear();
    BlitImagePart(kSparklePart, {0, 0, rest.w, rest.h}, surface, kOpNormal, kGeomUnscaled);
    const IntPoint at = RevealSparklePlace({m_origin_x, m_origin_y}, s, frame);
    sparkle->SetRectNonVirtual({at.x, at.y, rest.w, rest.h});
  }
}

// The frame hook runs only after a step that returned 1, so Close follows directly once the
// animation ends or is skipped.
void PlayGetCardAnime(int32_t card_id, hvgl::IMemoryAllocator* allocator) {
  const IntSize screen = GetStartupScreenSize();
  COnlineGetCardAnime anime;
  anime.SetParams({(screen.w - kRevealBoxWidth) / 2, (screen.h - kRevealBoxHeight) / 2}, card_id, kPlayZ, allocator, 1);
  anime.Open();
  while (anime.Step() == 1) CallFramePumpHook();
  anime.Close();
}

}  // namespace online
