/*
 * Runs the card composition page, where a base card and up to a list's worth of material cards are
 * chosen and then merged. The choice is held as indexes into the owned cards, with -1 for none,
 * and Refresh derives the rest from it: faces, stats, gauges, expected gain and which action
 * button shows. Clicks enter through OnEvent, which opens the card list or sends the request, then
 * calls Refresh again. Compose takes snapshots for the animations before the request goes out,
 * because the owned cards may differ afterwards. Parts are built hidden or shown by Refresh, which
 * needs CreateParts to have run.
 */
#include "online/scenes/compose_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/card_compose.h"
#include "graphics/widgets/param_view.h"
#include "graphics/widgets/small_helpers.h"
#include "online/client/online_client.h"
#include "online/scenes/compose_anime.h"
#include "online/scenes/guides.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/lists/card_comparators.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/selection_flow.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/marker_view.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

namespace uc = gamedata::net_user_card;

// ---- layout (view coordinates of the 1024 x 412 page) ----
constexpr IntSize kViewSize{1024, 412};
constexpr int32_t kHelpTopic = 68;
constexpr int32_t kTitle = 4;
constexpr int32_t kCancelType = 0;
constexpr int kGuide = 6;
// Left edges of the base and material columns. With kColumnW they cover x 24 to 368 and 656 to
// 1000; the result box and the action button are both centred between them, on x 512.
constexpr int kColumnX[2] = {24, 656};
constexpr int kColumnW = 344;
constexpr IntRect kHeader{0, 6, kColumnW, 36};
constexpr IntRect kCardButton{0, 50, 144, 220};
constexpr int kRowX = 152;
constexpr int kRowY = 50;
constexpr int kRowStep = 40;
constexpr IntSize kRowSize{192, 36};
constexpr ParamViewLayout kRowLayout{8, 56, 2, 64, 116, 1, 0};
// Differs from kRowLayout in the last value only, so a prediction row lines up with the plain row
// it covers. Change the two layouts together.
constexpr ParamViewLayout kPredictLayout{8, 56, 2, 64, 116, 1, kParamLookSplit};
constexpr int kSkillX = 152;
constexpr int kSkillY = 254;
constexpr IntSize kSkillSize{60, 28};
constexpr int kSkillStepX = 64;
constexpr int kSkillStepY = 32;
constexpr int kSkillCode = 38;
constexpr IntRect kGauge{0, 330, 264, 24};
// Starts 4 pixels after the 264-pixel gauge and ends at 268 + 76 = 344, the full column width.
constexpr IntRect kGaugeText{268, 330, 76, 24};
constexpr IntRect kResultBox{412, 56, 200, 144};
constexpr IntRect kActionButton{444, 220, 136, 80};
constexpr uint32_t kActionZ = 0xFFFFF00;
constexpr int kActionImages[2] = {1638, 1674};
constexpr int kStateCount = 6;
constexpr int kCardSizeClass = 2;
constexpr int kStackSizeClass = 1;
constexpr IntSize kStackFace{108, 150};
constexpr IntPoint kStackAt[3] = {{6, 6}, {18, 35}, {30, 64}};
constexpr uint32_t kStackTints[3] = {0x40404040, 0x40262626, 0x401a1a1a};
constexpr uint32_t kNeutralTint = 0x40404040;
constexpr uint32_t kHoverTint = 0x40606060;
constexpr int kHoverFrameFirst = 1793;
constexpr int kHoverFrameLast = 1801;
constexpr int kEmptyPart = 1610;
constexpr int kBackdropPart = 1612;
constexpr int kCardGroup = 112;
// Image groups held only while Open builds the parts. Card faces drawn later use kCardGroup, which
// Refresh loads for itself.
constexpr int kBuildGroups[] = {70, 49, 38, 114, 116, 117, 52};
constexpr int kOpNormal = 2;
constexpr int kOpBlendMax = 3;
constexpr int kEmphasis = 2;
constexpr int kStandardStyle = 0;
constexpr int kHighlightStyle = 4;
// Skill ids from 0 to 19 have a name to show; other values leave the marker hidden.
constexpr int kSkillIds = 20;
constexpr int kCapNarration = 6174;
constexpr int kFusionQuestion = 6193;
constexpr int kReinforceQuestion = 6194;
constexpr int kExperienceQuestion = 6195;
constexpr int32_t kListHelp = 101;
constexpr uint32_t kListZ = 0x58000;
// Bounds both the valid card indexes, 0 to 999, and the fixed entry array in ChooseCards. Raising
// it enlarges that array on the stack.
constexpr int kMaxOwnedCards = 1000;
constexpr hvgl::AllocTag kRequestTag{hvgl::kAllocCategoryGame, 37, 0};

const char* const kCaptions[2] = {"ベースカード"_sj, "素材カード"_sj};
const char* const kRowTitles[kComposeRows] = {"統率"_sj, "武力"_sj, "知力"_sj, "戦法"_sj, "Lv"};
const char* const kSummaryTitles[kComposeRows] = {"C", "UC", "R", "SR", "合計"_sj};
// The prediction rows lie over base rows 0, 1, 2 and 4.
constexpr int kPredictOver[kComposePredictRows] = {0, 1, 2, 4};
constexpr int kLevelRow = 4;
constexpr int kTacticRow = 3;

// The list's pages: page 0 is copied in from the stand-by row of the
// choice before each list opens.
ListColumnSet g_compose_pages[6] = {};

// Moves a column-relative rectangle to page coordinates; only x changes. The gauge {0, 330, 264,
// 24} in column 1 becomes {656, 330, 264, 24}.
IntRect At(int column, const IntRect& r) { return {kColumnX[column] + r.x, r.y, r.w, r.h}; }

// Gives null for -1 and for any index outside 0 to 999, so callers can pass an empty slot straight
// in and test the pointer alone.
const CNetUserCard* OwnedCard(int32_t index) {
  return index >= 0 && index < kMaxOwnedCards ? GetNetUserCard(index) : nullptr;
}

int MasterOf(const CNetUserCard* card) { return uc::MasterIndex::Get(card->record()); }
int32_t ExperienceOf(const CNetUserCard* card) { return uc::Experience::Get(card->record()); }

