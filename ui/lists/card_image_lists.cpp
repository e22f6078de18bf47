/*
 * Draws the picture buttons of several image lists: owned cards in lapped strips and in the deck
 * editor's row, ranking records, and record-card parts. Each list class makes its own kind of
 * button in CreateItemButton and starts Build from its own constructor. A button draws from the
 * record of the entry bound to it and keeps one image per state, the state index coming from
 * StateIndex. The owned-card button paints a state in a single step. The record buttons split the
 * work: DrawItem paints the picture, RenderStateImage tints a picture into the state's image, and
 * DrawItemText adds the lettering on top. Image groups loaded for drawing have to be released as
 * often as they are loaded.
 */
#include "ui/lists/card_image_lists.h"

#include <algorithm>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "ui/lists/list_parts.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_column.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/balloon.h"

namespace {

constexpr int kCardGroup = 112;
// Must stay equal to the picture size of size class 1, the class CLappedImageNetCardList asks for
// when it makes its buttons.
constexpr IntSize kLappedCardPicture{164, 220};

}  // namespace

// Size class 1 gives 164 by 220 and class 3 gives 276 by 380. Any other class gives an empty size,
// so a new class needs its line here before a button can use it.
IntSize NetUserCardPictureSize(int32_t size_class) {
  if (size_class == 1) return {164, 220};
  if (size_class == 3) return {276, 380};
  return {0, 0};
}

CImageListNetUserCardBtn::CImageListNetUserCardBtn(int32_t size_class, hvgl::IMemoryAllocator* allocator, IntSize size)
    : CImageListBtn(allocator, size, NetUserCardPictureSize(size_class)), m_card_size_class(size_class) {}

// Gives back the groups of a button destroyed without ReleaseGraphics; after ReleaseGraphics the
// flag is already down and this does nothing.
CImageListNetUserCardBtn::~CImageListNetUserCardBtn() { ReleaseCardGroups(); }

void CImageListNetUserCardBtn::Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) {
  // The flag makes the hold happen once, however often the button is opened, so that the single
  // release in ReleaseCardGroups balances it. The groups are taken before the base opens, so they
  // are there for anything it draws.
  if (!m_card_groups_held) {
    HoldNetCardGroups(true);
    LoadImageGroup(kCardGroup);
    m_card_groups_held = true;
  }
  CImageListBtn::Open(id, z, rect, parent);
}

// Undoes the hold of Open in reverse order. The flag goes down first, and a second call returns at
// once, which lets both ReleaseGraphics and the destructor call it.
void CImageListNetUserCardBtn::ReleaseCardGroups() {
  if (!m_card_groups_held) return;
  m_card_groups_held = false;
  ReleaseImageGroup(kCardGroup);
  HoldNetCardGroups(false);
}

void CImageListNetUserCardBtn::ReleaseGraphics() {
  // With the entry gone, a later RenderStateImage finds no item and leaves the state images alone.
  m_entry = nullptr;
  ReleaseCardGroups();
  CImageListBtn::ReleaseGraphics();
}

