/*
 * Plays a timed match-up presentation from start to finish inside one blocking call.
 * RunMatchingAnime collects records, cards, streaks and fame changes into the parameters, then
 * calls Open, repeats Step until it returns 0, and calls Close. Open creates and draws the sprites
 * once; each Step turns the elapsed time into a frame number, from which Animate sets positions
 * and opacities, and FireEvents starts sounds and fades. The interval between the previous and the
 * current elapsed time decides which events fire, and m_dark records whether the screen darkening
 * is on.
 */
#include "online/scenes/matching_anime.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/byte_order.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_pools.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/online_frame_buffer.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "online/client/online_client.h"
#include "online/records/user_record_access.h"
#include "online/scenes/matching_window.h"
#include "online/scenes/online_steps.h"
#include "platform/clock.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/ui_trace.h"

namespace online {
namespace {

// ---- layout ----
constexpr IntSize kLargeArea{1280, 720};
constexpr IntSize kSmallArea{1024, 576};
constexpr int kLargeCardClass = 1;
constexpr int kSmallCardClass = 0;
constexpr int kAnimeGroup = 150;
constexpr int kStreakGroup = 95;
constexpr int kStreakFirst = 1380;
constexpr int kStreakLast = 1388;
constexpr int kFameBarFirst = 2478;
constexpr int kFameBarLast = 2484;
constexpr int kRowBarFirst = 2471;
constexpr int kRowBarLast = 2477;
constexpr int kBarHalf = 160;
constexpr int kBadgeRise = 2507;
constexpr int kBadgeStay = 2508;
constexpr int kEmblem = 2510;
constexpr IntSize kBadgeSize{228, 80};
// Badge surfaces are made 342 x 120, half as large again as the 228 x 80 picture, so that the
// largest scale in kBadgeScale, 150, fits without a new surface.
constexpr int kBadgeSurfacePercent = 150;
constexpr int kOpNormal = 2;
constexpr int kMaxCard = 999;
constexpr int kFameOffset = 140;
constexpr int32_t kFameCap = 999999;
constexpr int32_t kChangeCap = 9999;
constexpr int32_t kStreakCap = 999;
// Streaks below this are still drawn into their sprites, but SetVisible hides the frame and the
// text.
constexpr int kStreakShown = 2;

// Sprite indices.
constexpr int kOwnPanel = 12;
// Indices 0 to 5 are the player's cards and 6 to 11 the opponent's. The layouts, DrawSprites and
// Animate all depend on this numbering.
constexpr int kOpponentPanel = 13;
// The two row bars at 15 and 16 have no names; DrawSprites reaches them as the indices between
// this one and kOwnStreakFrame.
constexpr int kFameBar = 14;
constexpr int kOwnStreakFrame = 17;
constexpr int kOpponentStreakFrame = 18;
constexpr int kOwnBadge = 19;
constexpr int kOpponentBadge = 20;
constexpr int kEmblemLeft = 21;
constexpr int kEmblemRight = 22;
constexpr int kEmblemCentre = 23;
constexpr int kOwnStreakText = 9;
constexpr int kOpponentStreakText = 10;

// Rectangles are relative to the corner of the 1280 x 720 or 1024 x 576 area; m_origin is added
// when a sprite is placed. The order is that of the sprite indices and of the list in DrawTexts.
struct Layout {
  IntRect sprites[kMatchingAnimeSprites];
  IntRect texts[kMatchingAnimeTexts];
};

// The last three sprite rectangles are equal on purpose: the emblem copies start on top of each
// other and only Animate moves two of them apart.
constexpr Layout kSmall{
    {{136, 101, 90, 128}, {136, 245, 90, 128},  {136, 389, 90, 128},  {24, 60, 90, 128},    {24, 204, 90, 128},
     {24, 348, 90, 128},  {798, 101, 90, 128},  {798, 245, 90, 128},  {798, 389, 90, 128},  {910, 60, 90, 128},
     {910, 204, 90, 128}, {910, 348, 90, 128},  {252, 130, 224, 312}, {548, 130, 224, 312}, {252, 461, 520, 36},
     {252, 499, 520, 36}, {252, 529, 520, 36},  {290, 85, 148, 40},   {583, 85, 148, 40},   {250, 8, 228, 80},
     {546, 8, 228, 80},   {384, 164, 256, 248}, {384, 164, 256, 248}, {384, 164, 256, 248}},
    {{464, 467, 96, 24},
     {376, 467, 72, 24},
     {576, 467, 72, 24},
     {472, 507, 80, 20},
     {396, 507, 50, 20},
     {578, 507, 50, 20},
     {472, 537, 80, 20},
     {396, 537, 50, 20},
     {578, 537, 50, 20},
     {305, 95, 120, 20},
     {598, 95, 120, 20}}};

constexpr Layout kLarge{
    {{192, 62, 144, 202},   {192, 286, 144, 202},  {192, 510, 144, 202}, {24, 10, 144, 202},   {24, 234, 144, 202},
     {24, 458, 144, 202},   {944, 62, 144, 202},   {944, 286, 144, 202}, {944, 510, 144, 202}, {1112, 10, 144, 202},
     {1112, 234, 144, 202}, {1112, 458, 144, 202}, {380, 202, 224, 312}, {676, 202, 224, 312}, {380, 533, 520, 36},
     {380, 571, 520, 36},   {380, 601, 520, 36},   {418, 157, 148, 40},  {711, 157, 148, 40},  {378, 80, 228, 80},
     {674, 80, 228, 80},    {512, 236, 256, 248},  {512, 236, 256, 248}, {512, 236, 256, 248}},
    {{592, 539, 96, 24},
     {504, 539, 72, 24},
     {704, 539, 72, 24},
     {600, 579, 80, 20},
     {524, 579, 50, 20},
     {706, 579, 50, 20},
     {600, 609, 80, 20},
     {524, 609, 50, 20},
     {706, 609, 50, 20},
     {433, 167, 120, 20},
     {726, 167, 120, 20}}};

// Text styles, font sizes and alignments (0 left, 1 right, 2 centre).
struct TextLook {
  int style;
  int font;
  int align;
};
constexpr TextLook kTextLooks[kMatchingAnimeTexts] = {{5, 1, 2}, {0, 1, 1}, {0, 1, 0}, {5, 0, 2}, {0, 0, 1}, {0, 0, 0},
                                                      {5, 0, 2}, {0, 0, 1}, {0, 0, 0}, {0, 0, 2}, {0, 0, 2}};

// ---- keys (frame, value); 30 frames a second ----
constexpr InterpolationKey kPanelX[] = {{0, -270}, {0, -270}, {10, 5}, {15, 0}};
// The x keys start 270 pixels off, overshoot the place by 5 at frame 10 and settle at frame 15;
// the opacity is full by frame 10.
constexpr InterpolationKey kPanelOpacity[] = {{0, 0}, {0, 0}, {10, 100}};
constexpr int kOpponentPanelDelay = 10;
constexpr InterpolationKey kRowsOpacity[] = {{0, 0}, {25, 0}, {40, 100}, {360, 100}};
// The jump from 0 at frame 89 to 63 at frame 90 makes the flash appear at once; it then fades out
// by frame 120 while kFlashX moves the copies 100 pixels.
constexpr InterpolationKey kFlashOpacity[] = {{0, 0}, {89, 0}, {90, 63}, {120, 0}, {360, 0}};
constexpr InterpolationKey kFlashX[] = {{0, 0}, {90, 0}, {120, 100}, {360, 100}};
constexpr InterpolationKey kEmblemOpacity[] = {{0, 0}, {65, 0}, {90, 100}, {360, 100}};
constexpr InterpolationKey kEmblemBrightness[] = {{0, 64}, {90, 64}, {105, 255}, {120, 64}, {360, 64}};
constexpr InterpolationKey kBadgeOpacity[] = {{0, 0}, {165, 0}, {172, 100}, {360, 100}};
constexpr InterpolationKey kBadgeScale[] = {{0, 150}, {165, 150}, {172, 100}, {360, 100}};
// Card i of a side starts to fade in at its side's frame plus 5 * i and takes 10 frames. The
// player's last card runs from 45 to 55 and the opponent's from 55 to 65, which is where the
// emblem begins.
constexpr int kOwnCardsFrom = 20;
constexpr int kOpponentCardsFrom = 30;
constexpr int kCardStagger = 5;
constexpr int kCardFade = 10;

// ---- timed events (ms) ----
constexpr uint32_t kOwnPanelSoundMs = 0;
// These moments follow the frame keys at 30 frames a second: 333 ms is the opponent panel's
// ten-frame delay, 2166 ms is about frame 65 and 5500 ms is frame 165. Change a key and its sound
// moment together.
constexpr uint32_t kOpponentPanelSoundMs = 333;
constexpr uint32_t kFadeInMs = 33;
constexpr uint32_t kEmblemSoundMs = 2166;
constexpr uint32_t kRankSoundMs = 5500;
// The fade out takes 1000 ms from here, so it ends at 12000 ms, just as Step stops after
// kMatchingAnimeEndMs.
constexpr uint32_t kFadeOutMs = 11000;
constexpr uint32_t kFadeDurationMs = 1000;
constexpr int kPanelSound = 10;
constexpr int kEmblemSound = 11;
constexpr int kRankSound = 22;
constexpr int kMusic = 22;
constexpr int kDarkeningEffect = 0;
constexpr uint32_t kDarkeningMinZ = 0x100000;

// Make-match result offsets.
constexpr int kOpponentRecordBytes = 160;
constexpr int kOpponentStreak = 380;
// These four fields hold the fame each side would have after a win or a loss, not the difference;
// RunMatchingAnime subtracts the present fame.
constexpr int kOwnWinFame = 392;
constexpr int kOwnLossFame = 396;
constexpr int kOpponentWinFame = 400;
constexpr int kOpponentLossFame = 404;
constexpr int kOwnIdOffset = 160;
constexpr int kOwnStreakOffset = 240 - 60;  // record byte 240, in the detail block

constexpr hvgl::AllocTag kSpriteTag{hvgl::kAllocCategoryGame, 37, 0};

// Percent to 0..255, truncated: 63 gives 160 and 100 gives 255.
int Opacity(int percent) { return percent * 255 / 100; }
int32_t Key(const InterpolationKey* keys, int count, int frame) { return InterpolatePiecewise(frame, keys, count); }
template <int N>
int32_t Key(const InterpolationKey (&keys)[N], int frame) {
  return InterpolatePiecewise(frame, keys, N);
}

// A missing record counts as fame 0, so the rank checks and the texts need no null test of their
// own.
int32_t Fame(const uint8_t* record) { return record != nullptr ? byte_order::LoadLeI32(record + kFameOffset) : 0; }
// a - b and a + b kept inside 32 bits: the service's figures are not
// trusted to be near each other.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Looks the effect up again at each use instead of keeping a pointer, and returns null when there
// is no display manager or screen; each caller tests for that.
COrvexScreenEffect* Darkening() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[kDarkeningEffect] : nullptr;
}

COrvexSurface* SurfaceOf(CImageSprite* sprite) { return sprite != nullptr ? sprite->m_p_own_surface : nullptr; }

// Clears the surface before drawing, so a sprite holds just the latest text. A sprite whose
// creation failed has no surface to draw on and is passed over.
void DrawText(CFontSprite* sprite, const TextLook& look, const char* text) {
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = sprite->m_p_own_surface;
  surface->Clear();
  CTextArea area(surface);
  area.SetFontSize(look.font);
  area.SetStyle(look.style);
  area.m_default_style = look.style;
  area.SetClipRect({0, 0, surface->m_width, surface->m_height});
  area.DrawStringAligned(nullptr, look.align, text);
}

// The interval includes from and excludes to. As the next step's from is this step's to, a moment
// fires in one step only. If the first step still reads 0 ms, the event at 0 does not fire yet;
// the next step starts from 0 again and catches it.
bool Crosses(uint32_t moment, uint32_t from, uint32_t to) { return from <= moment && moment < to; }

}  // namespace

