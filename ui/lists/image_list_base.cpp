#include "ui/lists/image_list_base.h"

void MoveListRowCursor(CImageListBase* list, int32_t row) {
  if (list == nullptr || row == list->m_cursor_entry) return;
  const int32_t previous = list->m_following ? list->m_cursor_entry : list->m_centre_entry;
  list->m_target += (previous - row) * list->m_pitch;
  list->m_cursor_entry = row;
  list->m_following = 1;
}