// Ignores the picture it is handed and paints the card on a scratch surface of the full picture
// size, then scales that into the state's image at the button's size. Without an item, a record, a
// state image or a scratch surface, the image keeps what it had. The group loaded here is released
// at the end on that path too.
void CImageListNetUserCardBtn::RenderStateImage(COrvexSurface*, bool down) {
  const int32_t state = StateIndex(down);
  LoadImageGroup(kCardGroup);
  const CObject* item = m_entry != nullptr ? m_entry->item : nullptr;
  COrvexSurface* image = m_state_images[state];
  COrvexSurface* picture = item != nullptr && item->record() != nullptr && image != nullptr
                               ? NewScratch({m_image_width, m_image_height})
                               : nullptr;
  if (picture != nullptr) {
    // States 0 and 2 keep this tint; states 1 and 3 get the brighter one and a frame, states 4 and
    // up the darker one.
    uint32_t tint = 0x40404040;
    if (state == 1 || state == 3) {
      tint = 0x40606060;
      // DrawFramedBox takes the address of a surface pointer, so it gets a copy and picture still
      // names the scratch surface that is deleted below. The frame is drawn before the card, which
      // therefore lies over it.
      COrvexSurface* holder = picture;
      DrawFramedBox(1793, 1801, &holder, {2, 0, m_image_width, m_image_height}, m_p_allocator, 3);
    } else if (state >= 4) {
      tint = 0x40202020;
    }
    const uint8_t* record = item->record();
    DrawNetCard(m_p_allocator, gamedata::net_user_card::MasterIndex::Get(record),
                gamedata::net_user_card::Experience::Get(record), m_card_size_class, picture, 1);
    image->Clear();
    BlitSurfaceTinted({0, 0, m_width, m_height}, {0, 0, m_image_width, m_image_height}, image, picture, tint,
                      kOpacityFull, kGeomBilinear, 0);
    // A checked card wears the checked states' frame over its face; without
    // it a checked card looks like an unchecked one.
    if (state == 2 || state == 3) BlitStateOverlay(image, state);
    SetSpriteSource(image, m_state_rects[state]);
    DeleteSurface(picture);
  }
  ReleaseImageGroup(kCardGroup);
}

// ---- the lapped card strips ----

CLappedImageNetCardList::CLappedImageNetCardList(NoBuild, uint32_t z, const IntRect& rect, int32_t count,
                                                 ListEntry* entries, uint32_t max_checked, CView* parent,
                                                 hvgl::IMemoryAllocator* allocator)
    : CLappedImageList(z, rect, count, entries, max_checked, 5, parent, allocator, kLappedCardPicture, {72, 100},
                       kLappedCardPicture) {}

// Delegates to the NoBuild constructor and then builds. A virtual call made while a base
// constructor runs does not reach a derived override, so a derived list has to start from NoBuild
// and call Build in its own body, as CLappedImageNetUserCardList does to get its own
// GetButtonOffset.
CLappedImageNetCardList::CLappedImageNetCardList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                                 uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageNetCardList(NoBuild{}, z, rect, count, entries, max_checked, parent, allocator) {
  Build();
}

void CLappedImageNetCardList::CreateItemButton(int32_t index) {
  // The first allocator makes the button; the arguments after it go to the button's constructor, 1
  // being the size class.
  m_buttons[index] = NewImageListButton<CImageListNetUserCardBtn>(m_p_allocator, 1, m_p_allocator, CentreButtonSize());
}

// Scales an offset of 10 at the full width of 164 down to the given width, then takes off 2.
// Multiplying before the integer division keeps the fraction: width 164 gives 10 - 2 = 8, and
// width 72 gives 720 / 164 = 4, so 2.
int32_t CLappedImageNetCardList::GetButtonOffset(int32_t width) { return 10 * width / 164 - 2; }

CLappedImageNetUserCardList::CLappedImageNetUserCardList(uint32_t z, const IntRect& rect, int32_t count,
                                                         ListEntry* entries, uint32_t max_checked, CView* parent,
                                                         hvgl::IMemoryAllocator* allocator)
    : CLappedImageNetCardList(NoBuild{}, z, rect, count, entries, max_checked, parent, allocator) {
  Build();
}

// The same scaling with 4 taken off: width 164 gives 6 and width 72 gives 0.
int32_t CLappedImageNetUserCardList::GetButtonOffset(int32_t width) { return 10 * width / 164 - 4; }

// ---- the deck editor's row ----

CNetUserCardImageListCtrl::CNetUserCardImageListCtrl(uint32_t z, const IntPoint* position, ListEntry* entries,
                                                     const IntSize* pair_a, const IntSize* pair_b, CView* parent,
                                                     hvgl::IMemoryAllocator* allocator, int32_t margin_left,
                                                     int32_t margin_top)
    : CImageListCtrl(z, 0, 0, entries, pair_a, pair_b, parent, allocator, 0, 250, 342, margin_left, margin_top,
                     position) {
  Build();
}

