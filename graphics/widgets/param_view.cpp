/*
 * Gives the background, title, value and extra cells of a labelled bar a surface and a sprite
 * each, kept in arrays that share one cell index. Create stores the layout, makes the first cells
 * and draws the skin; CreateValueCells adds extra cells later with the allocator and geometry
 * Create left behind. The text setters clear and redraw only the surface of their own cell, so the
 * skin stays as it is. ReleaseGraphics takes down each sprite before the surface it shows.
 */
#include "graphics/widgets/param_view.h"

#include <algorithm>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_column.h"

namespace {

constexpr hvgl::AllocTag kCellTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kCellSpriteOperator = 2;

constexpr int kTitleStyle = 6;
constexpr int kCompactTitleStyle = 7;
constexpr int kCompactTextY = 5;
constexpr int kTextY = 8;
constexpr int kArrowCellWidth = 20;

// Skins.
constexpr int kFramedFirst = 726, kFramedLast = 734, kFramedGroup = 69;
constexpr int kCompactFirst = 744, kCompactLast = 746, kCompactGroup = 71;
constexpr int kBarGroup = 46, kAltBarGroup = 48, kAltBarGroupNoValue = 49;
constexpr int kBarFirst = 614, kAltBarFirst = 628, kAltBarFirstNoValue = 633;
constexpr int kSqueezedJoinWidth = 10;
constexpr int kFillerHalf = 10;  // the filler part's first and second ten columns

constexpr int kArrowGroup = 83;
constexpr int kArrowPart = 893, kAltArrowPart = 894;
constexpr int kArrowOperator = 2;

COrvexSurface* PartSheet(int part, IntRect* rect) {
  *rect = IntRect{};
  return GetImagePart(part, rect);
}

// Opaque piece of a part's rectangle at (x, 0), stretched when the sizes
// differ; nothing for an empty piece.
void Piece(COrvexSurface* target, COrvexSurface* sheet, const IntRect& src, const IntRect& dst) {
  if (sheet == nullptr || src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return;
  BlitSurfaceStretch(dst, src, target, sheet);
}

void ApplyColour(CTextArea* area, const ParamTextColour& c) {
  area->SetColours(c.colour, c.colour2);
  area->m_edge_colour = c.edge_colour;
  area->m_edge_colour2 = c.edge_colour2;
  area->m_effect = TextEffectOfKind(c.effect_kind);
}

}  // namespace

CParamView2::CParamView2() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

CParamView2::~CParamView2() = default;

void CParamView2::Create(const IntRect& rect, hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z,
                         const ParamViewLayout& layout, CView* parent) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_layout = layout;
  m_text_y = (layout.look & kParamLookCompact) != 0 ? kCompactTextY : kTextY;
  m_arrow_cell_width = kArrowCellWidth;
  // These fields and m_rect are set before any cell is made: CreateTextCell takes the sprite
  // height from m_rect.h, and CreateCellSprite reads the allocator and m_z_key.
  m_z_key = z;
  m_p_allocator = allocator;
  m_id = id;
  m_z = z;
  CField::SetParent(parent);
  CView::SetRect(rect);
  // Every style goes back to 0 here, so an owner's choice in m_text_styles has to come after
  // Create and before the text is drawn.
  std::fill(std::begin(m_text_styles), std::end(m_text_styles), 0);
  std::fill(std::begin(m_alignments), std::end(m_alignments), 0);
  std::fill(std::begin(m_cell_x), std::end(m_cell_x), 0);
  std::fill(std::begin(m_cell_w), std::end(m_cell_w), 0);
  std::fill(std::begin(m_arrow_flags), std::end(m_arrow_flags), 0);
  m_rect = rect;

  m_p_cell_surfaces[kBackgroundCell] = NewOwnedSurface(rect.w, rect.h, allocator);
  m_cell_w[kBackgroundCell] = rect.w;
  CreateCellSprite(kBackgroundCell, 0, rect.w, rect.h);