// Rows 0 to 2 are the three stats and any other row gives the level. The tactic row holds text, so
// callers have to handle kTacticRow before they come here.
int StatOf(int row, const CNetUserCard* card) {
  switch (row) {
    case 0:
      return GetUserCardLeadership(card);
    case 1:
      return GetUserCardWar(card);
    case 2:
      return GetUserCardIntelligence(card);
    default:
      return GetUserCardLevel(card);
  }
}

// Accepts null because a part whose allocation failed stays null while the page goes on working.
void SetVisibleIf(CView* view, bool visible) {
  if (view != nullptr) view->SetVisible(visible);
}

// The two action buttons share one place and the later one lies on top:
// the hidden one is also disabled, or it would take the pointer (the hit
// test passes over disabled views only) from the one shown.
void SetActionShown(COrvexNarButton* button, bool shown) {
  if (button == nullptr) return;
  button->SetEnabled(shown);
  button->SetVisible(shown);
}

// Styles both value cells, so the old and the new number of a split row look alike. An emphasis of
// 0 restores the plain look.
void SetRowEmphasis(CParamView2* row, int emphasis) {
  if (row == nullptr) return;
  row->m_text_styles[CParamView2::kValueCell] = emphasis;
  row->m_text_styles[CParamView2::kSecondValueCell] = emphasis;
}

// A negative card number draws the empty-slot image instead. The range is not checked here:
// DrawCardButton turns an unusable index into -1 first.
void DrawFace(COrvexSurface* face, int owned_card, hvgl::IMemoryAllocator* allocator) {
  face->Clear();
  if (owned_card >= 0) {
    DrawUserCardSize2(face, owned_card, allocator);
  } else {
    BlitImagePart(kEmptyPart, {0, 0, face->m_width, face->m_height}, face, kOpNormal, kGeomBilinear);
  }
}

// Leaves what is already on the surface, so that two calls can lay text in different styles over
// each other. The caller clears the surface before the first layer.
void DrawLayeredText(CFontSprite* sprite, int style, const char* text) {
  COrvexSurface* surface = sprite->m_p_own_surface;
  CTextArea area(surface);
  area.SetFontSize(0);
  SetTextAreaStyle(style, &area);
  area.SetClipRect({0, 2, surface->m_width, 20});
  area.DrawStringAligned(nullptr, 1, text);
}

// Counts decimal digits: 1234 is divided three times and gives 4. Zero and negative values give 1.
int Digits(int32_t v) {
  int n = 1;
  for (int64_t x = std::max<int64_t>(v, 0); x >= 10; x /= 10) ++n;
  return n;
}

}  // namespace

// Relies on stability: a later pass keeps the order of equal entries from the passes before it.
// Base cards therefore end up by level, then experience within the level, rarity, cost, leadership
// and reading. Fewer than two entries are left alone.
void SortComposeEntries(ListEntry* entries, int count, int which) {
  using Compare = int (*)(const void*, const void*, const void*);
  // One stable pass per key, the main key last.
  static constexpr Compare kBasePasses[] = {CompareCardEntriesByReading,    CompareCardEntriesByLeadership,
                                            CompareCardEntriesByCost,       CompareCardEntriesByRarity,
                                            CompareCardEntriesByExpInLevel, CompareCardEntriesByLevel};
  // Read from the end: composable cards lead, then those with the same master as the base, then
  // rarity, level, leadership and reading. The last two comparators need g_compose_base_card set
  // before the sort.
  static constexpr Compare kMaterialPasses[] = {CompareCardEntriesByReading,       CompareCardEntriesByLeadership,
                                                CompareCardEntriesByLevel,         CompareCardEntriesByRarity,
                                                CompareCardEntriesSameMasterFirst, CompareCardEntriesComposableFirst};
  if (count <= 1) return;
  for (Compare c : which == 0 ? std::span<const Compare>(kBasePasses) : std::span<const Compare>(kMaterialPasses)) {
    StableMergeSort(entries, static_cast<size_t>(count), sizeof(ListEntry), c, nullptr);
  }
}

// Draws up to three small card faces, each scaled to kStackFace. One scratch surface serves them
// all, so it is cleared before every card. Negative entries are skipped and leave their place in
// the stack empty.
void DrawMaterialStack(COrvexSurface* dst, const int32_t* masters, int count, hvgl::IMemoryAllocator* allocator) {
  if (dst == nullptr) return;
  const IntSize size = GetNetCardPanelSize(kStackSizeClass);
  COrvexSurface* face = NewOwnedSurface(size.w, size.h, allocator);
  if (face == nullptr) return;
  // Goes from the deepest card to the first, so that masters[0] is painted last and lies on top at
  // the largest share of the tint. With a count of 2, index 1 is drawn at (18, 35), then index 0
  // at (6, 6).
  for (int k = std::min(count, 3) - 1; k >= 0; --k) {
    if (masters[k] < 0 || masters[k] >= kMaxOwnedCards) continue;
    face->Clear();
    DrawNetCard(allocator, masters[k], 0, kStackSizeClass, face, 0);
    BlitSurfaceTinted({kStackAt[k].x, kStackAt[k].y, kStackFace.w, kStackFace.h}, {0, 0, size.w, size.h}, dst, face,
                      kStackTints[k], 255, kGeomBilinear, kOpNormal);
  }
  DeleteSurface(face);
}

COnlineSceneComposeView::COnlineSceneComposeView() {
  // Index 0 is a real card, so an empty slot has to be -1; zeroed slots would all select the first
  // owned card.
  std::fill(std::begin(m_material_cards), std::end(m_material_cards), -1);
  SetHelpTopic(kHelpTopic);
}

COnlineSceneComposeView::~COnlineSceneComposeView() { DestroyParts(); }

// The image groups have to be loaded before CreateParts draws from them and are released in
// reverse order once it is done. Refresh comes after the parts exist, since it returns at once
// without m_p_content, and the guide runs last, over a filled page.
void COnlineSceneComposeView::Open() {
  Layout(kViewSize, true);
  for (int g : kBuildGroups) LoadImageGroup(g);
  CreateParts();
  for (int i = static_cast<int>(std::size(kBuildGroups)) - 1; i >= 0; --i) ReleaseImageGroup(kBuildGroups[i]);
  COnlineBaseView::Open();
  SetFrame();
  Refresh();
  RunGuide(kGuide);
}

