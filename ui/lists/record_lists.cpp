/*
 * Counts the player's records and shows them as text panels and bar gauges above the rows of the
 * two achievement lists. Each CreatePanels runs Count first, because the texts and bar widths come
 * from the members it fills, and then AddPanel and AddGauge put what they make into m_panels and
 * m_gauges. A piece that cannot be made leaves its slot null and the others still appear.
 * DestroyPanels returns the pieces to m_allocator, the allocator they came from.
 */
#include "ui/lists/record_lists.h"

#include <algorithm>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/resources/game_config.h"
#include "foundation/text_format.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/fills.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/selection_modes.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/owned_objects.h"

namespace {

constexpr int kProgressLimitParam = 400;
constexpr int kDevelopedKinds = 20;
constexpr int kGaugeBarGroup = 151;
constexpr int kGaugeFrameGroup = 152;
constexpr int32_t kGaugeBarPieceWidth = 24;
// The game's progress total: the low 13 bits of word 520, signed.
using ProgressTotal = gamedata::Bits<520, 0, 12, true>;

}  // namespace

// Each kind adds 6.5 pixels and the fraction is cut: 7 kinds give 45.5, so 45, and 20 kinds give
// the full 130.
int32_t DevelopedGaugeWidth(int32_t developed) {
  if (developed <= 0) return 0;
  return std::min(130, static_cast<int32_t>(developed * 6.5));
}

// The division is done in floating point before the product, so large counts cannot overflow an
// integer. 50 of 200 gives 0.85 * 50 = 42.5, cut to 42.
int32_t ProgressGaugeWidth(int32_t progress, int32_t limit) {
  if (progress <= 0 || limit <= 0) return 0;
  return std::max(0, std::min(170, static_cast<int32_t>(170.0 / limit * progress)));
}

// Scaled like the progress bar but to 400 pixels: 300 of 950 gives 126.
int32_t RevealedGaugeWidth(int32_t revealed, int32_t total) {
  if (revealed <= 0 || total <= 0) return 0;
  return std::max(0, std::min(400, static_cast<int32_t>(400.0 / total * revealed)));
}

// The slot is overwritten without a look at what it held, so DestroyPanels has to run before
// panels are made a second time.
void CRecordListBase::AddPanel(int32_t index, int32_t x, int32_t width, const int32_t layout[7], const char* text) {
  CParamView2* panel = NewFrom<CParamView2>(m_allocator);
  if (panel == nullptr) return;
  const ParamViewLayout l{layout[0], layout[1], layout[2], layout[3], layout[4], layout[5], layout[6]};
  panel->Create({x, m_layout.rows.y - 112, width, 36}, m_allocator, m_id + 1 + index, m_open_z + 4096, l, this);
  AttachChildView(panel, this);
  panel->SetTitle(text);
  m_panels[index] = panel;
}

void CRecordListBase::AddGauge(int32_t index, int32_t x, int32_t width, bool bar) {
  // An empty bar leaves its slot null, which DestroyPanels skips.
  if (width <= 0) return;
  CImageSprite* sprite = NewFrom<CImageSprite>(m_allocator);
  if (sprite == nullptr) return;
  // The bar lies over its frame.
  const uint32_t z = m_open_z + 4096 + (bar ? 2u : 1u);
  // A result of 0 is failure; the sprite is freed here because no slot refers to it yet.
  if (sprite->Create(m_allocator, {x, m_layout.rows.y - 112}, z, {width, kGaugeHeight}, this, 0) == 0) {
    FreeTo(&sprite, m_allocator);
    return;
  }
  const int group = bar ? kGaugeBarGroup : kGaugeFrameGroup;
  const int loaded = LoadImageGroup(group);
  COrvexSurface* target = sprite->m_p_own_surface;
  if (bar) {
    COrvexSurface* piece = nullptr;
    // The bar's three parts are joined in a narrow piece first, so its ends stretch along with the
    // middle.
    DrawFramedBox(kGaugeBarFirst, kGaugeBarFirst + 2, &piece, {0, 0, kGaugeBarPieceWidth, kGaugeHeight}, m_allocator,
                  0);
    if (piece != nullptr) {
      BlitSurfaceStretch({0, 0, width, kGaugeHeight}, {0, 0, kGaugeBarPieceWidth, kGaugeHeight}, target, piece);
      DeleteSurface(piece);
    }
  } else {
    DrawFramedBox(kGaugeFrameFirst, kGaugeFrameFirst + 2, &target, {0, 0, width, kGaugeHeight}, m_allocator, 0);
  }
  // Released only after a load that succeeded, to keep loads and releases in pairs.
  if (loaded != 0) ReleaseImageGroup(group);
  sprite->SetVisible(true);
  list_parts::AttachToTopScreen(sprite);
  m_gauges[index] = sprite;
}