void CNetUserCardImageListCtrl::CreateItemButton(int32_t index) {
  // Size class 3 paints the card at 276 by 380, which RenderStateImage then scales to the button.
  m_buttons[index] = NewImageListButton<CImageListNetUserCardBtn>(m_p_allocator, 3, m_p_allocator, CentreButtonSize());
}

// ---- record cards ----

int32_t RecordCardMedalPart(int32_t rank) {
  // Ranks outside 0 to 99 share one medal. Ranks 0 and 1 both take 1722, rank 2 takes 1723, rank 3
  // takes 1724, and 4 to 99 take 1725.
  if (rank < 0 || rank >= 100) return 1726;
  if (rank <= 1) return 1722;
  if (rank <= 3) return 1721 + rank;
  return 1725;
}

RecordCardRankText RecordCardRankTextOf(int32_t rank) {
  RecordCardRankText t;
  // Ranks below 4, negative ones included, return the default text, which DrawItemText skips when
  // it is not shown.
  if (rank < 4) return t;
  t.shown = true;
  // The number is capped at the same limit as the fame value. The choice of font and clip below
  // goes by the uncapped rank: 99 still uses the 48 wide clip, 100 the 90 wide one.
  t.value = std::min(rank, kRecordCardMaxFame);
  if (rank < 100) {
    t.font_size = 1;
    t.style = 0;
    t.clip = {101, 6, 48, 24};
  } else {
    t.font_size = 0;
    t.style = 74;
    t.clip = {80, 8, 90, 20};
  }
  return t;
}

namespace {

constexpr ParamViewLayout kFamePanelLayout{10, 40, 2, 70, 120, 1, 0};

// The part record's id (byte 0).
using PartId = gamedata::S32<0>;

// Null when there is no entry or no item; the item's own record may be null as well, so callers
// test the result once for all three cases.
const uint8_t* EntryRecord(const ListEntry* entry) {
  return entry != nullptr && entry->item != nullptr ? entry->item->record() : nullptr;
}

}  // namespace

CImageListRecordCardBtn::CImageListRecordCardBtn(hvgl::IMemoryAllocator* allocator, IntSize size)
    : CImageListBtn(allocator, size, size) {}

// The call is qualified because an override in a derived class is out of reach by now. After a
// parts button's destructor this is a second pass, so every step of ReleaseGraphics has to bear
// being repeated.
CImageListRecordCardBtn::~CImageListRecordCardBtn() { CImageListRecordCardBtn::ReleaseGraphics(); }

void CImageListRecordCardBtn::Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) {
  CImageListBtn::Open(id, z, rect, parent);
  // Opening again keeps the panel made the first time. If it cannot be made the button still
  // works, since the other methods test the pointer.
  if (m_fame_panel != nullptr) return;
  m_fame_panel = NewImageListButton<CParamView2>(m_p_allocator);
  if (m_fame_panel == nullptr) return;
  m_fame_panel->Create({20, 36, 210, 36}, m_p_allocator, id + 1, z, kFamePanelLayout, this);
  // The panel stays hidden as a view; DrawItemText copies its cells into the state image instead,
  // so the fame is part of the button's picture.
  m_fame_panel->SetVisible(false);
  m_fame_panel->SetTitle("勇名"_sj);
}

void CImageListRecordCardBtn::ReleaseGraphics() {
  if (m_fame_panel != nullptr) {
    // The panel is taken out of its parent and out of the display manager before it is freed, so
    // that neither is left with a pointer to a dead view.
    DetachChildView(this, m_fame_panel);
    m_fame_panel->ReleaseGraphics();
    if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(m_fame_panel);
    list_parts::Free(&m_fame_panel, m_p_allocator);
  }
  CImageListBtn::ReleaseGraphics();
}

void CImageListRecordCardBtn::SetDepth(uint32_t z) {
  CImageListBtn::SetDepth(z);
  if (m_fame_panel != nullptr) m_fame_panel->SetZ(z);
}