// Also called after the card list closes, to put the page's own title, help and cancel buttons
// back.
void COnlineSceneComposeView::SetFrame() {
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, -1, kCancelType);
  if (m_p_manager == nullptr) return;
  if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
}

// Builds the parts once; Refresh later fills them and picks which are seen. Sprites, rows and
// markers hang under m_p_content, while the card and action buttons are children of the view
// itself. If the container can't be made, nothing else is built and the other methods meet null
// pointers.
void COnlineSceneComposeView::CreateParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  m_p_content = NewContainerView(a, {0, 0, kViewSize.w, kViewSize.h}, m_z, this);
  if (m_p_content == nullptr) return;
  // The view owns these button faces. DrawCardButton repaints them in place, and DestroyParts
  // frees them after the buttons that use them.
  for (COrvexSurface*& s : m_p_state_images) s = NewOwnedSurface(kCardButton.w, kCardButton.h, a);
  for (int c = 0; c < 2; ++c) {
    m_p_headers[c] = NewBoxSprite(a, At(c, kHeader), m_z + 1, m_p_content);
    m_p_header_texts[c] = NewTextSprite(a, At(c, kHeader), m_z + 2, m_p_content);
    m_p_gauge_back[c] = NewBoxSprite(a, At(c, kGauge), m_z + 1, m_p_content);
    m_p_gauge_fill[c] = NewBoxSprite(a, At(c, kGauge), m_z + 2, m_p_content);
    m_p_gauge_texts[c] = NewTextSprite(a, At(c, kGaugeText), m_z + 2, m_p_content);
    DrawBoxFrame(m_p_headers[c], kRowFrame);
    if (m_p_header_texts[c] != nullptr) {
      DrawTextBlock(m_p_header_texts[c], {0, 0, kHeader.w, kHeader.h}, 2, kCaptions[c]);
    }
    DrawBoxFrame(m_p_gauge_back[c], kGaugeBack);
    DrawBoxFrame(m_p_gauge_fill[c], kGaugeFill);
    for (int r = 0; r < kComposeRows; ++r) {
      const IntRect rect = At(c, {kRowX, kRowY + kRowStep * r, kRowSize.w, kRowSize.h});
      m_p_rows[c][r] = NewTitlePanel(a, rect, m_id, m_z + 1, kRowLayout, m_p_content, kRowTitles[r]);
      // The material column has two sets of rows in the same place: card stats for a single
      // material and rarity counts for several. Refresh must hide one set when it shows the other.
      if (c == 1) m_p_summary[r] = NewTitlePanel(a, rect, m_id, m_z + 1, kRowLayout, m_p_content, kSummaryTitles[r]);
    }
    for (int k = 0; k < kComposeSkills; ++k) {
      CMarkerView* marker = view_parts::New<CMarkerView>(a);
      m_p_skills[c][k] = marker;
      if (marker == nullptr) continue;
      // Three markers to a row. Marker 1 of column 0 sits at x 24 + 152 + 64 = 240, y 254.
      const IntRect rect =
          At(c, {kSkillX + kSkillStepX * (k % 3), kSkillY + kSkillStepY * (k / 3), kSkillSize.w, kSkillSize.h});
      marker->Create(rect, a, 0, m_z + 2, kSkillCode, m_p_content);
      marker->SetVisible(false);
    }
    COrvexNarButton* button = view_parts::New<COrvexNarButton>(a);
    m_p_card_buttons[c] = button;
    if (button != nullptr) {
      SetupWidget(a, c == 0 ? BaseButtonId() : MaterialButtonId(), At(c, kCardButton), button, m_z + 2, this);
      AttachChildView(button, this);
      button->SetVisible(true);
    }
  }
  for (int r = 0; r < kComposePredictRows; ++r) {
    const IntRect rect = At(0, {kRowX, kRowY + kRowStep * kPredictOver[r], kRowSize.w, kRowSize.h});
    // Placed exactly over the base row it replaces and one z step higher. Rows 0, 1 and 2 fall at
    // y 50, 90 and 130, and the level row at 210.
    m_p_predict[r] = NewTitlePanel(a, rect, m_id, m_z + 2, kPredictLayout, m_p_content, kRowTitles[kPredictOver[r]]);
    SetRowEmphasis(m_p_predict[r], kEmphasis);
  }
  m_p_result_box = NewBoxSprite(a, kResultBox, m_z + 1, m_p_content);
  m_p_result_text = NewTextSprite(a, kResultBox, m_z + 2, m_p_content);
  DrawBoxFrame(m_p_result_box, kPlainFrame);
  for (int b = 0; b < 2; ++b) {
    COrvexNarButton* button = view_parts::New<COrvexNarButton>(a);
    m_p_action_buttons[b] = button;
    if (button == nullptr) continue;
    SetupWidget(a, b == 0 ? kComposeReinforceButtonId : kComposeFusionButtonId, kActionButton, button, kActionZ, this);
    SetButtonImagesFromBase(kActionImages[b], button);
    if (b == 0) button->SetNarrations("", GetMessageTextOfId(kCapNarration));
    AttachChildView(button, this);
    button->SetVisible(false);
  }
}

// Runs from Close and again from the destructor, so it must cope with parts that are already gone
// or were never made. The children are removed before m_p_content, which is deleted last because
// detaching them still needs it.
void COnlineSceneComposeView::DestroyParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  for (COrvexNarButton** group : {m_p_action_buttons, m_p_card_buttons}) {
    for (int b = 0; b < 2; ++b) {
      COrvexNarButton*& button = group[b];
      if (button == nullptr) continue;
      button->ReleaseGraphics();
      DetachChildView(this, button);
      view_parts::Delete(&button, a);
    }
  }
  for (auto& column : m_p_skills) {
    for (CMarkerView*& marker : column) {
      if (marker == nullptr) continue;
      marker->ReleaseGraphics();
      if (m_p_content != nullptr) DetachChildView(m_p_content, marker);
      view_parts::Delete(&marker, a);
    }
  }
  for (auto& column : m_p_rows) {
    for (CParamView2*& row : column) DeleteParamPanel(&row, m_p_content, a);
  }
  for (CParamView2*& row : m_p_summary) DeleteParamPanel(&row, m_p_content, a);
  for (CParamView2*& row : m_p_predict) DeleteParamPanel(&row, m_p_content, a);
  for (CFontSprite** text :
       {&m_p_header_texts[0], &m_p_header_texts[1], &m_p_gauge_texts[0], &m_p_gauge_texts[1], &m_p_result_text}) {
    DeleteTextSprite(text, a);
  }
  for (CImageSprite** image : {&m_p_headers[0], &m_p_headers[1], &m_p_gauge_back[0], &m_p_gauge_back[1],
                               &m_p_gauge_fill[0], &m_p_gauge_fill[1], &m_p_result_box}) {
    DeleteBoxSprite(image, a);
  }
  for (COrvexSurface*& s : m_p_state_images) {
    if (s != nullptr) DeleteSurface(s);
    // Cleared by hand, so that a second pass does not free the same surface again.
    s = nullptr;
  }
  DeleteContainerView(&m_p_content, a);
}

