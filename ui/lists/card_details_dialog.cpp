/*
 * Shows the details of one card, owned or master, in a modal dialog beside a list of other cards
 * to pick from. RunCardDetailsDialog fills in the parameters, entries and starting card before
 * RunModal; Open then builds the parts and draws the card. A click on a row replaces the current
 * card and draws again, and a click on a tab slides to the other page. m_card_mode decides
 * throughout whether m_card or m_user_card is the current one, and it also picks the row renderer,
 * so it must be set before the dialog opens. DetachSprites takes the parts down again.
 */
#include "ui/lists/card_details_dialog.h"

#include <cstring>
#include <span>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_text.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/system.h"
#include "foundation/sjis_string.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/marker_view.h"
#include "ui/widgets/owned_objects.h"

namespace gd = gamedata;

namespace {

constexpr hvgl::AllocTag kDetailsTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpBlend = 2;
constexpr int kBoxGroup = 69;
constexpr int kBoxFirst = 726;
constexpr int kBoxLast = 734;
constexpr int kTitleGroup = 74;
constexpr int kTitleFirst = 753;
constexpr int kTitleLast = 755;
constexpr int kTabGroup = 83;
constexpr int kTabImages = 879;
constexpr int kTabStep = 104;
constexpr int kBiographyColumn = 68;
constexpr int kMarkerFrameKind = 38;
constexpr int kCardSizeClass = 3;
// The searches below cover table places 0 to 999; a card beyond them is not found.
constexpr int kCardLimit = 1000;
// Content coordinates to page-surface coordinates. The page sprite sits at x = 172 in the content,
// so a part at 448 is drawn at 448 - 172 = 276 on the surface.
constexpr int kPageOffsetX = -172;
constexpr IntSize kTacticBox{500, 36};
constexpr IntSize kTextBox{540, 252};
// The height holds ten rows of 32 pixels.
constexpr IntRect kListRect{32, 42, 116, 320};
constexpr IntRect kRowRect{0, 0, 116, 32};
constexpr IntRect kRowBar{0, 24, 100, 8};

using NetCardIdField = gd::S32<0>;

// The record and the type code are both checked before the downcast, so callers can pass a list
// item of another kind and get null.
const CNetUserCard* AsUserCard(const CObject* item) {
  return item != nullptr && item->record() != nullptr && item->GetTypeCode() == CNetUserCard::kTypeCode
             ? static_cast<const CNetUserCard*>(item)
             : nullptr;
}

const CNetCard* AsCard(const CObject* item) {
  return item != nullptr && item->record() != nullptr && item->GetTypeCode() == CNetCard::kTypeCode
             ? static_cast<const CNetCard*>(item)
             : nullptr;
}

// The row sprite's surface, cleared; null when there is nothing to draw on.
COrvexSurface* PrepareRow(CImageSprite* sprite) {
  COrvexSurface* surface = sprite != nullptr ? sprite->m_p_own_surface : nullptr;
  if (surface == nullptr) return nullptr;
  surface->Clear();
  return surface;
}

void CopyRowImage(COrvexSurface* surface, COrvexSurface* row_image) {
  if (row_image == nullptr) return;
  const IntRect all{0, 0, row_image->m_width, row_image->m_height};
  BlitSurfaceOp(all, all, surface, row_image, 0, kOpBlend);
}

void DrawRowName(COrvexSurface* surface, int style, const char* name) {
  CTextArea area(surface);
  SetTextAreaStyle(style, &area);
  area.SetFontSize(0);
  area.DrawStringAt(10, 2, 0, name);
}

COrvexSurface* NewBoxSurface(hvgl::IMemoryAllocator* allocator, IntSize size) {
  COrvexSurface* surface = NewOwnSurface(allocator, size);
  if (surface != nullptr) surface->m_flags |= kSurfaceGlyphRenderer;
  return surface;
}

// The caller's pointer is cleared before the surface is deleted, so a second call on it does
// nothing.
void FreeSurface(COrvexSurface** surface) {
  COrvexSurface* s = *surface;
  *surface = nullptr;
  if (s != nullptr) DeleteSurface(s);
}

// A sprite of its own surface showing a copy of the frame.
CImageSprite* NewBoxSprite(hvgl::IMemoryAllocator* allocator, IntPoint at, uint32_t z, CView* owner,
                           COrvexSurface* frame) {
  CImageSprite* sprite = NewFrom<CImageSprite>(allocator, kDetailsTag);
  if (sprite == nullptr) return nullptr;
  // A sprite whose Create fails is freed here, so the caller gets either a finished sprite or
  // null.
  if (sprite->Create(allocator, at, z, {frame->m_width, frame->m_height}, owner, 0) != 1) {
    FreeTo(&sprite, allocator);
    return nullptr;
  }
  const IntRect all{0, 0, frame->m_width, frame->m_height};
  // The frame is copied into the sprite's own surface. That picture shows until UpdateControls
  // points the sprite at the box with its text.
  BlitSurfaceTinted(all, all, sprite->m_p_own_surface, frame, kSpriteTintNeutral, 255, 0, kOpBlend);
  return sprite;
}

void ShowSurfaceIn(CImageSprite* sprite, COrvexSurface* surface) {
  if (sprite == nullptr || surface == nullptr) return;
  // The sprite only borrows the surface: it has to be gone, or pointed elsewhere, before the
  // surface is deleted. DetachSprites keeps to that order.
  sprite->m_blit.m_p_source = surface;
  ::SetSpriteSource(sprite, {0, 0, surface->m_width, surface->m_height});
}

template <typename T>
void FreeView(T** view, hvgl::IMemoryAllocator* allocator) {
  // The view is taken out of its parent before its memory goes, or the parent would be left with a
  // pointer to a freed child.
  if (*view == nullptr) return;
  (*view)->ReleaseGraphics();
  if ((*view)->m_p_parent != nullptr) DetachChildView((*view)->m_p_parent, *view);
  FreeTo(view, allocator);
}

const CTactics* CardTactic(const CNetCard* card) {
  card = AsCard(card);
  return card != nullptr ? GetTactics(gd::net_card::Tactic::Get(card->record())) : nullptr;
}

}  // namespace

