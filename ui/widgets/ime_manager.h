// The input method of the main window: queried before the frame window
// procedure looks at key and character messages, and put back into a
// neutral, closed state when a settings dialog is cancelled. The manager
// stays inactive for the whole run: typed text goes to the text field
// itself, so its key and character entry points change nothing.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

class CImeManager {
 public:
  CImeManager();
  virtual ~CImeManager();
  CImeManager(const CImeManager&) = delete;
  CImeManager& operator=(const CImeManager&) = delete;

  // The single instance's active flag (never set): whether the window
  // procedure hands it keys and characters.
  static bool IsTextEntryActive();
  // Whether the window's input method is open (the window always has an
  // input context); false for no window.
  static bool IsImeAvailable(platform::WindowHandle window);
  // Ends any composition (the text input stays on), stores the conversion
  // and sentence modes 0 and 0; no caret remains.
  static void EndTextInput();
  // Forgets the edit buffer and clears the active flag.
  static void DetachTextBuffer();
  static void OnKeyDown(int key, platform::WindowHandle window);
  static void OnChar(platform::WindowHandle window, int character);

  int32_t m_active = 0;
  char* m_p_buffer = nullptr;
  int32_t m_caret_w = 0;
  int32_t m_caret_h = 0;
  int32_t m_caret_x = 0;
  int32_t m_caret_y = 0;
  uint32_t m_conversion_mode = 0;
  uint32_t m_sentence_mode = 0;
  int32_t m_keep_open = 0;
};

extern CImeManager g_ime_manager;
