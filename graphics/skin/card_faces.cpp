/*
 * Paints card faces and a player's record panel, with a preview of its parts, into surfaces. A
 * card face looks up its master record, holds four image groups while it paints, and layers
 * portrait, frame, icons and text; two size classes are composed on a temporary surface first. The
 * record panel reads a raw profile by byte offsets and layers online images and text. Online
 * images and player records come through two installed sources, and without them the drawing that
 * needs them is skipped. The sources and the win-rate buffer are unlocked globals.
 */
#include "graphics/skin/card_faces.h"

#include <algorithm>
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
#include "graphics/skin/labels.h"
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

// The offset is odd, so LoadLe16 reads the value instead of a uint16_t pointer, which could be
// misaligned.
constexpr int kPartImageIndex = 39;  // u16 in a profile part record

// Kept as a pointer, not a copy, so the installed structure must stay alive until another source
// or null replaces it.
const OnlineImageSource* g_image_source = nullptr;
PlayerRecordSource g_record_source = nullptr;

// Loads one online image, blits it and gives it back at once.
void BlitOnlineImage(int index, int kind_code, COrvexSurface* dst, const IntRect& dst_rect, bool scaled) {
  const OnlineImageSource* source = g_image_source;
  if (source == nullptr || source->load == nullptr || dst == nullptr) return;
  IntRect rect{0, 0, 0, 0};
  COrvexSurface* sheet = source->load(index, kind_code, &rect);
  if (sheet != nullptr) {
    // An unscaled blit takes only the corner from the sheet's rectangle and the size from the
    // destination, so the emblem reads 168 x 48 pixels whatever rect.w and rect.h say. A scaled
    // blit maps the whole rectangle onto the destination.
    const IntRect src = scaled ? rect : IntRect{rect.x, rect.y, dst_rect.w, dst_rect.h};
    BlitSurfaceOp(dst_rect, src, dst, sheet, scaled ? kGeometryBilinear : kGeometryUnscaled, kOpBlendMax);
  }
  // Runs after a null load as well, so an installed release function must accept an image that
  // load did not deliver.
  if (source->release != nullptr) source->release(index, kind_code);
}

// Two numberings meet here: kind is compared with the part's own record, while kind_code only goes
// to the image source. They differ (kind 1 has code 3), so the wrappers pass both.
void DrawPartOfKind(int part, COrvexSurface* dst, int small, int kind, int kind_code) {
  if (dst == nullptr) return;
  const CNetParts* record = GetNetParts(part);
  if (record == nullptr || gamedata::net_parts::Kind::Get(record->record()) != kind) return;
  const int image = byte_order::LoadLe16(record->record() + kPartImageIndex);
  const IntRect rect = small ? IntRect{0, 0, 156, 218} : IntRect{0, 0, kRecordPanelW, kRecordPanelH};
  BlitOnlineImage(image, kind_code, dst, rect, small != 0);
}

int32_t I32(const uint8_t* record, int offset) { return byte_order::LoadLeI32(record + offset); }

// Text positions in the returned area are relative to the clip's corner, so callers pass x from 0
// up to the clip's width.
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
  // A cell counts as 10 pixels: in a width of 160, 8 cells start at (160 - 80) / 2 = 40, and 16
  // cells fill the width from 0.
  area.DrawStringAt((clip.w - GetTextCellCount(text) * 10) / 2, 0, 0, text);
}

// One buffer serves every formatted rate: a later WinRateText call overwrites the text an earlier
// one returned, so draw or copy it at once.
char g_win_rate[32];

}  // namespace

void DrawNetPartKind1(int part, COrvexSurface* dst, int small) { DrawPartOfKind(part, dst, small, 1, kCodePartKind1); }
void DrawNetPartKind2(int part, COrvexSurface* dst, int small) { DrawPartOfKind(part, dst, small, 2, kCodePartKind2); }
void DrawNetPartKind3(int part, COrvexSurface* dst, int small) { DrawPartOfKind(part, dst, small, 3, kCodePartKind3); }