  if (layout.title_width > 0) {
    CreateTextCell(kTitleCell, layout.title_x, layout.title_width, layout.title_alignment);
    m_text_styles[kTitleCell] = (layout.look & kParamLookCompact) != 0 ? kCompactTitleStyle : kTitleStyle;
  }
  if (layout.value_width > 0) {
    if ((layout.look & kParamLookSplit) == 0) {
      CreateTextCell(kValueCell, layout.value_x, layout.value_width, layout.value_alignment);
    } else {
      // The arrow keeps its 20 pixels and the two values share the rest: a value width of 120
      // gives 50, 20 and 50, starting at value_x, value_x + 50 and value_x + 70. An odd rest
      // leaves the last pixel unused. Only the new value takes the layout's alignment; the old one
      // is left-aligned.
      const int half = (layout.value_width - m_arrow_cell_width) / 2;
      CreateTextCell(kValueCell, layout.value_x, half, 0);
      CreateTextCell(kArrowCell, layout.value_x + half, m_arrow_cell_width, 0);
      DrawCellText(kArrowCell, "→"_sj);
      CreateTextCell(kSecondValueCell, layout.value_x + half + m_arrow_cell_width, half, layout.value_alignment);
    }
  }
  // Drawn last, because the skin depends on the value cell widths recorded above.
  DrawBackground();
}

// The geometry is recorded before the surface is made. HasValueCell looks only at the recorded
// width, so the skin keeps its value section even when the value cell got no surface.
void CParamView2::CreateTextCell(int n, int x, int w, int alignment) {
  m_cell_x[n] = x;
  m_cell_w[n] = w;
  m_alignments[n] = alignment;
  if (w <= 0) return;
  m_p_cell_surfaces[n] = NewOwnedSurface(w, kTextCellHeight, m_p_allocator);
  if (m_p_cell_surfaces[n] != nullptr) m_p_cell_surfaces[n]->m_flags |= kSurfaceGlyphRenderer;
  CreateCellSprite(n, x, w, m_rect.h);
}

void CParamView2::CreateCellSprite(int n, int x, int w, int h) {
  COrvexSurface* surface = m_p_cell_surfaces[n];
  if (surface == nullptr || m_p_allocator == nullptr) return;
  void* block = m_p_allocator->Alloc(static_cast<int>(sizeof(COrvexSprite)), &kCellTag);
  if (block == nullptr) return;
  auto* sprite = new (block) COrvexSprite();
  SetupSprite(surface, sprite, n == kBackgroundCell ? m_z_key : m_z_key + 1, this, kCellSpriteOperator);
  ::SetSpriteSource(sprite, {0, 0, w, h});
  sprite->SetRectNonVirtual({x, 0, w, h});
  // A new sprite starts visible whatever state the bar is in, so a bar that is to stay hidden
  // needs SetVisible(false) after its cells exist.
  sprite->SetVisible(true);
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  // m_p_screen records only a registration that succeeded; ReleaseGraphics relies on it to know
  // whether the sprite has to be taken off a screen.
  if (screen != nullptr && AddSpriteToScreen(sprite, screen)) sprite->m_p_screen = screen;
  m_p_cell_sprites[n] = sprite;
}

void CParamView2::CreateValueCells(const ParamCellDef* defs, int count) {
  // A count of 17 makes no cells at all rather than the first 16. Create has to come first,
  // because it sets the allocator and clears the arrow flags.
  if (defs == nullptr || count < 0 || count > kExtraCellCount || m_p_allocator == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const ParamCellDef& d = defs[i];
    if (d.width <= 0) continue;
    CreateTextCell(kFirstExtraCell + i, d.x, d.width, d.alignment);
    m_arrow_flags[i] = d.arrow;
  }
}