// Both sides must reach the limit: 1920 x 700 still gets the small layout.
bool MatchingAnimeLargeLayout(IntSize screen) { return screen.w >= kLargeArea.w && screen.h >= kLargeArea.h; }

std::string FameChangeText(int32_t change) {
  // Clamping comes first, so negating c below cannot overflow and the text stays within six bytes
  // with its NUL.
  const int32_t c = std::clamp(change, -kChangeCap, kChangeCap);
  char text[16];
  if (c > 0) {
    std::snprintf(text, sizeof text, "+%d", static_cast<int>(c));
    return text;
  }
  if (c < 0) {
    std::snprintf(text, sizeof text, "-%d", static_cast<int>(-c));
    return text;
  }
  return std::string("±"_sj) + "0";
}

std::string WinStreakText(int32_t streak) {
  char text[32];
  // Only the upper end is capped; zero or negative streaks are formatted as they are.
  std::snprintf(text, sizeof text, "%d%s", static_cast<int>(std::min(streak, kStreakCap)), "連勝中"_sj);
  return text;
}

COnlineMatchingAnime::COnlineMatchingAnime() = default;

// Frees the same pieces as Close, for a view destroyed without it; after a Close it relies on
// FreeTo having cleared the pointers passed by address. It neither lifts the darkening nor
// releases the image group, so an opened view needs Close first.
COnlineMatchingAnime::~COnlineMatchingAnime() {
  for (CFontSprite*& text : m_p_texts) {
    if (text == nullptr) continue;
    text->Release();
    FreeTo(&text, m_params.allocator);
  }
  for (CImageSprite*& sprite : m_p_sprites) {
    if (sprite == nullptr) continue;
    sprite->Release();
    FreeTo(&sprite, m_params.allocator);
  }
  if (m_p_background != nullptr) DeleteSurface(m_p_background);
}

