// The parameter bar: a one-line labelled value bar over a skinned
// background, with a title cell, a value cell (or an old value, "→" and a
// new value in three cells) and up to sixteen small value cells that may
// carry a change arrow. Each text lives in its own sprite, so a new value
// redraws one cell. The bar has no sprite of its own: its cells' sprites
// are registered with the topmost sprite screen when they are made.
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class COrvexSprite;
class COrvexSurface;
struct ListColumn;

// Look flags of ParamViewLayout::look.
inline constexpr int32_t kParamLookSplit = 0x01;    // old value, "→", new value
inline constexpr int32_t kParamLookAltSkin = 0x02;  // the second skin and change arrow
inline constexpr int32_t kParamLookCompact = 0x04;  // three-slice skin, title style 7, text at y 5
inline constexpr int32_t kParamLookFramed = 0x08;   // nine-slice skin (before the compact look)
inline constexpr int32_t kParamLookPlus = 0x10;     // texts starting with '+' in the plus colour
inline constexpr int32_t kParamLookMinus = 0x20;    // texts starting with '-' in the minus colour

struct ParamViewLayout {
  int32_t title_x;
  int32_t title_width;  // 0: no title cell
  int32_t title_alignment;
  int32_t value_x;
  int32_t value_width;  // 0: no value cell
  int32_t value_alignment;
  int32_t look;
};
static_assert(sizeof(ParamViewLayout) == 28);

// One extra value cell: x and width in the bar, text alignment, and
// whether DrawChangeArrows puts an arrow before it.
struct ParamCellDef {
  int32_t x;
  int32_t width;  // <= 0: no cell
  int32_t alignment;
  int32_t arrow;
};
static_assert(sizeof(ParamCellDef) == 16);

// The colours of a signed value text.
struct ParamTextColour {
  uint32_t colour;
  uint32_t colour2;
  uint32_t edge_colour;
  uint32_t edge_colour2;
  int32_t effect_kind;  // 1, 2, 3, 4, 8 as the text styles' kinds; others none
};
inline constexpr ParamTextColour kParamPlusColour{0xFFB6F2FFu, 0, 0, 0, 0};
inline constexpr ParamTextColour kParamMinusColour{0xFFFF5D38u, 0, 0, 0, 0};

// Cell alignments: 0 left (x 0), 1 right (x = width), 2 centred.
class CParamView2 : public CView {
 public:
  static constexpr int kCellCount = 21;
  static constexpr int kBackgroundCell = 0;
  static constexpr int kTitleCell = 1;
  static constexpr int kValueCell = 2;
  static constexpr int kArrowCell = 3;
  static constexpr int kSecondValueCell = 4;
  static constexpr int kFirstExtraCell = 5;
  static constexpr int kExtraCellCount = 16;
  static constexpr int kTextCellHeight = 36;

  CParamView2();
  // Only the view part: the owner calls ReleaseGraphics first.
  ~CParamView2() override;

  // Builds the bar: the background cell of the bar's size, the title and
  // value cells of the layout, the background drawn. A null allocator
  // takes the system allocator. A cell that cannot be made stays empty.
  void Create(const IntRect& rect, hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z,
              const ParamViewLayout& layout, CView* parent);
  // Extra value cells 0..count-1; nothing for more than 16 or without an
  // allocator. A definition of width <= 0 makes no cell.
  void CreateValueCells(const ParamCellDef* defs, int count);
  // The skin into the background cell.
  void DrawBackground();
  // The skin, then an arrow before every extra cell whose flag is set.
  void DrawChangeArrows();
  // Clears cell n and draws the text in it as it stands (a null text only
  // clears); nothing when the cell has no surface.
  void DrawCellText(int n, const char* text);

  // Setters; each does nothing when its cell does not exist.
  void SetTitle(const char* text);
  // The header text of a list column row; a null row only clears.
  void SetTitleFromColumn(const ListColumn* row);
  void SetValueText(const char* text);
  void SetValueNumber(int value);
  void SetValueTextById(int value) { SetValueNumber(value); }
  // Cells 2 and 4 (the old and the new value of the split look).
  void SetValuePair(const char* first, const char* second);
  void SetValueAndNote(const char* first, const char* second) { SetValuePair(first, second); }
  // Extra value cell i (0..15).
  void SetCellText(int i, const char* text);

  // Copies every existing cell onto the target at the bar's place moved by
  // (dx, dy), with the given blit operator.
  void BlitCellImages(COrvexSurface* target, int op, int dx, int dy);

  // Destroys the sprite and surface of every cell.
  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void SetOpacity(int value) override;

  COrvexSprite* CellSprite(int n) const { return n >= 0 && n < kCellCount ? m_p_cell_sprites[n] : nullptr; }
  COrvexSurface* CellSurface(int n) const { return n >= 0 && n < kCellCount ? m_p_cell_surfaces[n] : nullptr; }
  int32_t CellX(int n) const { return n >= 0 && n < kCellCount ? m_cell_x[n] : 0; }
  int32_t CellWidth(int n) const { return n >= 0 && n < kCellCount ? m_cell_w[n] : 0; }

  // Text style of each cell; owners may set a value cell's style before
  // drawing its text.
  int32_t m_text_styles[kCellCount] = {};

 private:
  void CreateCellSprite(int n, int x, int w, int h);
  void CreateTextCell(int n, int x, int w, int alignment);
  void DrawCompositeBackground(COrvexSurface* target);
  bool HasValueCell() const { return m_cell_w[kValueCell] > 0; }

  COrvexSprite* m_p_cell_sprites[kCellCount] = {};
  COrvexSurface* m_p_cell_surfaces[kCellCount] = {};
  int32_t m_alignments[kCellCount] = {};
  int32_t m_cell_x[kCellCount] = {};
  int32_t m_cell_w[kCellCount] = {};
  int32_t m_arrow_flags[kExtraCellCount] = {};
  ParamViewLayout m_layout{};
  int32_t m_arrow_cell_width = 20;
  int32_t m_text_y = 8;
  IntRect m_rect;
  uint32_t m_z_key = 0;
};