void COnlineSceneComposeView::Close() {
  COnlineBaseView::Close();
  DestroyParts();
  ReleaseGraphics();
}

void COnlineSceneComposeView::OnOpened() {
  for (int c = 0; c < 2; ++c) {
    for (COrvexSprite* s :
         {static_cast<COrvexSprite*>(m_p_headers[c]), static_cast<COrvexSprite*>(m_p_header_texts[c])}) {
      if (s != nullptr) s->SetVisible(true);
    }
  }
}

void COnlineSceneComposeView::OnCancel() { COnlineBaseView::OnCancel(); }

// Lists the sprites the view keeps for itself; rows and markers are views under m_p_content and
// are not in it. A new sprite has to be added here, in DetachSprites, in SetOpacity and in
// DestroyParts.
int COnlineSceneComposeView::AttachSprites() {
  for (CImageSprite* s : {m_p_headers[0], m_p_headers[1], m_p_gauge_back[0], m_p_gauge_back[1], m_p_gauge_fill[0],
                          m_p_gauge_fill[1], m_p_result_box}) {
    AttachPageSprite(s);
  }
  for (CFontSprite* s :
       {m_p_header_texts[0], m_p_header_texts[1], m_p_gauge_texts[0], m_p_gauge_texts[1], m_p_result_text}) {
    AttachPageSprite(s);
  }
  return COnlineBaseView::AttachSprites();
}

int COnlineSceneComposeView::DetachSprites() {
  for (CFontSprite* s :
       {m_p_header_texts[0], m_p_header_texts[1], m_p_gauge_texts[0], m_p_gauge_texts[1], m_p_result_text}) {
    DetachPageSprite(s);
  }
  for (CImageSprite* s : {m_p_headers[0], m_p_headers[1], m_p_gauge_back[0], m_p_gauge_back[1], m_p_gauge_fill[0],
                          m_p_gauge_fill[1], m_p_result_box}) {
    DetachPageSprite(s);
  }
  return COnlineBaseView::DetachSprites();
}

// Parts shown by choice, such as gauges and action buttons, are not switched here. Refresh works
// them out again when the page reappears, because their visibility depends on Shown() as well as
// on the cards.
void COnlineSceneComposeView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  for (int c = 0; c < 2; ++c) {
    SetVisibleIf(m_p_card_buttons[c], visible);
    for (COrvexSprite* s :
         {static_cast<COrvexSprite*>(m_p_headers[c]), static_cast<COrvexSprite*>(m_p_header_texts[c])}) {
      if (s != nullptr) s->SetShownByOwner(visible);
    }
  }
  if (visible) Refresh();
}

// The buttons are set one by one because they are children of the view, not of m_p_content.
void COnlineSceneComposeView::SetOpacity(int value) {
  m_opacity = value;
  CView::SetOpacity(value);
  if (m_p_content != nullptr) m_p_content->SetOpacity(value);
  for (COrvexNarButton* b : m_p_card_buttons) {
    if (b != nullptr) b->SetOpacity(value);
  }
  for (COrvexNarButton* b : m_p_action_buttons) {
    if (b != nullptr) b->SetOpacity(value);
  }
  for (CImageSprite* s : {m_p_headers[0], m_p_headers[1], m_p_gauge_back[0], m_p_gauge_back[1], m_p_gauge_fill[0],
                          m_p_gauge_fill[1], m_p_result_box}) {
    if (s != nullptr) s->SetOpacity(value);
  }
  for (CFontSprite* s :
       {m_p_header_texts[0], m_p_header_texts[1], m_p_gauge_texts[0], m_p_gauge_texts[1], m_p_result_text}) {
    if (s != nullptr) s->SetOpacity(value);
  }
}

// Composes one face off screen, then paints it into the column's six state images. Several
// materials give a stack of the first three; otherwise the single card or the empty image is
// drawn.
void COnlineSceneComposeView::DrawCardButton(int column, int owned_card) {
  COrvexNarButton* button = m_p_card_buttons[column];
  if (button == nullptr) return;
  // Column 0 uses images 0 to 5 and column 1 uses 6 to 11.
  COrvexSurface** images = &m_p_state_images[column * kStateCount];
  const IntSize size = GetNetCardPanelSize(kCardSizeClass);
  COrvexSurface* face = NewOwnedSurface(size.w, size.h, m_p_allocator);
  if (face == nullptr) return;
  const bool stack = column == 1 && CountComposeMaterials(m_material_cards) > 1;
  if (stack) {
    face->Clear();
    BlitImagePart(kBackdropPart, {0, 0, size.w, size.h}, face, kOpNormal, kGeomBilinear);
    int32_t masters[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
      if (const CNetUserCard* card = OwnedCard(m_material_cards[k])) masters[k] = MasterOf(card);
    }
    DrawMaterialStack(face, masters, 3, m_p_allocator);
  } else {
    DrawFace(face, OwnedCard(owned_card) != nullptr ? owned_card : -1, m_p_allocator);
  }
  // Serves as both source and target below, so kCardButton and the panel size of kCardSizeClass
  // have to agree, or the face is cut off or leaves a margin.
  const IntRect whole{0, 0, size.w, size.h};
  for (int state = 0; state < kStateCount; ++state) {
    COrvexSurface* image = images[state];
    if (image == nullptr) continue;
    image->Clear();
    // States 1 and 3 get the highlighted look: the frame goes down first, then the face over it
    // with a stronger tint. The other four states share the neutral look.
    if (state == 1 || state == 3) {
      // DrawFramedBox takes the address of a surface pointer, so it gets a local copy and the
      // entry in m_p_state_images stays untouched.
      COrvexSurface* holder = image;
      DrawFramedBox(kHoverFrameFirst, kHoverFrameLast, &holder, whole, m_p_allocator, kOpBlendMax);
      BlitSurfaceTinted(whole, whole, image, face, kHoverTint, 255, kGeomBilinear, kOpNormal);
    } else {
      BlitSurfaceTinted(whole, whole, image, face, kNeutralTint, 255, kGeomBilinear, kOpNormal);
    }
  }
  DeleteSurface(face);
  SetButtonStateSurfaces(button, images, nullptr);
  button->SetClickable(true);
  button->Refresh();
}