// Tests both outcomes, since the changes come from the service and either one might lift the rank.
// The changes are added back to the present fame, in 64 bits and then clamped, before the rank is
// looked up.
bool COnlineMatchingAnime::CanRankRise(int side) const {
  const int32_t f = Fame(side == 0 ? m_params.own_record : m_params.opponent_record);
  const int32_t w = side == 0 ? m_params.own_win_change : m_params.opponent_win_change;
  const int32_t l = side == 0 ? m_params.own_loss_change : m_params.opponent_loss_change;
  const int rank = RankFromValue(f);
  return rank < RankFromValue(Clamp32(int64_t{f} + w)) || rank < RankFromValue(Clamp32(int64_t{f} + l));
}

// The mirror of CanRankRise. Both can be true for one side, for instance when a win lifts the rank
// and a loss lowers it.
bool COnlineMatchingAnime::CanRankFall(int side) const {
  const int32_t f = Fame(side == 0 ? m_params.own_record : m_params.opponent_record);
  const int32_t w = side == 0 ? m_params.own_win_change : m_params.opponent_win_change;
  const int32_t l = side == 0 ? m_params.own_loss_change : m_params.opponent_loss_change;
  const int rank = RankFromValue(f);
  return RankFromValue(Clamp32(int64_t{f} + l)) < rank || RankFromValue(Clamp32(int64_t{f} + w)) < rank;
}

