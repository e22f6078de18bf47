// The library's intrusive doubly linked list: nodes carry their own `next`
// and `prev` links, so nothing is allocated to keep them.
#pragma once

#include <cstdint>

namespace hvsl {

template <typename Node>
struct HvslList {
  Node* first = nullptr;
  Node* last = nullptr;
  uint32_t count = 0;

  void Clear() {
    first = last = nullptr;
    count = 0;
  }
  void PushBack(Node* node) {
    node->next = nullptr;
    node->prev = last;
    if (last != nullptr) {
      last->next = node;
    } else {
      first = node;
    }
    last = node;
    ++count;
  }
  Node* PopFront() {
    Node* node = first;
    if (node != nullptr) Remove(node);
    return node;
  }
  void Remove(Node* node) {
    if (node->prev != nullptr) {
      node->prev->next = node->next;
    } else {
      first = node->next;
    }
    if (node->next != nullptr) {
      node->next->prev = node->prev;
    } else {
      last = node->prev;
    }
    node->next = node->prev = nullptr;
    --count;
  }
};

}  // namespace hvsl
