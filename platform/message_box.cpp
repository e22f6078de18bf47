/*
 * Builds one MessageBoxCall in UTF-8 from the CP932 texts and finds an answer for it. The testing
 * hook is asked first, then ORVEX_MSGBOX_ANSWER, and only then does SDL show a real box and wait.
 * When SDL fails or reports no button, the text goes to stderr and a fixed answer is returned.
 * ShowMessageBoxOfType maps the classic flags onto this path and the answer back to an ID. The
 * hook and the owner are shared state under one mutex.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/cp932.h"
#include "platform/sj.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

// Guards the three variables below. It is held only to set or copy them, not while a hook runs or
// a box is open.
std::mutex g_mutex;
MessageBoxHook g_hook;
WindowHandle g_owner = WindowHandle::kNone;
void* g_native_owner = nullptr;

void PrintToStderr(const MessageBoxCall& call) {
  std::fprintf(stderr, "[%s] %s\n", call.caption.c_str(), call.text.c_str());
}

// The answer of a box nobody saw.
MessageBoxAnswer Unseen(MessageBoxKind kind) {
  return kind == MessageBoxKind::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
}

}  // namespace

void SetMessageBoxHookForTesting(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = std::move(hook);
}

void SetMessageBoxOwner(WindowHandle owner, void* native_window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_owner = owner;
  g_native_owner = native_window;
}

// Null texts are shown as empty. The calling thread waits until there is an answer.
MessageBoxAnswer ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind, MessageBoxIcon icon) {
  MessageBoxCall call{
      Cp932ToUtf8(caption ? caption : ""), Cp932ToUtf8(text ? text : ""), kind, icon, WindowHandle::kNone, {}};
  // A Yes/No box overrides the caller's icon, so the hook and SDL both see Question.
  if (kind == MessageBoxKind::YesNo) {
    call.icon = MessageBoxIcon::Question;
    call.buttons = {Cp932ToUtf8("はい"_sj), Cp932ToUtf8("いいえ"_sj)};
  } else {
    call.buttons = {"OK"};
  }
  void* native_owner;
  // The hook is copied out and called without the lock, so it may itself set the hook or the owner
  // without a deadlock.
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    call.owner = g_owner;
    native_owner = g_native_owner;
    hook = g_hook;
  }
  if (hook) return hook(call);
  // An empty variable counts as unset. For Yes/No only the exact text "no" means No; other values,
  // "ok" among them, mean Yes.
  if (const char* answer = std::getenv("ORVEX_MSGBOX_ANSWER"); answer && *answer) {
    PrintToStderr(call);
    if (kind == MessageBoxKind::Ok) return MessageBoxAnswer::Ok;
    return std::strcmp(answer, "no") == 0 ? MessageBoxAnswer::No : MessageBoxAnswer::Yes;
  }
  // SDL has no question flag, so Question and None fall to the information style.
  Uint32 flags = call.icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                 : call.icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                        : SDL_MESSAGEBOX_INFORMATION;
  SDL_MessageBoxButtonData ok_buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, call.buttons[0].c_str()}};
  SDL_MessageBoxButtonData yes_no_buttons[2] = {};
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = static_cast<SDL_Window*>(native_owner);
  data.title = call.caption.c_str();
  data.message = call.text.c_str();
  if (kind == MessageBoxKind::YesNo) {
    // Without this flag SDL may choose the button order itself; with it Yes stays on the left.
    flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.flags = flags;
    // The ids 1 and 2 come back in `pressed`. Return picks Yes and Escape picks No. The labels
    // point into call.buttons, which outlives the box.
    yes_no_buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, call.buttons[0].c_str()};
    yes_no_buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, call.buttons[1].c_str()};
    data.numbuttons = 2;
    data.buttons = yes_no_buttons;
  } else {
    data.numbuttons = 1;
    data.buttons = ok_buttons;
  }
  // Stays negative when SDL reports no button, which is then handled like a failure.
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
    PrintToStderr(call);
    return Unseen(kind);
  }
  if (kind == MessageBoxKind::YesNo) return pressed == 1 ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
  return MessageBoxAnswer::Ok;
}

int ShowMessageBoxOfType(const char* caption, const char* text, uint32_t type) {
  // The low four bits hold the button set; whatever is not MB_YESNO becomes a plain OK box.
  MessageBoxKind kind = (type & 0xF) == MB_YESNO ? MessageBoxKind::YesNo : MessageBoxKind::Ok;
  MessageBoxIcon icon;
  // The next four bits hold the icon, so other flags such as the modality do not disturb the
  // match.
  switch (type & 0xF0) {
    case MB_ICONERROR:
      icon = MessageBoxIcon::Error;
      break;
    case MB_ICONQUESTION:
      icon = MessageBoxIcon::Question;
      break;
    case MB_ICONWARNING:
      icon = MessageBoxIcon::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = MessageBoxIcon::Information;
      break;
    default:
      icon = MessageBoxIcon::None;
      break;
  }
  switch (ShowMessageBox(caption, text, kind, icon)) {
    case MessageBoxAnswer::Yes:
      return IDYES;
    case MessageBoxAnswer::No:
      return IDNO;
    default:
      return IDOK;
  }
}

}  // namespace platform