void COnlineMatchingAnime::Open() {
  const IntSize screen = GetStartupScreenSize();
  m_large = MatchingAnimeLargeLayout(screen);
  const IntSize area = m_large ? kLargeArea : kSmallArea;
  // Centres the layout area: 1920 x 1080 gives (320, 180). A screen smaller than 1024 x 576 gives
  // a negative origin, so the outer parts lie off the screen.
  m_origin = {(screen.w - area.w) / 2, (screen.h - area.h) / 2};
  m_id = m_params.control_id;
  // Must be set before DrawSprites and DrawTexts, which place the pictures at m_z + 1 and the
  // texts at m_z + 2, above the background.
  m_z = m_params.z;
  m_p_allocator = m_params.allocator;
  SetParent(nullptr);
  SetRect({0, 0, screen.w, screen.h});
  LoadImageGroup(kAnimeGroup);

  m_p_background = NewOwnedSurface(screen.w, screen.h, m_params.allocator);
  if (m_p_background != nullptr) {
    DrawMatchingPicture(m_p_background);
    CreateSprite({0, 0, screen.w, screen.h});
    SetSpriteSource(m_p_background, {0, 0, screen.w, screen.h});
  }
  DrawSprites();
  DrawTexts();
  AttachSprites();
  // Must follow the drawing: DrawSprites and DrawTexts mark each new sprite visible, and this call
  // hides the badges and streaks that do not apply.
  SetVisible(true);

  if (COrvexScreenEffect* effect = Darkening()) {
    // A duration of 0 darkens without a fade. With the default z of 0x50000 the lower limit
    // 0x100000 wins, which puts the effect above all the sprites made here.
    effect->Start(0, std::max(m_z + 100, kDarkeningMinZ), 255, 0);
    m_dark = true;
  }
  // The clock starts after loading and drawing, so a slow load does not eat into the animation.
  m_start_time = platform::Clock::NowMs();
  m_elapsed = 0;
  m_prev_elapsed = 0;
  PlayBgm(kMusic);
}