void DrawNetRankEmblem(COrvexSurface* dst, int32_t rank_points) {
  BlitOnlineImage(RankFromValue(rank_points), kCodeEmblem, dst, {43, 201, 168, 48}, false);
}

void DrawNetRankFrame(COrvexSurface* dst, int32_t rank_points) {
  // Frame classes by points (the widgets' RankClassFromPoints sits above
  // this library).
  const int frame = rank_points < 5000 ? 0 : rank_points < 20000 ? 1 : 2;
  BlitOnlineImage(frame, kCodeFrame, dst, {0, 0, kRecordPanelW, kRecordPanelH}, false);
}

IntSize GetNetUserRecordPanelSize() { return IntSize{kRecordPanelW, kRecordPanelH}; }

const char* WinRateText(int32_t wins, int32_t losses) {
  // Widened to 64 bits because both the sum and wins * 100 can exceed 32 bits. The division drops
  // the fraction: 2 wins and 1 loss give 200 / 3 = 66.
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
  // Wipes what the surface held before, since a skipped part or image paints nothing over it.
  dst->Clear();
  // The order of the calls is the layering: part kind 2 at the bottom, then kinds 3 and 1, the
  // emblem and the texts, with the rank frame over them at the end.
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
  // The format below pads to seven characters, and the cap keeps the number within them: 12345678
  // is drawn as 9999999.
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
  if (dst->m_width != kPartsPreviewW || dst->m_height != kPartsPreviewH) {
    if (dst->Resize({kPartsPreviewW, kPartsPreviewH}) == 0) return;
  }
  // Cleared before the lookup, so an unknown part leaves an empty preview instead of the previous
  // one.
  dst->Clear();
  const CNetParts* record = GetNetParts(part);
  if (record == nullptr) return;
  switch (gamedata::net_parts::Kind::Get(record->record())) {
    case 2:
      DrawNetPartKind2(part, dst, 1);
      break;
    case 3:
      // Kinds 3 and 1 are shown over the base part, which is skipped unless it is of kind 2. A
      // part of kind 2 is drawn alone and base_part is ignored.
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

// ---- card faces ----

namespace {

namespace nc = gamedata::net_card;

// Loaded in this order and released in reverse. The release loops start at the literal index 3, so
// a change in the number of groups must be made there too.
constexpr int kCardGroups[] = {53, 109, 119, 110};
// The row is the size class and the column the rarity. The part numbers do not rise with the
// rarity, so they are listed: in class 1, rarity 1 is part 1692 and rarity 2 is part 1688.
constexpr int kRarityFrames[4][4] = {
    {1695, 1698, 1696, 1697}, {1686, 1692, 1688, 1690}, {1687, 1693, 1689, 1691}, {1682, 1685, 1683, 1684}};
// Indexed by a branch value of 0..4 for class 3; values 0, 3 and 4 share one icon. The next table
// follows the same pattern for class 2.
constexpr int kBranchIcons3[5] = {1703, 1701, 1699, 1703, 1703};
constexpr int kBranchIcons2[5] = {1704, 1702, 1700, 1704, 1704};
constexpr int kLargeDigit = 1774;
constexpr int kTacticMark = 1830;
// A base to add to, not an icon itself: skill 10 is part 1705 and skill 19 is part 1714, while
// 1695 is also a rarity frame of class 0.
constexpr int kFirstSkillIcon = 1695;  // + skill id 10..19

// The four groups for the length of one painting.
class CardGroups {
 public:
  CardGroups() {
    for (int g : kCardGroups) LoadOrReleaseImageGroup(g, 1);
  }
  // Releasing here covers each way out of a painter, so an early return cannot leave a group
  // counted as held.
  ~CardGroups() {
    for (int i = 3; i >= 0; --i) LoadOrReleaseImageGroup(kCardGroups[i], 0);
  }
  // A copy would release the four groups a second time without having loaded them.
  CardGroups(const CardGroups&) = delete;
  CardGroups& operator=(const CardGroups&) = delete;
};

int Rarity(const uint8_t* r) {
  const int rarity = nc::Rarity::Get(r);
  // A rarity outside 0..3 becomes 0, which keeps the column of the frame table in range and the
  // name style, 50 + rarity, within 50..53.
  return rarity >= 0 && rarity <= 3 ? rarity : 0;
}

void Part(int part, COrvexSurface* dst, const IntRect& at) { BlitImagePart(part, at, dst, kOpBlendMax, 0); }

// One digit, or tens and units, in the large digits.
void LargeNumber(COrvexSurface* dst, int value, int one_x, int tens_x, int units_x, int y) {
  if (value < 0) return;
  if (value < 10) {
    Part(kLargeDigit + value, dst, {one_x, y, 16, 20});
    return;
  }
  // For 27 this draws part 1774 + 2 = 1776 and then 1774 + 7 = 1781. A single digit has its own x,
  // which callers place between these two.
  Part(kLargeDigit + value / 10 % 10, dst, {tens_x, y, 16, 20});
  Part(kLargeDigit + value % 10, dst, {units_x, y, 16, 20});
}

CTextArea CardText(COrvexSurface* dst, const IntRect& clip, int font_size, int style) {
  CTextArea area;
  area.SetFontSize(font_size);
  area.SetTarget(dst);
  area.SetClipRect(clip);
  SetTextAreaStyle(style, &area);
  return area;
}

void Troops(COrvexSurface* dst, const IntRect& clip, int troops) {
  CTextArea area = CardText(dst, clip, 0, 54);
  area.DrawFormatAt(clip.w, 0, 1, "%d", troops);
}

// Centred in the clip; a name wider than the clip starts at its left edge,
// so that the clip cuts its end rather than its first characters.
void CentredName(COrvexSurface* dst, const IntRect& clip, int font_size, int style, const CNetCard* card) {
  CTextArea area = CardText(dst, clip, font_size, style);
  const char* name = GetNetCardName(card);
  // In a clip 96 wide, a 60-pixel name starts at 48 - 30 = 18; a 120-pixel name would start at 48
  // - 60 = -12 and is moved to 0.
  const int64_t start = int64_t{clip.w / 2} - area.LineWidth(name) / 2;
  area.DrawStringAt(static_cast<int>(std::max<int64_t>(start, 0)), 0, 0, name);
}

void CopyFace(COrvexSurface* dst, COrvexSurface* temp, const IntRect& face) {
  // One rectangle serves both sides because the temporary surface uses the destination's
  // coordinates, margin included.
  BlitSurfaceOp(face, face, dst, temp, kGeometryUnscaled, kOpBlendMax);
}

// Composes the face on a surface with room for the margin on both sides, 168 x 220 for an offset
// of (12, 10), then blends the finished 144 x 200 face onto dst in one step. If the surface cannot
// be made, dst stays as it was.
void DrawClass1(hvgl::IMemoryAllocator* allocator, const CNetCard* card, COrvexSurface* dst, IntPoint o) {
  const uint8_t* r = card->record();
  COrvexSurface* temp = NewOwnedSurface(144 + 2 * o.x, 200 + 2 * o.y, allocator);
  if (temp == nullptr) return;
  DrawPortraitFitted(nc::FaceId::Get(r), allocator, temp, 0, {o.x, o.y + 4, 144, 204});
  Part(kRarityFrames[1][Rarity(r)], temp, {o.x, o.y, 144, 200});
  CopyFace(dst, temp, {o.x, o.y, 144, 200});
  DeleteSurface(temp);
}

void DrawClass3(hvgl::IMemoryAllocator* allocator, const CNetCard* card, int experience, COrvexSurface* dst,
                IntPoint o) {
  const uint8_t* r = card->record();
  COrvexSurface* temp = NewOwnedSurface(256 + 2 * o.x, 360 + 2 * o.y, allocator);
  if (temp == nullptr) return;
  // Turns face coordinates into surface coordinates, so what is placed through it moves with the
  // margin.
  auto at = [o](int x, int y, int w, int h) { return IntRect{x + o.x, y + o.y, w, h}; };
  // The box painter takes the address of a surface pointer; it gets a copy, so temp stays the
  // pointer that is drawn to and deleted below.
  COrvexSurface* body = temp;
  DrawFramedBox(651, 659, &body, at(0, 33, 256, 327), nullptr, 0);
  DrawPortraitFitted(nc::FaceId::Get(r), allocator, temp, 0, at(0, 33, 256, 327));
  const int rarity = Rarity(r);
  Part(kRarityFrames[3][rarity], temp, at(0, 0, 256, 360));
  const int branch = nc::Heika::Get(r);
  if (branch >= 0 && branch <= 4) Part(kBranchIcons3[branch], temp, at(6, 8, 36, 36));
  Troops(temp, at(198, 10, 50, 20), nc::Troops::Get(r));
  CentredName(temp, at(57, 8, 96, 24), 1, 50 + rarity, card);
  Part(kTacticMark, temp, at(167, 301, 12, 12));
  if (const CTactics* tactic = GetTactics(nc::Tactic::Get(r))) {
    CTextArea area = CardText(temp, at(67, 294, 100, 20), 0, 55);
    area.DrawStringAt(
        50, 0, 2,
        gamedata::FieldText(tactic->record(), gamedata::tactic::Name::kOffset, gamedata::tactic::Name::kRoom));
    // The 9-bit signed value at byte 80; the digit painter draws nothing for
    // a negative value and nines for a value too wide.
    const int value = gamedata::Bits<80, 0, 8, true>::Get(tactic->record());
    // The division drops the last digit: 125 is shown as 12, and the largest nine-bit signed
    // value, 255, as 25.
    DrawDigitNumber(2, temp, at(175, 301, 12, 12), value / 10, true);
  }
  const int level = GetCardLevelForExp(experience);
  const int stats[3] = {nc::Leadership::Get(r), nc::War::Get(r), nc::Intelligence::Get(r)};
  const int stat_x[3] = {5, 34, 63};
  // Level 1 adds nothing to a stat; a stat of 80 at level 5 is shown as 84.
  for (int i = 0; i < 3; ++i) DrawDigitNumber(3, temp, at(stat_x[i], 343, 12, 12), stats[i] + level - 1, false);
  // LargeNumber takes surface coordinates one by one, so the margin is added to each by hand
  // instead of through the helper.
  LargeNumber(temp, level, 15 + o.x, 9 + o.x, 21 + o.x, 294 + o.y);
  LargeNumber(temp, nc::Cost::Get(r), 224 + o.x, 218 + o.x, 230 + o.x, 294 + o.y);
  int n = 0;
  for (int slot = 0; slot < nc::kSkillSlots; ++slot) {
    const int skill = static_cast<int8_t>(r[nc::kSkills + slot]);
    // A skipped slot does not advance n, so the icons close up: slots holding 12, 0 and 15 give
    // two icons, at x 92 and 124.
    if (skill < 10 || skill > 19) continue;
    Part(kFirstSkillIcon + skill, temp, at(92 + 32 * n, 330, 32, 24));
    ++n;
  }
  CopyFace(dst, temp, at(0, 0, 256, 360));
  // The temporary surface must be deleted here by hand, so an early return added after its
  // creation has to delete it too.
  DeleteSurface(temp);
}

}  // namespace

IntSize GetNetCardPanelSize(int size_class) {
  switch (size_class) {
    case 1:
      return {144, 200};
    case 2:
      return {144, 220};
    case 3:
      return {256, 360};
    default:
      return {98, 136};
  }
}

// Does by explicit calls what CardGroups does by scope. The load and release inside each painting
// nest within a hold.
void HoldNetCardGroups(bool hold) {
  if (hold) {
    for (int g : kCardGroups) LoadOrReleaseImageGroup(g, 1);
  } else {
    for (int i = 3; i >= 0; --i) LoadOrReleaseImageGroup(kCardGroups[i], 0);
  }
}

void DrawNetCard(hvgl::IMemoryAllocator* allocator, int card, int experience, int size_class, COrvexSurface* dst,
                 int margin) {
  if (dst == nullptr || card < 0 || card > 999 || size_class < 0 || size_class > 3) return;
  const CNetCard* record = GetNetCard(card);
  if (record == nullptr) return;
  CardGroups groups;
  // Only classes 1 and 3 use the offset; class 0 paints at the destination's corner whatever the
  // margin flag says.
  const IntPoint o = margin ? IntPoint{12, 10} : IntPoint{0, 0};
  const uint8_t* r = record->record();
  switch (size_class) {
    case 0:
      DrawPortraitFitted(nc::FaceId::Get(r), allocator, dst, 1, {0, 3, 90, 125});
      Part(kRarityFrames[0][Rarity(r)], dst, {0, 0, 90, 128});
      break;
    case 1:
      DrawClass1(allocator, record, dst, o);
      break;
    case 3:
      DrawClass3(allocator, record, experience, dst, o);
      break;
    default:
      break;
  }
}

void DrawNetCardSize2(int card, COrvexSurface* dst, hvgl::IMemoryAllocator* allocator) {
  // The positions below are fixed for this size and painted straight onto dst, with no temporary
  // surface or margin.
  if (dst == nullptr || card < 0 || card > 999 || dst->m_width != 144 || dst->m_height != 220) return;
  const CNetCard* record = GetNetCard(card);
  if (record == nullptr) return;
  CardGroups groups;
  const uint8_t* r = record->record();
  const int rarity = Rarity(r);
  DrawPortraitFitted(nc::FaceId::Get(r), allocator, dst, 0, {0, 24, 144, 228});
  Part(kRarityFrames[2][rarity], dst, {0, 0, 144, 220});
  const int branch = nc::Heika::Get(r);
  if (branch >= 0 && branch <= 4) Part(kBranchIcons2[branch], dst, {3, 3, 28, 28});
  Troops(dst, {65, 4, 50, 20}, nc::Troops::Get(r));
  CentredName(dst, {13, 191, 80, 20}, 0, 50 + rarity, record);
  // With no experience argument, this face shows the cost but neither a level nor the three stats.
  LargeNumber(dst, nc::Cost::Get(r), 113, 106, 118, 189);
}

void DrawUserCardSize2(COrvexSurface* dst, int owned_card, hvgl::IMemoryAllocator* allocator) {
  const CNetUserCard* owned = GetNetUserCard(owned_card);
  if (owned == nullptr) return;
  // The owned card's record gives the index of its master card, and DrawNetCardSize2 checks the
  // range of that index and the size of dst.
  DrawNetCardSize2(gamedata::net_user_card::MasterIndex::Get(owned->record()), dst, allocator);
}

void DrawUserCardLarge(COrvexSurface* dst, int owned_card, hvgl::IMemoryAllocator* allocator) {
  if (owned_card < 0 || owned_card > 999) return;
  const CNetUserCard* owned = GetNetUserCard(owned_card);
  if (owned == nullptr) return;
  const uint8_t* r = owned->record();
  // Class 3 is the face that uses the experience, as the level and in the three stats; the final 0
  // switches the margin off.
  DrawNetCard(allocator, gamedata::net_user_card::MasterIndex::Get(r), gamedata::net_user_card::Experience::Get(r), 3,
              dst, 0);
}

void SetOnlineImageSource(const OnlineImageSource* source) { g_image_source = source; }
void SetPlayerRecordSource(PlayerRecordSource source) { g_record_source = source; }
