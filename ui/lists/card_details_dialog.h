// The card details dialog: one officer card at full size with its tactic
// and the officer's biography, beside the list of the cards it was opened
// from; a row click shows that row's card. User-card mode lists the
// player's own cards (CNetUserCard, drawn with their experience) and is
// opened by the card lists' selection flow; card mode lists card masters
// (CNetCard) and is opened by the card collection scene. Either returns the
// row selected last, whatever ended the dialog.
//
// Window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/lists/details_dialog.h"
#include "ui/widgets/marker_view.h"

class CFontSprite;
class CMarkerView;
class CNetCard;
class CNetUserCard;
class CParamView2;
class CView;

// Row renderers: owned cards by name in the list's hover and selection
// colours; card masters by display name, always in style 0.
class CRenderNetUserCard : public CRenderScrollSpriteDIBase {
 public:
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override;
  void RenderBackground(CImageSprite* sprite) override;
  // The text style of a row with these marks.
  static int RowStyle(const ScrollRenderItem& item);
};

class CRenderNetCard : public CRenderNetUserCard {
 public:
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override;
};

// The master whose id word is `id`: the one at index id when its id
// matches, else the first in the table; null when none.
CNetCard* FindNetCardById(int32_t id);
// The owned card carrying the identifier (searched likewise); null when none.
CNetUserCard* FindNetUserCardByIdentifier(int32_t identifier);
// The id word of a card master; -1 for null.
int32_t NetCardId(const CNetCard* card);
// The master's place in the card table; -1 when it is not in it.
int32_t NetCardIndex(const CNetCard* card);

// What the dialog shows of its card besides the pictures, read from the
// online tables: the tactic's name for the marker (cut on a character to
// the marker's label), the tactic's text, the biography wrapped for the
// text box, and the face: whether the face is cleared, and the card the
// painter draws on it (the master's place in the card table, -1 for none)
// with its experience. Card mode reads the master, user-card mode the owned
// card (no face painted without an identifier, user_card_index -1).
struct CardDetailsTexts {
  static constexpr size_t kBiographyBytes = 2048;
  char tactic_name[kMarkerLabelBytes];
  const char* tactic_text;
  char biography[kBiographyBytes];
  bool clears_face;
  int32_t face_card;
  int32_t face_experience;
};
void ReadCardDetailsTexts(int32_t card_mode, const CNetCard* card, const CNetUserCard* user_card,
                          int32_t user_card_index, CardDetailsTexts* out);
// The card a click on a row holding `item` shows: in card mode a master
// whose id is not -1 (the id in *key), in user-card mode an owned card
// whose identifier is not -1 (the identifier in *key); null for anything
// else, *key then -1.
const CObject* CardOfClickedRow(int32_t card_mode, const CObject* item, int32_t* key);

class CDetailsInfoNetUserCard : public CDetailsInfoBase {
 public:
  CDetailsInfoNetUserCard() = default;
  ~CDetailsInfoNetUserCard() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void DrawContents() override;
  void UpdateControls() override;
  void FillRows() override;
  bool CreateRenderer() override;
  void DestroyRenderer() override;
  bool CreateDecorations() override;
  void DestroyDecorations() override;
  void AnimateScroll() override;
  int32_t GetPageCount() override { return 1; }
  // The caption of page n's tab ("基本" for the only page).
  virtual const char* PageTitle(int32_t page) const;

  // User-card mode on the owned card with this identifier.
  void SelectNetUserCard(int32_t identifier);
  // Card mode on the master with this id.
  void SelectNetCard(int32_t id);

  CParamView2* m_param_view = nullptr;
  CMarkerView* m_tactic_marker = nullptr;
  CImageSprite* m_title_sprite = nullptr;
  CImageSprite* m_card_sprite = nullptr;
  CImageSprite* m_tactic_sprite = nullptr;
  CImageSprite* m_text_sprite = nullptr;
  CFontSprite* m_officer_label = nullptr;
  COrvexSurface* m_tactic_frame = nullptr;
  COrvexSurface* m_tactic_text = nullptr;
  COrvexSurface* m_text_frame = nullptr;
  COrvexSurface* m_text_layer = nullptr;
  int32_t m_user_card_index = -1;
  CNetUserCard* m_user_card = nullptr;
  int32_t m_card_id = -1;
  CNetCard* m_card = nullptr;
  int32_t m_card_mode = 0;
  // Our own: CreateButtons ran (DestroyButtons releases what it loaded).
  bool m_buttons_made = false;
  // The card face's image groups stay loaded while the dialog is open, so a
  // row click paints the face without reading them again.
  bool m_card_groups_held = false;

 private:
  // Steps 1..7 of Open; false at the first part that cannot be made.
  bool CreateParts();
  void DrawTacticBox(const char* text);
  void DrawBiographyBox(const char* wrapped);
};

// The common body: runs the dialog in the mode and returns the last
// selected row. Null allocators are the system allocator.
int32_t RunCardDetailsDialog(hvgl::IMemoryAllocator* allocator, hvgl::IMemoryAllocator* second_allocator,
                             ListEntry* entries, int32_t count, CView* owner, int32_t card_id,
                             int32_t user_card_identifier, int32_t card_mode, int32_t help_id);
// User-card mode (help id 100): the entries' items are owned cards; the
// card is the owned card's identifier. The selection flow's details hook.
int32_t RunNetUserCardDetails(int32_t user_card_identifier, CView* owner, hvgl::IMemoryAllocator* allocator,
                              hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count);
// Card mode (help id 110): the entries' items are card masters.
int32_t RunNetCardDetails(int32_t card_id, CView* owner, hvgl::IMemoryAllocator* allocator,
                          hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count);
