/*
 * Draws a battle result once, when the view opens, and then only shows it. Open makes the
 * surfaces, points sprites at them inside a container, and writes the texts last, into surfaces
 * the sprites already use. The summary and the history flag must be set before that, because they
 * choose the banners, the record panels and the button that leaves the view. The sprites are
 * members of the view, so its attach, detach and visibility overrides handle them next to the base
 * class's own work. Surfaces and container belong to the view and are given up in one place,
 * reached from both Close and the destructor.
 */
#include "online/scenes/after_battle_view.h"

#include <cstdio>
#include <iterator>

#include "data/gamedata/game_data.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "online/client/online_client.h"
#include "online/records/user_record_access.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// Layout in view coordinates; the container lies at (-80, 0), so sprites
// sit at x + 80 in it.
constexpr IntRect kContainerRect{-80, 0, 1184, kAfterBattleH};
constexpr int kContainerShift = 80;
constexpr IntPoint kBadgeAt[2] = {{45, 18}, {801, 18}};
constexpr IntPoint kBannerAt[2] = {{113, 10}, {869, 10}};
constexpr IntPoint kPanelAt[2] = {{22, 65}, {778, 65}};
constexpr IntSize kPanelSize{224, 312};
constexpr int kBadgePart[2] = {1728, 1727};
constexpr int kBannerWon = 1599, kBannerLost = 1597, kBannerDraw = 1598;
constexpr int kSideGroups[] = {125, 109};
// The first four rows are 30 apart but 36 high, so neighbours overlap by 6 pixels. The fifth is
// the narrower time row.
constexpr IntRect kRowRects[5] = {
    {252, 140, 520, 36}, {252, 170, 520, 36}, {252, 200, 520, 36}, {252, 230, 520, 36}, {397, 295, 230, 36}};
constexpr int kSplitFirst = 2471, kSplitLast = 2477, kSplitHalf = 160;
constexpr int kTimeFrameGroup = 69, kTimeFrameFirst = 726, kTimeFrameLast = 734;
constexpr IntRect kLabelRects[5] = {
    {472, 148, 80, 20}, {472, 178, 80, 20}, {472, 208, 80, 20}, {472, 238, 80, 20}, {447, 303, 80, 20}};
// In rows 0 to 3 the left boxes all end at x 446 (296 + 150, 376 + 70 and so on) and the right
// boxes all start at 578, both 66 from the centre line at 512. With right and left alignment the
// figures of the two sides mirror each other around the label. The time row has a single value,
// hence five boxes here and four on the right.
constexpr IntRect kLeftValueRects[5] = {
    {296, 148, 150, 20}, {376, 178, 70, 20}, {416, 208, 30, 20}, {346, 238, 100, 20}, {547, 303, 30, 20}};
constexpr IntRect kRightValueRects[4] = {
    {578, 148, 150, 20}, {578, 178, 70, 20}, {578, 208, 30, 20}, {578, 238, 100, 20}};
constexpr int kLabelStyle = 5;
constexpr int kTimeLabelStyle = 0;
constexpr int kTitle = 16;
constexpr int kHelpTopic = 152;
constexpr int kOkType = 1;
constexpr int kCancelType = 0;
constexpr int kOpBlend = 2;
constexpr uint32_t kSurfaceTextBit = 0x2;
constexpr int kAlignRight = 1, kAlignLeft = 0;
constexpr int kPlanCount = 20;

// Indexed by row, in the same order as the rectangles above and the value arrays in DrawTexts.
const char* const kLabels[5] = {"残り兵力"_sj, "予備兵"_sj, "残り武将"_sj, "使用秘策"_sj, "残り時間"_sj};

// Leaves the sprite's screen; true when done or not on one.
bool DetachFromScreen(COrvexSprite* sprite) {
  if (sprite->m_p_screen == nullptr) return true;
  COrvexSpriteManager* screen = sprite->m_p_screen;
  // Cleared before the removal, so a second call finds no screen and returns true without removing
  // the sprite again.
  sprite->m_p_screen = nullptr;
  return RemoveSpriteFromScreen(sprite, screen);
}

// The row a row sprite's surface belongs to: 0..3 the bars and the texts
// over them, 4 the time frame.
int RowOf(int sprite) { return sprite < 5 ? sprite : sprite - 5; }

// The name of a secret plan, or "－" for a value outside 0..19 (unsigned
// test, so -1 for none) or a plan with no record.
const char* PlanName(int32_t plan) {
  if (static_cast<uint32_t>(plan) >= kPlanCount) return "－"_sj;
  const CHisaku* record = GetHisaku(plan);
  if (record == nullptr) return "－"_sj;
  return gamedata::ReadText<gamedata::hisaku::Name>(record->record());
}