// Sets the filled length and the visibility of the bar and its text, but does not draw the text;
// DrawGaugeText does that. Callers hide the whole gauge by passing shown as false with a harmless
// 0 of 1.
void COnlineSceneComposeView::SetGauge(int column, int32_t in_level, int32_t width, bool shown) {
  CImageSprite* fill = m_p_gauge_fill[column];
  const IntRect r = At(column, kGauge);
  // 30 of 120 fills 30 * 264 / 120 = 66 pixels. The product is 64-bit so that large experience
  // values don't overflow, a width below 1 counts as 1 to avoid dividing by zero, and the clamp
  // keeps the bar inside its back.
  const int w = static_cast<int>(std::clamp<int64_t>(int64_t{in_level} * r.w / std::max<int32_t>(width, 1), 0, r.w));
  if (fill != nullptr) {
    // Rectangle and source are cut to the same width, so the bar shows its left part at full scale
    // instead of being squeezed.
    fill->SetRectNonVirtual({r.x, r.y, w, r.h});
    ::SetSpriteSource(fill, {0, 0, w, r.h});
    fill->SetVisible(shown && Shown() && w > 0);
  }
  if (m_p_gauge_back[column] != nullptr) m_p_gauge_back[column]->SetVisible(shown && Shown());
  if (m_p_gauge_texts[column] != nullptr) m_p_gauge_texts[column]->SetVisible(shown && Shown());
}

// The plain form is one string. The highlighted form is two layers on the same surface, since one
// text call draws in one style.
void COnlineSceneComposeView::DrawGaugeText(int column, int32_t in_level, int32_t width, bool highlight) {
  CFontSprite* sprite = m_p_gauge_texts[column];
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  sprite->m_p_own_surface->Clear();
  char text[48];
  if (!highlight) {
    std::snprintf(text, sizeof text, "%d/%d", in_level, width);
    DrawLayeredText(sprite, kStandardStyle, text);
    return;
  }
  // The predicted value stands just left of the slash.
  char blanks[16] = {};
  // Blanks hold the place of the slash and the width: for a width of 250 that is 1 + 3 = 4, the
  // length of "/250". The limit of 15 leaves room for the terminating zero.
  std::fill_n(blanks, std::min(1 + Digits(width), 15), ' ');
  std::snprintf(text, sizeof text, "%d%s", in_level, blanks);
  DrawLayeredText(sprite, kHighlightStyle, text);
  std::snprintf(text, sizeof text, "/%d", width);
  DrawLayeredText(sprite, kStandardStyle, text);
}

// Fills one column from a card. With null the rows stay visible but blank, and the skills and the
// gauge are hidden. It also undoes what a prediction left behind in column 0, by showing the base
// rows again, so it has to run before ShowPrediction.
void COnlineSceneComposeView::ShowCardColumn(int column, const CNetUserCard* card) {
  char text[32];
  for (int r = 0; r < kComposeRows; ++r) {
    CParamView2* row = m_p_rows[column][r];
    if (row == nullptr) continue;
    SetRowEmphasis(row, 0);
    if (card == nullptr) {
      row->SetValueText("");
    } else if (r == kTacticRow) {
      row->SetValueText(GetUserCardTacticName(card));
    } else {
      // Base stats are padded to three places like the numbers in ShowPrediction, so 85 keeps its
      // column when the split row takes over. Levels and the material column are not padded.
      std::snprintf(text, sizeof text, column == 0 && r != kLevelRow ? "%3d" : "%d", StatOf(r, card));
      row->SetValueText(text);
    }
    row->SetVisible(Shown());
  }
  for (int k = 0; k < kComposeSkills; ++k) {
    CMarkerView* marker = m_p_skills[column][k];
    if (marker == nullptr) continue;
    const int skill = card != nullptr ? GetUserCardSkill(card, k) : -1;
    const char* name = skill >= 0 && skill < kSkillIds ? GetSkillNameText(skill) : nullptr;
    if (name != nullptr) {
      marker->SetText(name);
      marker->SetSkillBalloon(skill);
    }
    marker->SetVisible(Shown() && name != nullptr);
  }
  if (card == nullptr) {
    SetGauge(column, 0, 1, false);
    return;
  }
  const int32_t in_level = GetUserCardExpInLevel(card);
  // Kept at 1 or more so that the text and the bar agree on the divisor.
  const int32_t width = std::max(GetUserCardLevelSpan(card), 1);
  DrawGaugeText(column, in_level, width, false);
  // A card whose experience has reached GetUserCardLevelExp has nothing left to fill, so its gauge
  // is hidden.
  SetGauge(column, in_level, width, ExperienceOf(card) < GetUserCardLevelExp(card));
}

// Replaces the single-card rows when several materials are chosen. Materials of rarity 0, 0 and 2
// give counts of 2, 0, 1, 0 and a total of 3. The skills and gauge of the column make no sense for
// a group and are hidden.
void COnlineSceneComposeView::ShowSummary(int n) {
  int counts[4] = {};
  for (int k = 0; k < kComposeMaterialSlots; ++k) {
    // The mask keeps the index within the four counters whatever the rarity returned.
    if (const CNetUserCard* card = OwnedCard(m_material_cards[k])) ++counts[GetUserCardRarity(card) & 3];
  }
  for (int r = 0; r < kComposeRows; ++r) {
    CParamView2* row = m_p_summary[r];
    if (row == nullptr) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%d", r < 4 ? counts[r] : n);
    row->SetValueText(text);
    row->SetVisible(Shown());
  }
  for (CParamView2* row : m_p_rows[1]) SetVisibleIf(row, false);
  for (CMarkerView* marker : m_p_skills[1]) SetVisibleIf(marker, false);
  SetGauge(1, 0, 1, false);
}

