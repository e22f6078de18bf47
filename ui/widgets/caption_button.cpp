/*
 * Draws buttons whose caption is painted, state by state, over a copy of a skinned background.
 * SetupStrButton creates the image and background surfaces, SetStateImageParts paints the
 * backgrounds, and RedrawCaptions copies a background into its image and draws the text on top.
 * The background stays free of text, so a caption can change without drawing the skin again. Setup
 * has to come first, since the later steps draw into its surfaces.
 */
#include "ui/widgets/caption_button.h"

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/fills.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"

namespace {

constexpr hvgl::AllocTag kWidgetTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr uint32_t kCaptionColour = 0x000A172A;
constexpr int32_t kCaptionStyles[kButtonStateCount] = {10, 11, 12, 12, 13, 13};
constexpr uint32_t kPlainBackground = 0xFF806040;
constexpr int kFrameFirst = 783, kFrameLast = 791;
constexpr int kFrameInset = 5;
constexpr int kOpOpaque = 0;
constexpr int kOpBlendMax = 4 * kBlitOpNormal + kAlphaBlendMax;

// Placement new builds the surface in the allocator's block, and m_allocator records where that
// block came from. Null comes back for a missing allocator or a failed allocation; the pixel
// planes are left to the caller.
COrvexSurface* NewSurfaceObject(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kWidgetTag);
  if (block == nullptr) return nullptr;
  auto* surface = new (block) COrvexSurface();
  surface->m_allocator = allocator;
  return surface;
}

// The frame of parts 783..791 over the whole background.
void DrawFrame(COrvexSurface* background) {
  COrvexSurface* holder = background;
  DrawFramedBox(kFrameFirst, kFrameLast, &holder, {0, 0, background->m_width, background->m_height}, nullptr,
                kOpOpaque);
}

}  // namespace

// Parts 882..885 and runs starting at 350..373 sit on the framed plate of
// 783..791; other single parts on a plain fill; other runs cover the whole
// background.
void DrawStateBackground(int part, COrvexSurface* background, int n) {
  if (background == nullptr) return;
  const int w = background->m_width, h = background->m_height;
  if (n <= 1) {
    IntRect rect{0, 0, 0, 0};
    COrvexSurface* sheet = GetImagePart(part, &rect);
    if (part >= 882 && part <= 885) {
      DrawFrame(background);
      if (sheet != nullptr) {
        BlitSurfaceOp({kFrameInset, 0, rect.w, rect.h}, rect, background, sheet, kGeomUnscaled, kOpBlendMax);
      }
    } else {
      background->FillRect({0, 0, w, h}, kPlainBackground);
      if (sheet != nullptr) BlitSurfaceRect(rect, background, sheet, {0, 0});
    }
    return;
  }
  COrvexSurface* holder = background;
  if (part >= 350 && part <= 373) {
    DrawFrame(background);
    // A run is part to part + n - 1, so 350 with n = 3 uses 350 to 352. Both sides are inset: on a
    // background 100 wide the box starts at x = 5 and is 90 wide.
    DrawFramedBox(part, part + n - 1, &holder, {kFrameInset, 0, w - 2 * kFrameInset, h}, nullptr, kOpBlendMax);
  } else {
    DrawFramedBox(part, part + n - 1, &holder, {0, 0, w, h}, nullptr, kOpOpaque);
  }
}

COrvexStrButton::COrvexStrButton() {
  for (uint32_t& c : m_colours) c = kCaptionColour;
  SetTextColors(kCaptionStyles);
}

COrvexStrButton::~COrvexStrButton() { COrvexStrButton::ReleaseGraphics(); }

void COrvexStrButton::ReleaseGraphics() {
  // The pointers are nulled because the destructor comes through here again after an explicit
  // release and must not delete a surface twice.
  for (COrvexSurface*& background : m_backgrounds) {
    DeleteSurface(background);
    background = nullptr;
  }
  COrvexButton::ReleaseGraphics();
}

void COrvexStrButton::OnMouseMove(const RoutedInput& input) {
  // The qualified call runs CView's own handling and passes over any override in the parent's
  // class.
  if (m_forward_mouse_move != 0 && m_p_parent != nullptr) m_p_parent->CView::OnMouseMove(input);
  CButton::OnMouseMove(input);
}

// States are built in order and the first failure ends the loop. An image is stored before its
// background is attempted, so the last state reached may have an image alone; RedrawCaptions copes
// with that.
void COrvexStrButton::CreateStateSurfaces() {
  for (int s = 0; s < kButtonStateCount; ++s) {
    COrvexSurface* image = NewSurfaceObject(m_p_allocator);
    if (image == nullptr) return;
    if (AllocSurfacePlanes(image, m_w, m_h, false, m_p_allocator) == 0) {
      DeleteSurface(image);
      return;
    }
    image->Clear();
    m_state_images[s] = image;
    m_state_rects[s] = IntRect{0, 0, m_w, m_h};
    COrvexSurface* background = NewSurfaceObject(m_p_allocator);
    if (background == nullptr) return;
    if (background->Create(m_w, m_h, m_p_allocator) == 0) {
      DeleteSurface(background);
      return;
    }
    background->Clear();
    m_backgrounds[s] = background;
  }
}

