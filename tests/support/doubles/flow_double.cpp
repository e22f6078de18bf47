// Text entry and the top-level flow.
#include <string>

#include "app/not_yet_present/text_entry.h"
#include "app/not_yet_present/top_level_flow.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::Doubles;
using orvex::test::RecordDoubleCall;

bool CImeManager::IsTextEntryActive() { return Doubles().text_entry_active; }
bool CImeManager::IsImeAvailable(platform::WindowHandle) { return Doubles().ime_available; }

void CImeManager::OnKeyDown(int key, platform::WindowHandle) {
  RecordDoubleCall("CImeManager::OnKeyDown " + std::to_string(key));
}

void CImeManager::OnChar(platform::WindowHandle, int character) {
  RecordDoubleCall("CImeManager::OnChar " + std::to_string(character));
}

void RunGame() { RecordDoubleCall("RunGame"); }