// Lays the expected outcome over the base column that ShowCardColumn has just filled. It needs
// m_gain to be up to date. Without a level rise the plain rows stay and only the gauge can change.
void COnlineSceneComposeView::ShowPrediction(const CNetUserCard* base) {
  const ComposePrediction p = PredictComposition(base, m_gain);
  const int rise = p.level_after - p.level_before;
  if (rise > 0) {
    char old_text[16];
    char new_text[16];
    for (int r = 0; r < kComposePredictRows; ++r) {
      CParamView2* row = m_p_predict[r];
      const int over = kPredictOver[r];
      SetVisibleIf(m_p_rows[0][over], false);
      if (row == nullptr) continue;
      const int old_value = StatOf(over, base);
      const char* format = over == kLevelRow ? "%d" : "%3d";
      std::snprintf(old_text, sizeof old_text, format, old_value);
      // A level adds one point to each of the three stats, so the same rise fits all four rows:
      // with a rise of 2, level 5 becomes 7 and a stat of 80 becomes 82.
      std::snprintf(new_text, sizeof new_text, format, old_value + rise);
      row->SetValuePair(old_text, new_text);
      row->SetVisible(Shown());
    }
  }
  // At the cap there is no next level to fill towards, so the gauge goes away and the text is not
  // redrawn.
  if (p.at_cap) {
    SetGauge(0, 0, 1, false);
    return;
  }
  if (p.in_level > 0) {
    DrawGaugeText(0, p.in_level, p.width, true);
    SetGauge(0, p.in_level, p.width, true);
  }
}

// Rebuilds everything shown from m_base_card and m_material_cards, and can be called at any time;
// before CreateParts it does nothing. The order matters: plain columns first, then gain and fusion
// result, then the buttons, and the prediction last because it covers rows drawn at the start.
void COnlineSceneComposeView::Refresh() {
  if (m_p_content == nullptr) return;
  const int n = CountComposeMaterials(m_material_cards);
  m_material_warning = 0;
  // Held just for drawing the card faces and columns, and released before the sums below, which
  // draw no cards.
  LoadImageGroup(kCardGroup);
  const CNetUserCard* base = OwnedCard(m_base_card);
  DrawCardButton(0, base != nullptr ? m_base_card : -1);
  ShowCardColumn(0, base);
  for (CParamView2* row : m_p_predict) SetVisibleIf(row, false);
  for (CParamView2* row : m_p_summary) SetVisibleIf(row, false);
  const CNetUserCard* first = OwnedCard(m_material_cards[0]);
  DrawCardButton(1, first != nullptr ? m_material_cards[0] : -1);
  if (n <= 1) {
    ShowCardColumn(1, first);
  } else {
    ShowSummary(n);
  }
  ReleaseImageGroup(kCardGroup);
  m_gain = 0;
  for (int k = 0; k < kComposeMaterialSlots; ++k) {
    const CNetUserCard* material = OwnedCard(m_material_cards[k]);
    if (material == nullptr) continue;
    // One material that has already gained experience is enough to make Compose ask a second
    // question, as that card would be used up.
    if (ExperienceOf(material) > 0) m_material_warning = 1;
    // Stays 0 without a base card, which also keeps the prediction off.
    if (base != nullptr) m_gain += GetCompositionExp(base, material);
  }
  // A recipe takes exactly one material. The result is a card number, so 0 is valid and -1 alone
  // means that no fusion applies.
  m_fusion_result = n == 1 ? ComposeFusionResult(base, first) : -1;
  COrvexNarButton* reinforce = m_p_action_buttons[0];
  COrvexNarButton* fusion = m_p_action_buttons[1];
  const bool fusable = m_fusion_result != -1;
  if (fusable) {
    SetActionShown(reinforce, false);
    if (fusion != nullptr) {
      SetActionShown(fusion, true);
      // SetActionShown made the button visible and enabled; visibility is then narrowed to whether
      // the page itself is shown.
      fusion->SetVisible(Shown());
      fusion->SetClickable(true);
    }
    const CNetCard* result = GetNetCard(m_fusion_result);
    if (m_p_result_text != nullptr) {
      DrawTextBlock(m_p_result_text, {0, 0, kResultBox.w, kResultBox.h}, 2,
                    result != nullptr ? GetNetCardName(result) : "");
      m_p_result_text->SetVisible(Shown());
    }
    if (m_p_result_box != nullptr) m_p_result_box->SetVisible(Shown());
  } else {
    SetActionShown(fusion, false);
    if (m_p_result_text != nullptr) m_p_result_text->SetVisible(false);
    if (m_p_result_box != nullptr) m_p_result_box->SetVisible(false);
    if (reinforce != nullptr) {
      SetActionShown(reinforce, true);
      reinforce->SetVisible(Shown() && base != nullptr && n > 0);
      // A base at its experience cap keeps the button in view but not clickable, so OnEvent does
      // not pass the click on to Compose.
      reinforce->SetClickable(base != nullptr && ExperienceOf(base) < GetUserCardLevelExp(base));
    }
  }
  if (m_gain > 0 && !fusable && base != nullptr) ShowPrediction(base);
}