// ---- renderers ----

int CRenderNetUserCard::RowStyle(const ScrollRenderItem& item) {
  // Selection and hover combine: selected and hovered gives 32, selected alone 31, hovered alone
  // 30, neither 0.
  if (item.selected != 0) return item.hover != 0 ? 32 : 31;
  return item.hover != 0 ? 30 : 0;
}

void CRenderNetUserCard::RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) {
  // An empty row returns before PrepareRow, so the sprite keeps its picture. A row whose record is
  // null is cleared first and stays blank, without the bar.
  if (item.item == nullptr) return;
  COrvexSurface* surface = PrepareRow(sprite);
  if (surface == nullptr) return;
  const CObject* record = static_cast<const ScrollRow*>(item.item)->item;
  if (record == nullptr) return;
  CopyRowImage(surface, m_row_image);
  const CNetUserCard* card = AsUserCard(record);
  // A record that is not an owned card still gets its bar, with an empty name.
  DrawRowName(surface, RowStyle(item), card != nullptr ? GetUserCardName(card) : "");
}

void CRenderNetUserCard::RenderBackground(CImageSprite* sprite) {
  COrvexSurface* surface = PrepareRow(sprite);
  if (surface != nullptr) CopyRowImage(surface, m_row_image);
}

void CRenderNetCard::RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) {
  if (item.item == nullptr) return;
  COrvexSurface* surface = PrepareRow(sprite);
  if (surface == nullptr) return;
  const CObject* record = static_cast<const ScrollRow*>(item.item)->item;
  if (record == nullptr) return;
  CopyRowImage(surface, m_row_image);
  const CNetCard* card = AsCard(record);
  // Style 0 whatever the item's state: rows of master cards do not change their text under the
  // pointer or when selected.
  DrawRowName(surface, 0, card != nullptr ? GetNetCardName(card) : "");
}

// ---- look-ups ----

int32_t NetCardId(const CNetCard* card) {
  // AsCard is applied even though the pointer is already typed, because it also turns a card
  // without a record into null.
  card = AsCard(card);
  return card != nullptr && card->record() != nullptr ? NetCardIdField::Get(card->record()) : -1;
}

int32_t NetCardIndex(const CNetCard* card) {
  if (card == nullptr) return -1;
  for (int i = 0; i < kCardLimit; ++i) {
    // Compares addresses, not ids, so the card must be the table's own object; a copy with the
    // same id gives -1.
    if (GetNetCard(i) == card) return i;
  }
  return -1;
}

CNetCard* FindNetCardById(int32_t id) {
  // The id is tried as a table place first, which ends the search at once when the two agree. If
  // id 12 sits at place 30, place 12 holds another id and the loop below finds it.
  CNetCard* at = GetNetCard(id);
  if (at != nullptr && NetCardId(at) == id) return at;
  for (int i = 0; i < kCardLimit; ++i) {
    CNetCard* card = GetNetCard(i);
    if (card != nullptr && NetCardId(card) == id) return card;
  }
  return nullptr;
}

