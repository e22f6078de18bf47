// Blit shortcuts with the usual defaults, boxes of any size drawn from 1, 3,
// 6 or 9 consecutive atlas parts, the standard panel frame, the two-sided
// split gauge, the additive layer of the loading indicator and the bundles
// that load or release fixed sets of image groups.
//
// Operators are BlitDescriptor operator numbers (0 opaque copy, 2 blend by
// source alpha, 3 blend with alpha = max, 4 and 6 saturating add); geometry
// 0 unscaled, 1 bilinear. Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IMemoryAllocator;
}

// One blit at full opacity and neutral tint; nothing for a null destination.
void BlitSurfaceOp(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                   int geometry, int op);
void BlitSurfaceTinted(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                       uint32_t tint, uint8_t opacity, int geometry, int op);
// The part's sheet and rectangle as the source.
void BlitImagePart(int part, const IntRect& dst_rect, COrvexSurface* dst, int op, int geometry);

// Adds the layer's region {point, rect's size} onto the target at rect
// (saturating, blended by the layer's alpha), clears the layer and copies
// the sum back into it at the same place.
void AccumulateLayer(COrvexSurface* target, const IntRect& rect, COrvexSurface* layer, IntPoint point);

// Draws parts first..last as a box into *holder at box. An empty holder
// gets a new w x h surface from the allocator (cleared), kept by the
// holder's owner. Counts 1 (stretched bilinearly), 3 (a 3-slice, horizontal
// when the first part lies left of the second), 6 (top and bottom bands) and
// 9 (a 9-slice); any other count draws nothing. 1 on success; 0, holder
// untouched, when last < first, and 0, holder null, when the surface cannot
// be made. Pieces whose group is not loaded are skipped, and so is a middle
// that would tile by zero.
int DrawFramedBox(int first, int last, COrvexSurface** holder, const IntRect& box, hvgl::IMemoryAllocator* allocator,
                  int op);
// Parts 783..791 as a 9-slice with operator 3 into an existing surface,
// loading and releasing group 80 around it.
void DrawStandardPanelFrame(COrvexSurface* surface, int x, int y, int w, int h);
// A horizontal two-sided gauge from parts a..a+3 and b-2..b (see the .cpp).
// 0 when not enabled or the holder is empty.
int DrawSplitGaugeBar(int left_first, int right_last, COrvexSurface** holder, const IntRect& rect, int left_length,
                      int right_length, int enabled);

void LoadOrReleaseImageGroup(int group, int load);
void LoadOrReleaseImageGroup80(int load);
// Load: 10..21 then 80; release: 80 then 21..10.
void LoadImageGroups10To21(int load);
// Load: 6..9 then 80; release: 80 then 9..6.
void LoadImageGroups6To9(int load);
