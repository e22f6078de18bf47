#include "ui/lists/card_image_lists.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/framed_box.h"
#include "ui/lists/columns/list_column.h"

namespace {

constexpr int kCardGroup = 112;
constexpr IntSize kLappedCardPicture{164, 220};

}  // namespace

IntSize NetUserCardPictureSize(int32_t size_class) {
  if (size_class == 1) return {164, 220};
  if (size_class == 3) return {276, 380};
  return {0, 0};
}

CImageListNetUserCardBtn::CImageListNetUserCardBtn(int32_t size_class, hvgl::IMemoryAllocator* allocator, IntSize size)
    : CImageListBtn(allocator, size, NetUserCardPictureSize(size_class)), m_card_size_class(size_class) {}

void CImageListNetUserCardBtn::ReleaseGraphics() {
  m_entry = nullptr;
  CImageListBtn::ReleaseGraphics();
}

void CImageListNetUserCardBtn::RenderStateImage(COrvexSurface*, bool down) {
  const int32_t state = StateIndex(down);
  LoadImageGroup(kCardGroup);
  const CObject* item = m_entry != nullptr ? m_entry->item : nullptr;
  COrvexSurface* image = m_state_images[state];
  COrvexSurface* picture = item != nullptr && item->record() != nullptr && image != nullptr
                               ? NewScratch({m_image_width, m_image_height})
                               : nullptr;
  if (picture != nullptr) {
    uint32_t tint = 0x40404040;
    if (state == 1 || state == 3) {
      tint = 0x40606060;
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

CLappedImageNetCardList::CLappedImageNetCardList(uint32_t z, const IntRect& rect, int32_t count, ListEntry* entries,
                                                 uint32_t max_checked, CView* parent, hvgl::IMemoryAllocator* allocator)
    : CLappedImageNetCardList(NoBuild{}, z, rect, count, entries, max_checked, parent, allocator) {
  Build();
}

void CLappedImageNetCardList::CreateItemButton(int32_t index) {
  m_buttons[index] = NewImageListButton<CImageListNetUserCardBtn>(m_p_allocator, 1, m_p_allocator, CentreButtonSize());
}

int32_t CLappedImageNetCardList::GetButtonOffset(int32_t width) { return 10 * width / 164 - 2; }

CLappedImageNetUserCardList::CLappedImageNetUserCardList(uint32_t z, const IntRect& rect, int32_t count,
                                                         ListEntry* entries, uint32_t max_checked, CView* parent,
                                                         hvgl::IMemoryAllocator* allocator)
    : CLappedImageNetCardList(NoBuild{}, z, rect, count, entries, max_checked, parent, allocator) {
  Build();
}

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
  m_buttons[index] = NewImageListButton<CImageListNetUserCardBtn>(m_p_allocator, 3, m_p_allocator, CentreButtonSize());
}