void COnlineMatchingAnime::DrawSprites() {
  const Layout& layout = m_large ? kLarge : kSmall;
  const int card_class = m_large ? kLargeCardClass : kSmallCardClass;
  for (int s = 0; s < kMatchingAnimeSprites; ++s) {
    const IntRect r = layout.sprites[s];
    const bool badge = s == kOwnBadge || s == kOpponentBadge;
    const IntSize size =
        badge ? IntSize{r.w * kBadgeSurfacePercent / 100, r.h * kBadgeSurfacePercent / 100} : IntSize{r.w, r.h};
    CImageSprite* sprite = NewFrom<CImageSprite>(m_params.allocator, kSpriteTag);
    // Stored before Create is tried, so that Close and the destructor also free a sprite whose
    // creation fails.
    m_p_sprites[s] = sprite;
    if (sprite == nullptr) continue;
    if (!sprite->Create(m_params.allocator, {m_origin.x + r.x, m_origin.y + r.y}, m_z + 1, size, nullptr, 0)) continue;
    sprite->m_blit.m_operator = kOpNormal;
    sprite->SetVisible(true);
    COrvexSurface* surface = SurfaceOf(sprite);
    if (surface == nullptr) continue;
    surface->Clear();
    const IntRect all{0, 0, r.w, r.h};
    if (s < 2 * kMatchingAnimeSideCards) {
      // Index 8 is card 2 of the opponent: 8 % 6 is 2, and 8 is not below 6.
      const int side_card = s % kMatchingAnimeSideCards;
      const int32_t card =
          s < kMatchingAnimeSideCards ? m_params.own_cards[side_card] : m_params.opponent_cards[side_card];
      // Only card masters 0..999 exist: anything else stays empty.
      if (card >= 0 && card <= kMaxCard) DrawNetCard(m_params.allocator, card, 0, card_class, surface, 0);
    } else if (s == kOwnPanel || s == kOpponentPanel) {
      const uint8_t* record = s == kOwnPanel ? m_params.own_record : m_params.opponent_record;
      if (record != nullptr) DrawNetUserRecordPanel(surface, record);
    } else if (s == kFameBar) {
      DrawSplitGaugeBar(kFameBarFirst, kFameBarLast, &surface, all, kBarHalf, kBarHalf, 1);
    } else if (s < kOwnStreakFrame) {
      DrawSplitGaugeBar(kRowBarFirst, kRowBarLast, &surface, all, kBarHalf, kBarHalf, 1);
    } else if (s == kOwnStreakFrame || s == kOpponentStreakFrame) {
      LoadImageGroup(kStreakGroup);
      DrawFramedBox(kStreakFirst, kStreakLast, &surface, all, m_params.allocator, kOpNormal);
      ReleaseImageGroup(kStreakGroup);
    } else if (badge) {
      // Drawn at full size here; Animate redraws it at the scale of the current frame.
      DrawBadge(s - kOwnBadge, 100);
    } else {
      BlitImagePart(kEmblem, all, surface, kOpNormal, kGeomUnscaled);
    }
  }
}

void COnlineMatchingAnime::DrawTexts() {
  const Layout& layout = m_large ? kLarge : kSmall;
  const int32_t own_fame = Fame(m_params.own_record);
  const int32_t opponent_fame = Fame(m_params.opponent_record);
  char own[16];
  char opponent[16];
  std::snprintf(own, sizeof own, "%d", static_cast<int>(std::min(own_fame, kFameCap)));
  std::snprintf(opponent, sizeof opponent, "%d", static_cast<int>(std::min(opponent_fame, kFameCap)));
  // The order must match Layout::texts and kTextLooks, which are read with the same index; entries
  // 9 and 10 are the streaks that SetVisible may hide.
  const std::string texts[kMatchingAnimeTexts] = {"勇名"_sj,
                                                  own,
                                                  opponent,
                                                  "勝利時"_sj,
                                                  FameChangeText(m_params.own_win_change),
                                                  FameChangeText(m_params.opponent_win_change),
                                                  "敗北時"_sj,
                                                  FameChangeText(m_params.own_loss_change),
                                                  FameChangeText(m_params.opponent_loss_change),
                                                  WinStreakText(m_params.own_streak),
                                                  WinStreakText(m_params.opponent_streak)};
  for (int t = 0; t < kMatchingAnimeTexts; ++t) {
    const IntRect r = layout.texts[t];
    CFontSprite* text = NewFrom<CFontSprite>(m_params.allocator, kSpriteTag);
    m_p_texts[t] = text;
    if (text == nullptr) continue;
    if (!text->Create(m_params.allocator, {m_origin.x + r.x, m_origin.y + r.y}, m_z + 2, {r.w, r.h}, nullptr)) continue;
    text->SetVisible(true);
    DrawText(text, kTextLooks[t], texts[t].c_str());
  }
}

