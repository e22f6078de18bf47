// The officer edit manager: the holder of the officer editor's working
// data. Officer ids 1000..1299 are the edited officers'. No screen of this
// program attaches an edited-officer array, so GetEditPerson answers null;
// the list code still asks it, and FindSwornBrother, for sworn siblings.
#pragma once

#include <cstdint>

#include "data/gamedata/game_data.h"

// A holder of an external array of 8-byte entries (none attached here).
class CPersonHolderElement : public CElement {
 public:
  const uint8_t* entries() const { return m_entries; }
  int32_t value0() const { return m_value0; }
  int32_t value1() const { return m_value1; }

 private:
  const uint8_t* m_entries = nullptr;
  int32_t m_value0 = 0;
  int32_t m_value1 = 0;
};

class CExchangePersonElement : public CPersonHolderElement {};
class CEditPersonElement : public CPersonHolderElement {};

class CPersonEditManager {
 public:
  CPersonEditManager() = default;
  virtual ~CPersonEditManager() = default;
  CPersonEditManager(const CPersonEditManager&) = delete;
  CPersonEditManager& operator=(const CPersonEditManager&) = delete;

  int32_t selected() const { return m_selected; }
  const CExchangePersonElement& exchanged() const { return m_exchanged; }
  const CEditPersonElement& edited() const { return m_edited; }

 private:
  int32_t m_selected = -1;
  CExchangePersonElement m_exchanged;
  CEditPersonElement m_edited;
};

extern CPersonEditManager g_person_edit_manager;

// 1000 <= id < 1300.
bool IsEditableOfficerId(int id);
// Entry `index` of the edited-officer holder's array when it has one and
// 0 <= index < 900; null otherwise.
const uint8_t* GetEditPerson(int index);
// The eldest of his sworn group when that is another officer; for the
// eldest himself, the first other valid officer of ids 1000..1149 in his
// group; -1 otherwise.
int FindSwornBrother(const CPerson* officer);
