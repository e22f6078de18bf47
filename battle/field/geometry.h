// Field positions, cell coordinates and grid indexes, and the integer
// vector length every range test uses.
//
// A field position is in 1/1024 map units; a cell is 50 map units (51200
// position units). Cell coordinates span 0..255, of which 64..191 exist in
// the terrain grid; a grid index is a clamped cell coordinate minus 64.
#pragma once

#include <cstdint>

namespace battle {

struct FieldPos {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const FieldPos&, const FieldPos&) = default;
};

struct CellPos {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

inline constexpr int32_t kCellSize = 51200;  // position units per cell
inline constexpr int32_t kGridSize = 128;
inline constexpr int32_t kGridCellCount = kGridSize * kGridSize;
inline constexpr int32_t kGridCellOrigin = 64;  // cell coordinate of grid index 0

// (v >> 10) / 50, truncating toward zero.
constexpr int32_t PosToCellCoord(int32_t v) { return (v >> 10) / 50; }
constexpr CellPos PosToCell(FieldPos p) { return {PosToCellCoord(p.x), PosToCellCoord(p.y)}; }

// 127 for 191 and above, 0 below 64, else coordinate - 64.
constexpr int32_t CellToGridIndex(int32_t c) { return c >= 191 ? 127 : (c < 64 ? 0 : c - 64); }
constexpr CellPos CellPosToGridPos(CellPos c) { return {CellToGridIndex(c.x), CellToGridIndex(c.y)}; }
constexpr int32_t ClampGridIndex(int32_t i) { return i < 0 ? 0 : (i > 127 ? 127 : i); }
constexpr int32_t GridIndexToCell(int32_t i) { return ClampGridIndex(i) + 64; }
constexpr CellPos GridToCellPos(CellPos g) { return {GridIndexToCell(g.x), GridIndexToCell(g.y)}; }
constexpr int32_t GridIndexCenter(int32_t i) { return ((ClampGridIndex(i) + 64) * 50 + 25) * 1024; }
constexpr FieldPos GridCellCenterPos(CellPos g) { return {GridIndexCenter(g.x), GridIndexCenter(g.y)}; }
// Corner of grid index i: (i + 64) * 51200.
constexpr int32_t GridIndexCorner(int32_t i) { return (i + 64) * kCellSize; }
constexpr CellPos PosToGridPos(FieldPos p) { return CellPosToGridPos(PosToCell(p)); }

// Integer length of (x, y): both halved while either is 32767 or more, the
// floor square root of the sum of squares shifted back by the halvings
// (saturating at INT32_MAX, which only vectors far beyond the field reach).
int32_t VectorLength(int32_t x, int32_t y);
inline int32_t VectorLength(FieldPos v) { return VectorLength(v.x, v.y); }

// out = v * length / |v| per component (64-bit products, truncating); a zero
// vector is copied. Returns |v|.
int32_t ScaleVectorTo(FieldPos v, FieldPos* out, int32_t length);

}  // namespace battle