// The side's badge at `scale` percent into its surface, the sprite centred
// on its place; nothing drawn when the side's rank cannot move.
void COnlineMatchingAnime::DrawBadge(int side, int scale) {
  CImageSprite* sprite = m_p_sprites[kOwnBadge + side];
  COrvexSurface* surface = SurfaceOf(sprite);
  if (surface == nullptr) return;
  const IntRect place = (m_large ? kLarge : kSmall).sprites[kOwnBadge + side];
  // Limited to the surface, so a scale above 150 cannot draw outside it.
  const IntSize size{std::min(surface->m_width, kBadgeSize.w * scale / 100),
                     std::min(surface->m_height, kBadgeSize.h * scale / 100)};
  // The whole surface is cleared, as a badge drawn larger in an earlier frame would otherwise
  // leave its edges around a smaller one.
  surface->Clear();
  if (CanRankChange(side)) {
    // The rise picture wins when the rank can move both ways; the other one is shown when the rank
    // can only fall.
    BlitImagePart(CanRankRise(side) ? kBadgeRise : kBadgeStay, {0, 0, size.w, size.h}, surface, kOpNormal,
                  scale == 100 ? kGeomUnscaled : kGeomBilinear);
  }
  // Keeps the centre fixed while the size changes: at 150 percent the badge is 342 x 120, so it
  // starts 57 pixels left of and 20 above its place.
  sprite->SetRectNonVirtual(
      {m_origin.x + place.x + (place.w - size.w) / 2, m_origin.y + place.y + (place.h - size.h) / 2, size.w, size.h});
  ::SetSpriteSource(sprite, {0, 0, size.w, size.h});
}

void COnlineMatchingAnime::Close() {
  SetVisible(false);
  // After a full run the fade out has left the screen dark, so the darkening must be lifted here
  // or it would outlast the presentation.
  if (m_dark) {
    if (COrvexScreenEffect* effect = Darkening()) effect->Stop(0, false);
    m_dark = false;
  }
  // The sprites leave their screen before they are released, so the screen does not keep pointers
  // to freed ones.
  DetachSprites();
  for (CFontSprite*& text : m_p_texts) {
    if (text == nullptr) continue;
    text->Release();
    FreeTo(&text, m_params.allocator);
  }
  for (CImageSprite*& sprite : m_p_sprites) {
    if (sprite == nullptr) continue;
    sprite->Release();
    FreeTo(&sprite, m_params.allocator);
  }
  if (m_p_background != nullptr) DeleteSurface(m_p_background);
  m_p_background = nullptr;
  ReleaseImageGroup(kAnimeGroup);
  DestroySprite();
}

void COnlineMatchingAnime::SetVisible(bool visible) {
  CView::SetVisible(visible);
  for (CImageSprite* sprite : m_p_sprites) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
  for (CFontSprite* text : m_p_texts) {
    if (text != nullptr) text->SetVisible(visible);
  }
  // A badge only where the rank can move; a streak from two wins on.
  const auto hide = [](COrvexSprite* sprite) {
    if (sprite != nullptr) sprite->SetVisible(false);
  };
  // Runs after the loops above because they show everything without distinction. Pieces not yet
  // created are null and skipped.
  if (!CanRankChange(0)) hide(m_p_sprites[kOwnBadge]);
  if (!CanRankChange(1)) hide(m_p_sprites[kOpponentBadge]);
  if (m_params.own_streak < kStreakShown) {
    hide(m_p_sprites[kOwnStreakFrame]);
    hide(m_p_texts[kOwnStreakText]);
  }
  if (m_params.opponent_streak < kStreakShown) {
    hide(m_p_sprites[kOpponentStreakFrame]);
    hide(m_p_texts[kOpponentStreakText]);
  }
}

int COnlineMatchingAnime::AttachSprites() {
  for (CImageSprite* sprite : m_p_sprites) {
    // Sprites already on a screen are left alone, so a repeated call does not attach them twice.
    if (sprite != nullptr && sprite->m_p_screen == nullptr) AttachToTopmostScreen(sprite);
  }
  for (CFontSprite* text : m_p_texts) {
    if (text != nullptr && text->m_p_screen == nullptr) AttachToTopmostScreen(text);
  }
  return CView::AttachSprites();
}

int COnlineMatchingAnime::DetachSprites() {
  for (CImageSprite* sprite : m_p_sprites) {
    if (sprite != nullptr) LeaveSpriteScreen(sprite);
  }
  for (CFontSprite* text : m_p_texts) {
    if (text != nullptr) LeaveSpriteScreen(text);
  }
  return CView::DetachSprites();
}