void CImageListRecordCardBtn::BindEntry(ListEntry* entry) {
  // An entry whose item is the one already drawn changes nothing, which spares a redraw.
  if (entry == nullptr || entry->item == m_drawn_item) return;
  const uint8_t* record = EntryRecord(entry);
  if (m_fame_panel != nullptr && record != nullptr) {
    // Set before the base call, so that a redraw made while binding copies the new fame and not
    // that of the entry before.
    m_fame_panel->SetValueTextById(std::min(gamedata::net_ranking::Fame::Get(record), kRecordCardMaxFame));
  }
  CImageListBtn::BindEntry(entry);
}

void CImageListRecordCardBtn::SetTint(uint32_t tint) {
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_tint = tint;
}

void CImageListRecordCardBtn::DrawItem(COrvexSurface* target) {
  ++m_draw_count;
  // Cleared before the record is looked at, so an entry without one leaves an empty picture and
  // not the last record's panel.
  target->Clear();
  const uint8_t* record = EntryRecord(m_entry);
  if (record != nullptr) DrawNetUserRecordPanel(target, record);
}

void CImageListRecordCardBtn::RenderStateImage(COrvexSurface* picture, bool down) {
  const int32_t state = StateIndex(down);
  COrvexSurface* image = m_state_images[state];
  if (image == nullptr) return;
  image->Clear();
  if (picture != nullptr) {
    // The picture starts at row 74, just below the fame panel, which covers rows 36 to 71.
    BlitSurfaceTinted({13, 74, 256, 360}, {0, 0, 256, 360}, image, picture, ImageListStateLookOf(state).picture_tint,
                      kOpacityFull, kGeomUnscaled, 0);
  }
  SetSpriteSource(image, m_state_rects[state]);
}

void CImageListRecordCardBtn::DrawItemText(COrvexSurface* state_image) {
  const uint8_t* record = EntryRecord(m_entry);
  if (record == nullptr || state_image == nullptr) return;
  const int32_t rank = gamedata::net_ranking::Position::Get(record);
  IntRect part{0, 0, 0, 0};
  // A missing medal part skips the medal alone; the fame and the rank text are still drawn.
  if (COrvexSurface* sheet = GetImagePart(RecordCardMedalPart(rank), &part)) {
    BlitSurfaceOp({45, -4, part.w, part.h}, part, state_image, sheet, kGeomUnscaled, 3);
  }
  if (m_fame_panel != nullptr) m_fame_panel->BlitCellImages(state_image, 3, 0, 0);
  const RecordCardRankText text = RecordCardRankTextOf(rank);
  if (!text.shown) return;
  CTextArea area(state_image);
  area.SetFontSize(text.font_size);
  area.SetStyle(text.style);
  area.SetClipRect(text.clip);
  // The x position is half the clip's width: 24 for ranks 4 to 99, 45 from rank 100 on.
  area.DrawFormatAt(text.clip.w / 2, 0, 2, "%d位"_sj, text.value);
}

// True from m_inactive_top rows below the button's top downwards; the strip above does not react.
// With a strip of 38 and the button at y 100, a point at y 137 is outside and one at 138 inside. x
// and the lower edge are not tested, so callers must pass points that were routed to this button.
// A button with no width, or no height beyond the strip, has no active part.
bool CImageListRecordCardBtn::IsActiveAt(const IntPoint& point) const {
  if (m_w == 0 || m_h == m_inactive_top) return false;
  const IntPoint at = GetAbsolutePos();
  return point.y - at.y >= m_inactive_top;
}

void CImageListRecordCardBtn::OnMouseMove(const RoutedInput& input) {
  if (IsActiveAt({input.m_x, input.m_y})) {
    // The pointer can cross from the strip into the active part without leaving the button, so
    // entering is signalled from the move itself, and leaving likewise below.
    COrvexButton::OnMouseEnter();
    CImageListBtn::OnMouseMove(input);
    return;
  }
  COrvexBalloonButton::OnMouseLeave();
  ShowTooltip();
  // Goes straight to CButton, past the CImageListBtn handling that the active part gets.
  CButton::OnMouseMove(input);
}

