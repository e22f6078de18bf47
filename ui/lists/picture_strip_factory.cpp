/*
 * Builds one of seven image lists, chosen by list type, in a block from the caller's allocator and
 * hands it out as a plain CView through a table of four functions. Create gives a strip back only
 * when its own sprite and every slot's button and sprite exist; otherwise it is torn down at once.
 * Link makes strip and text list point at each other, and Destroy cuts the list's side before
 * freeing. Destroy needs the allocator that Create used, because the block goes back to it.
 */
#include "ui/lists/picture_strip_factory.h"

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/image_list_button.h"
#include "ui/lists/lapped_image_list.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_parts.h"

namespace {

template <typename T>
CImageListBase* NewStrip(hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& rect, ListEntry* entries,
                         int32_t count, int32_t max_checked, CView* parent) {
  void* block = allocator->Alloc(static_cast<int>(sizeof(T)), &kImageListButtonTag);
  if (block == nullptr) return nullptr;
  // The constructors take count before entries, the reverse of this function's order.
  return ::new (block) T(z, rect, count, entries, static_cast<uint32_t>(max_checked), parent, allocator);
}

void FreeStrip(CImageListBase* strip, hvgl::IMemoryAllocator* allocator) {
  if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(strip);
  strip->~CImageListBase();
  // The CImageListBase part must lie at the start of each list's block, because its address is
  // what goes back to the allocator.
  allocator->Free(strip);
}

// Whether Build made everything the strip cannot do without.
bool IsComplete(const CImageListBase* strip) {
  // A strip with no slots passes on its own sprite alone.
  if (strip->m_p_sprite == nullptr) return false;
  for (int32_t i = 0; i < strip->m_slot_count; ++i) {
    if (strip->m_buttons[i] == nullptr || strip->m_buttons[i]->m_p_sprite == nullptr) return false;
  }
  return true;
}

PictureStripResult Create(int32_t list_type, const IntRect& rect, uint32_t z, ListEntry* entries, int32_t count,
                          int32_t max_checked, CListBase* parent, hvgl::IMemoryAllocator* allocator) {
  // Resolved once, so that the allocation and the clean-up of an incomplete strip use the same
  // allocator.
  allocator = list_parts::OrSystem(allocator);
  if (allocator == nullptr) return {PictureStripStatus::kFailed, nullptr};
  CImageListBase* strip = nullptr;
  switch (list_type) {
    case 0:
      strip = NewStrip<CLappedImagePersonList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    case 1:
      strip = NewStrip<CLappedImageUnitList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    case 2:
      strip = NewStrip<CLappedImageItemList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    case 3:
      strip = NewStrip<CLappedImageHisakuList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    case 4:
      strip = NewStrip<CLappedImageForceList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    case 5:
      strip = NewStrip<CLappedImageNetCardList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    case 6:
      strip = NewStrip<CLappedImageNetUserCardList>(allocator, z, rect, entries, count, max_checked, parent);
      break;
    default:
      return {PictureStripStatus::kFailed, nullptr};
  }
  if (strip == nullptr) return {PictureStripStatus::kFailed, nullptr};
  if (!IsComplete(strip)) {
    FreeStrip(strip, allocator);
    return {PictureStripStatus::kFailed, nullptr};
  }
  return {PictureStripStatus::kCreated, strip};
}

void Link(CView* strip, CListBase* list) {
  // A null view and a view that is not an image list both end here as null and are ignored.
  auto* images = dynamic_cast<CImageListBase*>(strip);
  if (images == nullptr) return;
  images->LinkTextList(list);
  if (list != nullptr) list->m_p_linked_list = images;
}

void Layout(CView* strip) {
  if (auto* images = dynamic_cast<CImageListBase*>(strip)) images->LayoutButtons();
}

void Destroy(CView* strip, hvgl::IMemoryAllocator* allocator) {
  auto* images = dynamic_cast<CImageListBase*>(strip);
  if (images == nullptr) return;
  // A list that has since been linked to another strip keeps that newer link.
  if (CListBase* list = images->m_linked_list; list != nullptr && list->m_p_linked_list == images) {
    list->m_p_linked_list = nullptr;
  }
  FreeStrip(images, list_parts::OrSystem(allocator));
}

// The order must match the fields of ListPictureStripFactory.
constexpr ListPictureStripFactory kFactory{Create, Link, Layout, Destroy};

}  // namespace

const ListPictureStripFactory* GetImageListStripFactory() { return &kFactory; }
