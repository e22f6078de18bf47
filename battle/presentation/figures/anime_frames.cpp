/*
 * Reads frames and lengths out of an animation's entry table, stored row after row.
 * LookupAnimeFrame asks AnimeLength first, then leaves the choice of the cell to FindCell.
 */
#include "battle/presentation/figures/anime_frames.h"

namespace battle {

int32_t AnimeLength(const COrvexAnime& anime, int32_t direction, int32_t sequence) {
  if (direction < 0 || sequence < 0 || anime.m_p_entries == nullptr || anime.m_p_cells == nullptr) return 0;
  const uint32_t column = static_cast<uint32_t>(direction);
  const uint32_t row = static_cast<uint32_t>(sequence);
  if (column >= anime.m_columns || row >= anime.m_rows) return 0;
  const AimgEntry& e = anime.m_p_entries[row * anime.m_columns + column];
  if (e.m_cell_count <= 0) return 0;
  // The entry's byte offset, less the base, divided by the cell size is the index of its first
  // cell: first cell 10 with 4 cells gives last 13.
  const int64_t last =
      (static_cast<int64_t>(e.m_first_offset) - anime.m_cell_base_offset) / static_cast<int64_t>(sizeof(AimgCell)) +
      e.m_cell_count - 1;
  if (last < 0 || last >= static_cast<int64_t>(anime.m_cell_count)) return 0;
  return anime.m_p_cells[last].m_end_time;
}

int LookupAnimeFrame(int32_t direction, const COrvexAnime& anime, AnimeFrame* out, int32_t sequence, int32_t time,
                     bool loop) {
  if (out == nullptr || direction < 0 || sequence < 0) return 0;
  const int32_t length = AnimeLength(anime, direction, sequence);
  // A sequence whose length is 0 is looked up at time 0, whatever time was asked.
  const int32_t t = length == 0 ? 0 : time;
  const AnimeCell* cell = anime.FindCell(static_cast<uint32_t>(sequence), static_cast<uint32_t>(direction), t, loop);
  if (cell == nullptr) return 0;
  out->rect = {cell->m_x, cell->m_y, cell->m_w, cell->m_h};
  out->anchor = {cell->m_offset_x, cell->m_offset_y};
  return 1;
}

}  // namespace battle
