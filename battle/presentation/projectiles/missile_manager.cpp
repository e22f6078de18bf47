/*
 * Flies projectiles over the battle's picture: a head on an arc, a tail of dots behind it, and the
 * launch, trail and impact effects of its effect set. Open has to run first, as Launch refuses an
 * empty pool. Launch fills a free record, and Update then moves each active one until its flight
 * time and a short rest are over. Pool 0 runs on battle time, the other on frame time. Start, end
 * and current points leave the scroll out, while the head and dots include it, so a camera move
 * shifts only those two.
 */
#include "battle/presentation/projectiles/missile_manager.h"

#include <algorithm>

#include "battle/presentation/map_view/battle_map_view.h"
#include "battle/units/projectile_kinds.h"

namespace battle {

const MissileEffectSet kMissileEffectSetTable[kMissileEffectSets] = {
    {57, 57, 57, 0, 0, -1},  {57, 8, 57, 0, 0, -1},  {57, 16, 57, 0, 0, -1},  {14, 12, 57, 0, 3, -1},
    {26, 11, 57, 0, 7, 147}, {27, 9, 57, 0, 7, 147}, {57, 10, 57, 0, 0, 139}, {49, 57, 57, 0, 7, -1},
    {50, 57, 57, 0, 7, -1},  {51, 57, 57, 0, 7, -1}, {44, 57, 57, 0, 7, -1},  {45, 57, 57, 0, 7, -1},
    {46, 57, 57, 0, 7, -1},  {47, 57, 57, 0, 7, -1}, {48, 57, 57, 0, 7, -1},
};

const ProjectileLook kProjectileLooks[10] = {
    {0, 8, 0, 0}, {0, 8, 0, 0},  {0, 0, 1, 1},  {0, 0, 1, 1}, {0, 0, 1, 2},
    {0, 0, 2, 3}, {64, 8, 2, 4}, {8, 32, 2, 5}, {0, 0, 2, 6}, {48, 4, 0, 0},
};

namespace {

// The blocks of the streak rows, columns 0..15.
constexpr uint32_t kBlueStreak[16] = {0xA0F0F0F0, 0xA0F0F0F0, 0xA0E0E0F0, 0xB0F0F0F0, 0xA04060E0, 0xA06060E0,
                                      0xA0C0D0F0, 0xA0C0C0F0, 0xA0A0C0F0, 0xA080C0F0, 0xA080A0E0, 0xA080A0E0,
                                      0xA08080E0, 0xA08080E0, 0xA06080E0, 0xA06060E0};
constexpr uint32_t kRedStreak[16] = {0xA0F0F0F0, 0xA0F0F0F0, 0xA0F0E0E0, 0xB0F0F0F0, 0xA0E06040, 0xA0E06060,
                                     0xA0F0D0C0, 0xA0F0C0C0, 0xA0F0C0A0, 0xA0E0A080, 0xA0E0A080, 0xA0E08080,
                                     0xA0E08060, 0xA0D06060, 0xA0D06060, 0xA0D06060};
constexpr uint32_t kFlatBlue = 0xA080A0E0;
constexpr uint32_t kFlatOrange = 0xA0E0A080;

// Launch makes the row as 4 x style + colour, so styles 0 and 1 share the streaks and style 2 is
// flat. Colours 0 and 1 are blue, 2 and 3 red or orange: style 2 with colour 3 is row 11, flat
// orange.
uint32_t BlockColour(int column, int row) {
  switch (row) {
    case 0:
    case 1:
    case 4:
    case 5:
      return kBlueStreak[column];
    case 2:
    case 3:
    case 6:
    case 7:
      return kRedStreak[column];
    case 8:
    case 9:
      return kFlatBlue;
    default:
      return kFlatOrange;
  }
}

constexpr int32_t kDotSizesArrow[kMissileDots] = {1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Holds a 64-bit result at the int32_t limits where a plain cast would lose the high bits.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

PartImage BuildDotImage() {
  PartImage image;
  image.width = kDotImageWidth;
  image.height = kDotImageHeight;
  image.pixels.resize(static_cast<size_t>(kDotImageWidth) * kDotImageHeight);
  // Each colour fills a block of 4 x 4 pixels: pixel (9, 34) lies in column 2, row 8.
  for (int y = 0; y < kDotImageHeight; ++y)
    for (int x = 0; x < kDotImageWidth; ++x)
      image.pixels[static_cast<size_t>(y) * kDotImageWidth + x] = BlockColour(x / 4, y / 4);
  return image;
}

int32_t DotSize(int32_t style, int32_t zoom, int i) {
  if (zoom != 0 || style == 2 || i < 0 || i >= kMissileDots) return 1;
  return kDotSizesArrow[i];
}

// Closing first stops what still flies, along with its launch effects, before the records are
// replaced.
int CBtlMissileManager::Open(int32_t zoom) {
  Close();
  zoom_ = zoom & 1;
  dot_image_ = BuildDotImage();
  for (int pool = 0; pool < kPools; ++pool) {
    pools_[pool].assign(static_cast<size_t>(kPoolSizes[pool]), CBtlProjectile{});
    next_free_[pool] = 0;
  }
  return 1;
}

void CBtlMissileManager::Close() {
  for (auto& pool : pools_) {
    for (CBtlProjectile& p : pool)
      if (p.active) Stop(&p);
    pool.clear();
    pool.shrink_to_fit();
  }
  next_free_[0] = next_free_[1] = 0;
  dot_image_ = PartImage{};
}

int CBtlMissileManager::ActiveCount(int pool) const {
  return static_cast<int>(
      std::count_if(pools_[pool].begin(), pools_[pool].end(), [](const CBtlProjectile& p) { return p.active; }));
}

// The projectile holds its launch effect until here; the pointer is cleared so that a second Stop
// does not stop the effect again.
void CBtlMissileManager::Stop(CBtlProjectile* p) {
  p->active = false;
  for (MissileDot& d : p->dots) d.visible = d.attached = false;
  if (p->launch_effect != nullptr) around_->StopEffect(p->launch_effect);
  p->launch_effect = nullptr;
}

// The head only decides whether the impact is on the screen, edges included; the effect and sound
// are placed at the target point.
void CBtlMissileManager::Impact(const CBtlProjectile& p, MeshPoint head) {
  const MeshPoint screen = around_->ScreenSize();
  if (head.x < 0 || head.x > screen.x || head.y < 0 || head.y > screen.y) return;
  const MissileEffectSet& set = kMissileEffectSetTable[p.effect_set];
  const MeshPoint scroll = around_->Scroll();
  const MeshPoint at = {scroll.x + p.end.x, scroll.y + p.end.y};
  if (set.impact != kNoEffect) around_->StartEffect(set.impact, at, false);
  if (set.impact_sound != kNoSound) around_->PlaySoundAt(set.impact_sound, around_->FieldUnder(at));
}

// A plain shot keeps the kind's arc, speed and style but uses effect set 0. These launches go to
// pool 0.
int CBtlMissileManager::LaunchProjectileKind(int kind, FieldPos from, FieldPos to, int32_t colour, bool plain) {
  if (kind < 0 || kind >= kProjectileKinds) return 0;
  const ProjectileLook& look = kProjectileLooks[kind];
  return Launch(from, to, look.arc, ProjectileSpeed(kind), look.gravity, colour, look.style,
                plain ? 0 : look.effect_set, 0);
}

// Returns 1 only when a projectile takes flight; a target too near returns 0 although its impact
// is played.
int CBtlMissileManager::Launch(FieldPos from, FieldPos to, int32_t arc, int32_t speed, int32_t gravity, int32_t colour,
                               int32_t style, int32_t effect_set, int pool) {
  if (pool < 0 || pool >= kPools || pools_[pool].empty() || around_->Silent()) return 0;
  if (speed == 0 || effect_set < 0 || effect_set >= kMissileEffectSets) return 0;
  std::vector<CBtlProjectile>& records = pools_[pool];
  const int size = static_cast<int>(records.size());
  int index = -1;
  // The search starts after the slot used last and wraps round. With all slots busy the launch is
  // refused, and no flying projectile is replaced.
  for (int k = 0; k < size; ++k) {
    const int i = (next_free_[pool] + k) % size;
    if (!records[i].active) {
      index = i;
      break;
    }
  }
  if (index < 0) return 0;
  CBtlProjectile& p = records[index];
  style = std::clamp(style, 0, 2);
  colour &= 3;
  p.style = style;
  p.effect_set = effect_set;
  p.arc = arc;
  p.gravity = gravity;
  p.start = around_->Project(from);
  p.end = around_->Project(to);
  p.current = p.previous = p.start;
  const MeshPoint scroll = around_->Scroll();
  const int32_t lift = zoom_ == 1 ? (arc + 4) / 2 : arc + 4;
  const MeshPoint head = {scroll.x + p.start.x, scroll.y + p.start.y - lift};
  const int32_t distance = VectorLength(to.x - from.x, to.y - from.y);
  // The distance is in field units, not picture pixels. Impact reads the end point and effect set,
  // so those are filled in before this test; the record stays inactive and its slot free.
  if (distance < speed) {
    // Nearer than one millisecond of flight: only the impact.
    Impact(p, head);
    return 0;
  }
  p.active = true;
  p.first_frame = true;
  p.elapsed = p.previous_elapsed = 0;
  // A distance of 1200 at speed 4 flies for 300 ms.
  p.flight_ms = std::max(1, distance / speed);
  const int64_t t = p.flight_ms;
  // Heights are in 1/1024 pixel. The speed is solved so that the height at the end of the flight
  // is -arc, which cancels the arc in the lift. With t 300, gravity 8 and arc 64 it is (11250 -
  // 65536) / 300 = -180; at 300 ms the rise comes to -64, and the head ends 4 pixels above the
  // target.
  p.vertical_speed = gravity != 0 ? Saturate((t * t / gravity - int64_t{arc} * 1024) / t) : 0;
  p.ring_index = 0;
  p.head = head;
  for (int i = 0; i < kMissileDots; ++i) {
    MissileDot& d = p.dots[i];
    d.x = head.x;
    d.y = head.y;
    d.visible = false;
    d.block_column = i;
    d.block_row = 4 * style + colour;
    d.size = DotSize(style, zoom_, i);
    d.attached = true;
  }
  p.launch_effect = nullptr;
  const MissileEffectSet& set = kMissileEffectSetTable[effect_set];
  if (set.launch != kNoEffect)
    p.launch_effect = around_->StartEffect(set.launch, head, (set.flags & kMissileLaunchLoops) != 0);
  next_free_[pool] = (index + 1) % size;
  return 1;
}

void CBtlMissileManager::Update(int32_t battle_ms, int32_t frame_ms, MeshPoint camera_move) {
  for (int pool = 0; pool < kPools; ++pool)
    for (CBtlProjectile& p : pools_[pool])
      if (p.active) Advance(&p, pool == 0 ? battle_ms : frame_ms, camera_move);
}

void CBtlMissileManager::Advance(CBtlProjectile* p, int32_t dt, MeshPoint move) {
  const bool paused = around_->Paused();
  if (!paused) p->previous_elapsed = p->elapsed;
  p->elapsed += dt;
  int32_t t = p->elapsed;
  // These points include the scroll, so they move against the camera to stay over the same ground.
  for (MissileDot& d : p->dots) {
    d.x -= move.x;
    d.y -= move.y;
  }
  p->head.x -= move.x;
  p->head.y -= move.y;
  const int32_t T = p->flight_ms;
  // Style 1 rests 500 ms after its flight, the others 100: with a flight of 300 ms they stop once
  // past 800 and 400.
  if (p->elapsed > T + (p->style == 1 ? 500 : 100)) {
    Stop(p);
    return;
  }
  bool feed_ring = true;
  if (p->elapsed > T) {
    // The impact plays in the frame that passes the flight time. A frame
    // that ended exactly on it still counts as before the impact.
    if (p->previous_elapsed <= T && !paused) Impact(*p, p->head);
    if (p->style == 1) {
      // The head holds at the end for 300 ms, then slips back along its path by a third of the
      // further time: with T 300 and 750 elapsed, t is 300 - 150 / 3 = 250. The ring is not fed,
      // so the tail does not turn round.
      t = std::max(0, T + std::min(0, T - p->elapsed + 300) / 3);
      feed_ring = false;
    }
  }
  if (!paused) p->previous = p->current;
  const int64_t span = std::max(T, 1);
  p->current.x = p->start.x + Saturate(int64_t{p->end.x - p->start.x} * t / span);
  p->current.y = p->start.y + Saturate(int64_t{p->end.y - p->start.y} * t / span);
  const int64_t h = p->gravity != 0 ? int64_t{p->vertical_speed} * t - int64_t{t} * t / p->gravity : 0;
  int32_t rise = Saturate((p->arc + h) >> 10);
  int32_t lift = p->arc + 4;
  if (zoom_ == 1) {
    rise /= 2;
    lift /= 2;
  }
  const MeshPoint scroll = around_->Scroll();
  const MeshPoint head = {scroll.x + p->current.x, scroll.y + p->current.y - rise - lift};
  // This points backwards, from the new head to the old one, so the dots trail behind. The old
  // head has already been shifted with the camera, which leaves only the projectile's own motion.
  FieldPos direction{p->head.x - head.x, p->head.y - head.y};
  if (direction.x == 0 && direction.y == 0) return;
  ScaleVectorTo(direction, &direction, 100);
  if (!paused) p->head = head;
  const MeshPoint fresh = {direction.x, direction.y};
  // All eight entries take the first direction, so later averages do not read leftovers from the
  // slot's last flight. The dots appear from the next moving frame on.
  if (p->first_frame) {
    for (MeshPoint& r : p->ring) r = fresh;
    p->first_frame = false;
    return;
  }
  MeshPoint used;
  if (paused || !feed_ring) {
    used = p->ring[p->ring_index];
  } else {
    p->ring_index = (p->ring_index + 1) & 7;
    p->ring[p->ring_index] = fresh;
    // Higher speed levels average fewer directions: 8, 4, 2 and 1 for levels 0 to 3.
    const int n = std::max(1, 8 >> std::clamp(around_->SpeedLevel(), 0, 3));
    int32_t sx = 0, sy = 0;
    for (int k = 0; k < n; ++k) {
      sx += p->ring[(p->ring_index - k) & 7].x;
      sy += p->ring[(p->ring_index - k) & 7].y;
    }
    used = {sx / n, sy / n};
  }
  const MissileEffectSet& set = kMissileEffectSetTable[p->effect_set];
  if ((set.flags & kMissileNoDots) == 0) {
    int32_t length = zoom_ == 1 ? 8 : 16;
    const MeshPoint back = p->ring[(p->ring_index - 3) & 7];
    // Both directions are about 100 long, so straight flight gives a product near 10000, and one
    // below 50 means a turn of about a right angle or more. The tail is halved then and in the
    // first 200 ms, except for style 1.
    if (p->style != 1 && (t < 200 || back.x * fresh.x + back.y * fresh.y < 50)) length /= 2;
    PlaceDots(p, used, length);
  }
  if (p->launch_effect != nullptr && (set.flags & kMissileLaunchFollowsHead) != 0)
    around_->MoveEffect(p->launch_effect, p->head);
  if (set.trail != kNoEffect) around_->StartEffect(set.trail, p->head, false);
}

void CBtlMissileManager::PlaceDots(CBtlProjectile* p, MeshPoint direction, int32_t length) {
  const int32_t norm = VectorLength(direction.x, direction.y);
  int32_t along = 0;
  for (int i = 0; i < kMissileDots; ++i) {
    MissileDot& d = p->dots[i];
    // The limit is inclusive: length 8 shows dots 0 to 8.
    if (i > length) {
      d.visible = false;
      continue;
    }
    const int32_t w = d.size;
    // Averaged directions can cancel to zero; the dots then all sit on the head. Otherwise each
    // starts where the one before ends: sizes 1, 1, 2, 2 give offsets 0, 1, 2, 4.
    const int32_t ox = norm != 0 ? direction.x * along / norm : 0;
    const int32_t oy = norm != 0 ? direction.y * along / norm : 0;
    d.x = p->head.x + ox - w / 2;
    d.y = p->head.y + oy - w / 2;
    d.visible = true;
    along += w;
  }
}

// Rescales flying projectiles by the ratio of the picture sizes; their elapsed and flight times
// stay as they are, so none lands earlier or later.
void CBtlMissileManager::SetZoom(int32_t zoom) {
  zoom &= 1;
  const int32_t ow = BattleMapView::ImageWidth(zoom_), oh = BattleMapView::ImageHeight(zoom_);
  const int32_t nw = BattleMapView::ImageWidth(zoom), nh = BattleMapView::ImageHeight(zoom);
  const MeshPoint scroll = around_->Scroll();
  auto scale = [&](MeshPoint* q) {
    q->x = static_cast<int32_t>(int64_t{q->x} * nw / ow);
    q->y = static_cast<int32_t>(int64_t{q->y} * nh / oh);
  };
  for (auto& pool : pools_)
    for (CBtlProjectile& p : pool) {
      if (!p.active) continue;
      for (int i = 0; i < kMissileDots; ++i) p.dots[i].size = DotSize(p.style, zoom, i);
      scale(&p.start);
      scale(&p.end);
      scale(&p.current);
      scale(&p.previous);
      // The arc's height is left out here; the next unpaused Advance that moves the head works it
      // in again.
      p.head = {scroll.x + p.current.x, scroll.y + p.current.y};
    }
  zoom_ = zoom;
}

}  // namespace battle