// rect relative to the row rectangle it is drawn in.
IntRect InRow(const IntRect& rect, int row) {
  // A row's surface has its origin at the row's top left corner. The label of row 1 at (472, 178)
  // in the row at (252, 170) is drawn at (220, 8).
  return {rect.x - kRowRects[row].x, rect.y - kRowRects[row].y, rect.w, rect.h};
}

}  // namespace

COnlineAfterBattleView::COnlineAfterBattleView() { SetHelpTopic(kHelpTopic); }

// The sprites leave their screens before ReleaseParts deletes the surfaces they draw from.
COnlineAfterBattleView::~COnlineAfterBattleView() {
  for (auto& side : m_side_sprites) {
    for (COrvexSprite& s : side) DetachFromScreen(&s);
  }
  for (CFontSprite& s : m_row_sprites) DetachFromScreen(&s);
  ReleaseParts();
}

int COnlineAfterBattleView::BannerPart(const AfterBattleSummary& summary, int column) {
  // A draw is known only from both flags being 0, so it is tested before the column is looked at.
  // With own_won 1 and other_won 0, column 0 gets 1599 and column 1 gets 1597.
  if (summary.own_won == 0 && summary.other_won == 0) return kBannerDraw;
  const int32_t won = column == 0 ? summary.own_won : summary.other_won;
  return won != 0 ? kBannerWon : kBannerLost;
}

const uint8_t* COnlineAfterBattleView::ColumnRecord(const OnlineUserRecord& record, int column) const {
  if (m_is_history == 0) return GetBattleDetailSide(record, column);
  // If the detail's first user is the player, column 0 reads side 0. Otherwise the sides swap and
  // column 0 reads side 1, which keeps the player on the left.
  const int side = GetBattleDetailFirstUserId(record) == PlayerId() ? column : 1 - column;
  return GetDetailSideRecord(record, side);
}

// The parts are copied into surfaces owned by the view, so the image groups are needed only during
// this method. A failed allocation jumps to the release at the end; the surfaces made so far are
// kept and the remaining pointers stay null, which PlaceSprites accepts.
void COnlineAfterBattleView::CreateSideSurfaces() {
  for (int g : kSideGroups) LoadImageGroup(g);
  const OnlineUserRecord* user = GetOrvexNet().m_user;
  for (int column = 0; column < 2; ++column) {
    const int parts[2] = {kBadgePart[column], BannerPart(m_summary, column)};
    for (int i = 0; i < 2; ++i) {
      IntRect src{};
      COrvexSurface* sheet = GetImagePart(parts[i], &src);
      COrvexSurface* surface =
          NewOwnedSurface(sheet != nullptr ? src.w : 1, sheet != nullptr ? src.h : 1, m_p_allocator);
      if (surface == nullptr) goto done;
      m_p_side_surfaces[column][i] = surface;
      surface->Clear();
      if (sheet != nullptr) BlitSurfaceOp({0, 0, src.w, src.h}, src, surface, sheet, 0, kOpBlend);
    }
    COrvexSurface* panel = NewOwnedSurface(kPanelSize.w, kPanelSize.h, m_p_allocator);
    if (panel == nullptr) goto done;
    m_p_side_surfaces[column][2] = panel;
    panel->Clear();
    // Without a user or a record for this side the panel stays cleared.
    const uint8_t* side_record = user != nullptr ? ColumnRecord(*user, column) : nullptr;
    if (side_record != nullptr) DrawNetUserRecordPanel(panel, side_record);
  }
done:
  for (int i = static_cast<int>(std::size(kSideGroups)) - 1; i >= 0; --i) ReleaseImageGroup(kSideGroups[i]);
}

// Makes surfaces 0 to 3 for the bars, 4 for the time frame and 5 to 8 for the texts over the bars.
// It stops at the first failed allocation, leaving the later pointers null for PlaceSprites and
// DrawTexts to skip.
void COnlineAfterBattleView::CreateRowSurfaces() {
  for (int n = 0; n < 9; ++n) {
    const IntRect& rect = kRowRects[RowOf(n)];
    COrvexSurface* surface = NewOwnedSurface(rect.w, rect.h, m_p_allocator);
    if (surface == nullptr) return;
    // Stored before anything is drawn, because the drawing helpers below are given the address of
    // this array slot.
    m_p_row_surfaces[n] = surface;
    surface->Clear();
    if (n < 4) {
      DrawSplitGaugeBar(kSplitFirst, kSplitLast, &m_p_row_surfaces[n], {0, 0, rect.w, rect.h}, kSplitHalf, kSplitHalf,
                        1);
      // The bars have this bit cleared, while the time frame and the four text surfaces, the ones
      // DrawTexts writes on, have it set.
      surface->m_flags &= ~kSurfaceTextBit;
    } else if (n == 4) {
      LoadImageGroup(kTimeFrameGroup);
      DrawFramedBox(kTimeFrameFirst, kTimeFrameLast, &m_p_row_surfaces[n], {0, 0, rect.w, rect.h}, m_p_allocator,
                    kOpBlend);
      ReleaseImageGroup(kTimeFrameGroup);
      surface->m_flags |= kSurfaceTextBit;
    } else {
      surface->m_flags |= kSurfaceTextBit;
    }
  }
}

