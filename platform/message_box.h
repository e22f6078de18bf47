// Blocking message boxes. Texts are CP932. Never blocks a headless run: a
// test hook or ORVEX_MSGBOX_ANSWER (ok / yes / no) answers first.
//
// A box belongs to the frame window while one exists (the window layer sets
// the owner). Yes/No boxes show the buttons "はい" and "いいえ" and the
// question icon. A box that cannot be shown answers OK, or No for Yes/No.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

enum class MessageBoxKind { Ok, YesNo };
enum class MessageBoxIcon { None, Information, Warning, Error, Question };
enum class MessageBoxAnswer { Ok, Yes, No };

MessageBoxAnswer ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind, MessageBoxIcon icon);

// The classic form: MB_OK or MB_YESNO with an MB_ICON* flag (MB_TASKMODAL
// is implied); answers IDOK, IDYES or IDNO.
int ShowMessageBoxOfType(const char* caption, const char* text, uint32_t type);

// What a hook sees: caption, text and button labels in UTF-8, the icon the
// box shows and the window it belongs to.
struct MessageBoxCall {
  std::string caption;
  std::string text;
  MessageBoxKind kind;
  MessageBoxIcon icon;
  WindowHandle owner;
  std::vector<std::string> buttons;  // left to right
};
using MessageBoxHook = std::function<MessageBoxAnswer(const MessageBoxCall&)>;
// Installs a hook that answers every box; an empty function removes it.
void SetMessageBoxHookForTesting(MessageBoxHook hook);

// The window the boxes belong to and its native window (an SDL_Window*, or
// null); set by the window layer.
void SetMessageBoxOwner(WindowHandle owner, void* native_window);

}  // namespace platform