CNetUserCard* FindNetUserCardByIdentifier(int32_t identifier) {
  // A missing card or record reads as -1, so the comparisons below need no null test of the
  // record.
  const auto identifier_of = [](const CNetUserCard* card) {
    return card != nullptr && card->record() != nullptr ? gd::net_user_card::Identifier::Get(card->record()) : -1;
  };
  CNetUserCard* at = GetNetUserCard(identifier);
  if (at != nullptr && identifier_of(at) == identifier) return at;
  for (int i = 0; i < kCardLimit; ++i) {
    CNetUserCard* card = GetNetUserCard(i);
    if (card != nullptr && identifier_of(card) == identifier) return card;
  }
  return nullptr;
}

// ---- CDetailsInfoNetUserCard ----

CDetailsInfoNetUserCard::~CDetailsInfoNetUserCard() { CDetailsInfoNetUserCard::DetachSprites(); }

void CDetailsInfoNetUserCard::SelectNetUserCard(int32_t identifier) {
  // Despite its name, the member keeps the identifier, not a place in the table. Later code
  // compares it only with -1, meaning no card.
  m_user_card_index = identifier;
  m_user_card = FindNetUserCardByIdentifier(identifier);
  m_card_mode = 0;
}

void CDetailsInfoNetUserCard::SelectNetCard(int32_t id) {
  m_card_id = id;
  m_card = FindNetCardById(id);
  // Set together with the card: every later choice between m_card and m_user_card goes by this
  // flag. The other mode's pointer is left as it is.
  m_card_mode = 1;
}

void CDetailsInfoNetUserCard::FillRows() {
  for (int32_t j = 0; j < m_entry_count; ++j) {
    // The first entry without an item ends the list, even when m_entry_count is larger; the rows
    // after it are not written.
    if (m_entries[j].item == nullptr) break;
    m_rows[j] = ScrollRow{{j}, m_entries[j].checked, m_entries[j].enabled, m_entries[j].item};
  }
}

bool CDetailsInfoNetUserCard::CreateRenderer() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  // The renderer has to match the kind of record in the rows: the wrong one would find no card of
  // its type and draw empty names.
  if (m_card_mode != 0) {
    m_renderer = NewFrom<CRenderNetCard>(allocator, kDetailsTag);
  } else {
    m_renderer = NewFrom<CRenderNetUserCard>(allocator, kDetailsTag);
  }
  if (m_renderer == nullptr) return false;
  // On failure the renderer stays in the member, to be freed by DestroyRenderer.
  return m_renderer->SetTargetSurface(allocator, kRowRect, kRowBar);
}

void CDetailsInfoNetUserCard::DestroyRenderer() {
  if (m_renderer == nullptr) return;
  m_renderer->ReleaseTargetSurface();
  FreeTo(&m_renderer, m_params.owner_allocator);
}

bool CDetailsInfoNetUserCard::CreateDecorations() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  // Two pages wide, while the sprite shows a window of one page width. The first page's parts are
  // drawn onto it during a slide.
  m_page_surface = NewBoxSurface(allocator, {2 * kDetailsPageWidth, 362});
  if (m_page_surface == nullptr) return false;
  m_page_sprite = NewFrom<COrvexSprite>(allocator, kDetailsTag);
  if (m_page_sprite == nullptr) return false;
  SetupSprite(m_page_surface, m_page_sprite, m_z + 2, m_p_content, kOpBlend);
  m_page_sprite->SetRect({172, 0, kDetailsPageWidth, 362});
  ::SetSpriteSource(m_page_sprite, {0, 0, kDetailsPageWidth, 362});
  m_page_sprite->SetVisible(true);
  return true;
}

void CDetailsInfoNetUserCard::DestroyDecorations() {
  // The sprite leaves the screen and is freed before the surface it shows.
  if (m_page_sprite != nullptr) {
    LeaveSpriteScreen(m_page_sprite);
    m_page_sprite->Reset();
    FreeTo(&m_page_sprite, m_params.owner_allocator);
  }
  FreeSurface(&m_page_surface);
}