// Needs the surfaces and the container in place: sizes come from the surfaces, and the container
// is passed as the parent of the sprites.
void COnlineAfterBattleView::PlaceSprites() {
  for (int column = 0; column < 2; ++column) {
    const IntPoint at[3] = {kBadgeAt[column], kBannerAt[column], kPanelAt[column]};
    for (int i = 0; i < 3; ++i) {
      COrvexSprite& sprite = m_side_sprites[column][i];
      COrvexSurface* surface = m_p_side_surfaces[column][i];
      sprite.Reset();
      // The record panel gets z m_z + 1, the badge and the banner m_z + 255.
      const uint32_t z = i == 2 ? m_z + 1 : m_z + 255;
      // A missing surface gives the sprite an empty rectangle and no source, but it is still
      // configured, so later loops can treat all the sprites alike.
      const IntRect rect{at[i].x + kContainerShift, at[i].y, surface != nullptr ? surface->m_width : 0,
                         surface != nullptr ? surface->m_height : 0};
      ReconfigureSprite(&sprite, z, rect, m_p_container, kOpBlend);
      if (surface != nullptr) {
        sprite.m_blit.m_p_source = surface;
        ::SetSpriteSource(&sprite, {0, 0, rect.w, rect.h});
      }
      sprite.SetVisible(true);
    }
  }
  for (int n = 0; n < 9; ++n) {
    CFontSprite& sprite = m_row_sprites[n];
    COrvexSurface* surface = m_p_row_surfaces[n];
    // Bar n and text n + 5 share a rectangle: sprite 6 maps to row 1 and lies exactly over sprite
    // 1.
    const IntRect& row = kRowRects[RowOf(n)];
    sprite.Reset();
    ReconfigureSprite(&sprite, m_z + 255, {row.x + kContainerShift, row.y, row.w, row.h}, m_p_container, kOpBlend);
    if (surface != nullptr) {
      sprite.m_blit.m_p_source = surface;
      ::SetSpriteSource(&sprite, {0, 0, row.w, row.h});
    }
    sprite.SetVisible(true);
  }
}

// Formats the summary into fixed buffers, then draws the values and after them the labels.
// snprintf cuts a text that would not fit into 64 bytes.
void COnlineAfterBattleView::DrawTexts() {
  const AfterBattleSummary& s = m_summary;
  char left[5][64];
  char right[4][64];
  std::snprintf(left[0], sizeof(left[0]), "%d/%d", s.own_troops_left, s.own_start_troops);
  std::snprintf(right[0], sizeof(right[0]), "%d/%d", s.other_troops_left, s.other_start_troops);
  std::snprintf(left[1], sizeof(left[1]), "%d", s.own_reserves_left);
  std::snprintf(right[1], sizeof(right[1]), "%d", s.other_reserves_left);
  std::snprintf(left[2], sizeof(left[2]), "%d/%d", s.own_officers_left, s.own_units);
  std::snprintf(right[2], sizeof(right[2]), "%d/%d", s.other_officers_left, s.other_units);
  std::snprintf(left[3], sizeof(left[3]), "%s", PlanName(s.own_plan_used));
  std::snprintf(right[3], sizeof(right[3]), "%s", PlanName(s.other_plan_used));
  std::snprintf(left[4], sizeof(left[4]), "%d", s.battle_length);

  // Rows 0..3 draw on the text surfaces 5..8, the time row on surface 4.
  const auto target = [this](int row) { return m_p_row_surfaces[row < 4 ? row + 5 : 4]; };
  const auto draw_value = [&](int row, const IntRect& rect, int alignment, const char* text) {
    COrvexSurface* surface = target(row);
    // A surface that could not be made loses its texts; the other rows are still drawn.
    if (surface == nullptr) return;
    CTextArea area(surface);
    area.SetFontSize(0);
    SetTextAreaStyle(0, &area);
    area.SetClipRect(InRow(rect, row));
    area.DrawStringAligned(nullptr, alignment, text);
  };
  for (int row = 0; row < 5; ++row) draw_value(row, kLeftValueRects[row], kAlignRight, left[row]);
  for (int row = 0; row < 4; ++row) draw_value(row, kRightValueRects[row], kAlignLeft, right[row]);
  for (int row = 0; row < 5; ++row) {
    COrvexSurface* surface = target(row);
    if (surface == nullptr) continue;
    CTextArea area(surface);
    area.SetFontSize(0);
    SetTextAreaStyle(row < 4 ? kLabelStyle : kTimeLabelStyle, &area);
    const IntRect rect = InRow(kLabelRects[row], row);
    // The width is taken in character cells, so the font size has to be set before m_cell_w is
    // read.
    const int width = GetTextCellCount(kLabels[row]) * area.m_cell_w;
    // Centres the label by moving the left edge of the clip rectangle and keeping its right edge.
    // A label 60 wide in a box of 80 starts 10 further right, with a clip width of 70.
    area.SetClipRect({rect.x + (rect.w - width) / 2, rect.y, rect.w - (rect.w - width) / 2, rect.h});
    area.DrawString(kLabels[row]);
  }
}