void CParamView2::DrawBackground() {
  COrvexSurface* target = m_p_cell_surfaces[kBackgroundCell];
  if (target == nullptr) return;
  // Cleared first because the skin pieces need not cover the whole surface, and pixels of an
  // earlier drawing would stay in the gaps.
  target->FillRect({0, 0, target->m_width, target->m_height}, 0);
  const IntRect whole{0, 0, m_rect.w, m_rect.h};
  // The framed look wins when both bits are set, though the text height and the title style still
  // follow the compact bit.
  if ((m_layout.look & kParamLookFramed) != 0) {
    const int loaded = LoadImageGroup(kFramedGroup);
    COrvexSurface* holder = target;
    DrawFramedBox(kFramedFirst, kFramedLast, &holder, whole, m_p_allocator, 0);
    if (loaded != 0) ReleaseImageGroup(kFramedGroup);
  } else if ((m_layout.look & kParamLookCompact) != 0) {
    const int loaded = LoadImageGroup(kCompactGroup);
    COrvexSurface* holder = target;
    DrawFramedBox(kCompactFirst, kCompactLast, &holder, whole, m_p_allocator, 0);
    if (loaded != 0) ReleaseImageGroup(kCompactGroup);
  } else {
    DrawCompositeBackground(target);
  }
}

// Paints up to five consecutive parts from left to right, with x as the left edge of the next
// piece. The sums are 64-bit so that large layout values do not overflow.
void CParamView2::DrawCompositeBackground(COrvexSurface* target) {
  const bool alt = (m_layout.look & kParamLookAltSkin) != 0;
  const bool value = HasValueCell();
  const int group = !alt ? kBarGroup : (value ? kAltBarGroup : kAltBarGroupNoValue);
  const int e = !alt ? kBarFirst : (value ? kAltBarFirst : kAltBarFirstNoValue);
  const int loaded = LoadImageGroup(group);
  IntRect left, tile, join, filler, end;
  COrvexSurface* s_left = PartSheet(e, &left);
  COrvexSurface* s_tile = PartSheet(e + 1, &tile);
  COrvexSurface* s_join = PartSheet(e + 2, &join);
  COrvexSurface* s_filler = PartSheet(e + 3, &filler);
  COrvexSurface* s_end = PartSheet(e + 4, &end);
  const int64_t title_end = int64_t{m_layout.title_x} + m_layout.title_width;

  // The left piece cut at the title's end, then tiles up to it.
  int64_t x = std::max<int64_t>(0, std::min<int64_t>(left.w, title_end));
  Piece(target, s_left, {left.x, left.y, static_cast<int32_t>(x), left.h}, {0, 0, static_cast<int32_t>(x), left.h});
  // A tile without width would never advance x, so the loop is skipped then. The last tile is cut
  // to fit: with a title end of 110, a left piece of 24 and tiles of 10, eight tiles reach 104 and
  // a 6 pixel strip ends at 110.
  if (tile.w > 0) {
    while (x < title_end) {
      const int32_t w = static_cast<int32_t>(std::min<int64_t>(tile.w, title_end - x));
      Piece(target, s_tile, {tile.x, tile.y, w, tile.h}, {static_cast<int32_t>(x), 0, w, tile.h});
      x += w;
    }
  }
  if (!value) {
    // The join squeezed to ten pixels closes the bar.
    Piece(target, s_join, join, {static_cast<int32_t>(x), 0, kSqueezedJoinWidth, left.h});
  } else {
    int64_t span = m_cell_w[kValueCell];
    if ((m_layout.look & kParamLookSplit) != 0) span += int64_t{m_cell_w[kArrowCell]} + m_cell_w[kSecondValueCell];
    // On a wide bar the value section grows beyond its cells so that the fillers run on to the
    // right. For a 300 pixel bar with x at 110, a join of 30 and an end of 20, a span of 100 is
    // raised to 150.
    span = std::max<int64_t>(span, int64_t{m_rect.w} - join.w - end.w - x + 10);
    Piece(target, s_join, join, {static_cast<int32_t>(x), 0, join.w, join.h});
    x += join.w;
    if (span > int64_t{join.w} - 20) {
      const int64_t rest = span - join.w + 20;
      Piece(target, s_filler, {filler.x, filler.y, kFillerHalf, filler.h},
            {static_cast<int32_t>(x), 0, kFillerHalf, filler.h});
      x += kFillerHalf;
      if (rest > kFillerHalf) {
        // Rounds what is left after the first filler up to whole tens. With the numbers above,
        // rest is 140 and tiles is 129 / 10 + 1 = 13, so x goes from 140 over 150 to 280, where
        // the 20 pixel end piece closes the bar.
        const int64_t tiles = (rest - 11) / 10 + 1;
        for (int64_t i = 0; i < tiles && x < m_rect.w; ++i) {
          Piece(target, s_filler, {filler.x + kFillerHalf, filler.y, kFillerHalf, filler.h},
                {static_cast<int32_t>(x), 0, kFillerHalf, filler.h});
          x += kFillerHalf;
        }
      }
    }
    if (x < m_rect.w) Piece(target, s_end, end, {static_cast<int32_t>(x), 0, end.w, end.h});
  }
  if (loaded != 0) ReleaseImageGroup(group);
}

