// Effect animations: 56 kinds of short sprite animations, each an image
// strip with normalised frame rectangles and a frame rate, played from four
// pools of slots made at start-up (256, 128, 128 and 64), so playing one
// never allocates. A slot's position is in battle-map coordinates and
// follows the camera's scrolling unless the kind is screen-fixed or the
// slot follows another.
//
// Effect kind file, little-endian: u32 frame count, f32 fps, f32 scale of
// the second view's image, u32 flags, frame count x 24-byte frames {f32 u,
// v, w, h, pivot u, pivot v}, i32 width, i32 height, width x height pixels.
// Flags: bit 0 pool 1 (z 1056), bit 1 pool 2 (z 4096), else pool 0 (z 768)
// with the depth test; bit 2 screen-fixed; bits 3/4/5 operators 4/8/14
// with premultiplied images; bit 6 depth lowered by 4096; bit 7 one image
// for both views.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/sprites/sprite.h"

namespace hvgl {
class IInputStream;
class IMemoryAllocator;
}  // namespace hvgl

inline constexpr int kEffectKindCount = 56;
inline constexpr int kEffectNeverStarted = 56;
inline constexpr int kEffectCustom = 57;
inline constexpr int kEffectPoolCount = 4;
inline constexpr int kEffectPoolSizes[kEffectPoolCount] = {256, 128, 128, 64};
inline constexpr int kEffectSlotCount = 576;
inline constexpr uint32_t kMaxEffectFrames = 4096;
inline constexpr int32_t kMaxEffectImageSide = 4096;

inline constexpr uint32_t kEffectPool1 = 0x01;
inline constexpr uint32_t kEffectPool2 = 0x02;
inline constexpr uint32_t kEffectScreenFixed = 0x04;
inline constexpr uint32_t kEffectAdd = 0x08;
inline constexpr uint32_t kEffectSub = 0x10;
inline constexpr uint32_t kEffectOp14 = 0x20;
inline constexpr uint32_t kEffectDeep = 0x40;
inline constexpr uint32_t kEffectOneImage = 0x80;

struct EffectFrameDef {
  float m_u;
  float m_v;
  float m_w;
  float m_h;
  float m_pivot_u;
  float m_pivot_v;
};
static_assert(sizeof(EffectFrameDef) == 24);

struct EffectKindHeader {
  uint32_t m_frame_count;
  float m_fps;
  float m_view1_scale;
  uint32_t m_flags;
};
static_assert(sizeof(EffectKindHeader) == 16);

struct EffectKindDef {
  EffectKindHeader m_header{};
  EffectFrameDef* m_p_frames = nullptr;
};

struct EffectFade {
  int32_t m_vx = 0;
  int32_t m_vy = 0;
  int32_t m_move_ms = 0;
  int32_t m_fade_in_ms = 0;
  int32_t m_fade_out_ms = 0;
};

class CEffectAnime {
 public:
  CEffectAnime() = default;
  virtual ~CEffectAnime();
  CEffectAnime(const CEffectAnime&) = delete;
  CEffectAnime& operator=(const CEffectAnime&) = delete;

  int Bind(COrvexSurface* image, EffectKindDef* def);
  int Start(EffectKindDef* def, COrvexSurface* image, int kind, uint32_t depth, int loop, int restart,
            EffectFade* fade);
  void Stop();
  // -1 when nothing was drawn.
  int Tick(IntPoint delta, int32_t ms);
  void SetFollowTarget(CEffectAnime* target) { m_p_follow = target; }
  void SetPos(IntPoint pos);
  void SetVisible(bool visible) { m_sprite.SetVisible(visible); }
  bool IsVisible() const { return (m_sprite.m_flags & kSpriteVisible) != 0; }
  void SetOpacity(int opacity) { m_sprite.SetOpacity(opacity); }
  void SetTint(uint32_t tint) { m_sprite.m_blit.m_tint = tint; }
  void SetZ(uint32_t z);
  void SetTintPreset(int preset);
  // The offset used: 4096 for a deep kind, else 0; the sprite's constant
  // depth is depth - offset, or 0 when that would not be positive.
  uint32_t SetDepth(uint32_t depth);

  int32_t m_elapsed_ms = 0;
  int32_t m_duration_ms = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_loop = 0;
  int32_t m_active = 0;
  int32_t m_alive = 0;
  int32_t m_kind = kEffectNeverStarted;
  CEffectAnime* m_p_follow = nullptr;
  COrvexSprite m_sprite;
  COrvexSurface* m_p_image = nullptr;
  EffectKindDef* m_p_def = nullptr;
  EffectFade* m_p_fade = nullptr;

 private:
  void ApplyKind();
};

struct EffectManagerState {
  uint32_t m_next[kEffectPoolCount] = {};
  CEffectAnime* m_pools[kEffectPoolCount] = {};
  COrvexSurface* m_p_images = nullptr;  // kind k: view 0 at k, view 1 at 56 + k
  EffectKindDef* m_p_kinds = nullptr;
  int32_t m_scroll_dx = 0;
  int32_t m_scroll_dy = 0;
  int32_t m_view = 0;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

  // Clears the record and makes it the one the effect functions use.
  static void Init(EffectManagerState* state);
};

// The record Init made current, or null.
EffectManagerState* CurrentEffectManager();
// Makes the state the one the manager's functions use, as it stands (null:
// none); returns the one they used before.
EffectManagerState* SetCurrentEffectManager(EffectManagerState* state);

// Builds the pools from memory pool 9, loads the 56 kinds and binds every
// slot. 0 (and "bad effect kind %d" in the log) for a missing or refused
// kind.
int CreateEffectManager();
// Reads one kind file into the definition and the view-0 image (planes
// from the allocator). 0 for a refused file.
int ReadEffectKind(hvgl::IInputStream* stream, EffectKindDef* def, COrvexSurface* image,
                   hvgl::IMemoryAllocator* allocator);

CEffectAnime* PlayEffectAnime(int kind, IntPoint pos, uint32_t depth, int loop, uint32_t bias);
CEffectAnime* PlayCustomEffect(COrvexSurface* image, EffectKindDef* def, EffectFade* fade, IntPoint pos,
                               uint32_t depth);
void TickEffects(int32_t dx, int32_t ms, int32_t dy);
void StopAllEffects();
void StopSpecialEffects();
void RebindEffectsForView(int view);
void ScrollEffects();
// Releases what CreateEffectManager made (tests and exit).
void DestroyEffectManager();