// The container comes first because PlaceSprites passes it to the sprites, and the surfaces come
// before the sprites that take their sizes. DrawTexts can run last because it writes on the
// surfaces themselves and leaves the sprites alone.
void COnlineAfterBattleView::Open() {
  Layout({kAfterBattleW, kAfterBattleH}, true);
  m_p_container = new CView(kContainerRect, m_z, this, m_p_allocator);
  if (m_p_container != nullptr) {
    m_p_container->m_flags |= kViewVisible | kViewEnabled | kViewBubble;
    AttachChildView(m_p_container, this);
  }
  CreateSideSurfaces();
  CreateRowSurfaces();
  PlaceSprites();
  DrawTexts();
  COnlineBaseView::Open();

  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  // The title and help calls above are made even with a null manager, but the button members below
  // are read through it.
  if (m_p_manager == nullptr) return;
  // A battle just fought offers only OK and makes Cancel unclickable; a past battle offers only
  // Cancel.
  if (m_is_history == 0) {
    SetOnlineButtons(m_p_manager, kOkType, -1);
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(false);
  } else {
    SetOnlineButtons(m_p_manager, -1, kCancelType);
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  }
  if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
}

// A failure sets the result to 0 but does not end the loops, so the remaining sprites are still
// attached. DetachSprites does the same and works in the opposite order, with the base class last.
int COnlineAfterBattleView::AttachSprites() {
  int ok = CView::AttachSprites();
  for (auto& side : m_side_sprites) {
    for (COrvexSprite& s : side) {
      if (!view_parts::AttachToTopScreen(&s)) ok = 0;
    }
  }
  for (CFontSprite& s : m_row_sprites) {
    if (!view_parts::AttachToTopScreen(&s)) ok = 0;
  }
  return ok;
}

int COnlineAfterBattleView::DetachSprites() {
  int ok = 1;
  for (CFontSprite& s : m_row_sprites) {
    if (!DetachFromScreen(&s)) ok = 0;
  }
  for (auto& side : m_side_sprites) {
    for (COrvexSprite& s : side) {
      if (!DetachFromScreen(&s)) ok = 0;
    }
  }
  if (CView::DetachSprites() == 0) ok = 0;
  return ok;
}

// The view's own sprites are told one by one before the base class gets the call.
void COnlineAfterBattleView::SetVisible(bool visible) {
  for (auto& side : m_side_sprites) {
    for (COrvexSprite& s : side) s.SetShownByOwner(visible);
  }
  for (CFontSprite& s : m_row_sprites) s.SetShownByOwner(visible);
  CView::SetVisible(visible);
}

void COnlineAfterBattleView::Close() {
  COnlineBaseView::Close();
  ReleaseParts();
  ReleaseGraphics();
}

// Can run twice, from Close and then from the destructor, since each pointer is set to null after
// its object is deleted.
void COnlineAfterBattleView::ReleaseParts() {
  for (auto& side : m_side_sprites) {
    // Sprites are reset before the surfaces go, because each may still hold a surface as its blit
    // source.
    for (COrvexSprite& s : side) s.Reset();
  }
  for (CFontSprite& s : m_row_sprites) s.Reset();
  for (auto& side : m_p_side_surfaces) {
    for (COrvexSurface*& surface : side) {
      if (surface != nullptr) DeleteSurface(surface);
      surface = nullptr;
    }
  }
  for (COrvexSurface*& surface : m_p_row_surfaces) {
    if (surface != nullptr) DeleteSurface(surface);
    surface = nullptr;
  }
  if (m_p_container != nullptr) {
    // Detached from this view before it is deleted, so the view keeps no pointer to a dead child.
    if (m_p_container->m_p_parent != nullptr) DetachChildView(this, m_p_container);
    delete m_p_container;
    m_p_container = nullptr;
  }
}

void RunAfterBattleView(COnlineMainManager* manager, const AfterBattleSummary& summary, bool history) {
  if (manager == nullptr) return;
  // The view is a local object and lives until RunView returns. Both fields are filled in before
  // that call because Open reads them.
  COnlineAfterBattleView view;
  view.m_summary = summary;
  view.m_is_history = history ? 1 : 0;
  manager->RunView(view);
}

}  // namespace online