void CParamView2::DrawChangeArrows() {
  // Redrawing the skin wipes the arrows of an earlier call; by the same token a later
  // DrawBackground on its own removes them.
  DrawBackground();
  COrvexSurface* target = m_p_cell_surfaces[kBackgroundCell];
  if (target == nullptr) return;
  const int loaded = LoadImageGroup(kArrowGroup);
  IntRect arrow;
  COrvexSurface* sheet = PartSheet((m_layout.look & kParamLookAltSkin) != 0 ? kAltArrowPart : kArrowPart, &arrow);
  if (sheet != nullptr && arrow.w > 0 && arrow.h > 0) {
    for (int i = 0; i < kExtraCellCount; ++i) {
      const int n = kFirstExtraCell + i;
      if (m_p_cell_sprites[n] == nullptr || m_p_cell_surfaces[n] == nullptr || m_arrow_flags[i] == 0) continue;
      // The arrow starts 20 pixels left of its cell: a cell at x 200 gets its arrow at 180.
      BlitSurfaceOp({m_cell_x[n] - m_arrow_cell_width, 0, arrow.w, arrow.h}, arrow, target, sheet, kGeomUnscaled,
                    kArrowOperator);
    }
  }
  if (loaded != 0) ReleaseImageGroup(kArrowGroup);
}

void CParamView2::DrawCellText(int n, const char* text) {
  if (n < 0 || n >= kCellCount) return;
  COrvexSurface* surface = m_p_cell_surfaces[n];
  if (surface == nullptr) return;
  surface->FillRect({0, 0, surface->m_width, surface->m_height}, 0);
  if (text == nullptr) return;
  CTextArea area(surface);
  area.SetFontSize(0);
  SetTextAreaStyle(m_text_styles[n], &area);
  // Tested after the style is set, so that the sign's colours come last. It applies to the title
  // as well as to the values.
  if ((m_layout.look & kParamLookPlus) != 0 && text[0] == '+') ApplyColour(&area, kParamPlusColour);
  if ((m_layout.look & kParamLookMinus) != 0 && text[0] == '-') ApplyColour(&area, kParamMinusColour);
  int x = 0;
  // x is the anchor for the alignment: in a cell 100 wide it is 0 for left, 100 for right and 50
  // for centred.
  if (m_alignments[n] == 1) x = m_cell_w[n];
  if (m_alignments[n] == 2) x = m_cell_w[n] / 2;
  area.DrawStringAt(x, m_text_y, m_alignments[n], text);
}

void CParamView2::SetTitle(const char* text) {
  if (m_p_cell_sprites[kTitleCell] != nullptr) DrawCellText(kTitleCell, text);
}

void CParamView2::SetTitleFromColumn(const ListColumn* row) { SetTitle(row != nullptr ? row->m_title : nullptr); }

void CParamView2::SetValueText(const char* text) {
  if (m_p_cell_sprites[kValueCell] != nullptr) DrawCellText(kValueCell, text);
}