int COnlineMatchingAnime::Step() {
  m_prev_elapsed = m_elapsed;
  m_elapsed = platform::Clock::NowMs() - m_start_time;
  // Returns before animating or firing events, so the last picture drawn stays until Close.
  if (m_elapsed > kMatchingAnimeEndMs) return 0;
  // Frames come from the clock, not from a count of steps: a slow machine skips frames but keeps
  // the length. The highest value is 359, from 11999 ms.
  Animate(static_cast<int>(uint64_t{m_elapsed} * 30 / 1000));
  FireEvents();
  CallFramePumpHook();
  return 1;
}

void COnlineMatchingAnime::Animate(int frame) {
  const Layout& layout = m_large ? kLarge : kSmall;
  const auto place = [&](int s, int dx) {
    CImageSprite* sprite = m_p_sprites[s];
    if (sprite == nullptr) return;
    const IntRect r = layout.sprites[s];
    // Positions are computed from the layout each time and not from the last position, so skipped
    // frames cause no drift.
    sprite->SetRectNonVirtual({m_origin.x + r.x + dx, m_origin.y + r.y, sprite->m_w, sprite->m_h});
  };
  const auto fade = [&](COrvexSprite* sprite, int percent) {
    if (sprite != nullptr) sprite->SetOpacity(Opacity(percent));
  };
  // The panels slide in, the opponent's from the right ten frames later.
  place(kOwnPanel, Key(kPanelX, frame));
  fade(m_p_sprites[kOwnPanel], Key(kPanelOpacity, frame));
  // The negated key mirrors the player's movement: the panel starts 270 pixels to the right and
  // overshoots 5 to the left at frame 20. For the first ten frames the key function receives a
  // negative frame.
  place(kOpponentPanel, -Key(kPanelX, frame - kOpponentPanelDelay));
  fade(m_p_sprites[kOpponentPanel], Key(kPanelOpacity, frame - kOpponentPanelDelay));
  for (int i = 0; i < kMatchingAnimeSideCards; ++i) {
    for (int side = 0; side < 2; ++side) {
      const int from = (side == 0 ? kOwnCardsFrom : kOpponentCardsFrom) + kCardStagger * i;
      const InterpolationKey keys[] = {{0, 0}, {from, 0}, {from + kCardFade, 100}, {360, 100}};
      fade(m_p_sprites[side * kMatchingAnimeSideCards + i], Key(keys, 4, frame));
    }
  }
  const int rows = Key(kRowsOpacity, frame);
  // Covers the three bars and both streak frames. Only the opacity changes, so a streak frame
  // hidden by SetVisible stays hidden.
  for (int s = kFameBar; s <= kOpponentStreakFrame; ++s) fade(m_p_sprites[s], rows);
  for (CFontSprite* text : m_p_texts) fade(text, rows);
  // The emblem: a still copy fading in, two copies flashing apart.
  const int d = Key(kEmblemBrightness, frame);
  const auto tint = [&](int s, int percent) {
    CImageSprite* sprite = m_p_sprites[s];
    if (sprite == nullptr) return;
    const uint32_t opacity = static_cast<uint32_t>(Opacity(percent));
    sprite->SetOpacity(static_cast<int>(opacity));
    // Opacity goes into the top byte and d into each of the three lower bytes: opacity 255 with d
    // 64 gives 0xFF404040. d stays within 64..255 in the keys, so no byte carries into the next.
    sprite->m_blit.m_tint = (opacity << 24) + static_cast<uint32_t>(d) * 0x010101u;
  };
  const int flash = Key(kFlashOpacity, frame);
  const int spread = Key(kFlashX, frame);
  // Positive offsets move right, so the copy indexed kEmblemLeft travels right and kEmblemRight
  // travels left, up to 100 pixels each.
  place(kEmblemLeft, spread);
  place(kEmblemRight, -spread);
  tint(kEmblemLeft, flash);
  tint(kEmblemRight, flash);
  tint(kEmblemCentre, Key(kEmblemOpacity, frame));
  for (int side = 0; side < 2; ++side) {
    if (!CanRankChange(side)) continue;
    // DrawBadge also resizes and recentres the sprite, so it has to run each frame while the scale
    // falls from 150 to 100.
    DrawBadge(side, Key(kBadgeScale, frame));
    fade(m_p_sprites[kOwnBadge + side], Key(kBadgeOpacity, frame));
  }
}

