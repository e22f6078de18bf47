// The pieces the scene pages draw with: a plain container view, boxes
// (an image sprite with a surface of its own holding a framed box) and
// text sprites (a font sprite with a text block drawn into an area). Each
// piece comes from the page's allocator and goes back to it.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class CFontSprite;
class CImageSprite;
class COrvexSprite;
class CParamView2;
class CView;
struct ParamViewLayout;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

// The framed boxes the pages draw: image group and its parts.
struct FrameParts {
  int group;
  int first;
  int last;
};
inline constexpr FrameParts kPlainFrame{69, 726, 734};
inline constexpr FrameParts kRowFrame{70, 735, 743};
inline constexpr FrameParts kGaugeBack{114, 1805, 1807};
inline constexpr FrameParts kGaugeFill{113, 1802, 1804};
inline constexpr FrameParts kPlateFrame{52, 642, 650};

// A visible, enabled plain view attached to `parent` at `rect`; null when
// it cannot be had.
CView* NewContainerView(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* parent);
// Detaches, releases and frees it; nothing for an empty slot.
void DeleteContainerView(CView** view, hvgl::IMemoryAllocator* allocator);

// A hidden image sprite at `rect` (relative to `owner`) over a cleared
// surface of its own; null when it cannot be had.
CImageSprite* NewBoxSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* owner);
// The box drawn over the whole surface, its group loaded just around it.
void DrawBoxFrame(CImageSprite* sprite, const FrameParts& parts);
void DeleteBoxSprite(CImageSprite** sprite, hvgl::IMemoryAllocator* allocator);

// A hidden font sprite with its surface cleared; null when it cannot be
// had.
CFontSprite* NewTextSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* owner);
// Clears the surface and draws the text block in `area` (font size 0,
// style 0, vertically centred; alignment 0 left, 1 right, 2 centre).
void DrawTextBlock(CFontSprite* sprite, const IntRect& area, int alignment, const char* text, int line_gap = 4);
void DeleteTextSprite(CFontSprite** sprite, hvgl::IMemoryAllocator* allocator);

// A hidden parameter panel titled `title`, child of `parent`.
CParamView2* NewTitlePanel(hvgl::IMemoryAllocator* allocator, const IntRect& rect, int32_t id, uint32_t z,
                           const ParamViewLayout& layout, CView* parent, const char* title);
void DeleteParamPanel(CParamView2** panel, CView* parent, hvgl::IMemoryAllocator* allocator);

// Screen registration of a page's own sprites; null is ignored.
void AttachPageSprite(COrvexSprite* sprite);
void DetachPageSprite(COrvexSprite* sprite);

}  // namespace online
