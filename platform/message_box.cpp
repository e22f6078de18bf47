#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/cp932.h"

namespace platform {
namespace {

std::mutex g_hook_mutex;
MessageBoxHook g_hook;
void* g_owner = nullptr;

MessageBoxAnswer DefaultAnswer(MessageBoxKind kind) {
  return kind == MessageBoxKind::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
}

void PrintToStderr(const MessageBoxCall& call) {
  std::fprintf(stderr, "[%s] %s\n", call.caption.c_str(), call.text.c_str());
}

}  // namespace

void SetMessageBoxHookForTesting(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook = std::move(hook);
}

void SetMessageBoxOwner(void* window) { g_owner = window; }

MessageBoxAnswer ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind, MessageBoxIcon icon) {
  MessageBoxCall call{Cp932ToUtf8(caption ? caption : ""), Cp932ToUtf8(text ? text : ""), kind, icon};
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    if (g_hook) return g_hook(call);
  }
  if (const char* answer = std::getenv("ORVEX_MSGBOX_ANSWER"); answer && *answer) {
    PrintToStderr(call);
    if (!std::strcmp(answer, "no")) return kind == MessageBoxKind::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
    return DefaultAnswer(kind);
  }
  Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                 : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
  SDL_MessageBoxButtonData ok_buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
  SDL_MessageBoxButtonData yes_no_buttons[] = {{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"},
                                               {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}};
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = static_cast<SDL_Window*>(g_owner);
  data.title = call.caption.c_str();
  data.message = call.text.c_str();
  if (kind == MessageBoxKind::YesNo) {
    data.numbuttons = 2;
    data.buttons = yes_no_buttons;
  } else {
    data.numbuttons = 1;
    data.buttons = ok_buttons;
  }
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    PrintToStderr(call);
    return DefaultAnswer(kind);
  }
  if (kind == MessageBoxKind::YesNo) return pressed == 2 ? MessageBoxAnswer::No : MessageBoxAnswer::Yes;
  return MessageBoxAnswer::Ok;
}

}  // namespace platform
