// The picture strip at the left of a text list (the pictures of its rows),
// reached through a factory that the image lists install. Without one a
// list opens without a strip and keeps the panel width of its type.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class CListBase;
class CView;
struct ListEntry;

namespace hvgl {
class IMemoryAllocator;
}

enum class PictureStripStatus { kCreated, kFailed, kNotPresent };

struct PictureStripResult {
  PictureStripStatus status;
  CView* strip;  // set only with kCreated
};

struct ListPictureStripFactory {
  PictureStripResult (*create)(int32_t list_type, const IntRect& rect, uint32_t z, ListEntry* entries, int32_t count,
                               int32_t max_checked, CListBase* parent, hvgl::IMemoryAllocator* allocator);
  // Links the strip to the list's rows (cursor and checks follow them).
  void (*link)(CView* strip, CListBase* list);
  void (*layout)(CView* strip);
  // Detaches, destroys and frees the strip.
  void (*destroy)(CView* strip, hvgl::IMemoryAllocator* allocator);
};

// Null removes the factory; it is not copied, and must outlive its use.
void SetListPictureStripFactory(const ListPictureStripFactory* factory);

// kNotPresent (logged once) without a factory.
PictureStripResult CreateListPictureStrip(int32_t list_type, const IntRect& rect, uint32_t z, ListEntry* entries,
                                          int32_t count, int32_t max_checked, CListBase* parent,
                                          hvgl::IMemoryAllocator* allocator);
void LinkPictureStrip(CView* strip, CListBase* list);
void LayoutPictureStrip(CView* strip);
void DestroyPictureStrip(CView* strip, hvgl::IMemoryAllocator* allocator);

// Width and height of a list type's picture panel.
IntSize ListPicturePanelSize(int32_t list_type);
