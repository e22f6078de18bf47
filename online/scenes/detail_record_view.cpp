/*
 * Shows one player's fetched battle record as rows, a record panel and ten result marks. Open runs
 * Fetch first, then creates the sprites and rows, because CreateRows fills its values from the
 * block that Fetch leaves in m_p_detail. OnOpened later paints the name, marks and panel and turns
 * the parts visible. When the fetch fails, m_p_detail stays null and the same path still runs,
 * leaving titled rows without values. Close and the destructor both go through ReleaseParts. OK
 * and Cancel change the manager's scene stack before they end the modal loop.
 */
#include "online/scenes/detail_record_view.h"

#include <algorithm>
#include <cstdio>

#include "data/gamedata/online_tables.h"
#include "foundation/byte_order.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/widgets/param_view.h"
#include "graphics/widgets/small_helpers.h"
#include "online/client/online_client.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"

namespace online {
namespace {

// Layout in view coordinates: the record panel on the left, the rows to
// its right, the marks in the last row.
constexpr IntSize kViewSize{1024, 428};
constexpr int32_t kHelpTopic = 126;
constexpr int32_t kTitle = 7;
constexpr int32_t kCancelType = 0;
constexpr IntRect kPanelRect{40, 58, kRecordPanelW, kRecordPanelH};
constexpr int kRowX = 290;
constexpr int kRowY = 22;
constexpr int kRowStep = 38;
constexpr IntSize kRowSize{660, 36};
constexpr ParamViewLayout kRowLayout{10, 120, 2, 140, 300, 1, 0};
constexpr ParamViewLayout kTitleOnlyLayout{10, 120, 2, 0, 0, 1, 0};
constexpr ParamCellDef kRecordCells[3] = {{140, 100, 1, 0}, {250, 100, 1, 0}, {360, 100, 1, 0}};
// Lies over row 1, whose top is 22 + 38 = 60, so the name starts at y 68. The name is a separate
// text sprite because row 1 is built with the title-only layout.
constexpr IntRect kNameRect{kRowX + 140, kRowY + kRowStep * 1 + 8, 500, 20};
constexpr int kMarkX = kRowX + 150;
constexpr int kMarkStep = 28;
constexpr int kMarkY = kRowY + kRowStep * 9;
constexpr IntSize kMarkSize{24, 36};
// Leaves 8 pixels on both sides of the marks: the box spans x 432 to 724, while the marks run from
// 440 to 692 + 24 = 716.
constexpr IntRect kMarkBoxRect{kMarkX - 8, kMarkY, kMarkStep* kDetailResults + 12, 36};
constexpr FrameParts kMarkBox{120, 1831, 1833};
constexpr int kMarkBackGroup = 121;
constexpr int kMarkBackFirst = 1834;
constexpr uint32_t kNeutralTint = 0x40404040;
constexpr int kOpNormal = 2;
// Image groups kept loaded while Open builds the sprites and rows, and released in reverse order
// afterwards.
constexpr int kHeldGroups[] = {6, 7, 8, 9, 80};
constexpr int kNameRow = 1;
constexpr int kRecordRow = 7;
constexpr int kStandardStyle = 0;

// Indexed by row number. Row 2 is a blank spacer, while row 5 has no title but receives the
// distance to the next title as its value.
const char* const kRowTitles[kDetailRows] = {"カード"_sj, "勢力名"_sj,     ""_sj,         "全国順位"_sj, "勇名"_sj,
                                             ""_sj,       "カード入手"_sj, "通算成績"_sj, "最大連勝"_sj, "最新10戦"_sj};

// Detail block bytes.
constexpr int kFame = 140;
constexpr int kNationalRank = 144;
constexpr int kBattles = 148;
constexpr int kWins = 152;
constexpr int kLosses = 156;
constexpr int kCardsHeld = 164;
constexpr int kCardCapacity = 166;
constexpr int kLongestStreak = 184;
constexpr int kCardsObtained = 188;
constexpr int kResults = 220;
constexpr int kResultCount = 230;
constexpr int kNameBytes = 134;

// Takes 64 bits so that a difference of stored values can be passed in without overflowing first.
// Negative input becomes 0: with a cap of 9999999, -5 gives 0 and 12000000 gives 9999999.
int32_t Cap(int64_t value, int32_t cap) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, cap)); }
int32_t I32(const uint8_t* block, int at) { return byte_order::LoadLeI32(block + at); }