// Draws the number itself instead of going through DrawCellText, so the plus and minus colours do
// not apply: -5 appears in the cell's own style.
void CParamView2::SetValueNumber(int value) {
  if (m_p_cell_sprites[kValueCell] == nullptr || m_p_cell_surfaces[kValueCell] == nullptr) return;
  COrvexSurface* surface = m_p_cell_surfaces[kValueCell];
  surface->FillRect({0, 0, surface->m_width, surface->m_height}, 0);
  CTextArea area(surface);
  area.SetFontSize(0);
  SetTextAreaStyle(m_text_styles[kValueCell], &area);
  const int n = kValueCell;
  int x = 0;
  if (m_alignments[n] == 1) x = m_cell_w[n];
  if (m_alignments[n] == 2) x = m_cell_w[n] / 2;
  area.DrawFormatAt(x, m_text_y, m_alignments[n], "%d", value);
}

void CParamView2::SetValuePair(const char* first, const char* second) {
  if (m_p_cell_sprites[kValueCell] != nullptr) DrawCellText(kValueCell, first);
  if (m_p_cell_sprites[kSecondValueCell] != nullptr) DrawCellText(kSecondValueCell, second);
}

void CParamView2::SetCellText(int i, const char* text) {
  if (i < 0 || i >= kExtraCellCount) return;
  if (m_p_cell_sprites[kFirstExtraCell + i] != nullptr) DrawCellText(kFirstExtraCell + i, text);
}

// Cells are copied in index order, so the background comes first and the texts land on it. Sprite
// positions are relative to the bar: with the bar at x 100, dx 5 and a cell at 20, the copy starts
// at 125.
void CParamView2::BlitCellImages(COrvexSurface* target, int op, int dx, int dy) {
  if (target == nullptr) return;
  for (int n = 0; n < kCellCount; ++n) {
    const COrvexSprite* sprite = m_p_cell_sprites[n];
    if (sprite == nullptr || m_p_cell_surfaces[n] == nullptr) continue;
    const IntRect src{sprite->m_blit.m_src_x, sprite->m_blit.m_src_y, sprite->m_blit.m_src_w, sprite->m_blit.m_src_h};
    BlitSurfaceOp({m_rect.x + dx + sprite->m_x, m_rect.y + dy + sprite->m_y, src.w, src.h}, src, target,
                  m_p_cell_surfaces[n], kGeomUnscaled, op);
  }
}

void CParamView2::ReleaseGraphics() {
  for (int n = 0; n < kCellCount; ++n) {
    COrvexSprite* sprite = m_p_cell_sprites[n];
    m_p_cell_sprites[n] = nullptr;
    if (sprite != nullptr) {
      // Taken off the screen before it is destroyed, so that the screen is not left with a pointer
      // to a freed sprite.
      if (sprite->m_p_screen != nullptr) {
        COrvexSpriteManager* screen = sprite->m_p_screen;
        sprite->m_p_screen = nullptr;
        RemoveSpriteFromScreen(sprite, screen);
      }
      // The sprite was made by placement new in allocator memory, so its destructor and the Free
      // are separate steps.
      sprite->~COrvexSprite();
      if (m_p_allocator != nullptr) m_p_allocator->Free(sprite);
    }
    if (m_p_cell_surfaces[n] != nullptr) DeleteSurface(m_p_cell_surfaces[n]);
    m_p_cell_surfaces[n] = nullptr;
  }
  CView::ReleaseGraphics();
}

void CParamView2::SetVisible(bool visible) {
  CView::SetVisible(visible);
  for (COrvexSprite* sprite : m_p_cell_sprites) {
    if (sprite != nullptr) sprite->SetVisible(visible);
  }
}

void CParamView2::SetOpacity(int value) {
  CView::SetOpacity(value);
  for (COrvexSprite* sprite : m_p_cell_sprites) {
    if (sprite != nullptr) sprite->SetOpacity(value);
  }
}