// Draws the base column for one moment of the reinforcement, with displayed as the running
// experience. It reads the cards from params and not from m_base_card, since Compose plays the
// animation before it has found the base again in the owned cards.
void COnlineSceneComposeView::ShowReinforceStats(int32_t displayed, const CardLevelBounds& bounds,
                                                 const ReinforceAnimeParams& params) {
  const int g = GetCardLevelForExp(displayed);
  const int h = GetCardLevelForExp(params.experience_after);
  const int s = GetCardLevelForExp(params.experience_before);
  const CNetCard* master = params.base_card >= 0 ? GetNetCard(params.base_card) : nullptr;
  namespace ncf = gamedata::net_card;
  const int bases[3] = {master != nullptr ? ncf::Leadership::Get(master->record()) : 1,
                        master != nullptr ? ncf::War::Get(master->record()) : 1,
                        master != nullptr ? ncf::Intelligence::Get(master->record()) : 1};
  char value[16];
  char note[16];
  for (int r = 0; r < kComposePredictRows; ++r) {
    CParamView2* row = m_p_predict[r];
    if (row == nullptr) continue;
    const bool level = kPredictOver[r] == kLevelRow;
    // Stats grow from the master's value at level 1: a value of 70 at level 3 gives 70 + 3 - 1 =
    // 72. The left number follows the running level and the right one stays at the final level.
    std::snprintf(value, sizeof value, level ? "%d" : "%3d", level ? g : bases[r] + g - 1);
    std::snprintf(note, sizeof note, level ? "%d" : "%3d", level ? h : bases[r] + h - 1);
    // Emphasis starts once the running level has passed the level before the reinforcement.
    SetRowEmphasis(row, g > s ? kEmphasis : 0);
    row->SetValuePair(value, note);
    row->SetVisible(Shown());
    SetVisibleIf(m_p_rows[0][kPredictOver[r]], false);
  }
  // Once the cap is reached the gauge disappears, as it does in ShowCardColumn.
  if (displayed >= params.cap) {
    SetGauge(0, 0, 1, false);
    return;
  }
  const int32_t width = LevelWidth(bounds);
  DrawGaugeText(0, displayed - bounds.lower, width, false);
  // The bar counts from the lower bound of the level, so bounds has to belong to the level of
  // displayed; otherwise the bar stays empty or full.
  SetGauge(0, displayed - bounds.lower, width, true);
}

// Returns 1 only for a click on one of the page's four buttons. The id alone is not enough: the
// button must also be clickable. Refresh follows even if the dialog or the questions were
// cancelled.
int COnlineSceneComposeView::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return 0;
  const auto clickable = [&](const COrvexNarButton* b) {
    return b != nullptr && b->m_id == event.m_id && (b->m_flags & kButtonClickable) != 0;
  };
  if (clickable(m_p_card_buttons[0])) {
    ChooseCards(0);
  } else if (clickable(m_p_card_buttons[1])) {
    ChooseCards(1);
  } else if (clickable(m_p_action_buttons[0]) || clickable(m_p_action_buttons[1])) {
    Compose();
  } else {
    return 0;
  }
  Refresh();
  return 1;
}

// Opens the owned-card list for the base (which is 0) or the materials (otherwise) and takes over
// the choice. A negative result from the list leaves the former choice as it was.
void COnlineSceneComposeView::ChooseCards(int which) {
  std::array<ListEntry, kMaxOwnedCards> entries{};
  const int count = std::min(GetNetUserCardElement()->count(), kMaxOwnedCards);
  for (int i = 0; i < count; ++i) {
    CNetUserCard* card = GetNetUserCard(i);
    if (card == nullptr) return;
    entries[static_cast<size_t>(i)] = {card, 1, 0};
  }
  if (which == 0) {
    for (int32_t slot : m_material_cards) {
      // Entry positions equal owned-card indexes only until the sort, so the marks have to be set
      // here. A card already used as material can't be picked as base.
      if (slot >= 0 && slot < count) entries[static_cast<size_t>(slot)].enabled = 0;
    }
  } else {
    // The reverse rule: the base can't be its own material, and the materials chosen earlier come
    // up already marked.
    if (m_base_card >= 0 && m_base_card < count) entries[static_cast<size_t>(m_base_card)].enabled = 0;
    for (int32_t slot : m_material_cards) {
      if (slot >= 0 && slot < count) entries[static_cast<size_t>(slot)].checked = 1;
    }
  }
  ShowFrame(true);
  PushHelpId(kListHelp);
  // The comparators read the chosen base while the list is sorted and
  // shown.
  g_compose_base_card = OwnedCard(m_base_card);
  SortComposeEntries(entries.data(), count, which);
  g_compose_pages[0] = which == 0 ? kUserCardPagesRelated3[0] : kUserCardPagesRelated4[0];
  for (int p = 0; p < 5; ++p) g_compose_pages[1 + p] = kUserCardPages[p];
  const int32_t result = which == 0 ? OpenNetUserCardListDialog(g_compose_pages, entries.data(), count, 1, 1, 2, this,
                                                                kListZ, m_p_allocator)
                                    : OpenNetUserCardListDialog(g_compose_pages, entries.data(), count, 0,
                                                                kComposeMaterialSlots, 2, this, kListZ, m_p_allocator);
  // Cleared as soon as the list closes, so the pointer does not outlive the dialog it was set for.
  g_compose_base_card = nullptr;
  ShowFrame(false);
  if (result >= 0) {
    if (which == 0) {
      if (result < count) {
        // The result is a position in the sorted list, not an owned-card index, so the number is
        // read from the record behind the entry.
        m_base_card =
            uc::Identifier::Get(static_cast<const CNetUserCard*>(entries[static_cast<size_t>(result)].item)->record());
      }
    } else {
      // Slots are emptied and then packed from the front: marks at list positions 2 and 7 land in
      // slots 0 and 1. Refresh and Compose depend on this, as they read slot 0 as the first
      // material and the first n slots as all of them.
      std::fill(std::begin(m_material_cards), std::end(m_material_cards), -1);
      int slot = 0;
      // The list allows 100 marks; the slots stop at 100 whatever it hands back.
      for (int i = 0; i < count && slot < kComposeMaterialSlots; ++i) {
        const ListEntry& e = entries[static_cast<size_t>(i)];
        if (e.checked == 0) continue;
        m_material_cards[slot++] = uc::Identifier::Get(static_cast<const CNetUserCard*>(e.item)->record());
      }
    }
  }
  RemoveHelpId(kListHelp);
  SetFrame();
  ShowFrame(true);
}

