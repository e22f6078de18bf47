// Arrows, bolts, shells and the route display's direction markers: streaks
// of small dots flying in the map picture from one field point to another,
// with an optional arc, and the effects and sound of their launch and
// impact. Pure presentation: the combat has settled the damage already.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/presentation/map_view/part_pictures.h"

namespace battle {

// The effect kind that means "no effect" and the sound id for "no sound".
inline constexpr int32_t kNoEffect = 57;
inline constexpr int32_t kNoSound = -1;

struct MissileEffectSet {
  int32_t launch;
  int32_t impact;
  int32_t trail;
  int32_t reserved;
  int32_t flags;
  int32_t impact_sound;
};
// Flags of an effect set.
inline constexpr int32_t kMissileLaunchFollowsHead = 0x1;
inline constexpr int32_t kMissileNoDots = 0x2;
inline constexpr int32_t kMissileLaunchLoops = 0x4;

inline constexpr int kMissileEffectSets = 15;
extern const MissileEffectSet kMissileEffectSetTable[kMissileEffectSets];

// How a projectile kind looks in flight (its speed is the kind table's).
struct ProjectileLook {
  int32_t arc;
  int32_t gravity;
  int32_t style;
  int32_t effect_set;
};
extern const ProjectileLook kProjectileLooks[10];

inline constexpr int32_t kDotImageWidth = 64;
inline constexpr int32_t kDotImageHeight = 48;
inline constexpr int kMissileDots = 16;
// The dot image: 4 x 4 blocks of one translucent colour each; dot i of a
// projectile of style s and army colour d shows block (i, 4 s + d).
PartImage BuildDotImage();
// The size of dot i (pixels) for a style at a zoom.
int32_t DotSize(int32_t style, int32_t zoom, int i);

// What the projectiles ask of the battle around them (the scene gives the
// real one; tests give a double).
class MissileSurroundings {
 public:
  virtual ~MissileSurroundings() = default;
  virtual bool Silent() = 0;
  virtual bool Paused() = 0;
  // The battle's speed level, 0..2.
  virtual int32_t SpeedLevel() = 0;
  virtual int32_t Zoom() = 0;
  // The picture's screen offset and the screen's size.
  virtual MeshPoint Scroll() = 0;
  virtual MeshPoint ScreenSize() = 0;
  // A field position (map units x 1024) to its picture point at the
  // battle's zoom, through the mesh layer of its cell.
  virtual MeshPoint Project(FieldPos at) = 0;
  // The field position under a screen point.
  virtual FieldPos FieldUnder(MeshPoint screen) = 0;
  // Effects: started at a screen point (null when none could start), moved
  // and stopped.
  virtual void* StartEffect(int32_t kind, MeshPoint at, bool loop) = 0;
  virtual void MoveEffect(void* effect, MeshPoint at) = 0;
  virtual void StopEffect(void* effect) = 0;
  virtual void PlaySoundAt(int32_t id, FieldPos at) = 0;
};

// One dot of a streak: its block of the dot image, size and screen place.
struct MissileDot {
  int32_t x = 0;
  int32_t y = 0;
  int32_t size = 1;
  int32_t block_column = 0;
  int32_t block_row = 0;
  bool visible = false;
  // On the battle screen (from the launch until the projectile stops).
  bool attached = false;
};

struct CBtlProjectile {
  MeshPoint current{};
  MeshPoint previous{};
  MeshPoint start{};
  MeshPoint end{};
  MeshPoint head{};
  MeshPoint ring[8]{};
  int32_t style = 0;
  bool active = false;
  bool first_frame = false;
  int32_t elapsed = 0;
  int32_t previous_elapsed = 0;
  int32_t flight_ms = 0;
  int32_t arc = 0;
  int32_t vertical_speed = 0;
  int32_t gravity = 0;
  int32_t ring_index = 0;
  int32_t effect_set = 0;
  void* launch_effect = nullptr;
  MissileDot dots[kMissileDots];
};

class CBtlMissileManager {
 public:
  static constexpr int kPools = 2;
  static constexpr int kPoolSizes[kPools] = {512, 64};

  explicit CBtlMissileManager(MissileSurroundings* around) : around_(around) {}
  void SetSurroundings(MissileSurroundings* around) { around_ = around; }

  // At battle open: the dot image and both pools, every record inactive
  // with its dots hidden. The zoom is the battle's.
  int Open(int32_t zoom);
  // Stops every projectile and frees the pools and the dot image.
  void Close();
  bool is_open() const { return !pools_[0].empty(); }

  // Launches a projectile (field positions in map units x 1024) into a
  // pool; 1 on success, 0 when silent, the pool is full or the target is
  // nearer than one millisecond of flight (then only the impact plays).
  int Launch(FieldPos from, FieldPos to, int32_t arc, int32_t speed, int32_t gravity, int32_t colour, int32_t style,
             int32_t effect_set, int pool);
  // A projectile of a kind into pool 0; `plain` drops its effects and sound.
  int LaunchProjectileKind(int kind, FieldPos from, FieldPos to, int32_t colour, bool plain);
  // Every frame: pool 0 advances with battle time, pool 1 with frame time.
  // `camera_move` is the camera's last movement (the picture moved under
  // the projectiles by it).
  void Update(int32_t battle_ms, int32_t frame_ms, MeshPoint camera_move);
  void SetZoom(int32_t zoom);

  const PartImage& dot_image() const { return dot_image_; }
  const CBtlProjectile& projectile(int pool, int index) const { return pools_[pool][index]; }
  int ActiveCount(int pool) const;
  int32_t zoom() const { return zoom_; }

 private:
  void Stop(CBtlProjectile* p);
  void Advance(CBtlProjectile* p, int32_t dt, MeshPoint move);
  void Impact(const CBtlProjectile& p, MeshPoint head);
  void PlaceDots(CBtlProjectile* p, MeshPoint direction, int32_t t);

  MissileSurroundings* around_;
  int32_t next_free_[kPools] = {};
  std::vector<CBtlProjectile> pools_[kPools];
  PartImage dot_image_;
  int32_t zoom_ = 0;
};

}  // namespace battle
