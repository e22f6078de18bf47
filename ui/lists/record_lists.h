// The achievement lists: the player's secret-plan records (developed kinds
// and activations) and officer records (officers revealed of all). Both
// show their counts in panels above the rows, use the alternative frame and
// sit 32 pixels lower than the other lists.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/lists/list_base.h"

class CImageSprite;
class CParamView2;

// Gauges: a frame (parts 795..797 of image group 152, a three-slice) and
// its bar inside it one pixel in (parts 792..794 of group 151 drawn 24 wide
// and stretched), 36 high at rows y - 112.
inline constexpr int32_t kGaugeFrameFirst = 795;
inline constexpr int32_t kGaugeBarFirst = 792;
inline constexpr int32_t kGaugeHeight = 36;

// Gauge bar widths; 0 where there is nothing to show (a hidden gauge or a
// divisor of 0 or less).
int32_t DevelopedGaugeWidth(int32_t developed);
int32_t ProgressGaugeWidth(int32_t progress, int32_t limit);
int32_t RevealedGaugeWidth(int32_t revealed, int32_t total);

class CRecordListBase : public CListBase {
 public:
  using CListBase::CListBase;
  int32_t UsesAltFrame() override { return 1; }
  bool IsRecordList() const override { return true; }
  void DestroyPanels() override;

 protected:
  // A panel at (x, rows y - 112) showing one text as its title.
  void AddPanel(int32_t index, int32_t x, int32_t width, const int32_t layout[7], const char* text);
  // Gauge `index` at (x, rows y - 112), `width` wide: a frame, or a bar
  // (none at width 0: the bar is hidden).
  void AddGauge(int32_t index, int32_t x, int32_t width, bool bar);

 public:
  CParamView2* m_panels[4] = {};
  // Frame, bar, frame, bar; null where hidden or not made.
  CImageSprite* m_gauges[4] = {};
};

class CHisakuJissekiListBase : public CRecordListBase {
 public:
  using CRecordListBase::CRecordListBase;
  void CreatePanels() override;
  // The counts as the panels show them.
  void Count();

  int32_t m_developed = 0;
  int32_t m_progress = 0;
  int32_t m_progress_limit = 0;
  int32_t m_gauge_widths[2] = {};
};

class CPersonJissekiListBase : public CRecordListBase {
 public:
  using CRecordListBase::CRecordListBase;
  void CreatePanels() override;
  void Count();

  int32_t m_total = 0;
  int32_t m_revealed = 0;
  int32_t m_gauge_width = 0;
};
