// Blocking message boxes. Texts are CP932. Never blocks a headless run: a
// test hook or ORVEX_MSGBOX_ANSWER (ok / yes / no) answers first.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageBoxKind { Ok, YesNo };
enum class MessageBoxIcon { None, Information, Warning, Error, Question };
enum class MessageBoxAnswer { Ok, Yes, No };

MessageBoxAnswer ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind, MessageBoxIcon icon);

// What a hook sees: caption and text converted to UTF-8.
struct MessageBoxCall {
  std::string caption;
  std::string text;
  MessageBoxKind kind;
  MessageBoxIcon icon;
};
using MessageBoxHook = std::function<MessageBoxAnswer(const MessageBoxCall&)>;
// Installs a hook that answers every box; an empty function removes it.
void SetMessageBoxHookForTesting(MessageBoxHook hook);

// The window the boxes belong to (an SDL_Window*), set by the window layer.
void SetMessageBoxOwner(void* window);

}  // namespace platform
