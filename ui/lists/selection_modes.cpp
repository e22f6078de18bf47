/*
 * Reads two mode fields of the running flow afresh on each call, taking any nonzero value as true.
 */
#include "ui/lists/selection_modes.h"

#include "ui/lists/selection_flow.h"

bool IsSelectionRecordMode() {
  const SelectionFlow* flow = g_selection_context.m_flow;
  return flow != nullptr && flow->m_record_mode != 0;
}

bool IsSelectionSavedProgressMode() {
  const SelectionFlow* flow = g_selection_context.m_flow;
  return flow != nullptr && flow->m_saved_progress != 0;
}
