// Frame skins: small images cut into three or nine pieces by a fixed table
// keyed by the resource id, stretched to draw a bar or panel of any size.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IMemoryAllocator;
}

struct FrameLayout {
  // 0 three pieces side by side, 1 three pieces stacked, 2 nine pieces.
  int32_t m_kind = 0;
  int32_t m_reserved = 0;
  // Kinds 0 and 1: first cap, middle, last cap; kind 2: the nine pieces
  // row by row.
  IntRect m_pieces[9] = {};
};

// 1 with the layout filled for a skin id, 0 (kind 0) for any other id.
int GetFrameLayout(FrameLayout* layout, int resource_id);
// Loads the resource's texture container; the first image is the skin.
// 0 when the resource cannot be opened or read (nothing kept).
int LoadFrameImage(int resource_id, COrvexSurface** array, int* count, hvgl::IMemoryAllocator* allocator);
// Releases the one surface array held in the slot and clears it.
void ReleaseSurfaceSlot(COrvexSurface** slot);
// Draws the skin into *slot at target: a new W x H surface from the
// allocator when use_existing is 0, else the surface already in the slot.
// Pieces are stretched bilinearly and copied opaque; a piece whose size
// comes out at 0 or less (a target smaller than the caps) is skipped. 1, or
// 0 when the skin cannot be read, the surface cannot be made or the slot is
// empty with use_existing set.
int DrawNineSliceFrame(COrvexSurface** slot, int resource_id, const IntRect& target, hvgl::IMemoryAllocator* allocator,
                       int use_existing);