// Asks, sends the request, plays the matching animation and resets the choice. It returns 0 when
// nothing was sent, because of a missing card, a refusal or no memory, and 1 once the request has
// been run, even if that failed.
int COnlineSceneComposeView::Compose() {
  const int n = CountComposeMaterials(m_material_cards);
  const CNetUserCard* base = OwnedCard(m_base_card);
  const CNetUserCard* first = OwnedCard(m_material_cards[0]);
  if (base == nullptr || n == 0 || first == nullptr) return 0;
  const bool recipe = n == 1 && ComposeFusionResult(base, first) != -1;
  if (!AskYesNo(GetMessageTextOfId(recipe ? kFusionQuestion : kReinforceQuestion))) return 0;
  // Relies on m_material_warning from the last Refresh, which OnEvent runs after every change of
  // the choice.
  if (m_material_warning != 0 && !AskYesNo(GetMessageTextOfId(kExperienceQuestion))) return 0;
  // Each way out from here has to enable the content again.
  if (m_p_content != nullptr) m_p_content->SetEnabled(false);
  const size_t size = ComposeRequestSize(n);
  hvgl::IMemoryAllocator* a = m_p_allocator;
  auto* request = a != nullptr ? static_cast<uint8_t*>(a->Alloc(static_cast<int>(size), &kRequestTag)) : nullptr;
  if (request == nullptr) {
    if (m_p_content != nullptr) m_p_content->SetEnabled(true);
    return 0;
  }
  const CNetUserCard* materials[kComposeMaterialSlots] = {};
  for (int k = 0; k < n; ++k) materials[k] = OwnedCard(m_material_cards[k]);
  FillComposeRequest(request, base, materials, n);
  // Both sets are built before the request, while the indexes still point at the cards that go in.
  // Which one is played depends on the result that comes back, not on the question asked above.
  const FusionAnimeParams fusion = BuildFusionAnimeParams(this);
  const ReinforceAnimeParams reinforce = BuildReinforceAnimeParams(this);
  uint8_t serial[8];
  // The first 8 bytes of the record identify the base card afterwards. They are copied because the
  // record may have changed or moved by then.
  std::memcpy(serial, base->record(), sizeof serial);
  if (GetOnlineSteps().RunComposeUserCard(request, static_cast<int32_t>(size))) {
    const OnlineUserRecord* user = GetOrvexNet().m_user;
    // A result of -1, or no user record, means that the cards were reinforced; any other value
    // means a fusion.
    const int32_t kind = user != nullptr ? static_cast<int32_t>(byte_order::LoadLe32(user->compose_result)) : -1;
    if (kind != -1) {
      RunCardFusionAnime(fusion);
      // The base went into the fusion, so neither it nor the material can stay selected.
      m_base_card = -1;
      std::fill(std::begin(m_material_cards), std::end(m_material_cards), -1);
    } else {
      RunCardReinforceAnime(reinforce);
      std::fill(std::begin(m_material_cards), std::end(m_material_cards), -1);
      m_base_card = -1;
      // The used materials may have shifted the base to another index, so it is looked up by its
      // saved bytes and stays selected for the next round. If it is not found, m_base_card remains
      // -1.
      const int count = std::min(GetNetUserCardElement()->count(), kMaxOwnedCards);
      for (int i = 0; i < count; ++i) {
        const CNetUserCard* card = GetNetUserCard(i);
        if (card != nullptr && std::memcmp(card->record(), serial, sizeof serial) == 0) {
          m_base_card = i;
          break;
        }
      }
    }
    Refresh();
  } else {
    // A failed run leaves the online mode and sets the modal result instead of showing a new
    // state.
    AbortOnline();
    g_modalResult = 1;
  }
  a->Free(request);
  if (m_p_content != nullptr) m_p_content->SetEnabled(true);
  return 1;
}

// Copies card numbers and button positions so that the animation does not depend on the owned
// cards. With no base or no material, it returns with just the allocator and view filled in.
FusionAnimeParams BuildFusionAnimeParams(COnlineSceneComposeView* view) {
  FusionAnimeParams p;
  p.allocator = view->m_p_allocator;
  p.view = view;
  const CNetUserCard* base = OwnedCard(view->m_base_card);
  const CNetUserCard* material = OwnedCard(view->m_material_cards[0]);
  if (base == nullptr || material == nullptr) return p;
  p.base_card = MasterOf(base);
  if (view->m_p_card_buttons[0] != nullptr) p.base_at = view->m_p_card_buttons[0]->GetAbsolutePos();
  p.material_card = MasterOf(material);
  if (view->m_p_card_buttons[1] != nullptr) p.material_at = view->m_p_card_buttons[1]->GetAbsolutePos();
  p.result_card = ComposeFusionResult(base, material);
  return p;
}

// Collects the pictures of the first three materials but the experience of all slots. Without a
// base, only the allocator and view are set.
ReinforceAnimeParams BuildReinforceAnimeParams(COnlineSceneComposeView* view) {
  ReinforceAnimeParams p;
  p.allocator = view->m_p_allocator;
  p.view = view;
  const CNetUserCard* base = view->m_base_card <= 999 ? OwnedCard(view->m_base_card) : nullptr;
  if (base == nullptr) return p;
  p.base_card = MasterOf(base);
  for (int k = 0; k < 3; ++k) {
    const CNetUserCard* m = view->m_material_cards[k] <= 999 ? OwnedCard(view->m_material_cards[k]) : nullptr;
    p.material_cards[k] = m != nullptr ? MasterOf(m) : -1;
  }
  int64_t sum = 0;
  for (int32_t slot : view->m_material_cards) sum += GetCompositionExp(base, OwnedCard(slot));
  if (view->m_p_card_buttons[0] != nullptr) p.base_at = view->m_p_card_buttons[0]->GetAbsolutePos();
  if (view->m_p_card_buttons[1] != nullptr) p.material_at = view->m_p_card_buttons[1]->GetAbsolutePos();
  p.experience_before = ExperienceOf(base);
  p.cap = GetUserCardLevelExp(base);
  // Added up in 64 bits and held at the cap: 500 before, a sum of 900 and a cap of 1200 give 1200,
  // so the bar stops where the card does.
  p.experience_after = static_cast<int32_t>(std::min<int64_t>(p.experience_before + sum, p.cap));
  return p;
}

// The view lives on the stack for the length of RunView; its destructor then frees any parts that
// Close has not.
void RunComposeView(COnlineMainManager* manager) {
  if (manager == nullptr) return;
  COnlineSceneComposeView view;
  manager->RunView(view);
}

}  // namespace online