// Builds the parts in order and stops at the first failure. What was made so far stays in the
// members, where DetachSprites finds and frees it, so a part added here needs its release there.
bool CDetailsInfoNetUserCard::CreateParts() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  const int32_t base = m_params.content_id;
  if (!CreateDecorations()) return false;
  COrvexDialog::CreateButtons();
  // Recorded right away, so that DetachSprites destroys the buttons only if they were created,
  // also when a later step here fails.
  m_buttons_made = true;

  m_param_view = NewFrom<CParamView2>(allocator, kDetailsTag);
  if (m_param_view == nullptr) return false;
  m_param_view->Create({448, 78, 60, 36}, allocator, base + 1, m_z + 2, ParamViewLayout{10, 40, 2, 0, 0, 2, 2},
                       m_p_content);
  m_param_view->SetTitleFromColumn(OfficerColumnTable(kBiographyColumn));

  LoadImageGroup(kBoxGroup);
  COrvexSurface** boxes[] = {&m_tactic_frame, &m_tactic_text, &m_text_frame, &m_text_layer};
  for (int i = 0; i < 4; ++i) {
    *boxes[i] = NewBoxSurface(allocator, i < 2 ? kTacticBox : kTextBox);
    // Stopping at the first failure makes the last surface proof of the others: if m_text_layer is
    // set, all four exist.
    if (*boxes[i] == nullptr) break;
  }
  if (m_tactic_frame != nullptr && m_text_layer != nullptr) {
    // Only the two frames are painted here. The other two surfaces are composed from frame and
    // text each time a card is drawn.
    DrawFramedBox(kBoxFirst, kBoxLast, &m_tactic_frame, {0, 0, kTacticBox.w, kTacticBox.h}, allocator, kOpBlend);
    DrawFramedBox(kBoxFirst, kBoxLast, &m_text_frame, {0, 0, kTextBox.w, kTextBox.h}, allocator, kOpBlend);
  }
  // The pictures are needed only while the frames are painted. The group is released before the
  // failure test, so an early return does not keep it loaded.
  ReleaseImageGroup(kBoxGroup);
  if (m_text_layer == nullptr) return false;

  m_title_sprite =
      NewDetailsPartsSprite(allocator, {0, 10, 162, 32}, m_z + 3, m_p_content, kTitleGroup, kTitleFirst, kTitleLast);
  if (m_title_sprite == nullptr) return false;
  m_card_sprite = NewFrom<CImageSprite>(allocator, kDetailsTag);
  if (m_card_sprite == nullptr) return false;
  if (m_card_sprite->Create(allocator, {174, 6}, m_z + 1, {256, 360}, m_p_content, 0) != 1) {
    // DetachSprites would otherwise meet a sprite that was never fully created.
    FreeTo(&m_card_sprite, allocator);
    return false;
  }
  m_tactic_sprite = NewBoxSprite(allocator, {448, 36}, m_z + 3, m_p_content, m_tactic_frame);
  if (m_tactic_sprite == nullptr) return false;
  m_text_sprite = NewBoxSprite(allocator, {448, 114}, m_z + 3, m_p_content, m_text_frame);
  if (m_text_sprite == nullptr) return false;

  m_officer_label = NewFrom<CFontSprite>(allocator, kDetailsTag);
  if (m_officer_label == nullptr) return false;
  if (m_officer_label->Create(allocator, {42, 16}, m_z + 4, {80, 20}, m_p_content) != 1) {
    FreeTo(&m_officer_label, allocator);
    return false;
  }
  {
    // The label does not depend on the card, so it is drawn once into the sprite's own surface and
    // left alone by DrawContents.
    CTextArea area(m_officer_label->m_p_own_surface);
    SetTextAreaStyle(7, &area);
    area.SetFontSize(0);
    area.DrawStringAligned(nullptr, 2, "武将"_sj);
  }

  m_tactic_marker = NewFrom<CMarkerView>(allocator, kDetailsTag);
  if (m_tactic_marker == nullptr) return false;
  m_tactic_marker->Create({448, 8, 140, 28}, allocator, base + 2, m_z + 2, kMarkerFrameKind, m_p_content);

  LoadImageGroup(kTabGroup);
  // Two tabs at most, whatever the page count: OnEvent knows just two tab ids.
  const int32_t tabs = GetPageCount() > 1 ? 2 : 1;
  m_tab_group = NewFrom<CGroupButton>(allocator, kDetailsTag);
  if (m_tab_group != nullptr) {
    // The group is 94 pixels wide for one tab and 94 + 104 = 198 for two, and starts 36 pixels
    // above the dialog's top edge.
    m_tab_group->Setup(tabs, allocator, m_z + 1,
                       {m_dialog_rect.x + 34, m_dialog_rect.y - 36, 94 + (tabs - 1) * kTabStep, 48}, this);
    for (int32_t page = 0; page < tabs; ++page) {
      COrvexStrButton* tab = NewFrom<COrvexStrButton>(allocator, kDetailsTag);
      if (tab == nullptr) break;
      static constexpr int32_t kStyles[kButtonStateCount] = {37, 37, 38, 38, 37, 37};
      // The page number is part of the id: OnEvent subtracts the same base and kDetailsTabId to
      // get it back.
      SetupStrButton(m_tab_group, m_z + 1, tab, {page * kTabStep, 0, 104, 48}, base + kDetailsTabId + page, allocator);
      SetStrButtonImagesFromBase(kTabImages, tab);
      tab->SetFontSize(1);
      tab->SetTextColors(kStyles);
      const IntRect caption{3, -3, 104, 48};
      tab->SetCaption(PageTitle(page), &caption, 2);
      m_tab_group->AddMember(tab);
      m_tabs[page] = tab;
    }
    if (m_tabs[0] != nullptr) {
      // The dialog opens on page 0, so its tab starts out pressed and selected.
      m_tabs[0]->m_flags |= kViewOpenOrPressed;
      m_tab_group->Select(m_tabs[0], 0);
    }
  }
  ReleaseImageGroup(kTabGroup);
  // The loop stops at the first tab that fails and makes at most two, so testing the first and the
  // last covers them all.
  return m_tab_group != nullptr && m_tabs[0] != nullptr && m_tabs[tabs - 1] != nullptr;
}

