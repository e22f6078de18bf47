#include "graphics/skin/card_faces.h"

#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/byte_order.h"
#include "foundation/sjis_string.h"
#include "foundation/text/short_texts.h"
#include "foundation/text_format.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "platform/sj.h"

namespace {

constexpr int kOpBlendMax = 3;
constexpr int kGeometryUnscaled = 0;
constexpr int kGeometryBilinear = 1;

// Kind codes of the online image store.
constexpr int kCodePartKind1 = 3;
constexpr int kCodePartKind2 = 1;
constexpr int kCodePartKind3 = 0;
constexpr int kCodeEmblem = 4;
constexpr int kCodeFrame = 2;

constexpr int kPartImageIndex = 39;  // u16 in a profile part record

const OnlineImageSource* g_image_source = nullptr;
PlayerRecordSource g_record_source = nullptr;

// Loads one online image, blits it and gives it back at once.
void BlitOnlineImage(int index, int kind_code, COrvexSurface* dst, const IntRect& dst_rect, bool scaled) {
  const OnlineImageSource* source = g_image_source;
  if (source == nullptr || source->load == nullptr || dst == nullptr) return;
  IntRect rect{0, 0, 0, 0};
  COrvexSurface* sheet = source->load(index, kind_code, &rect);
  if (sheet != nullptr) {
    const IntRect src = scaled ? rect : IntRect{rect.x, rect.y, dst_rect.w, dst_rect.h};
    BlitSurfaceOp(dst_rect, src, dst, sheet, scaled ? kGeometryBilinear : kGeometryUnscaled, kOpBlendMax);
  }
  if (source->release != nullptr) source->release(index, kind_code);
}

void DrawPartOfKind(int part, COrvexSurface* dst, int small, int kind, int kind_code) {
  if (dst == nullptr) return;
  const CNetParts* record = GetNetParts(part);
  if (record == nullptr || gamedata::net_parts::Kind::Get(record->record()) != kind) return;
  const int image = byte_order::LoadLe16(record->record() + kPartImageIndex);
  const IntRect rect = small ? IntRect{0, 0, 156, 218} : IntRect{0, 0, kRecordPanelW, kRecordPanelH};
  BlitOnlineImage(image, kind_code, dst, rect, small != 0);
}

int32_t I32(const uint8_t* record, int offset) { return byte_order::LoadLeI32(record + offset); }

CTextArea PanelText(COrvexSurface* dst, const IntRect& clip) {
  CTextArea area;
  area.SetFontSize(0);
  area.SetTarget(dst);
  area.SetClipRect(clip);
  SetTextAreaStyle(0, &area);
  return area;
}

// Centred by its cell count: x = left + (width - cells * 10) / 2.
void CentredText(COrvexSurface* dst, const IntRect& clip, const char* text) {
  CTextArea area = PanelText(dst, clip);
  area.DrawStringAt((clip.w - GetTextCellCount(text) * 10) / 2, 0, 0, text);
}

char g_win_rate[32];

}  // namespace

void DrawNetPartKind1(int part, COrvexSurface* dst, int small) { DrawPartOfKind(part, dst, small, 1, kCodePartKind1); }
void DrawNetPartKind2(int part, COrvexSurface* dst, int small) { DrawPartOfKind(part, dst, small, 2, kCodePartKind2); }
void DrawNetPartKind3(int part, COrvexSurface* dst, int small) { DrawPartOfKind(part, dst, small, 3, kCodePartKind3); }

void DrawNetRankEmblem(COrvexSurface* dst, int32_t rank_points) {
  BlitOnlineImage(RankFromValue(rank_points), kCodeEmblem, dst, {43, 201, 168, 48}, false);
}

void DrawNetRankFrame(COrvexSurface* dst, int32_t rank_points) {
  const int frame = rank_points < 5000 ? 0 : rank_points < 20000 ? 1 : 2;
  BlitOnlineImage(frame, kCodeFrame, dst, {0, 0, kRecordPanelW, kRecordPanelH}, false);
}

IntSize GetNetUserRecordPanelSize() { return IntSize{kRecordPanelW, kRecordPanelH}; }

const char* WinRateText(int32_t wins, int32_t losses) {
  const int64_t total = int64_t{wins} + losses;
  if (total <= 0) return "勝率---%"_sj;
  const auto rate = static_cast<int32_t>(int64_t{wins} * 100 / total);
  FormatTextN(static_cast<int>(sizeof g_win_rate), g_win_rate, "勝率%3d%%"_sj, rate);
  return g_win_rate;
}

void DrawNetUserRecordPanel(COrvexSurface* dst, const uint8_t* record) {
  namespace pr = player_record;
  if (dst == nullptr || record == nullptr) return;
  if (dst->m_width != kRecordPanelW || dst->m_height != kRecordPanelH) {
    if (dst->Resize({kRecordPanelW, kRecordPanelH}) == 0) return;
  }
  dst->Clear();
  DrawNetPartKind2(byte_order::LoadLe16(record + pr::kPartKind2), dst, 0);
  DrawNetPartKind3(byte_order::LoadLe16(record + pr::kPartKind3), dst, 0);
  DrawNetPartKind1(byte_order::LoadLe16(record + pr::kPartKind1), dst, 0);
  const int32_t points = I32(record, pr::kRankPoints);
  DrawNetRankEmblem(dst, points);
  // The name field is not always terminated: read at most its bytes.
  char name[pr::kNameBytes + 1];
  std::memcpy(name, record, pr::kNameBytes);
  name[pr::kNameBytes] = '\0';
  CentredText(dst, {32, 18, 160, 20}, EllipsizeText(name, 16));
  char line[64];
  FormatTextN(static_cast<int>(sizeof line), line, "%d戦 %d勝"_sj, I32(record, pr::kBattles), I32(record, pr::kWins));
  CentredText(dst, {16, 250, 192, 20}, line);
  int32_t position = I32(record, pr::kPosition);
  if (position > 9999999) position = 9999999;
  {
    CTextArea area = PanelText(dst, {16, 276, 90, 20});
    area.DrawFormatAt(90, 0, 1, "%7d位"_sj, position);
  }
  {
    CTextArea area = PanelText(dst, {118, 276, 90, 20});
    area.DrawStringAt(0, 0, 0, WinRateText(I32(record, pr::kWins), I32(record, pr::kLosses)));
  }
  DrawNetRankFrame(dst, points);
}

void DrawNetPlayerRecordPanel(COrvexSurface* dst, int which) {
  if (g_record_source == nullptr) return;
  DrawNetUserRecordPanel(dst, g_record_source(which != 0 ? 0 : 1));
}

void DrawNetPartsPreview(COrvexSurface* dst, int part, int base_part) {
  if (dst == nullptr) return;
  if (dst->m_width != 156 || dst->m_height != 218) {
    if (dst->Resize({156, 218}) == 0) return;
  }
  dst->Clear();
  const CNetParts* record = GetNetParts(part);
  if (record == nullptr) return;
  switch (gamedata::net_parts::Kind::Get(record->record())) {
    case 2:
      DrawNetPartKind2(part, dst, 1);
      break;
    case 3:
      DrawNetPartKind2(base_part, dst, 1);
      DrawNetPartKind3(part, dst, 1);
      break;
    case 1:
      DrawNetPartKind2(base_part, dst, 1);
      DrawNetPartKind1(part, dst, 1);
      break;
    default:
      break;
  }
}

void SetOnlineImageSource(const OnlineImageSource* source) { g_image_source = source; }
void SetPlayerRecordSource(PlayerRecordSource source) { g_record_source = source; }