void CImageListRecordCardBtn::OnLButtonDown(const RoutedInput& input) {
  // Presses on the strip are dropped here, and releases and double clicks on it in the two
  // handlers below.
  if (IsActiveAt({input.m_x, input.m_y})) CImageListBtn::OnLButtonDown(input);
}

void CImageListRecordCardBtn::OnLButtonUp(const RoutedInput& input) {
  if (IsActiveAt({input.m_x, input.m_y})) CImageListBtn::OnLButtonUp(input);
}

void CImageListRecordCardBtn::OnLButtonDblClk(const RoutedInput& input) {
  if (IsActiveAt({input.m_x, input.m_y})) CImageListBtn::OnLButtonDblClk(input);
}

// ---- record-card parts ----

CImageListRecordCardPartsBtn::CImageListRecordCardPartsBtn(hvgl::IMemoryAllocator* allocator, IntSize size)
    : CImageListRecordCardBtn(allocator, size) {
  // Covers the name plate: RenderStateImage places the picture from row 38 down, so the plate
  // above it does not react to the mouse.
  m_inactive_top = 38;
}

CImageListRecordCardPartsBtn::~CImageListRecordCardPartsBtn() { CImageListRecordCardPartsBtn::ReleaseGraphics(); }

void CImageListRecordCardPartsBtn::Open(int32_t id, uint32_t z, const IntRect& rect, CView* parent) {
  // Calls CImageListBtn directly and so passes over the record card's Open: a parts button gets a
  // name sprite and no fame panel.
  CImageListBtn::Open(id, z, rect, parent);
  if (m_name_sprite != nullptr) return;
  m_name_sprite = NewImageListButton<CFontSprite>(m_p_allocator);
  if (m_name_sprite != nullptr) m_name_sprite->Create(m_p_allocator, {16, 8}, z + 3, {120, 20}, this);
}

void CImageListRecordCardPartsBtn::ReleaseGraphics() {
  if (m_name_sprite != nullptr) {
    m_name_sprite->Release();
    list_parts::Free(&m_name_sprite, m_p_allocator);
  }
  CImageListRecordCardBtn::ReleaseGraphics();
}

void CImageListRecordCardPartsBtn::SetPartsBase(int32_t design) {
  // Stored before the redraw, because DrawItem reads it to choose the design the part is shown on.
  m_parts_base = design;
  RedrawStateImage(DownBit());
}

void CImageListRecordCardPartsBtn::DrawItem(COrvexSurface* target) {
  ++m_draw_count;
  target->Clear();
  const uint8_t* record = EntryRecord(m_entry);
  if (record == nullptr) return;
  // Counts the draws that had a record, while m_draw_count also counts the empty ones.
  ++m_preview_count;
  DrawNetPartsPreview(target, PartId::Get(record), m_parts_base);
}

void CImageListRecordCardPartsBtn::RenderStateImage(COrvexSurface* picture, bool down) {
  const int32_t state = StateIndex(down);
  COrvexSurface* image = m_state_images[state];
  if (image == nullptr) return;
  // State 0 is neutral, 1 to 3 are bright and 4 and up dark. Unlike on the owned-card button,
  // state 2 is bright here.
  const uint32_t tint = state == 0 ? 0x40404040u : state <= 3 ? 0x40606060u : 0x40202020u;
  image->Clear();
  if (picture != nullptr) {
    BlitSurfaceTinted({0, 38, 156, 218}, {0, 0, 224, 312}, image, picture, tint, kOpacityFull, kGeomUnscaled, 0);
  }
  SetSpriteSource(image, m_state_rects[state]);
}