// Redraws the whole sprite surface, so earlier text is wiped. A sprite that is null or has no
// surface of its own is skipped.
void DrawStyled(CFontSprite* sprite, int style, const char* text) {
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = sprite->m_p_own_surface;
  surface->Clear();
  CTextArea area(surface);
  area.SetFontSize(0);
  SetTextAreaStyle(style, &area);
  area.SetClipRect({0, 8, surface->m_width, 20});
  area.DrawStringAligned(nullptr, 2, text);
}

}  // namespace

// The home record is pushed before the loop is told to end, so it is on the stack when the loop's
// owner looks for the next scene. Without a manager no result is set and just the base handler
// runs.
void PushHomeAndEnd(COnlineBaseView* view) {
  if (view->m_p_manager != nullptr) {
    view->m_p_manager->PushScene(SceneRecord(ONLINE_SCENE_HOME));
    g_modalResult = 1;
  }
  // The qualified call bypasses virtual dispatch. A plain OnOk() would re-enter the scene's
  // override, which calls this function again without end.
  view->COnlineBaseView::OnOk();
}

// Counterpart of PushHomeAndEnd, with the same qualified base call for the same reason. The cancel
// flag is set even without a manager, so the loop still ends.
void PopAndEnd(COnlineBaseView* view) {
  if (view->m_p_manager != nullptr) view->m_p_manager->PopScene();
  g_modalCancel = 1;
  view->COnlineBaseView::OnCancel();
}

COnlineSceneDetailRecordView::COnlineSceneDetailRecordView() { SetHelpTopic(kHelpTopic); }

COnlineSceneDetailRecordView::~COnlineSceneDetailRecordView() { ReleaseParts(); }

// The user id comes from slot 4 of the scene record. m_p_detail borrows the network object's user
// record and is not freed here, so that record must outlive the drawing in OnOpened. A failed step
// ends the loop and aborts the online session, yet Open carries on, so later code has to test
// m_p_detail for null.
void COnlineSceneDetailRecordView::Fetch() {
  m_p_detail = nullptr;
  if (m_record.scene() != ONLINE_SCENE_DETAIL_RECORD) return;
  if (!GetOnlineSteps().RunGetUserDetailData(m_record.v[4])) {
    g_modalCancel = 1;
    AbortOnline();
    return;
  }
  const OnlineUserRecord* user = GetOrvexNet().m_user;
  if (user == nullptr) return;
  m_p_detail = user->detail_data;
  // The stored count is a byte and may exceed the ten entries, so 14 becomes 10. With a count of
  // 3, entries 3 to 9 get code 3 and show the empty mark.
  m_valid_results = std::min<int>(m_p_detail[kResultCount], kDetailResults);
  for (int k = 0; k < kDetailResults; ++k) m_results[k] = DetailResultCode(m_p_detail, k);
}

void COnlineSceneDetailRecordView::Open() {
  Fetch();
  for (int g : kHeldGroups) LoadImageGroup(g);
  Layout(kViewSize, true);
  hvgl::IMemoryAllocator* a = m_p_allocator;
  // Image 0 is the record panel, 1 the box around the marks and 2 to 11 the mark backgrounds. Text
  // 0 is the name and 1 to 10 are the marks. Texts sit one z step above the images so they stay
  // readable.
  m_p_images[0] = NewBoxSprite(a, kPanelRect, m_z + 1, this);
  m_p_images[1] = NewBoxSprite(a, kMarkBoxRect, m_z + 1, this);
  for (int k = 0; k < kDetailResults; ++k) {
    m_p_images[2 + k] = NewBoxSprite(a, {kMarkX + kMarkStep * k, kMarkY, kMarkSize.w, kMarkSize.h}, m_z + 1, this);
  }
  m_p_texts[0] = NewTextSprite(a, kNameRect, m_z + 2, this);
  for (int k = 0; k < kDetailResults; ++k) {
    m_p_texts[1 + k] = NewTextSprite(a, {kMarkX + kMarkStep * k, kMarkY, kMarkSize.w, kMarkSize.h}, m_z + 2, this);
  }
  CreateRows();
  for (int i = static_cast<int>(std::size(kHeldGroups)) - 1; i >= 0; --i) ReleaseImageGroup(kHeldGroups[i]);
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, -1, kCancelType);
}

