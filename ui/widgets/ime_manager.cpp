#include "ui/widgets/ime_manager.h"

#include "platform/text_input.h"

CImeManager g_ime_manager;

CImeManager::CImeManager() = default;

CImeManager::~CImeManager() = default;

bool CImeManager::IsTextEntryActive() { return g_ime_manager.m_active != 0; }

bool CImeManager::IsImeAvailable(platform::WindowHandle window) {
  if (window == platform::WindowHandle::kNone) return false;
  return platform::TextInput::IsActive() || g_ime_manager.m_keep_open != 0;
}

void CImeManager::EndTextInput() {
  platform::TextInput::SetModes(g_ime_manager.m_conversion_mode, g_ime_manager.m_sentence_mode);
  // The backend keeps text input on (every character comes through it): a
  // stop and a start ends what is being composed.
  platform::TextInput::Stop();
  platform::TextInput::Start();
}

void CImeManager::DetachTextBuffer() {
  g_ime_manager.m_p_buffer = nullptr;
  g_ime_manager.m_active = 0;
}

void CImeManager::OnKeyDown(int, platform::WindowHandle) {}

void CImeManager::OnChar(platform::WindowHandle, int) {}
