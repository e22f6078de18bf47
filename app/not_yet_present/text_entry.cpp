/*
 * Provisional text entry: no field ever holds the keyboard and no input method is reported, so
 * keys and characters passed here are dropped.
 */
#include "app/not_yet_present/text_entry.h"

#include "app/not_yet_present.h"

bool CImeManager::IsTextEntryActive() {
  NOT_YET_PRESENT("text entry");
  return false;
}

bool CImeManager::IsImeAvailable(platform::WindowHandle) {
  NOT_YET_PRESENT("text entry");
  return false;
}

void CImeManager::OnKeyDown(int, platform::WindowHandle) { NOT_YET_PRESENT("text entry"); }

void CImeManager::OnChar(platform::WindowHandle, int) { NOT_YET_PRESENT("text entry"); }
