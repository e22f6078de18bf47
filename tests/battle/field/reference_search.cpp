/*
 * Runs the shared search core with an open list that keeps no order, so its cost grows with the
 * cells still open. The links run through the grid's own cells, so two searches cannot interleave
 * on one grid.
 */
#include "tests/battle/field/reference_search.h"

#include "battle/field/path_search_core.h"

namespace battle {

namespace {

class PlainOpenList {
 public:
  void Reset(CBtlTerrainGrid& g) {
    g.ResetSearchScratch();
    head_ = nullptr;
  }
  void Open(CBtlTerrainGrid& g, BtlTerrainCell* c) {
    // The fast search resets only what it knows was touched.
    g.touched[g.touched_count++] = g.IndexOf(c);
    c->m_open_next = head_;
    head_ = c;
  }
  BtlTerrainCell* TakeMin(CBtlTerrainGrid&) {
    BtlTerrainCell* best = nullptr;
    BtlTerrainCell* best_prev = nullptr;
    BtlTerrainCell* prev = nullptr;
    for (BtlTerrainCell* c = head_; c != nullptr; prev = c, c = c->m_open_next) {
      // The strict comparison leaves a tie with the cell nearest the head, the one opened last:
      // sums 9, 7, 7 from the head give the second cell.
      if (best == nullptr || c->m_cost + c->m_estimate < best->m_cost + best->m_estimate) {
        best = c;
        best_prev = prev;
      }
    }
    if (best == nullptr) return nullptr;
    // No predecessor means the best cell is the head itself.
    if (best_prev == nullptr) {
      head_ = best->m_open_next;
    } else {
      best_prev->m_open_next = best->m_open_next;
    }
    return best;
  }

 private:
  BtlTerrainCell* head_ = nullptr;
};

}  // namespace

int ReferenceSearchGridPath(FieldPos start, CBtlTerrainGrid* grid, UnitRoute* route, FieldPos target, UnitView* unit,
                            uint32_t flags, int keep, int group) {
  PlainOpenList open;
  return SearchGridPathWith(open, start, grid, route, target, unit, flags, keep, group, false);
}

}  // namespace battle