void COrvexStrButton::SetStateImageParts(const int32_t parts[kButtonStateCount], int n) {
  DrawStateBackground(parts[0], m_backgrounds[0], n);
  // One missing background ends the call here, with state 0 perhaps drawn but no rect changed.
  for (const COrvexSurface* background : m_backgrounds) {
    if (background == nullptr) return;
  }
  m_state_rects[0] = IntRect{0, 0, m_backgrounds[0]->m_width, m_backgrounds[0]->m_height};
  for (int s = 1; s < kButtonStateCount; ++s) {
    DrawStateBackground(parts[s], m_backgrounds[s], n);
    m_state_rects[s] = IntRect{0, 0, m_backgrounds[s]->m_width, m_backgrounds[s]->m_height};
  }
}

void COrvexStrButton::SetTextColors(const int32_t styles[kButtonStateCount]) {
  for (int s = 0; s < kButtonStateCount; ++s) m_styles[s] = styles[s];
  // From here on RedrawCaptions uses the styles and ignores m_colours.
  m_style_mode = 1;
}

void COrvexStrButton::SetFontSize(int size) {
  if (size >= 0 && size <= 2) m_font_size = size;
}

void COrvexStrButton::SetCaption(const char* text, const IntRect* rect, int alignment) {
  if (text != nullptr) {
    CopyTextBounded(m_caption, text, 255);
    // A null rect is stored as an empty one, which RedrawCaptions takes to mean the whole button.
    // With a null text, rect and alignment are ignored as well.
    m_caption_rect = rect != nullptr ? *rect : IntRect{0, 0, 0, 0};
    m_alignment = alignment;
  }
  RedrawCaptions();
}

void COrvexStrButton::RedrawCaptions() {
  CTextArea area;
  area.SetFontSize(m_font_size);
  area.m_char_gap = m_char_gap;
  area.m_line_gap = m_line_gap;
  const IntRect r = (m_caption_rect.w != 0 || m_caption_rect.h != 0) ? m_caption_rect : IntRect{0, 0, m_w, m_h};
  for (int s = 0; s < kButtonStateCount; ++s) {
    // States 2 and 3 move the caption by m_down_offset, state 1 by m_over_offset. With the default
    // {2, 1}, a clip rect at (10, 5) moves to (12, 6).
    const IntPoint offset = (s == 2 || s == 3) ? m_down_offset : s == 1 ? m_over_offset : IntPoint{0, 0};
    COrvexSurface* image = m_state_images[s];
    if (image == nullptr) break;
    COrvexSurface* background = m_backgrounds[s];
    if (background != nullptr) {
      // Copying the background wipes the previous caption. It comes before the empty-caption test
      // so that an emptied caption leaves the bare background.
      BlitSurfaceRect({0, 0, background->m_width, background->m_height}, image, background, {0, 0});
    }
    if (m_caption[0] == '\0') continue;
    area.SetTarget(image);
    area.SetClipRect({r.x + offset.x, r.y + offset.y, r.w, r.h});
    if (m_style_mode != 0) {
      SetTextAreaStyle(m_styles[s], &area);
    } else {
      area.SetColours(m_colours[s], 0);
    }
    area.DrawStringAligned(&m_anchor, m_alignment, m_caption);
  }
  Refresh();
}

void SetupStrButton(CView* parent, uint32_t z, COrvexStrButton* button, const IntRect& rect, int32_t id,
                    hvgl::IMemoryAllocator* allocator) {
  if (button == nullptr) return;
  SetupWidget(allocator, id, rect, button, z, parent);
  // The surfaces are sized from m_w and m_h, so this follows SetupWidget, which is given the rect
  // and the allocator.
  button->CreateStateSurfaces();
  button->m_flags |= kButtonOwnsImages;
}

void SetStrButtonStateParts(COrvexStrButton* button, const int32_t parts[kButtonStateCount], int parts_per_state) {
  if (button != nullptr) button->SetStateImageParts(parts, parts_per_state);
}

// ---- narration buttons ----

bool ShowsNarrationToParent(const CView* view) {
  return (view->m_flags & kViewEnabled) && (view->m_flags & kViewBubble) && view->m_p_parent != nullptr;
}

void SetNarrationTexts(char* a, char* b, const char* text_a, const char* text_b) {
  // Emptying first means a null text clears its old line, unlike SetCaption, where null keeps it.
  a[0] = '\0';
  b[0] = '\0';
  if (text_a != nullptr) CopyTextBounded(a, text_a, kNarrationBytes);
  if (text_b != nullptr) CopyTextBounded(b, text_b, kNarrationBytes);
}