void CDetailsInfoNetUserCard::Open() {
  // The button choice comes before Create and CreateParts, which build from it: the dialog keeps
  // its cancel button alone, whatever style bits the caller set for the other two.
  m_ok_style = -1;
  m_third_style = -1;
  m_cancel_style = 0;
  m_style = (m_style & ~(kDialogOkButton | kDialogThirdButton)) | kDialogCancelButton;
  if (!m_built) COrvexDialog::Create();
  // The card the dialog was opened for, handed to SetupRows along with the list's geometry.
  const CObject* key = m_card_mode != 0 ? static_cast<const CObject*>(m_card) : m_user_card;
  // Each step runs only if the one before it succeeded; CreateParts relies on the content pane and
  // SetupRows on what CreateParts made.
  const bool built = m_built && CreateParts() && SetupRows(kListRect, kRowRect, key) && CreateArrowSprites();
  if (!built) {
    MarkFailed(m_built ? "a part of the card details" : "the dialog");
    // The loop still runs one frame; Close puts back the modal root it
    // finds now.
    if (!m_built && g_p_display_manager != nullptr) m_p_prev_root = g_p_display_manager->m_p_modal_root;
  }
  CDetailsInfoBase::Open();
  if (!built) return;
  // The flag pairs this hold with one release in DetachSprites, so opening again without closing
  // does not take a second hold.
  if (!m_card_groups_held) {
    HoldNetCardGroups(true);
    m_card_groups_held = true;
  }
  // With no slide running, this hides the page sprite and shows the parts of the current page;
  // DrawContents then fills them.
  AnimateScroll();
  DrawContents();
}

void CDetailsInfoNetUserCard::DrawTacticBox(const char* text) {
  // The box is composed anew each time, frame first and text over it; drawing over the old picture
  // would leave the previous card's text showing through.
  m_tactic_text->Clear();
  const IntRect all{0, 0, kTacticBox.w, kTacticBox.h};
  if (m_tactic_frame != nullptr) BlitSurfaceOp(all, all, m_tactic_text, m_tactic_frame, 0, kOpBlend);
  CTextArea area(m_tactic_text);
  SetTextAreaStyle(0, &area);
  area.SetFontSize(0);
  area.DrawStringAt(10, 8, 0, text);
}

void CDetailsInfoNetUserCard::DrawBiographyBox(const char* wrapped) {
  m_text_layer->Clear();
  const IntRect all{0, 0, kTextBox.w, kTextBox.h};
  if (m_text_frame != nullptr) BlitSurfaceOp(all, all, m_text_layer, m_text_frame, 0, kOpBlend);
  CTextArea area(m_text_layer);
  SetTextAreaStyle(0, &area);
  area.SetFontSize(0);
  // The clip rectangle sets the margin: the text is drawn at 0, 0 and appears 10 pixels in and 8
  // down.
  area.SetClipRect({10, 8, kTextBox.w, kTextBox.h});
  area.m_char_gap = 0;
  area.m_line_gap = 4;
  area.DrawStringAt(0, 0, 0, wrapped);
}