void COnlineMatchingAnime::FireEvents() {
  const uint32_t from = m_prev_elapsed;
  const uint32_t to = m_elapsed;
  if (Crosses(kOwnPanelSoundMs, from, to)) PlaySoundEffect(kPanelSound);
  if (Crosses(kOpponentPanelSoundMs, from, to)) PlaySoundEffect(kPanelSound);
  if (Crosses(kFadeInMs, from, to) && m_dark) {
    // Starts the one-second fade in. m_dark is cleared even if the screen is gone, so the fade out
    // later is not blocked.
    if (COrvexScreenEffect* effect = Darkening()) effect->Stop(kFadeDurationMs, false);
    m_dark = false;
  }
  if (Crosses(kEmblemSoundMs, from, to)) PlaySoundEffect(kEmblemSound);
  if (Crosses(kRankSoundMs, from, to)) {
    // The sound belongs to the badges and is left out when neither side has one; the trace is
    // written either way.
    if (CanRankChange(0) || CanRankChange(1)) PlaySoundEffect(kRankSound);
    // Every part is in: the panels, the decks, the rows and the emblem.
    TraceAnime("shown", to);
  }
  // The m_dark test prevents starting the effect over one still on; setting the flag afterwards
  // tells Close to lift it.
  if (Crosses(kFadeOutMs, from, to) && !m_dark) {
    if (COrvexScreenEffect* effect = Darkening()) {
      effect->Start(kFadeDurationMs, std::max(m_z + 100, kDarkeningMinZ), 255, 0);
      m_dark = true;
    }
  }
}

void RunMatchingAnime() {
  OnlineUserRecord* user = GetOrvexNet().m_user;
  const int32_t own_id = byte_order::LoadLeI32(g_game_data.m_net_user.data() + kOwnIdOffset);
  // Leaves before anything is requested or created, so there is nothing to undo.
  if (own_id == 0 || user == nullptr) return;
  MatchingAnimeParams params;
  params.allocator = &g_memory_pool8;
  params.own_record = g_game_data.m_net_user.data();
  const uint8_t* match = user->match_result;
  // Only pointers are stored, and the fame is read through them again in each frame by the rank
  // checks, so both records must stay in place and unchanged until Close.
  params.opponent_record = match;  // its first 160 bytes are the opponent's record
  static_assert(kOpponentRecordBytes <= sizeof user->match_result);
  for (int slot = 0; slot < kMatchingAnimeSideCards; ++slot) {
    params.own_cards[slot] = GetMatchOwnOfficer(*user, slot);
    params.opponent_cards[slot] = GetMatchOpponentOfficer(*user, slot);
  }
  // A failed request gives a streak of 0, which hides the player's streak and lets the
  // presentation go on. The opponent's streak needs no request: it is a single byte of the match
  // result, at most 255.
  params.own_streak =
      GetOnlineSteps().RunGetUserDetailData(own_id) ? byte_order::LoadLeI32(user->detail_data + kOwnStreakOffset) : 0;
  params.opponent_streak = match[kOpponentStreak];
  const int32_t own_fame = Fame(params.own_record);
  const int32_t opponent_fame = Fame(params.opponent_record);
  // With a present fame of 1150, a win total of 1200 gives +50 and a loss total of 1120 gives -30.
  params.own_win_change = Clamp32(int64_t{byte_order::LoadLeI32(match + kOwnWinFame)} - own_fame);
  params.opponent_win_change = Clamp32(int64_t{byte_order::LoadLeI32(match + kOpponentWinFame)} - opponent_fame);
  params.own_loss_change = Clamp32(int64_t{byte_order::LoadLeI32(match + kOwnLossFame)} - own_fame);
  params.opponent_loss_change = Clamp32(int64_t{byte_order::LoadLeI32(match + kOpponentLossFame)} - opponent_fame);
  // Created before the view opens and destroyed after it is freed, also when the view could not be
  // allocated.
  CreateOnlineFrameBuffer(&g_memory_pool8);
  COnlineMatchingAnime* anime = NewFrom<COnlineMatchingAnime>(&g_memory_pool8, kSpriteTag);
  if (anime != nullptr) {
    anime->SetParams(params);
    anime->Open();
    TraceAnime("start", 0);
    // Blocks the caller for the whole run; the frame pump called in Step is the loop's only
    // outside work.
    while (anime->Step() != 0) {}
    TraceAnime("end", anime->m_elapsed);
    anime->Close();
    COnlineMatchingAnime* done = anime;
    FreeTo(&done, &g_memory_pool8);
  }
  DestroyOnlineFrameBuffer();
}

}  // namespace online
