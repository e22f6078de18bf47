/*
 * Forwards each strip call to the factory held in g_factory and does nothing, or answers
 * kNotPresent, while there is none. Results of create are evened out so that a caller gets a strip
 * exactly when the status is kCreated. The factory that made a strip must still be installed when
 * the strip is destroyed, because the call goes through the current pointer.
 */
#include "ui/lists/picture_strips.h"

#include "foundation/err_log.h"

namespace {

const ListPictureStripFactory* g_factory = nullptr;
bool g_missing_logged = false;

}  // namespace

void SetListPictureStripFactory(const ListPictureStripFactory* factory) { g_factory = factory; }

PictureStripResult CreateListPictureStrip(int32_t list_type, const IntRect& rect, uint32_t z, ListEntry* entries,
                                          int32_t count, int32_t max_checked, CListBase* parent,
                                          hvgl::IMemoryAllocator* allocator) {
  if (g_factory == nullptr || g_factory->create == nullptr) {
    if (!g_missing_logged) {
      // Never reset, so a factory installed and removed later does not bring the message back.
      g_missing_logged = true;
      g_err_log.Write("list picture strips not installed\n");
    }
    return {PictureStripStatus::kNotPresent, nullptr};
  }
  PictureStripResult r = g_factory->create(list_type, rect, z, entries, count, max_checked, parent, allocator);
  // Must come before the next line, which judges by the final status.
  if (r.status == PictureStripStatus::kCreated && r.strip == nullptr) r.status = PictureStripStatus::kFailed;
  if (r.status != PictureStripStatus::kCreated) r.strip = nullptr;
  return r;
}

void LinkPictureStrip(CView* strip, CListBase* list) {
  if (strip != nullptr && g_factory != nullptr && g_factory->link != nullptr) g_factory->link(strip, list);
}

void LayoutPictureStrip(CView* strip) {
  if (strip != nullptr && g_factory != nullptr && g_factory->layout != nullptr) g_factory->layout(strip);
}

void DestroyPictureStrip(CView* strip, hvgl::IMemoryAllocator* allocator) {
  if (strip != nullptr && g_factory != nullptr && g_factory->destroy != nullptr) g_factory->destroy(strip, allocator);
}

IntSize ListPicturePanelSize(int32_t list_type) { return list_type == 3 ? IntSize{252, 600} : IntSize{150, 600}; }