void CRecordListBase::DestroyPanels() {
  for (CImageSprite*& gauge : m_gauges) {
    if (gauge == nullptr) continue;
    gauge->Release();
    FreeTo(&gauge, m_allocator);
  }
  for (CParamView2*& panel : m_panels) {
    if (panel == nullptr) continue;
    panel->ReleaseGraphics();
    // Detached before it is freed, so the list does not keep a dead child.
    DetachChildView(this, panel);
    FreeTo(&panel, m_allocator);
  }
}

void CHisakuJissekiListBase::Count() {
  // Started from zero, so that Count can run again without adding to the old result.
  m_developed = 0;
  for (int i = 0; i < kDevelopedKinds; ++i) m_developed += IsSavedProgressFlagSet(i) != 0 ? 1 : 0;
  // CreatePanels asks the same mode for its label, so number and label agree.
  m_progress = IsSelectionSavedProgressMode() ? GetSavedProgressTotal() : ProgressTotal::Get(g_game_data.progress());
  m_progress_limit = GetAdjustParamValue(kProgressLimitParam);
  // A negative total shows as none.
  m_progress = std::max(0, std::min(m_progress, m_progress_limit));
  m_gauge_widths[0] = DevelopedGaugeWidth(m_developed);
  m_gauge_widths[1] = ProgressGaugeWidth(m_progress, m_progress_limit);
}

void CHisakuJissekiListBase::CreatePanels() {
  Count();
  const int32_t x = m_layout.rows.x;
  static constexpr int32_t kLabel[7] = {10, 100, 2, 0, 0, 1, 2};
  static constexpr int32_t kCount[7] = {15, 50, 2, 0, 0, 1, 8};
  static constexpr int32_t kLabel2[7] = {10, 120, 2, 0, 0, 1, 2};
  char developed[32];
  char progress[32];
  FormatTextN(static_cast<int>(sizeof(developed)), developed, "%d/%d", m_developed, kDevelopedKinds);
  FormatTextN(static_cast<int>(sizeof(progress)), progress, "%d/%d", m_progress, m_progress_limit);
  AddPanel(0, x + 12, 120, kLabel, "開発済種類"_sj);
  AddPanel(1, x + 272, 80, kCount, developed);
  AddPanel(2, x + 372, 140, kLabel2, IsSelectionSavedProgressMode() ? "最高発動回数"_sj : "現在発動回数"_sj);
  AddPanel(3, x + 692, 80, kCount, progress);
  // Each frame is two pixels wider than its longest bar: 132 for 130 here, 172 for 170 below. A
  // change to a width function's cap has to be matched here.
  AddGauge(0, x + 136, 132, false);
  AddGauge(1, x + 137, m_gauge_widths[0], true);
  AddGauge(2, x + 516, 172, false);
  AddGauge(3, x + 517, m_gauge_widths[1], true);
}

void CPersonJissekiListBase::Count() {
  m_total = 0;
  m_revealed = 0;
  // Both ends are included, so the two calls look at 900 + 50 = 950 ids at most.
  auto count_range = [this](int first, int last) {
    for (int id = first; id <= last; ++id) {
      const CPerson* person = GetPerson(id);
      // Skipped before either count, so m_revealed cannot exceed m_total.
      if (person == nullptr || !person->IsValid()) continue;
      ++m_total;
      if (IsPersonRevealed(id)) ++m_revealed;
    }
  };
  count_range(0, 899);
  count_range(1300, 1349);
  m_gauge_width = RevealedGaugeWidth(m_revealed, m_total);
}

void CPersonJissekiListBase::CreatePanels() {
  Count();
  const int32_t x = m_layout.rows.x;
  static constexpr int32_t kLabel[7] = {10, 60, 2, 0, 0, 1, 2};
  static constexpr int32_t kCount[7] = {25, 70, 2, 0, 0, 1, 8};
  char counts[32];
  FormatTextN(static_cast<int>(sizeof(counts)), counts, "%3d/%3d", m_revealed, m_total);
  AddPanel(0, x + 64, 80, kLabel, "達成度"_sj);
  AddPanel(1, x + 554, 120, kCount, counts);
  AddGauge(0, x + 148, 402, false);
  AddGauge(1, x + 149, m_gauge_width, true);
}