void ReadCardDetailsTexts(int32_t card_mode, const CNetCard* card, const CNetUserCard* user_card,
                          int32_t user_card_index, CardDetailsTexts* out) {
  // Defaults first, so that a missing card or one of the wrong type gives empty texts and leaves
  // the face alone. tactic_text only points at a text held elsewhere, while the biography and the
  // tactic's name are copied into *out.
  out->tactic_text = "";
  out->clears_face = false;
  out->face_card = -1;
  out->face_experience = 0;
  const char* biography = "";
  const CTactics* tactic = nullptr;
  if (card_mode != 0) {
    tactic = CardTactic(card);
    if (tactic != nullptr) out->tactic_text = gd::ReadText<gd::tactic::Description>(tactic->record());
    if (const CNetCard* master = AsCard(card)) biography = GetNetCardBiography(master);
    // The painter takes the master's place in the table, which need not be
    // its id.
    out->face_card = NetCardIndex(card);
    // A master that is not found in the table leaves the face already shown in place.
    out->clears_face = out->face_card >= 0;
  } else if (const CNetUserCard* owned = AsUserCard(user_card)) {
    out->tactic_text = GetUserCardTacticText(owned);
    biography = GetUserCardBiography(owned);
    const int32_t master_index = gd::net_user_card::MasterIndex::Get(owned->record());
    const CNetCard* master = GetNetCard(master_index);
    // The tactic comes from the owned card, not from its master, but it is looked up only when the
    // master exists.
    tactic = master != nullptr ? GetTactics(GetUserCardTacticId(owned)) : nullptr;
    // An owned card clears the face even when no new one can be drawn, so a card without a master
    // shows a blank picture, not the previous card's.
    out->clears_face = true;
    if (user_card_index != -1 && master != nullptr && master_index < kCardLimit) {
      out->face_card = master_index;
      out->face_experience = gd::net_user_card::Experience::Get(owned->record());
    }
  }
  std::memset(out->biography, 0, sizeof(out->biography));
  WrapMessageText(std::span<char>(out->biography, sizeof(out->biography)), biography);
  // The marker's label holds 127 bytes; a longer name is cut on a
  // character boundary.
  std::memset(out->tactic_name, 0, sizeof(out->tactic_name));
  if (tactic != nullptr) {
    CopySjisStringBounded(gd::ReadText<gd::tactic::Name>(tactic->record()), out->tactic_name, nullptr,
                          kMarkerLabelBytes - 1);
  }
}

const CObject* CardOfClickedRow(int32_t card_mode, const CObject* item, int32_t* key) {
  *key = -1;
  if (card_mode != 0) {
    const CNetCard* card = AsCard(item);
    // -1 stands for "no card" in *key, so a card whose id reads as -1 is refused like an item of
    // the wrong type.
    if (card == nullptr || NetCardId(card) == -1) return nullptr;
    *key = NetCardId(card);
    return card;
  }
  const CNetUserCard* card = AsUserCard(item);
  const int32_t identifier = card != nullptr ? gd::net_user_card::Identifier::Get(card->record()) : -1;
  if (identifier == -1) return nullptr;
  *key = identifier;
  return card;
}

void CDetailsInfoNetUserCard::DrawContents() {
  // Nothing has been selected or found, so the boxes keep what they show.
  if (m_user_card == nullptr && m_card == nullptr) return;
  CardDetailsTexts texts;
  ReadCardDetailsTexts(m_card_mode, m_card, m_user_card, m_user_card_index, &texts);
  if (m_tactic_text != nullptr) DrawTacticBox(texts.tactic_text);
  if (m_text_layer != nullptr) DrawBiographyBox(texts.biography);

  COrvexSurface* face = m_card_sprite != nullptr ? m_card_sprite->m_p_own_surface : nullptr;
  // face_card can be -1 here with clears_face set; the surface is then cleared and nothing is
  // drawn on it.
  if (face != nullptr && texts.clears_face) {
    face->Clear();
    if (texts.face_card >= 0) {
      DrawNetCard(m_params.owner_allocator, texts.face_card, texts.face_experience, kCardSizeClass, face, 0);
    }
  }
  if (m_tactic_marker != nullptr) m_tactic_marker->SetText(texts.tactic_name);
  // Last, so that the box sprites are pointed at the surfaces that have just been composed.
  UpdateControls();
}

void CDetailsInfoNetUserCard::UpdateControls() {
  if (!(m_flags & kViewVisible)) return;
  CDetailsInfoBase::UpdateControls();
  // The parameters, the marker and both boxes belong to page 0 and are hidden on page 1.
  const bool first = m_page == 0;
  if (m_param_view != nullptr) m_param_view->SetVisible(first);
  if (m_tactic_marker != nullptr) m_tactic_marker->SetVisible(first);
  ShowDetailsSprite(m_tactic_sprite, first);
  ShowDetailsSprite(m_text_sprite, first);
  ShowSurfaceIn(m_tactic_sprite, m_tactic_text);
  ShowSurfaceIn(m_text_sprite, m_text_layer);
  // Each marker shows on one page only: number 0 on page 1 and number 1 on page 0.
  ShowDetailsSprite(m_edge_markers[0], m_page == 1);
  ShowDetailsSprite(m_edge_markers[1], first);
}