void CImageListRecordCardPartsBtn::DrawItemText(COrvexSurface* state_image) {
  if (state_image == nullptr) return;
  // Loaded after the null test, so the early return leaves no group held; any return added below
  // would have to release it.
  LoadImageGroup(69);
  COrvexSurface* holder = state_image;
  DrawFramedBox(726, 734, &holder, {-5, 0, 156, 36}, m_p_allocator, 3);
  const uint8_t* record = EntryRecord(m_entry);
  // Without a record the name is empty, and the box is still drawn with a blank plate.
  const char* name = record != nullptr ? gamedata::ReadText<gamedata::net_parts::Name>(record) : "";
  if (m_name_sprite != nullptr && m_name_sprite->m_p_own_surface != nullptr) {
    // The name is written on the sprite's own surface, cleared first of the last name, and copied
    // to 16, 8, the place the sprite was created at. Its x of 60 is half the plate's width of 120.
    COrvexSurface* plate = m_name_sprite->m_p_own_surface;
    plate->Clear();
    CTextArea area(plate);
    area.SetStyle(0);
    area.DrawStringAt(60, 0, 2, name);
    BlitSurfaceTinted({16, 8, 120, 20}, {0, 0, 120, 20}, state_image, plate, kTintNeutral, kOpacityFull, kGeomUnscaled,
                      3);
  }
  ReleaseImageGroup(69);
}

// ---- the record rows ----

CRecordCardImageListCtrl::CRecordCardImageListCtrl(uint32_t z, const IntPoint* position, int32_t count,
                                                   ListEntry* entries, const IntSize* pair_a, const IntSize* pair_b,
                                                   CView* parent, hvgl::IMemoryAllocator* allocator,
                                                   int32_t margin_left, int32_t margin_top)
    : CImageListCtrl(z, count, 0, entries, pair_a, pair_b, parent, allocator, 4, 248, 390, margin_left, margin_top,
                     position) {
  Build();
}

void CRecordCardImageListCtrl::CreateItemButton(int32_t index) {
  m_buttons[index] = NewImageListButton<CImageListRecordCardBtn>(m_p_allocator, m_p_allocator, CentreButtonSize());
}

CRecordCardPartsImageListCtrl::CRecordCardPartsImageListCtrl(int32_t design, uint32_t z, const IntPoint* position,
                                                             int32_t count, ListEntry* entries, const IntSize* pair_a,
                                                             const IntSize* pair_b, CView* parent,
                                                             hvgl::IMemoryAllocator* allocator, int32_t margin_left,
                                                             int32_t margin_top)
    : CImageListCtrl(z, count, 0, entries, pair_a, pair_b, parent, allocator, 4, 156, 260, margin_left, margin_top,
                     position),
      m_parts_base(design) {
  // Runs after m_parts_base is set, since CreateItemButton hands that value to each button it
  // makes.
  Build();
}

void CRecordCardPartsImageListCtrl::CreateItemButton(int32_t index) {
  auto* button = NewImageListButton<CImageListRecordCardPartsBtn>(m_p_allocator, m_p_allocator, CentreButtonSize());
  // Written to the field and not through SetPartsBase, which would ask for a redraw of a button
  // that has not been opened yet.
  if (button != nullptr) button->m_parts_base = m_parts_base;
  m_buttons[index] = button;
}

void CRecordCardPartsImageListCtrl::SetPartsBase(int32_t design) {
  // Kept for buttons made later as well as passed to the present ones.
  m_parts_base = design;
  for (CImageListBtn* b : m_buttons) {
    // The cast holds because CreateItemButton of this class puts no other type of button in
    // m_buttons. A slot may be null when a button could not be made.
    if (b != nullptr) static_cast<CImageListRecordCardPartsBtn*>(b)->SetPartsBase(design);
  }
}

// Passes the state to each button as well as to the row itself, the buttons first; SetEnabled does
// the same.
void CRecordCardPartsImageListCtrl::SetVisible(bool visible) {
  for (CImageListBtn* b : m_buttons) {
    if (b != nullptr) b->SetVisible(visible);
  }
  CImageListCtrl::SetVisible(visible);
}

void CRecordCardPartsImageListCtrl::SetEnabled(bool enabled) {
  for (CImageListBtn* b : m_buttons) {
    if (b != nullptr) b->SetEnabled(enabled);
  }
  CImageListCtrl::SetEnabled(enabled);
}
