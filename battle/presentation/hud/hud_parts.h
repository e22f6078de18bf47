// The HUD's small drawing steps over image parts: a part's sprite in a
// window, and parts or surfaces copied into a window's own surfaces.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/blit_interface/blit_params.h"
#include "ui/sprites/sprite_kinds.h"

class CView;
namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

// A part's sprite under the window at z, hidden and on the topmost screen;
// a part not loaded leaves it empty.
void HudPartSprite(CImageSprite* s, IntPoint at, uint32_t z, int32_t part, CView* window,
                   hvgl::IMemoryAllocator* allocator);
// `from` of `src` drawn into `to` of `dst` (nothing without pixels).
void HudBlit(COrvexSurface* dst, COrvexSurface* src, IntRect from, IntRect to, int op, int32_t opacity = 255,
             uint32_t tint = kTintNeutral, int geometry = kGeomUnscaled);
// `from_in_part` of a part (the whole part when its width is 0) drawn into
// `dst` at `at`; nothing when the part is not loaded.
void HudBlitPart(COrvexSurface* dst, int32_t part, IntRect from_in_part, IntPoint at, int op,
                 uint32_t tint = kTintNeutral);

// A view added under an open window goes on its screen at once (views
// attached before the window opens go on with it).
void AttachSpritesIfWindowOpen(CView* view);

}  // namespace battle