void COnlineSceneDetailRecordView::CreateRows() {
  for (int row = 0; row < kDetailRows; ++row) {
    // These rows get no value field from the layout: the name and the marks are sprites laid over
    // rows 1 and 9, row 2 is blank, and the record row gets three cells of its own.
    const bool title_only = row == kNameRow || row == 2 || row == 9 || row == kRecordRow;
    const IntRect rect{kRowX, kRowY + kRowStep * row, kRowSize.w, kRowSize.h};
    m_p_rows[row] = NewTitlePanel(m_p_allocator, rect, m_id, m_z + 1, title_only ? kTitleOnlyLayout : kRowLayout, this,
                                  kRowTitles[row]);
  }
  // Done before the null check below, so the record row has its cells even when the fetch failed.
  if (m_p_rows[kRecordRow] != nullptr) m_p_rows[kRecordRow]->CreateValueCells(kRecordCells, 3);
  if (m_p_detail == nullptr) return;
  const uint8_t* d = m_p_detail;
  char text[64];
  // Captures the shared text buffer by reference, so each snprintf must be followed by its set
  // call before the buffer is written again.
  const auto set = [&](int row) {
    if (m_p_rows[row] != nullptr) m_p_rows[row]->SetValueText(text);
  };
  std::snprintf(text, sizeof text, "%d/%d枚"_sj, std::min<int>(byte_order::LoadLe16(d + kCardsHeld), 999),
                std::min<int>(byte_order::LoadLe16(d + kCardCapacity), 999));
  set(0);
  std::snprintf(text, sizeof text, "%d位"_sj, Cap(I32(d, kNationalRank), 9999999));
  set(3);
  std::snprintf(text, sizeof text, "%d", Cap(I32(d, kFame), 999999));
  set(4);
  // Uses the uncapped fame, unlike the row above, which shows at most 999999.
  std::snprintf(text, sizeof text, "次の称号まで  あと%d"_sj, NextTitleDistance(I32(d, kFame)));
  set(5);
  std::snprintf(text, sizeof text, "%d枚"_sj, Cap(I32(d, kCardsObtained), 9999999));
  set(6);
  std::snprintf(text, sizeof text, "%7d連勝"_sj, Cap(I32(d, kLongestStreak), 9999999));
  set(8);
  if (CParamView2* row = m_p_rows[kRecordRow]) {
    const int32_t wins = Cap(I32(d, kWins), 9999999);
    const int32_t losses = Cap(I32(d, kLosses), 9999999);
    // Draws are not read from the block but derived: 100 battles with 55 wins and 40 losses give
    // 5. Inconsistent counts that would go negative show 0. The uncapped wins and losses are used
    // so that the display cap does not distort the result.
    const int32_t draws = Cap(int64_t{I32(d, kBattles)} - I32(d, kLosses) - I32(d, kWins), 9999999);
    std::snprintf(text, sizeof text, "%7d勝"_sj, wins);
    row->SetCellText(0, text);
    std::snprintf(text, sizeof text, "%7d敗"_sj, losses);
    row->SetCellText(1, text);
    std::snprintf(text, sizeof text, "%7d分"_sj, draws);
    row->SetCellText(2, text);
  }
}

void COnlineSceneDetailRecordView::OnOpened() {
  DrawTexts();
  if (m_p_manager != nullptr) {
    // Cancel pops a scene, so it is clickable only when there is one below to return to.
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(m_p_manager->HasSceneBelow());
    if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
  }
  if (m_p_detail != nullptr && m_p_images[0] != nullptr && m_p_images[0]->m_p_own_surface != nullptr) {
    m_p_images[0]->m_p_own_surface->Clear();
    DrawNetUserRecordPanel(m_p_images[0]->m_p_own_surface, m_p_detail);
    m_p_images[0]->SetVisible(true);
  }
  for (CParamView2* row : m_p_rows) {
    if (row != nullptr) row->SetVisible(true);
  }
}