void CDetailsInfoNetUserCard::AnimateScroll() {
  // While a slide runs, the separate parts are hidden and their pictures go onto the page surface,
  // which moves as one sprite. When the time is up, the parts come back.
  const bool sliding = m_slide_time > 0.0f;
  ShowDetailsSprite(m_page_sprite, sliding);
  if (!sliding) {
    UpdateControls();
    // Emptied once the sprite is hidden, so the next slide does not start with old pictures.
    if (m_page_surface != nullptr) m_page_surface->Clear();
    return;
  }
  if (m_page_surface == nullptr) return;
  if (m_param_view != nullptr) {
    m_param_view->SetVisible(false);
    m_param_view->BlitCellImages(m_page_surface, kOpBlend, kPageOffsetX, 0);
  }
  if (m_tactic_marker != nullptr) {
    m_tactic_marker->SetVisible(false);
    m_tactic_marker->BlitImages(m_page_surface, kPageOffsetX, 0);
  }
  if (m_tactic_sprite != nullptr && m_tactic_text != nullptr) {
    m_tactic_sprite->SetVisible(false);
    // Same place as the sprite of the box, 448 and 36 in the content, so nothing jumps when the
    // copy takes over; on the surface x is 276.
    BlitSurfaceOp({448 + kPageOffsetX, 36, kTacticBox.w, kTacticBox.h}, {0, 0, kTacticBox.w, kTacticBox.h},
                  m_page_surface, m_tactic_text, 0, kOpBlend);
  }
  if (m_text_sprite != nullptr && m_text_layer != nullptr) {
    m_text_sprite->SetVisible(false);
    BlitSurfaceOp({448 + kPageOffsetX, 114, kTextBox.w, kTextBox.h}, {0, 0, kTextBox.w, kTextBox.h}, m_page_surface,
                  m_text_layer, 0, kOpBlend);
  }
}

int CDetailsInfoNetUserCard::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick) {
    // Ids are relative to the content pane; the list and the two tabs are handled here.
    const int32_t child = event.m_id - m_params.content_id;
    if (child == kDetailsListId && m_list != nullptr) {
      // A click that leaves no row selected keeps the last result, so the dialog still answers
      // with the row chosen before.
      if (m_list->m_selected_row != -1) m_result_row = m_list->m_selected_row;
      // A row outside the entries gives a null item, which CardOfClickedRow refuses, and the shown
      // card stays.
      const CObject* item = m_result_row >= 0 && m_result_row < m_entry_count ? m_rows[m_result_row].item : nullptr;
      int32_t key = -1;
      if (const CObject* card = CardOfClickedRow(m_card_mode, item, &key)) {
        if (m_card_mode != 0) {
          m_card_id = key;
          // The cast is sound because CardOfClickedRow returns a master card in this mode and an
          // owned card in the other.
          m_card = static_cast<CNetCard*>(const_cast<CObject*>(card));
        } else {
          m_user_card_index = key;
          m_user_card = static_cast<CNetUserCard*>(const_cast<CObject*>(card));
        }
        DrawContents();
      }
    } else if (child == kDetailsTabId || child == kDetailsTabId + 1) {
      ScrollTo(child - kDetailsTabId);
    }
  }
  // The base gets each event, also those handled above.
  return CDetailsInfoBase::OnEvent(event);
}

void CDetailsInfoNetUserCard::SetVisible(bool visible) {
  CDetailsInfoBase::SetVisible(visible);
  for (CImageSprite* s : {m_title_sprite, m_card_sprite, m_tactic_sprite, m_text_sprite}) ShowDetailsSprite(s, visible);
  ShowDetailsSprite(m_officer_label, visible);
  // After the loop, which also shows the boxes of page 0: if page 1 is current, this hides them
  // again.
  UpdateControls();
}

int CDetailsInfoNetUserCard::AttachSprites() {
  // A sprite that fails to attach is noted, but the rest are still tried.
  int ok = 1;
  if (m_p_content != nullptr) {
    AttachChildView(m_p_content, this);
    if (m_param_view != nullptr) AttachChildView(m_param_view, m_p_content);
  }
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(m_title_sprite), static_cast<COrvexSprite*>(m_card_sprite),
                          static_cast<COrvexSprite*>(m_tactic_sprite), static_cast<COrvexSprite*>(m_text_sprite),
                          static_cast<COrvexSprite*>(m_officer_label)}) {
    // A sprite that already has a screen is skipped, so calling this again does not attach it
    // twice.
    if (s != nullptr && s->m_p_screen == nullptr && !AttachToTopmostScreen(s)) ok = 0;
  }
  if (m_tactic_marker != nullptr && m_p_content != nullptr) AttachChildView(m_tactic_marker, m_p_content);
  if (CDetailsInfoBase::AttachSprites() == 0) ok = 0;
  return ok;
}

