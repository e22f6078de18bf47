// CView: a node of the view tree. This is the part sprites need (the
// fields, construction and the absolute position); the tree operations,
// events and drawing come with the view tree.
#pragma once

#include <cstdint>

#include "graphics/view/field.h"

class COrvexSprite;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr uint32_t kViewVisible = 0x1;
inline constexpr uint32_t kViewEnabled = 0x2;
inline constexpr uint32_t kViewBubble = 0x10;

class CView : public CField {
 public:
  CView();
  virtual ~CView();

  // m_x, m_y plus the parent's absolute position, recursively.
  IntPoint GetAbsolutePos() const;

  int32_t m_id = 0;
  CView* m_p_first_child = nullptr;
  CView* m_p_last_child = nullptr;
  CView* m_p_prev = nullptr;
  CView* m_p_next = nullptr;
  COrvexSprite* m_p_sprite = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};