void COnlineSceneDetailRecordView::DrawTexts() {
  if (m_p_detail == nullptr) return;
  // The name fills the first 134 bytes of the block and may use them all. The extra zeroed byte
  // keeps the copy terminated.
  char name[kNameBytes + 1] = {};
  CopyTextBounded(name, reinterpret_cast<const char*>(m_p_detail), kNameBytes);
  if (m_p_texts[0] != nullptr) {
    DrawTextBlock(m_p_texts[0], {0, 0, kNameRect.w, kNameRect.h}, 0, name);
    m_p_texts[0]->SetVisible(true);
  }
  if (m_p_images[1] != nullptr) {
    DrawBoxFrame(m_p_images[1], kMarkBox);
    m_p_images[1]->SetVisible(true);
  }
  // Needed just for the backgrounds, so it is held for this loop alone. It must stay loaded until
  // the last blit, since GetImagePart hands out a sheet that the blit reads.
  LoadImageGroup(kMarkBackGroup);
  for (int k = 0; k < kDetailResults; ++k) {
    CImageSprite* back = m_p_images[2 + k];
    if (back != nullptr && back->m_p_own_surface != nullptr) {
      COrvexSurface* s = back->m_p_own_surface;
      s->Clear();
      IntRect src{};
      // Each position has its own part, 1834 for the first mark up to 1843 for the tenth. If the
      // sheet is missing, the cleared background is shown.
      COrvexSurface* sheet = GetImagePart(kMarkBackFirst + k, &src);
      if (sheet != nullptr) {
        BlitSurfaceTinted({0, 0, s->m_width, s->m_height}, src, s, sheet, kNeutralTint, 255, kGeomUnscaled, kOpNormal);
      }
      back->SetVisible(true);
    }
    if (CFontSprite* mark = m_p_texts[1 + k]) {
      DrawStyled(mark, DetailResultStyle(m_results[k]), DetailResultMark(m_results[k]));
      mark->SetVisible(true);
    }
  }
  ReleaseImageGroup(kMarkBackGroup);
}

void COnlineSceneDetailRecordView::Close() {
  COnlineBaseView::Close();
  ReleaseParts();
  ReleaseGraphics();
}

// The loops bind by reference so that the delete helpers receive the address of the member itself,
// not of a copy. This runs in Close and again in the destructor, so it has to cope with parts that
// are already gone.
void COnlineSceneDetailRecordView::ReleaseParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  for (CParamView2*& row : m_p_rows) DeleteParamPanel(&row, this, a);
  for (CFontSprite*& text : m_p_texts) DeleteTextSprite(&text, a);
  for (CImageSprite*& image : m_p_images) DeleteBoxSprite(&image, a);
}

int COnlineSceneDetailRecordView::AttachSprites() {
  for (CImageSprite* image : m_p_images) AttachPageSprite(image);
  for (CFontSprite* text : m_p_texts) AttachPageSprite(text);
  return CView::AttachSprites();
}

// Takes the sprites off in the opposite order to AttachSprites, texts before images.
int COnlineSceneDetailRecordView::DetachSprites() {
  for (CFontSprite* text : m_p_texts) DetachPageSprite(text);
  for (CImageSprite* image : m_p_images) DetachPageSprite(image);
  return CView::DetachSprites();
}

// Passes the view's state on through SetShownByOwner, whereas OnOpened and DrawTexts use
// SetVisible to reveal parts once they are painted.
void COnlineSceneDetailRecordView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  for (CParamView2* row : m_p_rows) {
    if (row != nullptr) row->SetShownByOwner(visible);
  }
  for (CImageSprite* image : m_p_images) {
    if (image != nullptr) image->SetShownByOwner(visible);
  }
  for (CFontSprite* text : m_p_texts) {
    if (text != nullptr) text->SetShownByOwner(visible);
  }
}

void COnlineSceneDetailRecordView::OnOk() { PushHomeAndEnd(this); }

void COnlineSceneDetailRecordView::OnCancel() { PopAndEnd(this); }

// The view lives on the stack, so no pointer to it may be kept after RunView returns.
void RunDetailRecordView(COnlineMainManager* manager) {
  if (manager == nullptr) return;
  COnlineSceneDetailRecordView view;
  manager->RunView(view);
}

}  // namespace online