int CDetailsInfoNetUserCard::DetachSprites() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  ReleaseArrowSprites();
  ReleaseRows();
  for (COrvexStrButton*& tab : m_tabs) {
    if (tab == nullptr) continue;
    // Taken out of the group first, since the group is freed only after its tabs and must not keep
    // pointers to them.
    if (m_tab_group != nullptr) m_tab_group->RemoveMember(tab);
    FreeView(&tab, allocator);
  }
  FreeView(&m_tab_group, allocator);
  FreeView(&m_tactic_marker, allocator);
  if (m_officer_label != nullptr) {
    m_officer_label->Release();
    FreeTo(&m_officer_label, allocator);
  }
  // Sprites before surfaces: the two box sprites show m_tactic_text and m_text_layer, which the
  // next loop deletes.
  for (CImageSprite** s : {&m_title_sprite, &m_card_sprite, &m_tactic_sprite, &m_text_sprite}) {
    FreeDetailsSprite(s, allocator);
  }
  for (COrvexSurface** s : {&m_tactic_frame, &m_tactic_text, &m_text_frame, &m_text_layer}) FreeSurface(s);
  FreeView(&m_param_view, allocator);
  if (m_buttons_made) {
    // Cleared before the call, so a second DetachSprites, such as the destructor's, does not
    // destroy the buttons again.
    m_buttons_made = false;
    COrvexDialog::DestroyButtons();
  }
  DestroyDecorations();
  if (m_card_groups_held) {
    m_card_groups_held = false;
    HoldNetCardGroups(false);
  }
  return COrvexDialog::DetachSprites();
}

// ---- running it ----

int32_t RunCardDetailsDialog(hvgl::IMemoryAllocator* allocator, hvgl::IMemoryAllocator* second_allocator,
                             ListEntry* entries, int32_t count, CView* owner, int32_t card_id,
                             int32_t user_card_identifier, int32_t card_mode, int32_t help_id) {
  hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system != nullptr ? hvgl::g_hvgl_system->allocator() : nullptr;
  // The dialog lives on this stack frame, and its destructor takes down whatever is left of it
  // when the function returns.
  CDetailsInfoNetUserCard dialog;
  DialogParams params;
  // A null allocator falls back to the system's, for each of the two on its own.
  params.owner_allocator = allocator != nullptr ? allocator : system;
  params.work_allocator = second_allocator != nullptr ? second_allocator : system;
  params.view_id = 0;
  params.z = 0x58000;
  params.x = 0;
  params.y = 0;
  params.width = 1024;
  params.height = 372;
  params.content_id = 0x10000;
  params.title_id = help_id;
  params.frame_preference = 0;
  dialog.SetParams(params);
  dialog.SetEntries(entries);
  dialog.SetEntryCount(count);
  // Only the key of the chosen mode is read; the two wrappers below pass -1 for the other.
  if (card_mode != 0) {
    dialog.SelectNetCard(card_id);
  } else {
    dialog.SelectNetUserCard(user_card_identifier);
  }
  dialog.m_style |= kDialogCancelButton | kDialogNoDarkening;
  dialog.m_frame_style = kDialogFrameNoPicture;
  // The cast needs a real window: another kind of view as owner counts as no owner.
  CWindow* window = owner != nullptr && owner->IsWindow() != 0 ? static_cast<CWindow*>(owner) : nullptr;
  dialog.RunModal(window);
  // A failed dialog is logged but not reported to the caller, who gets the result row as it
  // stands.
  if (dialog.m_failed) g_err_log.Write("card details ended early; answering the selected row\n");
  return dialog.m_result_row;
}

int32_t RunNetUserCardDetails(int32_t user_card_identifier, CView* owner, hvgl::IMemoryAllocator* allocator,
                              hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count) {
  return RunCardDetailsDialog(allocator, second_allocator, entries, count, owner, -1, user_card_identifier, 0, 100);
}

int32_t RunNetCardDetails(int32_t card_id, CView* owner, hvgl::IMemoryAllocator* allocator,
                          hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count) {
  return RunCardDetailsDialog(allocator, second_allocator, entries, count, owner, card_id, -1, 1, 110);
}

// Page 1 has no title, so its tab is drawn with an empty caption.
const char* CDetailsInfoNetUserCard::PageTitle(int32_t page) const { return page == 0 ? "基本"_sj : ""; }
